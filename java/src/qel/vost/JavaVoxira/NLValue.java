package qel.vost.JavaVoxira;

/**
 * A natural-language value: an integer (type 0), a string (1), a structure of feature/value
 * pairs (2), a list (3) or a float (4). {@code cNLValue} holds the bridge's id for it (0 for
 * none). A value made by {@link #newNLValue} belongs to this object and is released with
 * {@link #free}. Methods that hand out a value fill an NLValue that the caller made.
 */
public class NLValue {
    static {
        Trovik.load();
    }

    public int cNLValue;

    /** Makes a new value that holds nothing yet. */
    public native void newNLValue();

    public native void free();

    /** Makes {@code destination} a copy of this value. */
    public native void copy(NLValue destination);

    /** Makes this value the list of the slot names of the configuration's package. */
    public native void getSlotNamesFromConfig(VoxiraConfig config);

    /** Makes this value the list of the slot names of the package in that directory. */
    public native void getSlotNamesFromPackage(String packageDirectory);

    public native int getValueType();

    public native int getIntFromValue();

    public native double getFloatFromValue();

    public native String getStringFromValue();

    /** The text form of a value of any type. */
    public native String getValueAsString();

    public native int getLengthOfList();

    /** Fills {@code item} with a copy of the list's element at the index. */
    public native void getIthValueInList(int index, NLValue item);

    /** Fills {@code item} with a copy of the list's element at the index and returns {@code item}. */
    public native NLValue getIthValueAndTypeInList(int index, NLValue item);

    public native String getIthFeatureName(int index);

    public native int getIthFeatureType(int index);

    public native int getFeatureType(String feature);

    /** Fills {@code value} with a copy of the feature's value. */
    public native void getFeatureValue(String feature, NLValue value);

    public native int getIntFeatureValue(String feature);

    public native double getFloatFeatureValue(String feature);

    public native String getStringFeatureValue(String feature);

    public native String getFeatureValueAsString(String feature);

    public native void setValue(int value);

    public native void setValue(double value);

    public native void setValue(String value);

    public native void setValueToEmptyStructure();

    public native void setValueToEmptyList();

    /** Adds a copy of the value under the feature name. */
    public native void addFeatureValuePairToStructure(String feature, NLValue value);

    /** Appends a copy of the item. */
    public native void addItemToList(NLValue item);
}
