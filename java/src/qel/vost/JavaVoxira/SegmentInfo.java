package qel.vost.JavaVoxira;

/** A segmentation: the words, phones and states of an answer with their times and scores. {@code cSegmentInfo} holds the bridge's id for it (0 for none). */
public class SegmentInfo {
    public int cSegmentInfo;
}
