package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

/**
 * Events from the engine's threads: recordings over the file loopback (the directory of the
 * test's VOXIRA_AUDIO_LOOPBACK, whose input list each test writes) reach manageEvent of the
 * object that registered last, each once, on threads of the engine that are detached again.
 */
class ClientEventsTest {
    @TempDir
    Path temp;

    /** Writes the loopback's input list: waveform files and "-pause:MS" silences. */
    static void loopbackInput(String... lines) throws IOException {
        Path dir = Path.of(System.getenv("VOXIRA_AUDIO_LOOPBACK"));
        Files.createDirectories(dir);
        Files.write(dir.resolve("input.list"), (String.join("\n", lines) + "\n").getBytes(StandardCharsets.UTF_8));
    }

    /** A client that keeps every event it receives, with the thread it came on. */
    static class Recorder extends RecClient {
        final List<int[]> events = new ArrayList<>();
        final List<Thread> threads = new ArrayList<>();
        final CountDownLatch done = new CountDownLatch(1);
        final int doneEvent;
        volatile int startSampleRead = Integer.MIN_VALUE;
        volatile String indexOneFailure;

        Recorder(int doneEvent) {
            this.doneEvent = doneEvent;
        }

        @Override
        public void manageEvent(int eventId, int value) {
            if (eventId == 1) {
                // Natives may be called from here: the start sample behind the event's id.
                startSampleRead = intArray(value, 0);
                indexOneFailure = assertThrows(VoxiraException.class, () -> intArray(value, 1)).getMessage();
            }
            synchronized (this) {
                events.add(new int[] {eventId, value});
                threads.add(Thread.currentThread());
            }
            if (eventId == doneEvent) {
                done.countDown();
            }
        }

        synchronized int count(int eventId) {
            return (int) events.stream().filter(e -> e[0] == eventId).count();
        }

        /** Waits for n audio levels: a recording stopped before it got going is not what is tested. */
        void awaitLevels(int n) throws InterruptedException {
            long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(60);
            while (count(5) < n) {
                assertTrue(System.nanoTime() < end, "fewer than " + n + " audio levels within the time-out");
                Thread.sleep(5);
            }
        }

        void await() throws InterruptedException {
            assertTrue(done.await(60, TimeUnit.SECONDS), "no event " + doneEvent + " within the time-out");
        }
    }

    static void open(RecClient client) {
        client.initialize(new String[] {"audio.Provider=native", "audio.Format=16K-16bit-linear"});
        assertNotEquals(0, client.cRecClient);
    }

    /**
     * Waits until none of the threads that delivered events is alive: an engine thread the bridge
     * attached is detached again after its event. (The VM's own thread count is no measure: it
     * starts compiler and service threads of its own under load.)
     */
    static List<Thread> stillAttached(List<Thread> delivered) throws InterruptedException {
        long end = System.nanoTime() + TimeUnit.SECONDS.toNanos(10);
        List<Thread> alive = new ArrayList<>();
        do {
            alive.clear();
            synchronized (delivered) {
                for (Thread t : delivered) {
                    if (t.isAlive() && !alive.contains(t)) alive.add(t);
                }
            }
            if (alive.isEmpty()) break;
            Thread.sleep(10);
        } while (System.nanoTime() < end);
        return alive;
    }

    @Test
    void aLongRecordingDeliversEveryAudioLevelOnceAndRecordingDoneLast() throws Exception {
        loopbackInput("-pause:600000");
        Recorder client = new Recorder(6);
        open(client);
        try {
            client.registerCCallback(5);
            client.registerCCallback(6);
            client.startRecording(temp.resolve("long").toString());
            client.awaitLevels(1000);
            // Aborted rather than stopped: the engine's stop can race the start of its recording thread.
            client.abort();
            client.await();
            List<Thread> attached;
            synchronized (client) {
                attached = new ArrayList<>(client.threads);
            }
            attached = stillAttached(attached);
            synchronized (client) {
                int levels = client.count(5);
                assertTrue(levels >= 1000, "only " + levels + " audio-level events");
                assertEquals(1, client.count(6));
                assertEquals(6, client.events.get(client.events.size() - 1)[0], "recording done comes last");
                assertEquals(levels + 1, client.events.size(), "events of other kinds");
                for (Thread t : client.threads) {
                    assertNotEquals(Thread.currentThread(), t);
                }
            }
            assertTrue(attached.isEmpty(), "threads the engine left attached: " + attached);
        } finally {
            client.terminate();
        }
    }

