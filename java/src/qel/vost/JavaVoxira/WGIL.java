package qel.vost.JavaVoxira;

/** A word grammar: a list of items. {@code cWGIL} holds the bridge's id for it (0 for none). */
public class WGIL {
    public int cWGIL;

    public WGIL() {
    }

    public WGIL(int handle) {
        cWGIL = handle;
    }
}
