package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Enumeration;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.TreeMap;
import java.util.TreeSet;
import java.util.jar.JarEntry;
import java.util.jar.JarFile;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

/**
 * The native methods of the classes in trovik.jar and the bridge's list of exported names are
 * the same set: each method mangled as the VM binds it (the long form for an overloaded name).
 */
class NativeNamesTest {
    /** The JNI escape of a class or method name, or of a descriptor's argument part. */
    static String escape(String text) {
        StringBuilder out = new StringBuilder();
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            if (c == '/' || c == '.') {
                out.append('_');
            } else if (c == '_') {
                out.append("_1");
            } else if (c == ';') {
                out.append("_2");
            } else if (c == '[') {
                out.append("_3");
            } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
                out.append(c);
            } else {
                out.append(String.format("_0%04x", (int) c));
            }
        }
        return out.toString();
    }

    static String descriptor(Class<?> type) {
        if (type.isArray()) {
            return "[" + descriptor(type.getComponentType());
        }
        if (type.isPrimitive()) {
            return switch (type.getName()) {
                case "boolean" -> "Z";
                case "byte" -> "B";
                case "char" -> "C";
                case "short" -> "S";
                case "int" -> "I";
                case "long" -> "J";
                case "float" -> "F";
                case "double" -> "D";
                default -> throw new IllegalArgumentException(type.getName());
            };
        }
        return "L" + type.getName().replace('.', '/') + ";";
    }

    static String mangle(Method method, boolean longForm) {
        String name = "Java_" + escape(method.getDeclaringClass().getName()) + "_" + escape(method.getName());
        if (!longForm) {
            return name;
        }
        StringBuilder arguments = new StringBuilder();
        for (Class<?> type : method.getParameterTypes()) {
            arguments.append(descriptor(type));
        }
        return name + "__" + escape(arguments.toString());
    }

    static List<Class<?>> jarClasses() throws IOException, ClassNotFoundException {
        List<Class<?>> classes = new ArrayList<>();
        try (JarFile jar = new JarFile(System.getProperty("trovik.jar"))) {
            for (Enumeration<JarEntry> e = jar.entries(); e.hasMoreElements();) {
                String entry = e.nextElement().getName();
                if (entry.endsWith(".class")) {
                    String name = entry.substring(0, entry.length() - 6).replace('/', '.');
                    classes.add(Class.forName(name, false, NativeNamesTest.class.getClassLoader()));
                }
            }
        }
        return classes;
    }

    static Set<String> nativeNames() throws Exception {
        Set<String> names = new TreeSet<>();
        for (Class<?> type : jarClasses()) {
            List<Method> natives = new ArrayList<>();
            for (Method method : type.getDeclaredMethods()) {
                if (Modifier.isNative(method.getModifiers())) {
                    natives.add(method);
                }
            }
            for (Method method : natives) {
                boolean overloaded = natives.stream().filter(m -> m.getName().equals(method.getName())).count() > 1;
                assertTrue(names.add(mangle(method, overloaded)), method.toString());
            }
        }
        return names;
    }

    static Set<String> listedNames() throws IOException {
        Set<String> names = new TreeSet<>();
        for (String line : Files.readAllLines(Path.of(System.getProperty("trovik.natives")))) {
            String name = line.strip();
            if (!name.isEmpty() && !name.startsWith("#")) {
                assertTrue(names.add(name), "listed twice: " + name);
            }
        }
        return names;
    }

    @Test
    void everyNativeMethodIsListedAndEveryListedNameHasItsMethod() throws Exception {
        Set<String> methods = nativeNames();
        Set<String> listed = listedNames();
        assertFalse(methods.isEmpty());
        Set<String> unlisted = new TreeSet<>(methods);
        unlisted.removeAll(listed);
        Set<String> withoutMethod = new TreeSet<>(listed);
        withoutMethod.removeAll(methods);
        assertEquals(Set.of(), unlisted, "native methods without an exported name");
        assertEquals(Set.of(), withoutMethod, "exported names without a native method");
    }

    @Test
    void eachClassHasItsNatives() throws Exception {
        Map<String, Integer> counts = new TreeMap<>();
        for (Class<?> type : jarClasses()) {
            for (Method method : type.getDeclaredMethods()) {
                if (Modifier.isNative(method.getModifiers())) {
                    counts.merge(type.getSimpleName(), 1, Integer::sum);
                }
            }
        }
        assertEquals(new TreeMap<>(Map.ofEntries(Map.entry("RecClient", 47), Map.entry("VoxiraConfig", 26),
                Map.entry("RecResult", 19), Map.entry("Segment", 12), Map.entry("SegmentInfo", 31),
                Map.entry("NLResult", 21), Map.entry("NLValue", 28), Map.entry("WGI", 15), Map.entry("WGIL", 19),
                Map.entry("EventThread", 1), Map.entry("Trovik", 1))),
                counts);
        assertEquals(220, counts.values().stream().mapToInt(Integer::intValue).sum());
        assertEquals(220, listedNames().size());
    }

    @ParameterizedTest
    @CsvSource({
        "qel.vost.JavaVoxira.VoxiraConfig, qel_vost_JavaVoxira_VoxiraConfig",
        "'Ljava/lang/String;Z', Ljava_lang_String_2Z",
        "'[Ljava/lang/String;I', _3Ljava_lang_String_2I",
        "get_name, get_1name",
        "caf\u00e9, caf_000e9",
    })
    void escapesAsTheVmDoes(String text, String escaped) {
        assertEquals(escaped, escape(text));
    }

    @Test
    void overloadsTakeTheLongForm() throws Exception {
        Method method = VoxiraConfig.class.getMethod("setParameter", String.class, String.class);
        assertEquals("Java_qel_vost_JavaVoxira_VoxiraConfig_setParameter__Ljava_lang_String_2Ljava_lang_String_2",
                mangle(method, true));
        assertEquals("Java_qel_vost_JavaVoxira_VoxiraConfig_buildFromStringArray",
                mangle(VoxiraConfig.class.getMethod("buildFromStringArray", String[].class, String.class,
                        boolean.class, boolean.class, boolean.class), false));
    }
}
