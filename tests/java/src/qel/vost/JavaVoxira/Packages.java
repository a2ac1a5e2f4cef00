package qel.vost.JavaVoxira;

import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;

/** Minimal package directories for the tests: the three files a package build requires. */
final class Packages {
    private Packages() {
    }

    /** A package under parent/name whose package.configuration ends with the given lines. */
    static Path write(Path parent, String name, byte[] extraLines) throws IOException {
        Path dir = parent.resolve(name);
        Files.createDirectories(dir);
        Files.write(dir.resolve("voxira-resources.defaults"), new byte[0]);
        Files.write(dir.resolve("models.configuration"), new byte[0]);
        byte[] head = "mp.Version 4\n".getBytes(StandardCharsets.US_ASCII);
        byte[] all = new byte[head.length + extraLines.length];
        System.arraycopy(head, 0, all, 0, head.length);
        System.arraycopy(extraLines, 0, all, head.length, extraLines.length);
        Files.write(dir.resolve("package.configuration"), all);
        return dir;
    }

    static Path write(Path parent, String name, String extraLines) throws IOException {
        return write(parent, name, extraLines.getBytes(StandardCharsets.UTF_8));
    }

    /** A configuration built from command-line arguments, without a package. */
    static VoxiraConfig fromArguments(String... args) {
        VoxiraConfig config = new VoxiraConfig();
        config.buildFromCommandLine(args, false);
        return config;
    }
}
