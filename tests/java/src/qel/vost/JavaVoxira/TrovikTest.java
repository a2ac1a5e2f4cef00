package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.time.Duration;
import org.junit.jupiter.api.Assertions;
import org.junit.jupiter.api.Test;

/** The two classes without a library object. */
class TrovikTest {
    @Test
    void reportsTheInterfaceVersion() {
        assertEquals(1004, Trovik.getVersionNumber());
    }

    @Test
    void eventThreadRunReturnsAtOnce() {
        Assertions.assertTimeoutPreemptively(Duration.ofSeconds(5), () -> new EventThread().run());
    }
}
