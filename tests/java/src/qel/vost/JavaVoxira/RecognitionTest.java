package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.Assumptions;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;

/**
 * Recognition from Java over the test package (TROVIK_PACKAGE): the shipped digits-16k models with
 * a digits grammar, an NL grammar, and utterances synthesised at test time.
 */
class RecognitionTest {
    static final Path PACKAGE = Path.of(System.getenv("TROVIK_PACKAGE"));

    @TempDir
    Path temp;

    private final List<Runnable> cleanup = new ArrayList<>();

    @AfterEach
    void release() {
        for (int i = cleanup.size() - 1; i >= 0; i--) {
            cleanup.get(i).run();
        }
    }

    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    /** A client that keeps the id of its last final result. */
    static class FinalResults extends RecClient {
        volatile int resultId;
        volatile CountDownLatch done = new CountDownLatch(1);

        @Override
        public void manageEvent(int eventId, int value) {
            if (eventId == 4) {
                resultId = value;
                done.countDown();
            }
        }

        /** Recognises the file and returns the client's result from the final event. */
        RecResult recognize(String file) throws InterruptedException {
            done = new CountDownLatch(1);
            recognizeFile(".main", file, false);
            assertTrue(done.await(60, TimeUnit.SECONDS), "no final result within the time-out");
            return finalResult(resultId);
        }
    }

    /** A client on the package with the grammar named, and the package's NL. */
    FinalResults open(String grammar, String... settings) {
        VoxiraConfig config = new VoxiraConfig();
        config.build(PACKAGE.toString());
        List<String> all = new ArrayList<>(List.of("rec.pass1.gp.NodeArray=" + PACKAGE.resolve(grammar),
            "package.NumGrammars=1", "package.GrammarName0=.main",
            "rec.PauseDefinitionsFile=" + PACKAGE.resolve("pauses.txt"), "rec.SegmentResults=1",
            "package.NLDefined=1", "rec.Interpret=TRUE"));
        all.addAll(List.of(settings));
        config.buildFromStringArray(all.toArray(new String[0]), "test", false, false, false);
        FinalResults client = new FinalResults();
        try {
            client.initializeConfig(config);
        } finally {
            config.free();
        }
        assertNotEquals(0, client.cRecClient);
        cleanup.add(() -> {
            if (client.cRecClient != 0) {
                client.terminate();
            }
        });
        return client;
    }

    RecResult ownResult() {
        RecResult result = new RecResult();
        result.newRecResult();
        cleanup.add(result::delete);
        return result;
    }

    @Test
    void oneTwoThreeIsRecognisedWithItsWordsAndItsMeaning() throws Exception {
        FinalResults client = open("digits.nodes");
        client.registerCCallback(4);
        RecResult result = client.recognize(PACKAGE.resolve("one-two-three.wav").toString());
        assertEquals("one two three", result.getString(0));
        int confidence = result.overallConfidence(0);
        assertTrue(confidence >= 0 && confidence <= 100, "confidence " + confidence);
        assertFails("VOXIRA_ARGUMENT_OUT_OF_RANGE", () -> result.getString(result.numAnswers()));

        SegmentInfo info = new SegmentInfo();
        info.segmentInfoNew(16);
        cleanup.add(info::delete);
        result.getSegmentInfo(0, info);
        List<String> words = new ArrayList<>();
        int lastStart = -1;
        for (int w = 0; w < info.getNumWords(); w++) {
            Segment word = info.getWordSegment(w);
            if (word.getName().equals("-pau-")) {
                continue;
            }
            words.add(word.getName());
            assertTrue(word.getStart() > lastStart, word.getName() + " starts at " + word.getStart());
            assertTrue(word.getEnd() >= word.getStart());
            lastStart = word.getStart();
        }
        assertEquals(List.of("one", "two", "three"), words);

        NLResult nl = new NLResult();
        nl.initializeResult();
        cleanup.add(nl::free);
        result.getNLResult(0, nl);
        assertEquals("{<number 123>}", nl.getInterpretationString());
        // The interpretation carries no exception.
        assertFails("VOXIRA_PARAMETER_NOT_SET", result::exceptionStatus);
        assertFails("VOXIRA_PARAMETER_NOT_SET", result::exceptionString);

        // The client's result cannot be freed from Java; a copy keeps the answer past the client.
        assertFails("VOXIRA_INVALID_OBJECT", result::delete);
        RecResult mine = ownResult();
        result.copy(mine);
        int wordCount = result.numWords(0);
        int probability = result.totalProbability(0);
        client.terminate();
        assertEquals("one two three", mine.getString(0));
        assertEquals(wordCount, mine.numWords(0));
        assertEquals(probability, mine.totalProbability(0));
        assertFails("VOXIRA_INVALID_OBJECT", () -> result.getString(0));
    }

    @Test
    void liveRecognitionWithoutAGrammarNameTakesThePackagesGrammar() throws Exception {
        ClientEventsTest.loopbackInput("-pause:300", PACKAGE.resolve("one-two-three.wav").toString(), "-pause:1500");
        FinalResults client = open("digits.nodes");
        client.registerCCallback(4);
        client.recognize(null, 0f);
        assertTrue(client.done.await(60, TimeUnit.SECONDS), "no final result within the time-out");
        assertEquals("one two three", RecClient.finalResult(client.resultId).getString(0));
    }

