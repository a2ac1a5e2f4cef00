package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** Word-grammar items made, filled, compared, copied and turned into text from Java. */
class WGITest {
    private final java.util.List<WGI> made = new java.util.ArrayList<>();

    WGI item(String name) {
        WGI item = new WGI();
        item.newWGI(name);
        made.add(item);
        return item;
    }

    @AfterEach
    void deleteItems() {
        for (WGI item : made) {
            try {
                item.delete();
            } catch (VoxiraException alreadyDeleted) {
                // a test deleted it itself
            }
        }
    }

    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    @Test
    void aNameWithABlankIsRefusedAndTheHandleIsStoredAsZero() {
        WGI item = new WGI(12345);
        assertFails("VOXIRA_ERROR", () -> item.newWGI("two words"));
        assertEquals(0, item.cWGI);
    }

    @Test
    void aNewItemHasItsNameAndNoOtherTexts() {
        WGI item = item("z\u00fcrich");
        assertNotEquals(0, item.cWGI);
        assertEquals("z\u00fcrich", item.getName());
        assertNull(item.getPronunciation());
        assertNull(item.getNLCommand());
        assertEquals(1.0, item.getProbability());
    }

    @Test
    void storedTextsAreReadAgainAndAgainUnchanged() {
        WGI item = item("call");
        item.setPronunciation("k ao l");
        item.setNLCommand("{ <target call> }");
        item.setProbability(0.25);
        for (int i = 0; i < 3; i++) {
            assertEquals("k ao l", item.getPronunciation());
            assertEquals("{ <target call> }", item.getNLCommand());
        }
        assertEquals(0.25, item.getProbability());
        item.setPronunciation("k aa l");
        assertEquals("k aa l", item.getPronunciation());
    }

    @ParameterizedTest
    @CsvSource({"a, a, 0", "a, b, -1", "b, a, 1", "abc, abd, -1", "ab, abc, -1"})
    void comparesByName(String first, String second, int sign) {
        WGI a = item(first);
        WGI b = item(second);
        b.setPronunciation("different");
        assertEquals(sign, Integer.signum(a.compare(b)));
    }

    @Test
    void copyFillsTheArgumentFromThisItem() {
        WGI source = item("home");
        source.setPronunciation("h ow m");
        source.setNLCommand("{ <target home> }");
        source.setProbability(0.5);
        WGI destination = item("other");
        assertEquals(0, destination.isEqualTo(source));
        source.copy(destination);
        assertEquals(1, destination.isEqualTo(source));
        assertEquals("home", destination.getName());
        // The source is not touched by the copy.
        assertEquals("h ow m", source.getPronunciation());
    }

    @Test
    void isEqualToLooksAtEveryField() {
        WGI a = item("x");
        WGI b = item("x");
        assertEquals(1, a.isEqualTo(b));
        b.setProbability(0.9);
        assertEquals(0, a.isEqualTo(b));
        b.setProbability(1.0);
        b.setNLCommand("{}");
        assertEquals(0, a.isEqualTo(b));
    }

    @Test
    void aCloneIsEqualAndOutlivesTheOriginal() {
        WGI original = item("menu");
        original.setPronunciation("m eh n y uw");
        WGI clone = original.cloneWGI();
        made.add(clone);
        assertNotEquals(original.cWGI, clone.cWGI);
        assertEquals(1, clone.isEqualTo(original));
        original.delete();
        assertEquals("m eh n y uw", clone.getPronunciation());
    }

    static Stream<Arguments> texts() {
        return Stream.of(
                Arguments.of("plain", null, null),
                Arguments.of("quoted", "k w ow t", "{ <say \"hi\\there\"> }"),
                Arguments.of("empty", "", ""),
                Arguments.of("na\u00efve", "n ay iy v", "{ <word na\u00efve> }"));
    }

