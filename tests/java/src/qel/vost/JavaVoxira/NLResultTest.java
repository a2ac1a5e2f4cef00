package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.ArrayList;
import java.util.List;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** NL results filled by hand from Java and read back. */
class NLResultTest {
    private final List<Runnable> cleanup = new ArrayList<>();

    @AfterEach
    void release() {
        for (Runnable step : cleanup) {
            try {
                step.run();
            } catch (VoxiraException alreadyFreed) {
                // the test freed it itself
            }
        }
    }

    NLResult result() {
        NLResult result = new NLResult();
        result.initializeResult();
        cleanup.add(result::free);
        return result;
    }

    NLValue value() {
        NLValue value = new NLValue();
        value.newNLValue();
        cleanup.add(value::free);
        return value;
    }

    NLValue of(String text) {
        NLValue value = value();
        value.setValue(text);
        return value;
    }

    NLValue of(int integer) {
        NLValue value = value();
        value.setValue(integer);
        return value;
    }

    /** city "new york" and count 3. */
    NLResult cityAndCount() {
        NLResult result = result();
        result.fillSlotWithValue("city", of("new york"));
        result.fillSlotWithValue("count", of(3));
        return result;
    }

    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    @Test
    void filledSlotsReadBackInEveryForm() {
        NLResult result = cityAndCount();
        assertEquals("{<city new york> <count 3>}", result.getInterpretationString());
        assertEquals("<city new york> <count 3>", result.getReadableInterpretationString());
        assertEquals(1, result.getNumberOfInterpretations());
        assertEquals(2, result.getNumberOfFilledSlots());
        assertEquals("city", result.getIthSlotName(0));
        assertEquals(1, result.getIthSlotType(0));
        assertEquals("count", result.getIthSlotName(1));
        assertEquals(0, result.getIthSlotType(1));
        assertEquals(1, result.getSlotType("city"));
        assertEquals(3, result.getIntSlotValue("count"));
        assertEquals("new york", result.getStringSlotValue("city"));
        assertEquals("3", result.getSlotValueAsString("count"));
        NLValue out = value();
        result.getSlotValue("city", out);
        assertEquals("new york", out.getStringFromValue());
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> result.getIthSlotName(2));
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> result.getIthSlotType(2));
    }

    @Test
    void fillingASlotAgainReplacesItsValue() {
        NLResult result = cityAndCount();
        result.fillSlotWithValue("city", of("boston"));
        assertEquals(2, result.getNumberOfFilledSlots());
        assertEquals("boston", result.getStringSlotValue("city"));
        NLValue real = value();
        real.setValue(1.5);
        result.fillSlotWithValue("share", real);
        assertEquals(1.5, result.getFloatSlotValue("share"));
    }

    @Test
    void clearingOneSlotLeavesTheOthers() {
        NLResult result = cityAndCount();
        result.NLClearSlot("city");
        assertEquals(1, result.getNumberOfFilledSlots());
        assertEquals("count", result.getIthSlotName(0));
        assertFails("VOXIRA_SLOT_NOT_FILLED", () -> result.getStringSlotValue("city"));
        result.clearResult();
        assertFails("VOXIRA_SLOT_NOT_FILLED", () -> result.getIntSlotValue("count"));
    }

    @Test
    void aTextThatNeedsItIsQuotedInTheReadableForm() {
        NLResult result = result();
        result.fillSlotWithValue("note", of("a(b)"));
        assertEquals("<note \"a(b)\">", result.getReadableInterpretationString());
    }

    @Test
    void missingSlotsAndInterpretations() {
        NLResult result = cityAndCount();
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> result.makeIthInterpretationActive(1));
        result.makeIthInterpretationActive(0);
        assertFails("VOXIRA_SLOT_NOT_FILLED", () -> result.getIntSlotValue("zz"));
        assertFails("VOXIRA_VALUE_NOT_INT", () -> result.getIntSlotValue("city"));
    }

    @Test
    void aResultFilledByHandHasAnEmptyScore() {
        NLResult result = cityAndCount();
        assertEquals(0, result.getInterpretationScoreWord());
        assertEquals(0, result.getInterpretationScorePhrases());
        assertEquals(0, result.isScorePerfect());
    }

    static Stream<Arguments> statusThroughPointer() {
        return Stream.<Object[]>of(
                new Object[] {"getNumberOfInterpretations", (Consumer<NLResult>) NLResult::getNumberOfInterpretations},
                new Object[] {"isScorePerfect", (Consumer<NLResult>) NLResult::isScorePerfect},
                new Object[] {"getNumberOfFilledSlots", (Consumer<NLResult>) NLResult::getNumberOfFilledSlots},
                new Object[] {"getInterpretationScoreWord", (Consumer<NLResult>) NLResult::getInterpretationScoreWord},
                new Object[] {"getInterpretationScorePhrases",
                    (Consumer<NLResult>) NLResult::getInterpretationScorePhrases})
                .map(Arguments::of);
    }

    /** A field of 0 reaches the export as a null result, whose status is raised. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("statusThroughPointer")
    void theExportsStatusIsRaisedForANullResult(String name, Consumer<NLResult> call) {
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(new NLResult()));
    }

    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"clearResult", (Consumer<NLResult>) NLResult::clearResult},
                new Object[] {"getNumberOfInterpretations", (Consumer<NLResult>) NLResult::getNumberOfInterpretations},
                new Object[] {"getInterpretationScoreWord", (Consumer<NLResult>) NLResult::getInterpretationScoreWord},
                new Object[] {"isScorePerfect", (Consumer<NLResult>) NLResult::isScorePerfect},
                new Object[] {"getIthSlotType", (Consumer<NLResult>) r -> r.getIthSlotType(0)},
                new Object[] {"getStringSlotValue", (Consumer<NLResult>) r -> r.getStringSlotValue("city")},
                new Object[] {"getInterpretationString", (Consumer<NLResult>) NLResult::getInterpretationString},
                new Object[] {"NLClearSlot", (Consumer<NLResult>) r -> r.NLClearSlot("city")},
                new Object[] {"free", (Consumer<NLResult>) NLResult::free})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void freedAndForeignIdsAreRefused(String name, Consumer<NLResult> call) {
        NLResult freed = cityAndCount();
        freed.free();
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(freed));
        NLResult foreign = new NLResult();
        foreign.cNLResult = value().cNLValue;
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(foreign));
    }

    @Test
    void aFreedValueArgumentIsRefused() {
        NLResult result = result();
        NLValue freed = of(1);
        freed.free();
        assertFails("VOXIRA_INVALID_OBJECT", () -> result.fillSlotWithValue("count", freed));
        assertThrows(NullPointerException.class, () -> result.fillSlotWithValue(null, of(1)));
        assertEquals(0, result.getNumberOfFilledSlots());
        assertNotEquals(0, result.cNLResult);
    }
}