    @Test
    void theClientThatRegisteredLastGetsEveryClientsEvents() throws Exception {
        loopbackInput("-pause:60000");
        Recorder first = new Recorder(6);
        Recorder second = new Recorder(6);
        open(first);
        open(second);
        try {
            first.registerCCallback(5);
            first.registerCCallback(6);
            second.registerCCallback(7);
            first.startRecording(temp.resolve("first").toString());
            second.awaitLevels(3);
            first.abort();
            second.await();
            assertEquals(0, first.count(5) + first.count(6));
            assertEquals(1, second.count(6));
        } finally {
            first.terminate();
            second.terminate();
        }
    }

    @Test
    void aRefusedRegistrationStillMakesItsObjectTheListener() throws Exception {
        loopbackInput("-pause:60000");
        Recorder first = new Recorder(6);
        Recorder second = new Recorder(6);
        open(first);
        open(second);
        try {
            first.registerCCallback(5);
            first.registerCCallback(6);
            assertThrows(VoxiraException.class, () -> second.registerCCallback(8));
            first.startRecording(temp.resolve("first").toString());
            second.awaitLevels(3);
            first.abort();
            second.await();
            assertEquals(0, first.count(5) + first.count(6));
        } finally {
            first.terminate();
            second.terminate();
        }
    }

    @Test
    void theStartOfSpeechIdReadsTheStartSample() throws Exception {
        loopbackInput("-pause:600", System.getenv("TROVIK_PACKAGE") + "/one-two-three.wav", "-pause:1500");
        Recorder client = new Recorder(6);
        open(client);
        try {
            client.registerCCallback(1);
            client.registerCCallback(6);
            client.record(temp.resolve("speech").toString());
            client.await();
            assertEquals(1, client.count(1));
            int id;
            synchronized (client) {
                id = client.events.stream().filter(e -> e[0] == 1).findFirst().orElseThrow()[1];
            }
            int start = client.getIntParameter("client.StartSample");
            assertTrue(start > 0, "start sample " + start);
            assertEquals(start, client.startSampleRead);
            assertEquals(start, RecClient.intArray(id, 0));
            assertEquals("VOXIRA_ARGUMENT_OUT_OF_RANGE", client.indexOneFailure);
            // The id belongs to the client and goes with it.
            client.terminate();
            assertEquals("VOXIRA_INVALID_OBJECT",
                    assertThrows(VoxiraException.class, () -> RecClient.intArray(id, 0)).getMessage());
        } finally {
            if (client.cRecClient != 0) {
                client.terminate();
            }
        }
    }

    @Test
    void playbackEndsWithItsEvent() throws Exception {
        Recorder client = new Recorder(7);
        open(client);
        try {
            client.registerCCallback(7);
            client.playFileSample(System.getenv("TROVIK_PACKAGE") + "/one-two-three.wav", 0, 8000);
            client.await();
            assertEquals(1, client.count(7));
            assertNotEquals(Thread.currentThread(), client.threads.get(0));
        } finally {
            client.terminate();
        }
    }

    @Test
    void terminateFromAnEventIsRefused() throws Exception {
        loopbackInput("-pause:60000");
        class Terminator extends Recorder {
            volatile String refusal;

            Terminator() {
                super(6);
            }

            @Override
            public void manageEvent(int eventId, int value) {
                if (eventId == 6) {
                    refusal = assertThrows(VoxiraException.class, this::terminate).getMessage();
                }
                super.manageEvent(eventId, value);
            }
        }
        Terminator client = new Terminator();
        open(client);
        int id = client.cRecClient;
        client.registerCCallback(5);
        client.registerCCallback(6);
        client.startRecording(temp.resolve("x").toString());
        client.awaitLevels(3);
        client.abort();
        client.await();
        assertEquals("VOXIRA_ERROR", client.refusal);
        assertEquals(id, client.cRecClient, "a refused terminate keeps the client");
        client.terminate();
        assertEquals(0, client.cRecClient);
    }
}
