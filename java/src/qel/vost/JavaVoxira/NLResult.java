package qel.vost.JavaVoxira;

/**
 * The natural-language interpretations of a sentence, each a set of filled slots; the getters
 * read the active interpretation. {@code cNLResult} holds the bridge's id for it (0 for none). A
 * result made by {@link #initializeResult} belongs to this object and is released with
 * {@link #free}. Slot types are 0 integer, 1 string, 2 structure, 3 list, 4 float.
 */
public class NLResult {
    static {
        Trovik.load();
    }

    public int cNLResult;

    public native void initializeResult();

    public native void free();

    /** Removes every interpretation. */
    public native void clearResult();

    public native int getNumberOfInterpretations();

    public native void makeIthInterpretationActive(int index);

    /** The number of words the active interpretation covers (the first number of its score). */
    public native int getInterpretationScoreWord();

    /** The number of phrases that cover them (the second number of the score). */
    public native int getInterpretationScorePhrases();

    /** 1 when the active interpretation covers every word, else 0. */
    public native int isScorePerfect();

    public native int getNumberOfFilledSlots();

    public native String getIthSlotName(int index);

    public native int getIthSlotType(int index);

    public native int getSlotType(String slot);

    /** Fills {@code value} with a copy of the slot's value. */
    public native void getSlotValue(String slot, NLValue value);

    public native int getIntSlotValue(String slot);

    public native double getFloatSlotValue(String slot);

    public native String getStringSlotValue(String slot);

    /** The text form of the slot's value, of any type. */
    public native String getSlotValueAsString(String slot);

    /** The active interpretation's text form, such as {@code {<city boston> <count 3>}}. */
    public native String getInterpretationString();

    /** The text form without its braces, with texts that need it quoted. */
    public native String getReadableInterpretationString();

    public native void NLClearSlot(String slot);

    /** Fills the slot with a copy of the value. */
    public native void fillSlotWithValue(String slot, NLValue value);
}
