package qel.vost.JavaVoxira;

/** Kept for programs written against it: events reach {@link RecClient#manageEvent} directly. */
public class EventThread {
    static {
        Trovik.load();
    }

    /** Does nothing and returns at once. */
    public native void run();
}
