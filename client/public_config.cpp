// Exported forwarders of the configuration.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "utilities/config.h"

extern "C" {

// Returns the configuration handle directly, with the outcome reported separately through status.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildPublicWrapper(const char *package_dir, int *status) noexcept {
  return VoxiraConfigBuild(package_dir, status);
}
// argc goes by address and argv as a writable array, so the builder is able to change the host's
// own argument list.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildFromCommandLinePublicWrapper(int *argc, char **argv, int package_required,
                                                                          int *status) noexcept {
  return VoxiraConfigBuildFromCommandLine(argc, argv, package_required, status);
}
// There is no status argument in this signature, so the returned pointer is all that tells the
// host how the call went.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildSetDebugLevelPublicWrapper(int *argc, char **argv) noexcept {
  return VoxiraConfigBuildSetDebugLevel(argc, argv);
}
// Like the debug level variant, this takes the argument list by address and has no status to fill.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildSimplePublicWrapper(int *argc, char **argv) noexcept {
  return VoxiraConfigBuildSimple(argc, argv);
}
// check_settable comes before validate. Both are ints, so exchanged flags compile and silently
// change what is asked for.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigFromFilenamePublicWrapper(VoxiraConfig *config, const char *path,
                                                                  const char *source, int check_settable,
                                                                  int validate, int *status) noexcept {
  return VoxiraConfigFromFilename(config, path, source, check_settable, validate, status);
}
// Three int flags stand in a row here: check_settable, validate, remove_args. The count goes by
// address, because the callee may need to update it when arguments are removed.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigFromStringArrayPublicWrapper(VoxiraConfig *config, int *count, char **args,
                                                                     const char *source, int check_settable,
                                                                     int validate, int remove_args, int *status) noexcept {
  return VoxiraConfigFromStringArray(config, count, args, source, check_settable, validate, remove_args, status);
}
// The result is a separate return value, so a host has to keep both its own handle and the one it
// gets back.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigCopyPublicWrapper(VoxiraConfig *config, int *status) noexcept {
  return VoxiraConfigCopy(config, status);
}
// The inner function's return is not used, so the answer is VOXIRA_OK for whatever handle is
// given. It is the one forwarder of this group that makes up its own return value.
MIVRA_EXPORT int VoxiraConfigFreePublicWrapper(VoxiraConfig *config) noexcept {
  VoxiraConfigFree(config);
  return VOXIRA_OK;
}
// The number is the return value and the outcome goes through status, the other way round from the
// parameter getters below, which write the value through a pointer.
MIVRA_EXPORT int VoxiraConfigGetNumPackagesPublicWrapper(VoxiraConfig *config, int *status) noexcept {
  return VoxiraConfigGetNumPackages(config, status);
}
// The index is not range-checked at this level; it goes on as given, together with status.
MIVRA_EXPORT VoxiraConfig *VoxiraConfigGetConfigForIthPackagePublicWrapper(VoxiraConfig *config, int i, int *status) noexcept {
  return VoxiraConfigGetConfigForIthPackage(config, i, status);
}
MIVRA_EXPORT int VoxiraConfigGetIntParameterPublicWrapper(VoxiraConfig *config, const char *name, int *value) noexcept {
  return VoxiraConfigGetIntParameter(config, name, value);
}
// value must point to a float. The NL getters write a double instead, so the two kinds of variable
// are not interchangeable.
MIVRA_EXPORT int VoxiraConfigGetFloatParameterPublicWrapper(VoxiraConfig *config, const char *name, float *value) noexcept {
  return VoxiraConfigGetFloatParameter(config, name, value);
}
// size describes buffer and has to be the real capacity, since nothing here can verify it.
MIVRA_EXPORT int VoxiraConfigGetStringParameterPublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                             int size) noexcept {
  return VoxiraConfigGetStringParameter(config, name, buffer, size);
}
MIVRA_EXPORT int VoxiraConfigGetParameterAsStringPublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                               int size) noexcept {
  return VoxiraConfigGetParameterAsString(config, name, buffer, size);
}
// Has two outputs: the text in buffer, bounded by size, and the separate user_set flag.
MIVRA_EXPORT int VoxiraConfigGetParameterSourcePublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                             int size, int *user_set) noexcept {
  return VoxiraConfigGetParameterSource(config, name, buffer, size, user_set);
}
MIVRA_EXPORT int VoxiraConfigParameterExistsPublicWrapper(VoxiraConfig *config, const char *name) noexcept {
  return VoxiraConfigParameterExists(config, name);
}
MIVRA_EXPORT int VoxiraConfigParameterIsFromSourcePublicWrapper(VoxiraConfig *config, const char *name,
                                                                const char *source) noexcept {
  return VoxiraConfigParameterIsFromSource(config, name, source);
}
// index goes by address and this level keeps no position between calls, so a host walking the list
// has to hold the variable itself.
MIVRA_EXPORT int VoxiraConfigGetParameterListPublicWrapper(VoxiraConfig *config, const char *pattern,
                                                           int user_set_only, int *index, char *buffer, int size) noexcept {
  return VoxiraConfigGetParameterList(config, pattern, user_set_only, index, buffer, size);
}
// Has the same shape as the pattern variant, with owner in place of pattern. Both are plain
// strings, so calling the wrong one compiles.
MIVRA_EXPORT int VoxiraConfigGetParameterListForOwnerPublicWrapper(VoxiraConfig *config, const char *owner,
                                                                   int user_set_only, int *index, char *buffer,
                                                                   int size) noexcept {
  return VoxiraConfigGetParameterListForOwner(config, owner, user_set_only, index, buffer, size);
}
MIVRA_EXPORT void VoxiraConfigPrintPublicWrapper(VoxiraConfig *config) noexcept { VoxiraConfigPrint(config); }
MIVRA_EXPORT int VoxiraConfigSetIntParameterPublicWrapper(VoxiraConfig *config, const char *name, int value) noexcept {
  return VoxiraConfigSetIntParameter(config, name, value);
}
// The float is passed by value, so C hosts need the declaration to avoid promotion to double.
MIVRA_EXPORT int VoxiraConfigSetFloatParameterPublicWrapper(VoxiraConfig *config, const char *name, float value) noexcept {
  return VoxiraConfigSetFloatParameter(config, name, value);
}
MIVRA_EXPORT int VoxiraConfigSetStringParameterPublicWrapper(VoxiraConfig *config, const char *name,
                                                             const char *value) noexcept {
  return VoxiraConfigSetStringParameter(config, name, value);
}
}
