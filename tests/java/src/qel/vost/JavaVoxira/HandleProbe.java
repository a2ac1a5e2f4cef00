package qel.vost.JavaVoxira;

/**
 * Test natives of the probe build of the bridge: ids of other classes without their natives,
 * and the number of live ids.
 */
final class HandleProbe {
    static {
        Trovik.load();
    }

    private HandleProbe() {
    }

    /** An id of a Segment that stands for no object (never passed to the engine). */
    static native int segmentId();

    static native int liveIds();
}
