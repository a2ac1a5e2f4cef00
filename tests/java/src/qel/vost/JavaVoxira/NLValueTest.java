package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertSame;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** NL values built and read from Java. */
class NLValueTest {
    static final int INTEGER = 0;
    static final int STRING = 1;
    static final int STRUCTURE = 2;
    static final int LIST = 3;
    static final int FLOAT = 4;

    @TempDir
    Path temp;

    private final List<NLValue> made = new ArrayList<>();

    @AfterEach
    void freeAll() {
        for (NLValue value : made) {
            try {
                value.free();
            } catch (VoxiraException alreadyFreed) {
                // the test freed it itself
            }
        }
    }

    NLValue value() {
        NLValue value = new NLValue();
        value.newNLValue();
        made.add(value);
        return value;
    }

    NLValue of(int integer) {
        NLValue value = value();
        value.setValue(integer);
        return value;
    }

    NLValue of(String text) {
        NLValue value = value();
        value.setValue(text);
        return value;
    }

    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    @Test
    void anIntegerIsReadOnlyAsAnInteger() {
        NLValue value = of(7);
        assertEquals(INTEGER, value.getValueType());
        assertEquals(7, value.getIntFromValue());
        assertEquals("7", value.getValueAsString());
        assertFails("VOXIRA_VALUE_NOT_STRING", value::getStringFromValue);
        assertFails("VOXIRA_VALUE_NOT_FLOAT", value::getFloatFromValue);
        assertFails("VOXIRA_VALUE_NOT_LIST", value::getLengthOfList);
    }

    @Test
    void floatsAndStringsKeepTheirTypes() {
        NLValue real = value();
        real.setValue(2.5);
        assertEquals(FLOAT, real.getValueType());
        assertEquals(2.5, real.getFloatFromValue());
        assertEquals("2.5", real.getValueAsString());
        NLValue text = of("new york");
        assertEquals(STRING, text.getValueType());
        assertEquals("new york", text.getStringFromValue());
        assertFails("VOXIRA_VALUE_NOT_INT", text::getIntFromValue);
        NLValue accented = of("z\u00fcrich \ud834\udd1e");
        assertEquals("z\u00fcrich \ud834\udd1e", accented.getStringFromValue());
    }

