package qel.vost.JavaVoxira;

/** The result of a recognition. {@code cRecResult} holds the bridge's id for it (0 for none). */
public class RecResult {
    public int cRecResult;
}