    @Test
    void theNextRequestRefillsTheClientsResult() throws Exception {
        FinalResults client = open("digits.nodes");
        client.registerCCallback(4);
        RecResult first = client.recognize(PACKAGE.resolve("one-two-three.wav").toString());
        RecResult kept = ownResult();
        first.copy(kept);
        RecResult second = client.recognize("-pause:300");
        assertEquals(first.cRecResult, second.cRecResult, "one result per client");
        assertNotEquals("one two three", first.numAnswers() == 0 ? "" : first.getString(0));
        assertEquals("one two three", kept.getString(0));
    }

    @Test
    void interpretFillsTheSlotsOfThePackagesGrammar() {
        FinalResults client = open("digits.nodes");
        NLResult nl = new NLResult();
        nl.initializeResult();
        cleanup.add(nl::free);
        client.interpret("four oh five", "!NULL_PTR!", nl);
        assertEquals("405", nl.getStringSlotValue("number"));
        assertEquals(1, nl.isScorePerfect());
        assertEquals(3, nl.getInterpretationScoreWord());
        assertEquals(1, nl.getInterpretationScorePhrases());
    }

    @Test
    void forcedAlignmentSentencesGoInAsTheirLowEightBits() throws Exception {
        FinalResults client = open("labels.nodes");
        Path dictionary = temp.resolve("fa.dict");
        // Lower case: a word grammar with capitals is not a plain sequence of words.
        Files.write(dictionary, "abb ey b iy b\n-pau- -\n".getBytes(StandardCharsets.US_ASCII));
        client.loadForcedAlignmentDictionary(dictionary.toString());
        client.setupForcedAlignmentForSentence("FA", "abb");
        client.setupForcedAlignmentForSentence("FA", "a\u0162b");
        // 0x163 becomes 'c': "acb" is no word of the dictionary.
        assertFails("VOXIRA_ERROR", () -> client.setupForcedAlignmentForSentence("FA", "a\u0163b"));
        // The empty sentence reaches the client as the empty text, which it refuses.
        assertFails("VOXIRA_ERROR", () -> client.setupForcedAlignmentForSentence("FA", ""));
        assertFails("VOXIRA_CANNOT_CHANGE_DIRECTORY",
                () -> client.loadForcedAlignmentDictionary(temp.resolve("missing.dict").toString()));
    }

    NLResult nlResult() {
        NLResult nl = new NLResult();
        nl.initializeResult();
        cleanup.add(nl::free);
        return nl;
    }

    WGIL targets(String[]... items) {
        WGIL list = new WGIL();
        list.newWGIL();
        cleanup.add(list::delete);
        for (String[] i : items) {
            WGI item = new WGI();
            item.newWGI(i[0]);
            item.setPronunciation(i[1]);
            item.setNLCommand(i[2]);
            list.addItem(item);
            item.delete();
        }
        return list;
    }

    @Test
    void wordsOfAListBuiltInJavaSayWhatTheyMean() {
        FinalResults client = open("labels.nodes");
        NLResult nl = nlResult();
        client.interpret("open menu", "!NULL_PTR!", nl);
        assertFails("VOXIRA_SLOT_NOT_FILLED", () -> nl.getStringSlotValue("target"));
        client.setWordGrammar(targets(new String[] {"menu", "m eh n y uw", "{ <target menu> }"}), "TARGETS");
        client.interpret("open menu", "!NULL_PTR!", nl);
        assertEquals("menu", nl.getStringSlotValue("target"));
        assertEquals("open", nl.getStringSlotValue("action"));
        // A label the recognition grammar does not have.
        assertThrows(VoxiraException.class,
                () -> client.setWordGrammar(targets(new String[] {"x", "ey", "{ <target x> }"}), "NOSUCHLABEL"));
    }

    @Test
    void slotNamesOfThePackageInFileOrder() {
        NLValue names = new NLValue();
        names.newNLValue();
        cleanup.add(names::free);
        names.getSlotNamesFromPackage(PACKAGE.toString());
        assertEquals("(number action target exception)", names.getValueAsString());
    }

    @Test
    void aWordWhoseCommandIsAnExceptionGivesItUnthrown() throws Exception {
        FinalResults client;
        try {
            client = open("labels.nodes", "rec.pass1.gp.Method=unflattened");
        } catch (VoxiraException e) {
            // Decoding a grammar with dynamic labels needs a search method this build may lack.
            Assumptions.assumeFalse(e.getMessage().equals("VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED"),
                    "no search method for dynamic labels");
            throw e;
        }
        client.setWordGrammar(targets(new String[] {"help", "hh eh l p",
            "{ <exception [<status NO_PACKAGE> <explanation \"no help here\">]> }"}), "TARGETS");
        client.registerCCallback(4);
        RecResult result = client.recognize(PACKAGE.resolve("open-help.wav").toString());
        assertEquals("open help", result.getString(0));
        VoxiraException exception = result.exceptionStatus();
        assertEquals("VOXIRA_NO_PACKAGE", exception.getMessage());
        assertEquals("no help here", result.exceptionString());
    }

    @Test
    void grammarsOfTheClient() {
        FinalResults client = open("digits.nodes");
        assertEquals(1, client.getNumGrammars());
        assertEquals(".main", client.getGrammar(0));
        assertThrows(VoxiraException.class, () -> client.getGrammar(1));
    }
}
