package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Results made from Java: the statuses of an empty result, the fixed texts and stale handles. */
class RecResultTest {
    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    static RecResult result() {
        RecResult result = new RecResult();
        result.newRecResult();
        return result;
    }

    static Stream<Arguments> answerReaders() {
        return Stream.<Object[]>of(
                new Object[] {"getString", (Consumer<RecResult>) r -> r.getString(r.numAnswers())},
                new Object[] {"totalProbability", (Consumer<RecResult>) r -> r.totalProbability(0)},
                new Object[] {"overallConfidence", (Consumer<RecResult>) r -> r.overallConfidence(0)},
                new Object[] {"numWords", (Consumer<RecResult>) r -> r.numWords(0)},
                new Object[] {"wordConfidence", (Consumer<RecResult>) r -> r.wordConfidence(0, 0)})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("answerReaders")
    void answersOfAnEmptyResultAreRefusedWithTheExportsStatus(String name, Consumer<RecResult> read) {
        RecResult result = result();
        try {
            assertEquals(0, result.numAnswers());
            assertFails("VOXIRA_RECRESULT_EMPTY", () -> read.accept(result));
        } finally {
            result.delete();
        }
        // A result field of 0 reaches the export as a null result.
        assertFails("VOXIRA_RECRESULT_INVALID", () -> read.accept(new RecResult()));
    }

    @Test
    void anEmptyResultsOwnValues() {
        RecResult result = result();
        assertNotEquals(0, result.cRecResult);
        assertEquals(0, result.numFrames());
        // The enrollment statuses exist only in a result with answers.
        assertFails("VOXIRA_RECRESULT_EMPTY", result::consistencyStatus);
        assertFails("VOXIRA_RECRESULT_EMPTY", result::clashStatus);
        assertEquals(32, result.size());
        result.delete();
        assertFails("VOXIRA_INVALID_OBJECT", result::size);
    }

    @Test
    void copyNeedsADestination() {
        RecResult source = result();
        RecResult destination = result();
        source.copy(destination);
        assertEquals(0, destination.numAnswers());
        assertFails("VOXIRA_RECRESULT_INVALID", () -> source.copy(new RecResult()));
        assertFails("VOXIRA_RECRESULT_INVALID", () -> new RecResult().copy(destination));
        source.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> destination.copy(source));
        destination.delete();
    }

    @Test
    void printingHasNoFormHere() {
        RecResult result = result();
        assertFails("undefined function under Windows", () -> result.print("out.txt"));
        assertFails("undefined function under Windows", () -> result.printSegmentInfo(0, "out.txt"));
        result.delete();
    }

    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"numAnswers", (Consumer<RecResult>) RecResult::numAnswers},
                new Object[] {"numFrames", (Consumer<RecResult>) RecResult::numFrames},
                new Object[] {"getString", (Consumer<RecResult>) r -> r.getString(0)},
                new Object[] {"getSegmentInfo", (Consumer<RecResult>) r -> {
                    SegmentInfo info = new SegmentInfo();
                    info.segmentInfoNew(1);
                    try {
                        r.getSegmentInfo(0, info);
                    } finally {
                        info.delete();
                    }
                }},
                new Object[] {"consistencyStatus", (Consumer<RecResult>) RecResult::consistencyStatus},
                new Object[] {"clashStatus", (Consumer<RecResult>) RecResult::clashStatus},
                new Object[] {"copy", (Consumer<RecResult>) r -> r.copy(new RecResult())},
                new Object[] {"delete", (Consumer<RecResult>) RecResult::delete})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void deletedAndForeignIdsAreRefused(String name, Consumer<RecResult> call) {
        RecResult deleted = result();
        deleted.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(deleted));
        RecResult foreign = new RecResult();
        SegmentInfo info = new SegmentInfo();
        info.segmentInfoNew(1);
        foreign.cRecResult = info.cSegmentInfo;
        try {
            assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(foreign));
        } finally {
            info.delete();
        }
    }
}
