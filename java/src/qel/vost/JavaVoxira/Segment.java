package qel.vost.JavaVoxira;

/**
 * One word, phone or state segment of a segmentation, in 10 ms frames with the end frame
 * included. {@code cSegment} holds the bridge's id for it (0 for none). A segment belongs to the
 * {@link SegmentInfo} that handed it out: once that segmentation is cleared, copied over,
 * refilled or deleted, the segment raises {@link VoxiraException} "VOXIRA_INVALID_OBJECT".
 */
public class Segment {
    static {
        Trovik.load();
    }

    public int cSegment;

    public Segment() {
    }

    public Segment(int handle) {
        cSegment = handle;
    }

    public native String getName();

    /** 1 word, 2 phone, 3 state. */
    public native int getType();

    public native boolean typeIsWord();

    public native boolean typeIsPhone();

    public native boolean typeIsState();

    /** The first frame. */
    public native int getStart();

    /** The last frame. */
    public native int getEnd();

    /** The number of frames. */
    public native int getDuration();

    /** The log probability. */
    public native int getProb();

    /** The grammar's share of the log probability. */
    public native int getGrammarProb();

    public native int getConfidence();

    public native int getPosterior();
}
