package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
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

/** Segmentations built by hand, read through their segments, copied and printed. */
class SegmentInfoTest {
    static final int WORD = 1;
    static final int PHONE = 2;
    static final int STATE = 3;

    @TempDir
    Path temp;

    private final List<SegmentInfo> made = new ArrayList<>();

    @AfterEach
    void deleteAll() {
        for (SegmentInfo info : made) {
            try {
                info.delete();
            } catch (VoxiraException alreadyDeleted) {
                // the test deleted it itself
            }
        }
    }

    SegmentInfo info() {
        SegmentInfo info = new SegmentInfo();
        info.segmentInfoNew(4);
        made.add(info);
        return info;
    }

    /** "call" over frames 0-9 and "home" over 10-20. */
    SegmentInfo twoWords() {
        SegmentInfo info = info();
        info.addSegment("call", 0, WORD, 0, 9, -100, -10, 80, 70);
        info.addSegment("home", 1, WORD, 10, 20, -200, -20, 60, 50);
        info.setComplete();
        return info;
    }

    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    @Test
    void eachValueOfAnAddedSegmentReadsBackThroughItsOwnGetter() {
        SegmentInfo info = info();
        info.addSegment("w\u00f6rd", 5, WORD, 3, 9, -500, -40, 77, 66);
        info.setComplete();
        Segment segment = info.getSegment(0);
        assertEquals("w\u00f6rd", segment.getName());
        assertEquals(WORD, segment.getType());
        assertTrue(segment.typeIsWord());
        assertFalse(segment.typeIsPhone());
        assertFalse(segment.typeIsState());
        assertEquals(3, segment.getStart());
        assertEquals(9, segment.getEnd());
        assertEquals(7, segment.getDuration());
        assertEquals(-500, segment.getProb());
        assertEquals(-40, segment.getGrammarProb());
        assertEquals(77, segment.getConfidence());
        assertEquals(66, segment.getPosterior());
    }

    @Test
    void twoWordsAfterSetComplete() {
        SegmentInfo info = twoWords();
        assertEquals(2, info.numSegments());
        assertTrue(info.hasWords());
        assertEquals(2, info.getNumWords());
        Segment home = info.getWordSegment(1);
        assertEquals("home", home.getName());
        assertEquals(10, home.getStart());
        assertEquals(11, home.getDuration());
        assertEquals(0, info.getStartFrame());
        assertEquals(20, info.getEndFrame());
        assertEquals(21, info.getDuration());
        assertEquals(-300, info.getProbability());
        assertEquals(-30, info.getGrammarProbability());
        assertFalse(info.hasPhones());
        assertFalse(info.hasStates());
        info.isValid();
        assertFails("VOXIRA_ERROR", () -> info.getWordSegment(2));
    }

    @Test
    void valuesOfTheTreeNeedACompleteSegmentation() {
        SegmentInfo info = info();
        info.addSegment("call", 0, WORD, 0, 9, -100, -10, 80, 70);
        assertFails("VOXIRA_ERROR", info::getNumWords);
        info.setComplete();
        assertEquals(1, info.getNumWords());
        // An addition undoes the tree.
        info.addSegment("home", 1, WORD, 10, 20, -200, -20, 60, 50);
        assertFails("VOXIRA_ERROR", info::getNumWords);
        SegmentInfo empty = info();
        assertFails("VOXIRA_ERROR", empty::setComplete);
    }

