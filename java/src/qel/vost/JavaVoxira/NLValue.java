package qel.vost.JavaVoxira;

/** A natural-language value: a number, a text, a structure or a list. {@code cNLValue} holds the bridge's id for it (0 for none). */
public class NLValue {
    public int cNLValue;
}
