package qel.vost.JavaVoxira;

/**
 * A recognition client of the engine. {@code cRecClient} holds the bridge's id for it (0 before
 * {@link #initialize} and after {@link #terminate}). Requests such as {@link #recognizeFile} or
 * {@link #record} return at once; their outcome arrives later as events in
 * {@link #manageEvent}.
 *
 * <p>Events. There is one listener per process: the {@code RecClient} that called
 * {@link #registerCCallback} last receives the events of <em>every</em> client of the process,
 * for every event id any client registered. {@code manageEvent} runs on the engine's own threads
 * (recognition, audio and playback threads), never on the thread that made the request, with no
 * lock of the client held: it may call the natives of this or any other object, but
 * {@link #terminate} from inside it is refused with {@link VoxiraException} "VOXIRA_ERROR" (a
 * client cannot end from its own event). Wait for the last event of a request before terminating
 * the client or leaving the VM.
 *
 * <p>Event ids and values: 1 start of speech (an id for {@link #intArray}, whose index 0 is the
 * start sample), 2 end of speech (the end sample), 3 partial result, 4 final result (an id of the
 * client's own {@link RecResult}: see {@link #finalResult}), 5 audio level, 6 recording done (1
 * when the file could not be saved), 7 playback done.
 */
public class RecClient {
    static {
        Trovik.load();
    }

    public int cRecClient;

    /**
     * Called with every event of the process's clients once this object registered last. Does
     * nothing here: subclasses override it. An exception it throws is printed and dropped.
     */
    public void manageEvent(int eventId, int value) {
    }

    /**
     * The result that a final-result event (4) carries. The client owns it and refills it at its
     * next request; {@link RecResult#copy} keeps an answer. Once the client is terminated, the
     * returned object raises "VOXIRA_INVALID_OBJECT".
     */
    public static RecResult finalResult(int value) {
        RecResult result = new RecResult();
        result.cRecResult = value;
        return result;
    }

    /** Builds a configuration from the arguments (no package required; other words are ignored) and starts the client on it. */
    public native void initialize(String[] args);

    /** Starts the client on a copy of the configuration. */
    public native void initializeConfig(VoxiraConfig config);

    /** Ends the client; a second call throws "VOXIRA_ERROR: Client already destroyed". */
    public native void terminate();

    /** Makes this object the listener of the process and registers the event for this client. */
    public native void registerCCallback(int event);

    /** Unregisters the event of this client; the listener stays. */
    public native void clearCallback(int event);

    public native void newAudioChannel();

    /** Recognises from the audio input; a null grammar is passed on as none. */
    public native void recognize(String grammar, float timeoutSeconds);

    /** Recognises a blank-separated list of waveform files (and "-pause:MS" silences). */
    public native void recognizeFile(String grammar, String fileList, boolean unused);

    public native void startRecognizing(String grammar);

    public native void stopRecognizing();

    /** Records one endpointed utterance into the file. */
    public native void record(String file);

    /** Records into the file until {@link #stopRecording}. */
    public native void startRecording(String file);

    public native void stopRecording();

    public native void abort();

    public native void playFile(String fileList);

    public native void playLastUtterance();

    public native void killPlayback();

    public native void playFileSample(String fileList, int firstSample, int lastSample);

    public native void playFileTime(String fileList, float startSeconds, float endSeconds);

    public native void playFileFrame(String fileList, int firstFrame, int lastFrame);

    public native void PlayLastUtteranceFrame(int firstFrame, int lastFrame);

    public native void PlayLastUtteranceSample(int firstSample, int lastSample);

    public native void PlayLastUtteranceTime(float startSeconds, float endSeconds);

    public native void setParameter(String name, int value);

    public native void setParameter(String name, float value);

    public native void setParameter(String name, String value);

    public native int getIntParameter(String name);

    public native float getFloatParameter(String name);

    public native String getStringParameter(String name);

    /** Installs the list's words at the grammar's dynamic label. */
    public native void setWordGrammar(WGIL list, String label);

    /** Interprets a sentence with the NL grammar named ("!NULL_PTR!" for the package's) into the result. */
    public native void interpret(String sentence, String grammar, NLResult result);

    public native void setConsistencyPronsGrammar(WGIL list);

    public native void setClashPronsGrammar(WGIL list);

    public native int getNumGrammars();

    public native String getGrammar(int index);

    public native float getSentenceScore();

    public native int getSentenceDuration();

    public native int getNumWordsInSentence();

    public native float getWordScore(int word);

    public native int getWordDuration(int word);

    public native int getWordStart(int word);

    public native int getWordEnd(int word);

    public native float getPhraseScore(int firstWord, int lastWord);

    /**
     * Installs the sentence's words at the grammar's label for a forced alignment. Each character
     * of the sentence is passed as its low eight bits.
     */
    public native void setupForcedAlignmentForSentence(String grammar, String sentence);

    public native void loadForcedAlignmentDictionary(String path);

    /**
     * Reads entry {@code index} of an int array that an event handed out (event 1: index 0 is
     * the start sample). Any other id raises "VOXIRA_INVALID_OBJECT", another index
     * "VOXIRA_ARGUMENT_OUT_OF_RANGE".
     */
    public static native int intArray(int id, int index);

    /** The name of a status ("VOXIRA_OK" for 0), or the empty String for an unknown one. */
    public static native String statusString(int status);
}
