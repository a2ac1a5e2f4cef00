package qel.vost.JavaVoxira;

/**
 * A segmentation: the words, phones and states of an answer with their frames and scores, as a
 * list in the order added and, once {@link #setComplete} has built it, a tree of words, their
 * phones and the phones' states. {@code cSegmentInfo} holds the bridge's id for it (0 for none).
 * A segmentation made by {@link #segmentInfoNew} or {@link #newCopy} belongs to this object and
 * is released with {@link #delete}. The {@link Segment}s its getters return are its own and
 * become invalid when it is cleared, copied over, refilled by {@link RecResult#getSegmentInfo}
 * or deleted.
 */
public class SegmentInfo {
    static {
        Trovik.load();
    }

    public int cSegmentInfo;

    /** Makes a new empty segmentation with room for {@code capacity} segments. */
    public native void segmentInfoNew(int capacity);

    /** Makes this object's segmentation a new copy of {@code source}'s. */
    public native void newCopy(SegmentInfo source);

    public native void delete();

    public native void clear();

    /** Replaces this segmentation by a copy of {@code source}. */
    public native void copy(SegmentInfo source);

    /** Adds a segment at the end of the list; the tree must be built again with {@link #setComplete}. */
    public native void addSegment(String name, int model, int type, int startFrame, int endFrame, int probability,
            int grammarProbability, int confidence, int posterior);

    /** Adds a copy of a segment. */
    public native void addSegment(Segment segment);

    /** The segment at a list index. */
    public native Segment getSegment(int index);

    public native int numSegments();

    public native int getStartFrame();

    public native int getEndFrame();

    public native int getDuration();

    public native int getProbability();

    public native int getGrammarProbability();

    public native int getConfidence();

    public native int getPosterior();

    public native boolean hasWords();

    public native int getNumWords();

    public native Segment getWordSegment(int word);

    public native boolean hasPhones();

    public native int getNumPhones();

    public native int getNumPhonesInWord(int word);

    public native Segment getPhoneSegmentInWord(int word, int phone);

    public native boolean hasStates();

    public native int getNumStates();

    public native int getNumStatesInPhone(int word, int phone);

    public native Segment getStateSegmentInPhone(int word, int phone, int state);

    /**
     * Writes one line per segment to the file, which is replaced.
     *
     * @throws java.io.IOException (undeclared) "Can't open file" when it cannot be written
     */
    public native void printOldStyle(String path);

    /**
     * Writes the summary and the word, phone and state tree to the file, which is replaced.
     *
     * @throws java.io.IOException (undeclared) "Can't open file" when it cannot be written
     */
    public native void print(String path);

    /** Builds the tree and the top-level values from the list. */
    public native void setComplete();

    /** Returns for a valid segmentation; throws "VOXIRA_ERROR" otherwise. */
    public native void isValid();
}
