package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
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

/** Word-grammar lists built, searched, saved and loaded from Java, and the items they hand out. */
class WGILTest {
    @TempDir
    Path temp;

    private final List<Runnable> cleanup = new ArrayList<>();

    @AfterEach
    void release() {
        for (Runnable step : cleanup) {
            try {
                step.run();
            } catch (VoxiraException alreadyReleased) {
                // the test released it itself
            }
        }
    }

    WGI item(String name) {
        WGI item = new WGI();
        item.newWGI(name);
        cleanup.add(item::delete);
        return item;
    }

    WGIL list(String... names) {
        WGIL list = new WGIL();
        list.newWGIL();
        cleanup.add(list::delete);
        for (String name : names) {
            list.addItem(item(name));
        }
        return list;
    }

    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    static List<String> names(WGIL list) {
        List<String> names = new ArrayList<>();
        for (int i = 0; i < list.getNumItems(); i++) {
            names.add(list.getItem(i).getName());
        }
        return names;
    }

    @Test
    void itemsComeBackSortedByName() {
        WGIL list = list("c", "a", "b");
        assertEquals(List.of("a", "b", "c"), names(list));
    }

    @Test
    void theListKeepsACopyOfAnAddedItem() {
        WGIL list = list();
        WGI mine = item("home");
        list.addItem(mine);
        mine.setPronunciation("h ow m");
        mine.delete();
        assertEquals(1, list.getNumItems());
        assertNull(list.getItem(0).getPronunciation());
        assertEquals("home", list.getItem(0).getName());
    }

    @Test
    void savedAndLoadedListsHoldEqualItemsAndTheGrammarString() {
        WGIL list = list();
        String[][] rows = {{"call", "k ao l", "{ <target call> }"}, {"home", "h ow m", null}, {"z\u00fcrich", null, null}};
        for (String[] row : rows) {
            WGI item = item(row[0]);
            if (row[1] != null) {
                item.setPronunciation(row[1]);
            }
            if (row[2] != null) {
                item.setNLCommand(row[2]);
            }
            item.setProbability(0.5);
            list.addItem(item);
        }
        list.setGrammarString("call | home");
        Path file = temp.resolve("list.wgl");
        list.saveToFile(file.toString());

        WGIL loaded = new WGIL();
        loaded.newFromFile(file.toString());
        cleanup.add(loaded::delete);
        assertEquals(list.getNumItems(), loaded.getNumItems());
        for (int i = 0; i < list.getNumItems(); i++) {
            assertEquals(1, loaded.getItem(i).isEqualTo(list.getItem(i)), "item " + i);
        }
        assertEquals("call | home", loaded.getGrammarString());

        WGIL reloaded = list("old");
        WGI old = reloaded.getItem(0);
        reloaded.loadFromFile(file.toString());
        assertEquals(List.of("call", "home", "z\u00fcrich"), names(reloaded));
        assertFails("VOXIRA_INVALID_OBJECT", old::getName);
    }

    @Test
    void missingFilesAndUnwritablePathsThrow() throws Exception {
        Path missing = temp.resolve("no-such.wgl");
        WGIL list = list("a");
        assertFails("VOXIRA_ERROR", () -> list.loadFromFile(missing.toString()));
        WGIL made = new WGIL(777);
        assertFails("VOXIRA_ERROR", () -> made.newFromFile(missing.toString()));
        assertEquals(0, made.cWGIL);
        assertFails("VOXIRA_ERROR", () -> list.saveToFile(temp.resolve("no-dir").resolve("x.wgl").toString()));
        Path malformed = temp.resolve("bad.wgl");
        Files.writeString(malformed, "a b 1.0 c\n@GRAMMAR-STRING:START@\nnever ended\n");
        assertFails("VOXIRA_ERROR", () -> list.loadFromFile(malformed.toString()));
    }

    @Test
    void deleteAllMatchingItemsFindsLikeFindItemAndDeletesNothing() {
        WGIL list = list("a", "b", "b", "c");
        WGI b = item("b");
        assertEquals(1, list.findItem(b));
        assertEquals(1, list.deleteAllMatchingItems(b));
        assertEquals(4, list.getNumItems());
        assertEquals(-1, list.findItem(item("zz")));
        assertEquals(-1, list.deleteAllMatchingItems(item("zz")));
    }

    @Test
    void theSameIndexGivesTheSameHandleUntilTheItemGoes() {
        WGIL list = list("a", "b", "c");
        WGI first = list.getItem(1);
        assertEquals(first.cWGI, list.getItem(1).cWGI);
        WGI c = list.getItem(2);
        list.deleteItem(1);
        assertFails("VOXIRA_INVALID_OBJECT", first::getName);
        // The other items' handles hold though their indexes moved.
        assertEquals("c", c.getName());
        assertEquals(c.cWGI, list.getItem(1).cWGI);
        // Adding moves the list's items in memory order only: handles still hold.
        list.addItem(item("aa"));
        assertEquals("c", c.getName());
        assertEquals(List.of("a", "aa", "c"), names(list));
    }

