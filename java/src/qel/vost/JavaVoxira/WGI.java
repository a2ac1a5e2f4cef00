package qel.vost.JavaVoxira;

/**
 * One item of a word grammar: a word with its pronunciation, probability (1.0 when made) and NL
 * command. {@code cWGI} holds the bridge's id for it (0 for none). An item made by
 * {@link #newWGI} or {@link #cloneWGI} belongs to this object and is released with
 * {@link #delete}. An item returned by {@link WGIL#getItem} is the list's own: the list frees it,
 * its {@code delete} is refused, and it raises {@link VoxiraException} "VOXIRA_INVALID_OBJECT"
 * once the list has freed it. Failures of these methods carry no status and raise
 * "VOXIRA_ERROR".
 */
public class WGI {
    static {
        Trovik.load();
    }

    public int cWGI;

    public WGI() {
    }

    public WGI(int handle) {
        cWGI = handle;
    }

    /** Makes a new item of this name; a name holding a blank is refused and leaves the handle 0. */
    public native void newWGI(String name);

    public native void delete();

    public native String getName();

    public native void setPronunciation(String pronunciation);

    /** The pronunciation, or null when none was set. */
    public native String getPronunciation();

    public native void setNLCommand(String command);

    /** The NL command, or null when none was set. */
    public native String getNLCommand();

    public native void setProbability(double probability);

    public native double getProbability();

    /** The order of the two items by name: negative, 0 or positive. */
    public native int compare(WGI other);

    /** A new item equal to this one, owned by the returned object. */
    public native WGI cloneWGI();

    /** Makes {@code destination} equal to this item. */
    public native void copy(WGI destination);

    /** 1 when name, pronunciation, probability and NL command are all equal, else 0. */
    public native int isEqualTo(WGI other);

    /** The item's one-line text form, which {@link #setFromString} reads back. */
    public native String convertToString();

    public native void setFromString(String text);
}
