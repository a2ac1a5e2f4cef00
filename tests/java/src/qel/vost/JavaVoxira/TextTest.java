package qel.vost.JavaVoxira;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

/** Texts cross the bridge unchanged, and library bytes that are not UTF-8 still read sensibly. */
class TextTest {
    @TempDir
    Path temp;

    @ParameterizedTest
    @ValueSource(strings = {"z\u00fcrich", "\ud834\udd1e", "a\u0000b", "\u20ac 5", "\u00e9\ud83d\ude00\u00e9", ""})
    void valuesRoundTrip(String value) {
        VoxiraConfig config = Packages.fromArguments();
        config.setParameter("config.ServerHostname", value);
        assertEquals(value, config.getStringParameter("config.ServerHostname"));
        assertEquals(value, config.getParameterAsString("config.ServerHostname"));
        config.free();
    }

    @Test
    void namesAndArgumentsRoundTrip() {
        VoxiraConfig config = new VoxiraConfig();
        String[] left = config.buildFromCommandLine(new String[] {"\ud834\udd1e", "gr\u00fc\u00df"}, false);
        assertEquals("\ud834\udd1e", left[0]);
        assertEquals("gr\u00fc\u00df", left[1]);
        config.free();
    }

    @Test
    void latinOneAndPlainUtf8FromAPackageFileRead() throws Exception {
        byte[] lines = "config.ServerHostname caf\u00e9\nconfig.ServerPort \u00e9\ud834\udd1e\n"
                .getBytes(StandardCharsets.UTF_8);
        // The first value in Latin-1: its one byte 0xE9 is no UTF-8 sequence.
        byte[] latin = new byte[lines.length - 1];
        int prefix = "config.ServerHostname caf".length();
        System.arraycopy(lines, 0, latin, 0, prefix);
        latin[prefix] = (byte) 0xE9;
        System.arraycopy(lines, prefix + 2, latin, prefix + 1, lines.length - prefix - 2);
        VoxiraConfig config = new VoxiraConfig();
        config.build(Packages.write(temp, "pkg", latin).toString());
        assertEquals("caf\u00e9", config.getStringParameter("config.ServerHostname"));
        assertEquals("\u00e9\ud834\udd1e", config.getStringParameter("config.ServerPort"));
        config.free();
    }
}
