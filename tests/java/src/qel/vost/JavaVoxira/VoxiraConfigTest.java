package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;
import org.junit.jupiter.params.provider.ValueSource;

/** The configuration natives over real configurations (the VM runs with VOXIRA set by CTest). */
class VoxiraConfigTest {
    @TempDir
    Path temp;

    static Stream<Arguments> commandLines() {
        return Stream.of(
                Arguments.of(new String[0], new String[0]),
                Arguments.of(new String[] {"rec.Pruning=500", "word"}, new String[] {"word"}),
                Arguments.of(new String[] {"alpha", "beta gamma", "z\u00fcrich"},
                        new String[] {"alpha", "beta gamma", "z\u00fcrich"}),
                Arguments.of(new String[] {"rec.Pruning=500", "rec.GrammarWeight=2.5"}, new String[0]),
                Arguments.of(new String[] {"-notvoxira", "rec.Pruning=900", "tail"},
                        new String[] {"rec.Pruning=900", "tail"}),
                // More elements than the VM's local references allow without deleting them.
                Arguments.of(words(100), words(100)));
    }

    static String[] words(int count) {
        String[] words = new String[count];
        for (int i = 0; i < count; i++) {
            words[i] = "w" + i;
        }
        return words;
    }

    @ParameterizedTest
    @MethodSource("commandLines")
    void commandLineKeepsTheArgumentsItDidNotConsume(String[] args, String[] unconsumed) {
        VoxiraConfig config = new VoxiraConfig();
        String[] copy = args.clone();
        assertArrayEquals(unconsumed, config.buildFromCommandLine(args, false));
        assertArrayEquals(copy, args, "the Java array is not changed");
        assertNotEquals(0, config.cVoxiraConfig);
        config.free();
    }

    @Test
    void commandLineAssignmentIsReadBack() {
        VoxiraConfig config = Packages.fromArguments("rec.Pruning=500", "word");
        assertEquals(500, config.getIntParameter("rec.Pruning"));
        assertEquals("500", config.getParameterAsString("rec.Pruning"));
        config.free();
    }

    @Test
    void requiredPackageThatIsMissingThrowsAndLeavesNoConfiguration() {
        VoxiraConfig config = new VoxiraConfig();
        VoxiraException e = assertThrows(VoxiraException.class,
                () -> config.buildFromCommandLine(new String[0], true));
        assertEquals("VOXIRA_NO_PACKAGE", e.getMessage());
        assertEquals(0, config.cVoxiraConfig);
    }

    @Test
    void buildsWithoutStatusReturnNullInsteadOfThrowing() {
        VoxiraConfig config = new VoxiraConfig();
        assertNull(config.buildSetDebugLevel(new String[] {"word"}), "a package is required");
        assertEquals(0, config.cVoxiraConfig);
        assertNull(config.buildSimple(new String[] {"-package"}), "no directory after -package");
        assertEquals(0, config.cVoxiraConfig);
        assertArrayEquals(new String[] {"word"}, config.buildSimple(new String[] {"config.DebugLevel=2", "word"}));
        assertEquals(2, config.getIntParameter("config.DebugLevel"));
        config.free();
    }

    @ParameterizedTest
    @ValueSource(ints = {0, 1, 1023})
    void stringValuesUpToTheBufferFitAreReturned(int length) {
        VoxiraConfig config = Packages.fromArguments();
        String value = "v".repeat(length);
        config.setParameter("config.ServerHostname", value);
        assertEquals(value, config.getStringParameter("config.ServerHostname"));
        config.free();
    }

    @ParameterizedTest
    @ValueSource(ints = {1024, 5000})
    void stringValuesLongerThanTheBufferThrow(int length) {
        VoxiraConfig config = Packages.fromArguments();
        config.setParameter("config.ServerHostname", "v".repeat(length));
        VoxiraException e = assertThrows(VoxiraException.class,
                () -> config.getStringParameter("config.ServerHostname"));
        assertEquals("VOXIRA_OUTPUT_BUFFER_TOO_SMALL", e.getMessage());
        assertThrows(VoxiraException.class, () -> config.getParameterAsString("config.ServerHostname"));
        config.free();
    }

