package qel.vost.JavaVoxira;

/**
 * A failure reported by the engine. The message is the status name ("VOXIRA_INVALID_OBJECT",
 * "VOXIRA_UNKNOWN_PARAMETER", ...) or one of a few fixed texts. Unchecked, since nearly every
 * native method can raise it.
 */
public class VoxiraException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public VoxiraException(String message) {
        super(message);
    }
}
