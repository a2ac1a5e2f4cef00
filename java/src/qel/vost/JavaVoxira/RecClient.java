package qel.vost.JavaVoxira;

/** A recognition client. {@code cRecClient} holds the bridge's id for it (0 for none). */
public class RecClient {
    public int cRecClient;

    /** Called on the engine's threads with the events this client registered for. */
    public void manageEvent(int eventId, int value) {
    }
}