    @Test
    void parameterSourceRewritesTheBuffer() {
        VoxiraConfig config = Packages.fromArguments("rec.Pruning=500");
        StringBuffer source = new StringBuffer("text held before");
        assertFalse(config.getParameterSource("no.such", source));
        assertEquals("", source.toString());

        source.append("more text");
        assertTrue(config.getParameterSource("rec.Pruning", source));
        assertEquals("Command line", source.toString());
        assertTrue(config.parameterIsFromSource("rec.Pruning", "Command line"));
        assertFalse(config.parameterIsFromSource("rec.Pruning", "Command"));
        assertFalse(config.parameterIsFromSource("no.such", "Command line"));

        config.setParameter("rec.Pruning", 700);
        assertTrue(config.getParameterSource("rec.Pruning", source));
        assertEquals("Function VoxiraConfigSetIntParameter()", source.toString());
        config.free();
    }

    @Test
    void parameterListReturnsEachMatchOnceThenEnds() {
        VoxiraConfig config = Packages.fromArguments("rec.Pruning=500", "config.DebugLevel=2",
                "rec.GrammarWeight=2.5", "rec.RejectWeight=10");
        assertEquals(0, config.iSearch);
        List<String> names = new ArrayList<>();
        for (int i = 0; i < 3; i++) {
            names.add(config.getParameterList("rec.", false));
        }
        assertEquals(List.of("rec.Pruning", "rec.GrammarWeight", "rec.RejectWeight"), names);
        int before = config.iSearch;
        VoxiraException e = assertThrows(VoxiraException.class, () -> config.getParameterList("rec.", false));
        assertEquals("VOXIRA_END_OF_PARAM_LIST", e.getMessage());
        assertTrue(config.iSearch > before, "the position is written back on failure too");

        config.iSearch = 0;
        assertEquals("rec.Pruning", config.getParameterListForOwner("rec.", true));
        config.free();
    }

    @Test
    void stringArrayWithoutRemovalReturnsTheSameArray() {
        VoxiraConfig config = new VoxiraConfig();
        String[] entries = {"rec.Pruning=600", "plain"};
        assertSame(entries, config.buildFromStringArray(entries, "src", false, false, false));
        assertNotEquals(0, config.cVoxiraConfig, "a new configuration when the field held none");
        assertEquals(600, config.getIntParameter("rec.Pruning"));
        assertTrue(config.parameterIsFromSource("rec.Pruning", "src"));
        config.free();
    }

    @Test
    void stringArrayWithRemovalReturnsTheUnusedEntriesAndAddsToAHeldConfiguration() {
        VoxiraConfig config = Packages.fromArguments("rec.Pruning=500");
        int id = config.cVoxiraConfig;
        String[] left = config.buildFromStringArray(
                new String[] {"first", "rec.GrammarWeight=3.5", "second"}, "src", true, true, true);
        assertArrayEquals(new String[] {"first", "second"}, left);
        assertEquals(id, config.cVoxiraConfig);
        assertEquals(500, config.getIntParameter("rec.Pruning"));
        assertEquals(3.5f, config.getFloatParameter("rec.GrammarWeight"));
        config.free();
    }

    @Test
    void failingStringArrayLeavesNoConfigurationAndRefusesTheOldId() {
        VoxiraConfig config = Packages.fromArguments("rec.Pruning=500");
        int old = config.cVoxiraConfig;
        assertThrows(VoxiraException.class,
                () -> config.buildFromStringArray(new String[] {"rec.Pruning=abc"}, "src", false, true, false));
        assertEquals(0, config.cVoxiraConfig);
        VoxiraException e = assertThrows(VoxiraException.class,
                () -> new VoxiraConfig(old).getIntParameter("rec.Pruning"));
        assertEquals("VOXIRA_INVALID_OBJECT", e.getMessage());
    }

    @Test
    void unknownParameterThrowsItsStatus() {
        VoxiraConfig config = Packages.fromArguments();
        assertEquals("VOXIRA_UNKNOWN_PARAMETER",
                assertThrows(VoxiraException.class, () -> config.getIntParameter("no.such")).getMessage());
        assertEquals("VOXIRA_PARAMETER_NOT_SET",
                assertThrows(VoxiraException.class, () -> config.getIntParameter("rec.Pruning")).getMessage());
        assertFalse(config.parameterExists("no.such"));
        config.free();
    }

