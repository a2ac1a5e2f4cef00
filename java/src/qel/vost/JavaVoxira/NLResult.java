package qel.vost.JavaVoxira;

/** The natural-language interpretations of a sentence. {@code cNLResult} holds the bridge's id for it (0 for none). */
public class NLResult {
    public int cNLResult;
}
