package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

/**
 * Must fail: CTest expects this class to fail, which shows that a failing test class fails its
 * CTest test through the launcher's exit status.
 */
class HarnessCanaryTest {
    @Test
    void fails() {
        assertEquals(1, new VoxiraConfig().iSearch + 2, "the canary fails on purpose");
    }
}
