package qel.vost.JavaVoxira;

/** The native library of the package. Every class with native methods touches it first. */
public class Trovik {
    static {
        System.loadLibrary("trovik");
    }

    /** Loads the library if it is not loaded yet (the static initialiser does the work). */
    static void load() {
    }

    /** The version of the engine's client interface (1004). */
    public static native int getVersionNumber();
}
