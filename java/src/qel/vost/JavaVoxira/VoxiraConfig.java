package qel.vost.JavaVoxira;

/**
 * A configuration of the engine: one package's parameters, or a chain of package
 * configurations. {@code cVoxiraConfig} holds the bridge's id for it (0 for none); an id that no
 * longer names a live configuration raises {@link VoxiraException} "VOXIRA_INVALID_OBJECT".
 * A configuration made by a build method or {@link #copy} belongs to this object and is released
 * with {@link #free}; one returned by {@link #getConfigForIthPackage} is an element of this
 * object's chain, and freeing any element frees the whole chain.
 */
public class VoxiraConfig {
    static {
        Trovik.load();
    }

    public int cVoxiraConfig;
    /** Position of the {@link #getParameterList} iteration; set it back to 0 to start again. */
    public int iSearch;

    public VoxiraConfig() {
    }

    public VoxiraConfig(int handle) {
        cVoxiraConfig = handle;
    }

    public native void build(String packageDirectory);

    /** Returns the arguments that were not configuration arguments, in their order. */
    public native String[] buildFromCommandLine(String[] args, boolean packageRequired);

    /** As buildFromCommandLine with a package required; null (no exception) when it fails. */
    public native String[] buildSetDebugLevel(String[] args);

    /** As buildFromCommandLine without a package required; null (no exception) when it fails. */
    public native String[] buildSimple(String[] args);

    /** Not available: always throws "undefined function under Windows". */
    public native void buildFromFile(String path, String source, boolean checkSettable, boolean validate);

    /**
     * Reads name=value entries into this configuration (a new one when it holds none). Returns
     * the entries not used when removeUsed is set, else the array given. On failure the
     * configuration is gone and the handle is 0.
     */
    public native String[] buildFromStringArray(String[] entries, String source, boolean checkSettable,
            boolean validate, boolean removeUsed);

    public native void setParameter(String name, boolean value);

    public native void setParameter(String name, int value);

    public native void setParameter(String name, float value);

    public native void setParameter(String name, String value);

    public native boolean getBooleanParameter(String name);

    public native int getIntParameter(String name);

    public native float getFloatParameter(String name);

    public native String getStringParameter(String name);

    /** The value text of a parameter of any type. */
    public native String getParameterAsString(String name);

    /** Puts the parameter's source into {@code source} and returns whether a user set it. */
    public native boolean getParameterSource(String name, StringBuffer source);

    public native boolean parameterExists(String name);

    public native boolean parameterIsFromSource(String name, String source);

    /**
     * The next parameter name matching the pattern from position {@link #iSearch}, which moves on;
     * "VOXIRA_END_OF_PARAM_LIST" after the last.
     */
    public native String getParameterList(String pattern, boolean userSetOnly);

    /** The same iteration as {@link #getParameterList}. */
    public native String getParameterListForOwner(String pattern, boolean userSetOnly);

    public native int getNumPackages();

    public native VoxiraConfig getConfigForIthPackage(int index);

    public native VoxiraConfig copy();

    public native void print();

    public native void free();

    /** Not available: always throws "undefined function under Windows". */
    public native void dump(String path);
}
