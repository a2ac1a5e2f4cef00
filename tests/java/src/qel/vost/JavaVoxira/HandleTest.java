package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.file.Path;
import java.util.function.Consumer;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.Arguments;
import org.junit.jupiter.params.provider.MethodSource;

/** Ids that name nothing, or something of another class, raise exceptions and touch nothing. */
class HandleTest {
    @TempDir
    Path temp;

    static void assertInvalid(Consumer<VoxiraConfig> call, VoxiraConfig config) {
        VoxiraException e = assertThrows(VoxiraException.class, () -> call.accept(config));
        assertEquals("VOXIRA_INVALID_OBJECT", e.getMessage());
    }

    /** Every native that reads the handle, including those that otherwise never throw. */
    static Stream<Arguments> natives() {
        return Stream.<Object[]>of(
                new Object[] {"buildFromStringArray",
                    (Consumer<VoxiraConfig>) c -> c.buildFromStringArray(new String[0], "s", false, false, false)},
                new Object[] {"setParameter(boolean)", (Consumer<VoxiraConfig>) c -> c.setParameter("rec.PruneRejects", true)},
                new Object[] {"setParameter(int)", (Consumer<VoxiraConfig>) c -> c.setParameter("rec.Pruning", 500)},
                new Object[] {"setParameter(float)", (Consumer<VoxiraConfig>) c -> c.setParameter("rec.GrammarWeight", 1f)},
                new Object[] {"setParameter(String)", (Consumer<VoxiraConfig>) c -> c.setParameter("config.ServerPort", "1")},
                new Object[] {"getBooleanParameter", (Consumer<VoxiraConfig>) c -> c.getBooleanParameter("rec.PruneRejects")},
                new Object[] {"getIntParameter", (Consumer<VoxiraConfig>) c -> c.getIntParameter("rec.Pruning")},
                new Object[] {"getFloatParameter", (Consumer<VoxiraConfig>) c -> c.getFloatParameter("rec.GrammarWeight")},
                new Object[] {"getStringParameter", (Consumer<VoxiraConfig>) c -> c.getStringParameter("config.ServerPort")},
                new Object[] {"getParameterAsString", (Consumer<VoxiraConfig>) c -> c.getParameterAsString("rec.Pruning")},
                new Object[] {"getParameterSource",
                    (Consumer<VoxiraConfig>) c -> c.getParameterSource("rec.Pruning", new StringBuffer())},
                new Object[] {"parameterExists", (Consumer<VoxiraConfig>) c -> c.parameterExists("rec.Pruning")},
                new Object[] {"parameterIsFromSource",
                    (Consumer<VoxiraConfig>) c -> c.parameterIsFromSource("rec.Pruning", "Command line")},
                new Object[] {"getParameterList", (Consumer<VoxiraConfig>) c -> c.getParameterList("rec.", false)},
                new Object[] {"getParameterListForOwner",
                    (Consumer<VoxiraConfig>) c -> c.getParameterListForOwner("rec.", false)},
                new Object[] {"getNumPackages", (Consumer<VoxiraConfig>) VoxiraConfig::getNumPackages},
                new Object[] {"getConfigForIthPackage", (Consumer<VoxiraConfig>) c -> c.getConfigForIthPackage(0)},
                new Object[] {"copy", (Consumer<VoxiraConfig>) VoxiraConfig::copy},
                new Object[] {"print", (Consumer<VoxiraConfig>) VoxiraConfig::print},
                new Object[] {"free", (Consumer<VoxiraConfig>) VoxiraConfig::free})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("natives")
    void staleUnknownAndForeignIdsAreRefused(String name, Consumer<VoxiraConfig> call) {
        VoxiraConfig freed = Packages.fromArguments("rec.Pruning=500");
        freed.free();
        assertInvalid(call, freed);
        assertInvalid(call, new VoxiraConfig(12345));
        assertInvalid(call, new VoxiraConfig(-7));
        assertInvalid(call, new VoxiraConfig(HandleProbe.segmentId()));
    }

    @Test
    void secondFreeThrows() {
        VoxiraConfig config = Packages.fromArguments();
        config.free();
        assertInvalid(VoxiraConfig::free, config);
        assertInvalid(c -> c.getIntParameter("rec.Pruning"), config);
    }

    @Test
    void fieldOfZeroPassesNoConfiguration() {
        VoxiraConfig none = new VoxiraConfig();
        assertEquals("VOXIRA_INVALID_OBJECT",
                assertThrows(VoxiraException.class, () -> none.setParameter("rec.Pruning", 500)).getMessage());
        none.print();
        none.free();
    }

    @Test
    void nullArgumentsRaiseNullPointerException() {
        VoxiraConfig config = Packages.fromArguments();
        assertThrows(NullPointerException.class, () -> config.getIntParameter(null));
        assertThrows(NullPointerException.class, () -> config.setParameter("config.ServerPort", (String) null));
        assertThrows(NullPointerException.class, () -> config.getParameterSource("rec.Pruning", null));
        assertThrows(NullPointerException.class, () -> config.parameterIsFromSource("rec.Pruning", null));
        assertThrows(NullPointerException.class, () -> config.getParameterList(null, false));
        assertThrows(NullPointerException.class,
                () -> config.buildFromStringArray(new String[] {"a=b", null}, "src", false, false, false));
        assertThrows(NullPointerException.class,
                () -> config.buildFromStringArray(new String[0], null, false, false, false));
        assertEquals(0, config.getNumPackages(), "the configuration is untouched");
        VoxiraConfig other = new VoxiraConfig();
        assertThrows(NullPointerException.class, () -> other.buildFromCommandLine(null, false));
        assertThrows(NullPointerException.class, () -> other.buildFromCommandLine(new String[] {null}, false));
        assertThrows(NullPointerException.class, () -> other.buildSimple(new String[] {"x", null}));
        assertThrows(NullPointerException.class, () -> other.build(null));
        assertEquals(0, other.cVoxiraConfig);
        config.free();
    }

    @Test
    void freeRetiresEveryIdHandedOutOfTheChain() throws Exception {
        int before = HandleProbe.liveIds();
        VoxiraConfig chain = new VoxiraConfig();
        chain.buildFromCommandLine(new String[] {"-package", Packages.write(temp, "a", "").toString(),
            "-package", Packages.write(temp, "b", "").toString()}, true);
        // The head of the chain is the configuration itself: the same object has the same id.
        VoxiraConfig first = chain.getConfigForIthPackage(0);
        assertEquals(chain.cVoxiraConfig, first.cVoxiraConfig);
        VoxiraConfig second = chain.getConfigForIthPackage(1);
        assertEquals(second.cVoxiraConfig, chain.getConfigForIthPackage(1).cVoxiraConfig, "one id per live object");
        assertEquals(before + 2, HandleProbe.liveIds());
        VoxiraConfig copy = second.copy();
        assertEquals(2, copy.getNumPackages(), "a copy of an element copies its chain");
        chain.free();
        assertEquals(before + 1, HandleProbe.liveIds());
        assertInvalid(VoxiraConfig::free, second);
        copy.free();
        assertEquals(before, HandleProbe.liveIds());
    }

    @Test
    void aClientsLifeLeavesNoIds() {
        int before = HandleProbe.liveIds();
        RecClient client = new RecClient();
        client.initialize(new String[] {"audio.Provider=native", "audio.Format=16K-16bit-linear"});
        // The configuration that initialize built is freed once the client has its copy.
        assertEquals(before + 1, HandleProbe.liveIds());
        client.terminate();
        assertEquals(before, HandleProbe.liveIds());
        // A configuration the client refuses leaves nothing behind either.
        RecClient refused = new RecClient();
        assertThrows(VoxiraException.class, () -> refused.initialize(new String[] {"audio.Provider=nosuchprovider"}));
        assertEquals(0, refused.cRecClient);
        assertEquals(before, HandleProbe.liveIds());
    }

    @Test
    void idsOfItemsAndSegmentsGoWithTheirHolders() {
        int before = HandleProbe.liveIds();
        WGIL list = new WGIL();
        list.newWGIL();
        WGI item = new WGI();
        item.newWGI("b");
        list.addItem(item);
        item.setFromString("a k 1.0 <NULL>");
        list.addItem(item);
        for (int i = 0; i < 2; i++) {
            list.getItem(i);
            list.getItem(i);
        }
        assertEquals(before + 4, HandleProbe.liveIds(), "the list, the item and one id per list item");
        list.deleteItem(0);
        assertEquals(before + 3, HandleProbe.liveIds());
        list.flush();
        assertEquals(before + 2, HandleProbe.liveIds());
        list.addItem(item);
        list.getItem(0);
        list.delete();
        item.delete();
        assertEquals(before, HandleProbe.liveIds());

        SegmentInfo info = new SegmentInfo();
        info.segmentInfoNew(2);
        info.addSegment("call", 0, 1, 0, 9, 0, 0, 0, 0);
        info.setComplete();
        info.getWordSegment(0);
        info.getSegment(0);
        assertEquals(before + 2, HandleProbe.liveIds(), "the word is one segment in the list and the tree");
        info.clear();
        assertEquals(before + 1, HandleProbe.liveIds());
        info.delete();
        assertEquals(before, HandleProbe.liveIds());
    }
}