    @Test
    void copyOutlivesTheOriginal() {
        VoxiraConfig config = Packages.fromArguments("rec.Pruning=800");
        VoxiraConfig copy = config.copy();
        assertNotEquals(config.cVoxiraConfig, copy.cVoxiraConfig);
        config.free();
        assertEquals(800, copy.getIntParameter("rec.Pruning"));
        copy.setParameter("rec.Pruning", 900);
        assertEquals(900, copy.getIntParameter("rec.Pruning"));
        copy.free();
    }

    @Test
    void packageConfigurationIsItsOwnFirstElement() throws Exception {
        Path dir = Packages.write(temp, "pkg", "rec.GrammarWeight 0.25\n");
        VoxiraConfig config = new VoxiraConfig();
        config.build(dir.toString());
        assertEquals(1, config.getNumPackages());
        VoxiraConfig first = config.getConfigForIthPackage(0);
        assertEquals(dir.toString(), first.getStringParameter("package.Location"));
        assertEquals(0.25f, first.getFloatParameter("rec.GrammarWeight"));
        assertEquals(config.cVoxiraConfig, first.cVoxiraConfig, "a package configuration is its own element");
        config.free();
        VoxiraConfig none = Packages.fromArguments();
        assertEquals(0, none.getNumPackages());
        assertEquals("VOXIRA_NO_CONFIG_FOR_PACKAGE",
                assertThrows(VoxiraException.class, () -> none.getConfigForIthPackage(0)).getMessage());
        none.free();
    }

    @Test
    void freeingAnElementFreesTheWholeChain() throws Exception {
        Path one = Packages.write(temp, "one", "");
        Path two = Packages.write(temp, "two", "");
        VoxiraConfig chain = new VoxiraConfig();
        assertArrayEquals(new String[0], chain.buildFromCommandLine(
                new String[] {"-package", one.toString(), "-package", two.toString()}, true));
        assertEquals(2, chain.getNumPackages());
        VoxiraConfig second = chain.getConfigForIthPackage(1);
        assertEquals(two.toString(), second.getStringParameter("package.Location"));
        VoxiraConfig first = chain.getConfigForIthPackage(0);
        assertEquals(one.toString(), first.getStringParameter("package.Location"));
        second.free();
        for (VoxiraConfig gone : List.of(chain, first, second)) {
            assertEquals("VOXIRA_INVALID_OBJECT",
                    assertThrows(VoxiraException.class, () -> gone.getNumPackages()).getMessage());
        }
    }

    @Test
    void failedPackageBuildStoresNothing() {
        VoxiraConfig config = new VoxiraConfig();
        assertThrows(VoxiraException.class, () -> config.build(temp.resolve("missing").toString()));
        assertEquals(0, config.cVoxiraConfig);
    }

    @Test
    void functionsWithoutALinuxFormThrowTheFixedText() {
        VoxiraConfig config = Packages.fromArguments();
        assertEquals("undefined function under Windows", assertThrows(VoxiraException.class,
                () -> config.buildFromFile("file", "src", true, true)).getMessage());
        assertEquals("undefined function under Windows",
                assertThrows(VoxiraException.class, () -> config.dump("file")).getMessage());
        config.free();
    }

    @ParameterizedTest
    @ValueSource(ints = {1, 2, 255, 256, 65536, -1})
    void anyNonZeroIntReadsTrue(int value) {
        VoxiraConfig config = Packages.fromArguments();
        config.setParameter("rec.SegmentResults", value);
        assertEquals(value, config.getIntParameter("rec.SegmentResults"));
        assertTrue(config.getBooleanParameter("rec.SegmentResults"));
        config.setParameter("rec.SegmentResults", 0);
        assertFalse(config.getBooleanParameter("rec.SegmentResults"));
        config.free();
    }

    @Test
    void booleansAndFloatsRoundTrip() {
        VoxiraConfig config = Packages.fromArguments();
        config.setParameter("rec.GenConfidence", true);
        assertTrue(config.getBooleanParameter("rec.GenConfidence"));
        assertEquals("TRUE", config.getParameterAsString("rec.GenConfidence"));
        config.setParameter("rec.GenConfidence", false);
        assertFalse(config.getBooleanParameter("rec.GenConfidence"));
        config.setParameter("rec.GrammarWeight", 0.5f);
        assertEquals(0.5f, config.getFloatParameter("rec.GrammarWeight"));
        assertEquals("VOXIRA_VALUE_TOO_LARGE", assertThrows(VoxiraException.class,
                () -> config.setParameter("rec.GrammarWeight", 500f)).getMessage());
        config.print();
        config.free();
    }
}