    @Test
    void wordsPhonesAndStatesFormATree() {
        SegmentInfo info = info();
        info.addSegment("s1", 0, STATE, 0, 4, -10, 0, 0, 0);
        info.addSegment("s2", 0, STATE, 5, 9, -20, 0, 0, 0);
        info.addSegment("k", 0, PHONE, 0, 9, -30, 0, 0, 0);
        info.addSegment("ao", 0, STATE, 10, 14, -40, 0, 0, 0);
        info.addSegment("aw", 0, PHONE, 10, 14, -40, 0, 0, 0);
        info.addSegment("call", 0, WORD, 0, 14, -70, -5, 90, 0);
        info.setComplete();
        assertTrue(info.hasPhones());
        assertTrue(info.hasStates());
        assertEquals(2, info.getNumPhones());
        assertEquals(3, info.getNumStates());
        assertEquals(2, info.getNumPhonesInWord(0));
        assertEquals(2, info.getNumStatesInPhone(0, 0));
        assertEquals(1, info.getNumStatesInPhone(0, 1));
        assertEquals("aw", info.getPhoneSegmentInWord(0, 1).getName());
        Segment state = info.getStateSegmentInPhone(0, 0, 1);
        assertEquals("s2", state.getName());
        assertTrue(state.typeIsState());
        assertEquals(STATE, state.getType());
        assertTrue(info.getPhoneSegmentInWord(0, 0).typeIsPhone());
        assertFails("VOXIRA_ERROR", () -> info.getStateSegmentInPhone(0, 1, 1));
        assertFails("VOXIRA_ERROR", () -> info.getPhoneSegmentInWord(1, 0));
        assertFails("VOXIRA_ERROR", () -> info.getNumStatesInPhone(0, 2));
    }

    @Test
    void theSameSegmentGivesTheSameHandleUntilTheSegmentationFreesIt() {
        SegmentInfo info = twoWords();
        Segment first = info.getWordSegment(0);
        assertEquals(first.cSegment, info.getWordSegment(0).cSegment);
        assertEquals(first.cSegment, info.getSegment(0).cSegment, "the list and the tree hold one segment");
        assertNotEquals(first.cSegment, info.getSegment(1).cSegment);
        info.clear();
        assertFails("VOXIRA_INVALID_OBJECT", first::getName);
        assertEquals(0, info.numSegments());
    }

