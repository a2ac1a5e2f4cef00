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
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.MethodSource;

/** Clients opened without a package: opening and closing, registration, statuses and stale ids. */
class RecClientTest {
    static void assertFails(String message, Executable call) {
        assertEquals(message, assertThrows(VoxiraException.class, call).getMessage());
    }

    /** A client that records only, on the file loopback of the test's environment. */
    static RecClient open() {
        RecClient client = new RecClient();
        client.initialize(new String[] {"audio.Provider=native", "audio.Format=16K-16bit-linear"});
        assertNotEquals(0, client.cRecClient);
        return client;
    }

    @Test
    void aSecondTerminateIsRefusedWithTheFixedText() {
        RecClient client = open();
        client.terminate();
        assertEquals(0, client.cRecClient);
        assertFails("VOXIRA_ERROR: Client already destroyed", client::terminate);
        assertEquals(0, client.cRecClient);
    }

    @Test
    void initializeIgnoresWordsItDoesNotKnowAndCopiesItsConfiguration() {
        RecClient client = new RecClient();
        client.initialize(new String[] {"audio.Provider=native", "audio.Format=16K-16bit-linear", "client.Unknown",
            "word"});
        try {
            assertEquals("native", client.getStringParameter("audio.Provider"));
        } finally {
            client.terminate();
        }
    }

    @Test
    void aConfigurationTheClientRefusesLeavesTheHandleZero() {
        VoxiraConfig config = Packages.fromArguments("audio.Provider=nosuchprovider");
        RecClient client = new RecClient();
        try {
            VoxiraException e = assertThrows(VoxiraException.class, () -> client.initializeConfig(config));
            assertNotEquals("VOXIRA_OK", e.getMessage());
            assertEquals(0, client.cRecClient);
        } finally {
            config.free();
        }
    }

    @Test
    void registrationRefusals() {
        RecClient client = open();
        try {
            assertFails("VOXIRA_ERROR", () -> client.registerCCallback(8));
            assertFails("VOXIRA_ERROR", () -> client.registerCCallback(0));
            // Results need a recognizer, which a client without package does not have.
            assertFails("VOXIRA_NO_PACKAGE", () -> client.registerCCallback(4));
            assertFails("VOXIRA_NO_PACKAGE", () -> client.registerCCallback(3));
            client.registerCCallback(6);
            client.clearCallback(6);
        } finally {
            client.terminate();
        }
    }

    @ParameterizedTest
    @CsvSource({"0, VOXIRA_OK", "1, VOXIRA_ERROR", "21, VOXIRA_OUTPUT_BUFFER_TOO_SMALL", "37, VOXIRA_NO_PACKAGE",
        "152, ''", "-1, ''", "2147483647, ''"})
    void statusNames(int status, String name) {
        assertEquals(name, RecClient.statusString(status));
    }

    @Test
    void parametersRoundTrip() {
        RecClient client = open();
        try {
            client.setParameter("client.DebugLevel", 1);
            assertEquals(1, client.getIntParameter("client.DebugLevel"));
            client.setParameter("ep.AdditionalEndSilence", 0.5f);
            assertEquals(0.5f, client.getFloatParameter("ep.AdditionalEndSilence"));
            client.setParameter("client.RecordFilename", "take.wav");
            assertEquals("take.wav", client.getStringParameter("client.RecordFilename"));
            assertFails("VOXIRA_UNKNOWN_MODULE", () -> client.getIntParameter("nomodule.Value"));
        } finally {
            client.terminate();
        }
    }

    @Test
    void intArrayReadsOnlyTheIdsOfEvents() {
        RecResult result = new RecResult();
        result.newRecResult();
        try {
            assertFails("VOXIRA_INVALID_OBJECT", () -> RecClient.intArray(0, 0));
            assertFails("VOXIRA_INVALID_OBJECT", () -> RecClient.intArray(result.cRecResult, 0));
            assertFails("VOXIRA_INVALID_OBJECT", () -> RecClient.intArray(-7, 0));
        } finally {
            result.delete();
        }
    }

    static Stream<Arguments> clientNatives() {
        return Stream.<Object[]>of(
                new Object[] {"recognize", (Consumer<RecClient>) c -> c.recognize(null, 1f)},
                new Object[] {"recognizeFile", (Consumer<RecClient>) c -> c.recognizeFile(null, "x.wav", false)},
                new Object[] {"startRecognizing", (Consumer<RecClient>) c -> c.startRecognizing(null)},
                new Object[] {"stopRecognizing", (Consumer<RecClient>) RecClient::stopRecognizing},
                new Object[] {"record", (Consumer<RecClient>) c -> c.record("x")},
                new Object[] {"startRecording", (Consumer<RecClient>) c -> c.startRecording("x")},
                new Object[] {"stopRecording", (Consumer<RecClient>) RecClient::stopRecording},
                new Object[] {"abort", (Consumer<RecClient>) RecClient::abort},
                new Object[] {"playLastUtterance", (Consumer<RecClient>) RecClient::playLastUtterance},
                new Object[] {"playFile", (Consumer<RecClient>) c -> c.playFile("x.wav")},
                new Object[] {"killPlayback", (Consumer<RecClient>) RecClient::killPlayback},
                new Object[] {"PlayLastUtteranceFrame", (Consumer<RecClient>) c -> c.PlayLastUtteranceFrame(0, 1)},
                new Object[] {"setParameter", (Consumer<RecClient>) c -> c.setParameter("client.DebugLevel", 1)},
                new Object[] {"getIntParameter", (Consumer<RecClient>) c -> c.getIntParameter("client.DebugLevel")},
                new Object[] {"getStringParameter", (Consumer<RecClient>) c -> c.getStringParameter("audio.Provider")},
                new Object[] {"getNumGrammars", (Consumer<RecClient>) RecClient::getNumGrammars},
                new Object[] {"getSentenceScore", (Consumer<RecClient>) RecClient::getSentenceScore},
                new Object[] {"registerCCallback", (Consumer<RecClient>) c -> c.registerCCallback(6)},
                new Object[] {"clearCallback", (Consumer<RecClient>) c -> c.clearCallback(6)},
                new Object[] {"newAudioChannel", (Consumer<RecClient>) RecClient::newAudioChannel},
                new Object[] {"loadForcedAlignmentDictionary",
                    (Consumer<RecClient>) c -> c.loadForcedAlignmentDictionary("x")},
                new Object[] {"setupForcedAlignmentForSentence",
                    (Consumer<RecClient>) c -> c.setupForcedAlignmentForSentence("FA", "a")})
                .map(Arguments::of);
    }

    @ParameterizedTest(name = "{0}")
    @MethodSource("clientNatives")
    void aTerminatedClientReachesTheExportsAsANullHandle(String name, Consumer<RecClient> call) {
        RecClient client = open();
        int id = client.cRecClient;
        client.terminate();
        assertFails("VOXIRA_ERROR", () -> call.accept(client));
        // A copy of the old id names nothing any more.
        RecClient stale = new RecClient();
        stale.cRecClient = id;
        assertFails("VOXIRA_INVALID_OBJECT", () -> call.accept(stale));
        assertFails("VOXIRA_INVALID_OBJECT", stale::terminate);
    }
}