    @ParameterizedTest
    @MethodSource("texts")
    void theTextFormReadsBackIntoAnEqualItem(String name, String pronunciation, String command) {
        WGI item = item(name);
        if (pronunciation != null) {
            item.setPronunciation(pronunciation);
        }
        if (command != null) {
            item.setNLCommand(command);
        }
        item.setProbability(0.125);
        String text = item.convertToString();
        WGI other = item("placeholder");
        other.setFromString(text);
        assertEquals(1, other.isEqualTo(item), text);
        assertEquals(name, other.getName());
        assertEquals(pronunciation, other.getPronunciation());
        assertEquals(command, other.getNLCommand());
    }

    @Test
    void aTextFormThatDoesNotFitAndATextWithARefusedNameThrow() {
        WGI item = item("long");
        item.setNLCommand("x".repeat(1100));
        assertFails("VOXIRA_ERROR", item::convertToString);
        WGI other = item("other");
        // A quoted name with a blank is no name an item takes.
        assertFails("VOXIRA_ERROR", () -> other.setFromString("\"two words\" p 1.0 c"));
        assertEquals("other", other.getName());
    }

    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"getName", (Consumer<WGI>) WGI::getName},
                new Object[] {"setPronunciation", (Consumer<WGI>) w -> w.setPronunciation("p")},
                new Object[] {"getPronunciation", (Consumer<WGI>) WGI::getPronunciation},
                new Object[] {"setNLCommand", (Consumer<WGI>) w -> w.setNLCommand("{}")},
                new Object[] {"getNLCommand", (Consumer<WGI>) WGI::getNLCommand},
                new Object[] {"setProbability", (Consumer<WGI>) w -> w.setProbability(0.5)},
                new Object[] {"getProbability", (Consumer<WGI>) WGI::getProbability},
                new Object[] {"cloneWGI", (Consumer<WGI>) WGI::cloneWGI},
                new Object[] {"convertToString", (Consumer<WGI>) WGI::convertToString},
                new Object[] {"setFromString", (Consumer<WGI>) w -> w.setFromString("a b 1.0 c")},
                new Object[] {"delete", (Consumer<WGI>) WGI::delete})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void deletedAndForeignIdsAreRefused(String name, Consumer<WGI> call) {
        WGI deleted = item("gone");
        deleted.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(deleted));
        WGIL list = new WGIL();
        list.newWGIL();
        try {
            assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(new WGI(list.cWGIL)));
        } finally {
            list.delete();
        }
    }

    /** A field of 0 reaches the exports as null, which they refuse or read as no item. */
    @Test
    void anItemFieldOfZeroIsNoItem() {
        WGI none = new WGI();
        WGI live = item("live");
        assertNull(none.getName());
        assertNull(none.getPronunciation());
        none.setPronunciation("p");
        none.setProbability(0.5);
        assertEquals(0, none.isEqualTo(live));
        assertEquals(1, none.isEqualTo(new WGI()));
        assertFails("VOXIRA_ERROR", none::cloneWGI);
        assertFails("VOXIRA_ERROR", none::convertToString);
        assertFails("VOXIRA_ERROR", () -> none.setFromString("a b 1.0 c"));
        none.copy(live);
        assertEquals("live", live.getName(), "copying no item changes nothing");
        none.delete();
        assertEquals(0, none.cWGI);
    }

    @Test
    void aStaleArgumentIsRefusedAsWellAsAStaleReceiver() {
        WGI live = item("live");
        WGI deleted = item("gone");
        deleted.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> live.copy(deleted));
        assertFails("VOXIRA_INVALID_OBJECT", () -> live.compare(deleted));
        assertFails("VOXIRA_INVALID_OBJECT", () -> live.isEqualTo(deleted));
        assertEquals("live", live.getName());
    }

    @Test
    void nullArgumentsRaiseNullPointerException() {
        WGI item = item("n");
        assertThrows(NullPointerException.class, () -> new WGI().newWGI(null));
        assertThrows(NullPointerException.class, () -> item.setPronunciation(null));
        assertThrows(NullPointerException.class, () -> item.compare(null));
        assertThrows(NullPointerException.class, () -> item.copy(null));
        assertTrue(item.getPronunciation() == null);
    }
}