    static Stream<Arguments> segmentFreeingCalls() {
        return Stream.<Object[]>of(
                new Object[] {"clear", (Consumer<SegmentInfo>) SegmentInfo::clear},
                new Object[] {"copy into it", (Consumer<SegmentInfo>) s -> {
                    SegmentInfo other = new SegmentInfo();
                    other.segmentInfoNew(1);
                    other.addSegment("x", 0, WORD, 0, 1, 0, 0, 0, 0);
                    other.setComplete();
                    s.copy(other);
                    other.delete();
                }},
                new Object[] {"refilled from a result", (Consumer<SegmentInfo>) s -> {
                    RecResult result = new RecResult();
                    result.newRecResult();
                    try {
                        assertFails("VOXIRA_RECRESULT_EMPTY", () -> result.getSegmentInfo(0, s));
                    } finally {
                        result.delete();
                    }
                }},
                new Object[] {"delete", (Consumer<SegmentInfo>) SegmentInfo::delete})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("segmentFreeingCalls")
    void segmentsHandedOutAreRetiredWhenTheirSegmentationFreesThem(String name, Consumer<SegmentInfo> call) {
        SegmentInfo info = twoWords();
        Segment word = info.getWordSegment(1);
        SegmentInfo other = twoWords();
        Segment unrelated = other.getWordSegment(1);
        call.accept(info);
        assertFails("VOXIRA_INVALID_OBJECT", word::getStart);
        assertEquals(10, unrelated.getStart());
    }

    @Test
    void copyFillsThisObjectFromTheArgument() {
        SegmentInfo source = twoWords();
        SegmentInfo destination = info();
        destination.addSegment("old", 0, WORD, 0, 3, 0, 0, 0, 0);
        destination.setComplete();
        destination.copy(source);
        assertEquals(2, destination.getNumWords());
        assertEquals("home", destination.getWordSegment(1).getName());
        assertEquals(2, source.getNumWords(), "the source is unchanged");
        SegmentInfo fresh = new SegmentInfo();
        fresh.newCopy(source);
        made.add(fresh);
        assertNotEquals(source.cSegmentInfo, fresh.cSegmentInfo);
        source.delete();
        assertEquals("call", fresh.getWordSegment(0).getName());
        assertEquals("call", destination.getWordSegment(0).getName());
    }

    @Test
    void anAddedSegmentIsACopyOfTheOther() {
        SegmentInfo source = twoWords();
        SegmentInfo info = info();
        info.addSegment(source.getWordSegment(1));
        source.delete();
        info.setComplete();
        Segment copy = info.getWordSegment(0);
        assertEquals("home", copy.getName());
        assertEquals(20, copy.getEnd());
        assertEquals(-20, copy.getGrammarProb());
    }

    @Test
    void isValidAndDeleteReportANullSegmentation() {
        twoWords().isValid();
        SegmentInfo none = new SegmentInfo();
        assertFails("VOXIRA_ERROR", none::isValid);
        assertFails("VOXIRA_ERROR", none::delete);
        assertFails("VOXIRA_ERROR", none::numSegments);
        assertFails("VOXIRA_ERROR", () -> new Segment().getStart());
    }

    @Test
    void printWritesTheWholeSegmentationAndReplacesTheFile() throws IOException {
        SegmentInfo info = twoWords();
        Path file = temp.resolve("segmentation.txt");
        info.print(file.toString());
        String once = Files.readString(file);
        assertTrue(once.startsWith("PrintSegmentInfo:  NumSegments = 2\n"), once);
        assertTrue(once.contains("w:   call"), once);
        assertTrue(once.contains("w:   home"), once);
        assertTrue(once.contains("PrintSegmentInfo:  HasStates = 0, NumStates = 0\n"), once);
        info.print(file.toString());
        assertEquals(once, Files.readString(file));

        Path old = temp.resolve("old-style.txt");
        info.printOldStyle(old.toString());
        List<String> lines = Files.readAllLines(old);
        assertEquals(2, lines.size(), lines.toString());
        assertTrue(lines.get(0).startsWith("call "), lines.toString());
        assertTrue(lines.get(1).startsWith("home "), lines.toString());
    }

    @Test
    void aPathThatCannotBeOpenedThrowsIOException() {
        SegmentInfo info = twoWords();
        String path = temp.resolve("missing-dir").resolve("x.txt").toString();
        assertEquals("Can't open file", assertThrows(IOException.class, () -> info.print(path)).getMessage());
        assertEquals("Can't open file", assertThrows(IOException.class, () -> info.printOldStyle(path)).getMessage());
    }

    @Test
    void printingAnIncompleteSegmentationClosesTheFileAndThrows() throws IOException {
        SegmentInfo info = info();
        info.addSegment("call", 0, WORD, 0, 9, 0, 0, 0, 0);
        Path file = temp.resolve("incomplete.txt");
        Files.writeString(file, "earlier text");
        assertFails("VOXIRA_ERROR", () -> info.print(file.toString()));
        assertEquals("", Files.readString(file), "the file is truncated, then left alone");
    }

    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"clear", (Consumer<SegmentInfo>) SegmentInfo::clear},
                new Object[] {"addSegment", (Consumer<SegmentInfo>) s -> s.addSegment("a", 0, WORD, 0, 1, 0, 0, 0, 0)},
                new Object[] {"getSegment", (Consumer<SegmentInfo>) s -> s.getSegment(0)},
                new Object[] {"getNumWords", (Consumer<SegmentInfo>) SegmentInfo::getNumWords},
                new Object[] {"hasWords", (Consumer<SegmentInfo>) SegmentInfo::hasWords},
                new Object[] {"getStateSegmentInPhone", (Consumer<SegmentInfo>) s -> s.getStateSegmentInPhone(0, 0, 0)},
                new Object[] {"print", (Consumer<SegmentInfo>) s -> s.print("/dev/null")},
                new Object[] {"setComplete", (Consumer<SegmentInfo>) SegmentInfo::setComplete},
                new Object[] {"isValid", (Consumer<SegmentInfo>) SegmentInfo::isValid},
                new Object[] {"delete", (Consumer<SegmentInfo>) SegmentInfo::delete})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void deletedAndForeignIdsAreRefused(String name, Consumer<SegmentInfo> call) {
        SegmentInfo deleted = twoWords();
        deleted.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(deleted));
        SegmentInfo foreign = new SegmentInfo();
        foreign.cSegmentInfo = twoWords().getWordSegment(0).cSegment;
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(foreign));
    }
}
