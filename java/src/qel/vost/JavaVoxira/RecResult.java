package qel.vost.JavaVoxira;

/**
 * The result of a recognition: its answers with their texts, probabilities, confidences and
 * segmentations. {@code cRecResult} holds the bridge's id for it (0 for none). A result made by
 * {@link #newRecResult} belongs to this object and is released with {@link #delete}. The result
 * of a final-result event ({@link RecClient#finalResult}) belongs to its client, which refills it
 * at its next request and frees it when it terminates (the object then raises
 * "VOXIRA_INVALID_OBJECT"); {@link #copy} into a result of one's own keeps an answer.
 */
public class RecResult {
    static {
        Trovik.load();
    }

    public int cRecResult;

    /** Makes a new empty result; a failure leaves the handle 0 without an exception. */
    public native void newRecResult();

    public native void delete();

    public native int numAnswers();

    public native int numFrames();

    /** The text of an answer (0 for the best). */
    public native String getString(int answer);

    /** Fills {@code result} with the interpretation of an answer. */
    public native void getNLResult(int answer, NLResult result);

    /** The answer's total log probability. */
    public native int totalProbability(int answer);

    /** The answer's confidence, 0 to 100. */
    public native int overallConfidence(int answer);

    /** Replaces the contents of {@code info} by the answer's segmentation. */
    public native void getSegmentInfo(int answer, SegmentInfo info);

    /** Not available: always throws "undefined function under Windows". */
    public native void printSegmentInfo(int answer, String path);

    public native int numWords(int answer);

    public native int wordConfidence(int answer, int word);

    public native int consistencyStatus();

    public native int clashStatus();

    /** The explanation of the exception that the best answer's interpretation carries. */
    public native String exceptionString();

    /**
     * The exception that the best answer's interpretation carries, as an exception object that
     * is returned, not thrown; its message is the name of the status it names. Throws
     * "VOXIRA_PARAMETER_NOT_SET" when there is none.
     */
    public native VoxiraException exceptionStatus();

    /** Fills {@code destination} with copies of this result's answers. */
    public native void copy(RecResult destination);

    /** 32, the handle size of the original interface. */
    public native int size();

    /** Not available: always throws "undefined function under Windows". */
    public native void print(String path);
}