    @Test
    void aListHandsOutCopiesOfItsItemsIntoTheGivenObject() {
        NLValue list = value();
        list.setValueToEmptyList();
        list.addItemToList(of(1));
        list.addItemToList(of("x"));
        assertEquals(LIST, list.getValueType());
        assertEquals(2, list.getLengthOfList());
        assertEquals("(1 x)", list.getValueAsString());
        NLValue out = value();
        assertSame(out, list.getIthValueAndTypeInList(1, out));
        assertEquals("x", out.getStringFromValue());
        list.getIthValueInList(0, out);
        assertEquals(1, out.getIntFromValue());
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> list.getIthValueAndTypeInList(2, out));
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> list.getIthValueInList(-1, out));
        // What the list handed out is a copy.
        out.setValue(99);
        assertEquals("(1 x)", list.getValueAsString());
    }

    NLValue hoursAndMinutes() {
        NLValue time = value();
        time.setValueToEmptyStructure();
        time.addFeatureValuePairToStructure("h", of(10));
        time.addFeatureValuePairToStructure("m", of(5));
        return time;
    }

    @Test
    void aStructureIsReadByFeature() {
        NLValue time = hoursAndMinutes();
        assertEquals(STRUCTURE, time.getValueType());
        assertEquals("[(h 10) (m 5)]", time.getValueAsString());
        assertEquals("h", time.getIthFeatureName(0));
        assertEquals("m", time.getIthFeatureName(1));
        assertEquals(INTEGER, time.getIthFeatureType(1));
        assertEquals(INTEGER, time.getFeatureType("m"));
        assertEquals(5, time.getIntFeatureValue("m"));
        assertEquals("10", time.getFeatureValueAsString("h"));
        NLValue out = value();
        time.getFeatureValue("h", out);
        assertEquals(10, out.getIntFromValue());
        assertFails("VOXIRA_FEATURE_NOT_SET", () -> time.getFeatureValue("zz", out));
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> time.getIthFeatureName(2));
        assertFails("VOXIRA_VALUE_NOT_LIST", () -> time.addItemToList(of(1)));
    }

    @Test
    void addingAFeatureAgainKeepsTwoFeatures() {
        NLValue time = hoursAndMinutes();
        time.addFeatureValuePairToStructure("h", of(11));
        assertEquals("[(h 11) (m 5)]", time.getValueAsString());
        NLValue zone = of("cet");
        time.addFeatureValuePairToStructure("zone", zone);
        assertEquals("cet", time.getStringFeatureValue("zone"));
        NLValue real = value();
        real.setValue(0.5);
        time.addFeatureValuePairToStructure("share", real);
        assertEquals(0.5, time.getFloatFeatureValue("share"));
    }

    @Test
    void copyFillsTheArgument() {
        NLValue source = hoursAndMinutes();
        NLValue destination = of(1);
        source.copy(destination);
        assertEquals("[(h 10) (m 5)]", destination.getValueAsString());
        source.free();
        assertEquals(5, destination.getIntFeatureValue("m"));
    }

    @Test
    void anEmptyValueHasNoType() {
        NLValue empty = value();
        assertFails("VOXIRA_INVALID_OBJECT", empty::getValueType);
    }

    @Test
    void textsUpToTheBufferAreReturnedAndLongerOnesThrow() {
        String fits = "a".repeat(1023);
        assertEquals(fits, of(fits).getStringFromValue());
        NLValue tooLong = of("a".repeat(1024));
        assertFails("VOXIRA_OUTPUT_BUFFER_TOO_SMALL", tooLong::getStringFromValue);
        assertFails("VOXIRA_OUTPUT_BUFFER_TOO_SMALL", tooLong::getValueAsString);
    }

    @Test
    void slotNamesOfAPackageInFileOrder() throws Exception {
        Path nl = Path.of(System.getenv("TROVIK_NL_PACKAGE"));
        NLValue names = value();
        names.getSlotNamesFromPackage(nl.toString());
        assertEquals("(number city target)", names.getValueAsString());

        Path dir = Packages.write(temp, "pkg", "");
        Files.copy(nl.resolve("nl_shared_info"), dir.resolve("nl_shared_info"));
        VoxiraConfig config = new VoxiraConfig();
        config.build(dir.toString());
        try {
            NLValue fromConfig = value();
            fromConfig.getSlotNamesFromConfig(config);
            assertEquals(3, fromConfig.getLengthOfList());
            assertEquals("(number city target)", fromConfig.getValueAsString());
        } finally {
            config.free();
        }
        assertThrows(VoxiraException.class, () -> value().getSlotNamesFromPackage(temp.resolve("none").toString()));
    }

    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"getValueType", (Consumer<NLValue>) NLValue::getValueType},
                new Object[] {"getIntFromValue", (Consumer<NLValue>) NLValue::getIntFromValue},
                new Object[] {"getStringFromValue", (Consumer<NLValue>) NLValue::getStringFromValue},
                new Object[] {"setValue(int)", (Consumer<NLValue>) v -> v.setValue(1)},
                new Object[] {"setValue(double)", (Consumer<NLValue>) v -> v.setValue(1.0)},
                new Object[] {"setValue(String)", (Consumer<NLValue>) v -> v.setValue("s")},
                new Object[] {"setValueToEmptyList", (Consumer<NLValue>) NLValue::setValueToEmptyList},
                new Object[] {"getIntFeatureValue", (Consumer<NLValue>) v -> v.getIntFeatureValue("h")},
                new Object[] {"getIthFeatureName", (Consumer<NLValue>) v -> v.getIthFeatureName(0)},
                new Object[] {"free", (Consumer<NLValue>) NLValue::free})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void freedAndForeignIdsAreRefused(String name, Consumer<NLValue> call) {
        NLValue freed = of(3);
        freed.free();
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(freed));
        NLResult result = new NLResult();
        result.initializeResult();
        NLValue foreign = new NLValue();
        foreign.cNLValue = result.cNLResult;
        try {
            assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(foreign));
        } finally {
            result.free();
        }
    }

    @Test
    void aFreedArgumentIsRefusedAndNullsRaiseNullPointerException() {
        NLValue list = value();
        list.setValueToEmptyList();
        NLValue freed = of(1);
        freed.free();
        assertFails("VOXIRA_INVALID_OBJECT", () -> list.addItemToList(freed));
        assertFails("VOXIRA_INVALID_OBJECT", () -> of(1).copy(freed));
        assertEquals(0, list.getLengthOfList());
        assertThrows(NullPointerException.class, () -> list.addItemToList(null));
        assertThrows(NullPointerException.class, () -> value().setValue((String) null));
        assertNotEquals(0, list.cNLValue);
    }
}
