package qel.vost.JavaVoxira;

/** One segment of a segmentation. {@code cSegment} holds the bridge's id for it (0 for none). */
public class Segment {
    public int cSegment;

    public Segment() {
    }

    public Segment(int handle) {
        cSegment = handle;
    }
}
