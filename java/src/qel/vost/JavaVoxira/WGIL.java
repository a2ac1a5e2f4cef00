package qel.vost.JavaVoxira;

/**
 * A word grammar: a list of items kept sorted by name, with a grammar string. {@code cWGIL}
 * holds the bridge's id for it (0 for none). A list made by {@link #newWGIL},
 * {@link #newFromFile} or {@link #cloneWGIL} belongs to this object and is released with
 * {@link #delete}. Failures of these methods carry no status and raise {@link VoxiraException}
 * "VOXIRA_ERROR".
 */
public class WGIL {
    static {
        Trovik.load();
    }

    public int cWGIL;

    public WGIL() {
    }

    public WGIL(int handle) {
        cWGIL = handle;
    }

    public native void newWGIL();

    /** Makes a new list from a file written by {@link #saveToFile}. */
    public native void newFromFile(String path);

    public native WGIL cloneWGIL();

    /** Releases the list; the wrappers {@link #getItem} handed out are no longer valid. */
    public native void delete();

    /** Replaces the items and grammar string with a file's; earlier {@link #getItem} wrappers are no longer valid. */
    public native void loadFromFile(String path);

    public native void saveToFile(String path);

    /** Removes all items and the grammar string; earlier {@link #getItem} wrappers are no longer valid. */
    public native void flush();

    public native int getNumItems();

    /** The grammar string, or null when none was set. */
    public native String getGrammarString();

    public native void setGrammarString(String grammar);

    /** 1 when every item had the same probability at the last update of the probability information. */
    public native int allProbabilitiesAreEqual();

    public native void updateProbabilitiesInfo();

    /** The items' common probability at the last update, -1.0 for an empty list. */
    public native double getProbability();

    /** Adds a copy of the item in its place by name; the item stays the caller's. */
    public native void addItem(WGI item);

    /** The index of the first item with the item's name, or -1. */
    public native int findItem(WGI item);

    /**
     * The same search as {@link #findItem}: returns the index of the first item with the item's
     * name, or -1, and deletes nothing. Programs bound to this method rely on that; use
     * {@link #deleteItem} to remove items.
     */
    public native int deleteAllMatchingItems(WGI item);

    /**
     * The list's own item at the index (0 to {@link #getNumItems} - 1), which the list keeps;
     * an index outside the list raises "VOXIRA_ERROR". Asking twice gives the same handle.
     */
    public native WGI getItem(int index);

    /** Removes the item at the index; an index outside the list removes nothing. */
    public native void deleteItem(int index);

    /** Prints the list as information messages under the name. */
    public native void print(String name);
}
