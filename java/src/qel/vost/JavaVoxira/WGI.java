package qel.vost.JavaVoxira;

/** One item of a word grammar. {@code cWGI} holds the bridge's id for it (0 for none). */
public class WGI {
    public int cWGI;

    public WGI() {
    }

    public WGI(int handle) {
        cWGI = handle;
    }
}