    @Test
    void aListsItemCannotBeDeletedThroughItsWrapperAndGoesWithTheList() {
        WGIL list = list("a", "b");
        WGI a = list.getItem(0);
        assertFails("VOXIRA_INVALID_OBJECT", a::delete);
        assertEquals("a", a.getName());
        assertEquals(2, list.getNumItems());
        list.delete();
        assertFails("VOXIRA_INVALID_OBJECT", a::getName);
        assertFails("VOXIRA_INVALID_OBJECT", a::delete);
        assertFails("VOXIRA_INVALID_OBJECT", list::getNumItems);
    }

    @Test
    void flushEmptiesTheListAndItsHandedOutItems() {
        WGIL list = list("a", "b");
        list.setGrammarString("a | b");
        WGI a = list.getItem(0);
        list.flush();
        assertEquals(0, list.getNumItems());
        assertNull(list.getGrammarString());
        assertFails("VOXIRA_INVALID_OBJECT", a::getName);
        list.addItem(item("c"));
        assertEquals(List.of("c"), names(list));
    }

    @Test
    void indexesOutsideTheList() {
        WGIL list = list("a", "b");
        assertFails("VOXIRA_ERROR", () -> list.getItem(list.getNumItems()));
        assertFails("VOXIRA_ERROR", () -> list.getItem(-1));
        list.deleteItem(2);
        list.deleteItem(-1);
        assertEquals(List.of("a", "b"), names(list));
    }

    @Test
    void probabilitiesAreEqualUntilOneDiffers() {
        WGIL list = list("a", "b", "c");
        for (int i = 0; i < 3; i++) {
            list.getItem(i).setProbability(0.25);
        }
        list.updateProbabilitiesInfo();
        assertEquals(1, list.allProbabilitiesAreEqual());
        assertEquals(0.25, list.getProbability());
        list.getItem(1).setProbability(0.5);
        list.updateProbabilitiesInfo();
        assertEquals(0, list.allProbabilitiesAreEqual());
        assertEquals(-1.0, list().getProbability());
    }

    @Test
    void aCloneIsIndependentOfItsOriginal() {
        WGIL list = list("a", "b");
        list.setGrammarString("g");
        WGIL clone = list.cloneWGIL();
        cleanup.add(clone::delete);
        assertNotEquals(list.cWGIL, clone.cWGIL);
        list.delete();
        assertEquals(List.of("a", "b"), names(clone));
        assertEquals("g", clone.getGrammarString());
    }

    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"cloneWGIL", (Consumer<WGIL>) WGIL::cloneWGIL},
                new Object[] {"loadFromFile", (Consumer<WGIL>) l -> l.loadFromFile("/nonexistent")},
                new Object[] {"saveToFile", (Consumer<WGIL>) l -> l.saveToFile("/nonexistent")},
                new Object[] {"flush", (Consumer<WGIL>) WGIL::flush},
                new Object[] {"getNumItems", (Consumer<WGIL>) WGIL::getNumItems},
                new Object[] {"getGrammarString", (Consumer<WGIL>) WGIL::getGrammarString},
                new Object[] {"setGrammarString", (Consumer<WGIL>) l -> l.setGrammarString("g")},
                new Object[] {"allProbabilitiesAreEqual", (Consumer<WGIL>) WGIL::allProbabilitiesAreEqual},
                new Object[] {"updateProbabilitiesInfo", (Consumer<WGIL>) WGIL::updateProbabilitiesInfo},
                new Object[] {"getProbability", (Consumer<WGIL>) WGIL::getProbability},
                new Object[] {"getItem", (Consumer<WGIL>) l -> l.getItem(0)},
                new Object[] {"deleteItem", (Consumer<WGIL>) l -> l.deleteItem(0)},
                new Object[] {"print", (Consumer<WGIL>) l -> l.print("name")},
                new Object[] {"delete", (Consumer<WGIL>) WGIL::delete})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void deletedAndForeignIdsAreRefused(String name, Consumer<WGIL> call) {
        WGIL deleted = new WGIL();
        deleted.newWGIL();
        deleted.addItem(item("a"));
        deleted.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(deleted));
        WGI foreign = item("f");
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(new WGIL(foreign.cWGI)));
    }

    /** A field of 0 reaches the exports as null: they refuse it, and nothing is left behind. */
    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void aListFieldOfZeroIsRefusedByTheExports(String name, Consumer<WGIL> call) {
        WGIL none = new WGIL();
        try {
            call.accept(none);
        } catch (VoxiraException refused) {
            assertEquals("VOXIRA_ERROR", refused.getMessage());
        }
        assertEquals(0, none.getNumItems());
        assertNull(none.getGrammarString());
        assertFails("VOXIRA_ERROR", () -> none.addItem(item("a")));
        assertEquals(-1, none.findItem(item("a")));
        assertEquals(0, none.cWGIL);
    }

    @Test
    void staleItemArgumentsAreRefused() {
        WGIL list = list("a");
        WGI gone = item("gone");
        gone.delete();
        assertFails("VOXIRA_INVALID_OBJECT", () -> list.addItem(gone));
        assertFails("VOXIRA_INVALID_OBJECT", () -> list.findItem(gone));
        assertFails("VOXIRA_INVALID_OBJECT", () -> list.deleteAllMatchingItems(gone));
        assertThrows(NullPointerException.class, () -> list.addItem(null));
        assertEquals(1, list.getNumItems());
    }
}
