// Exported forwarders of the configuration.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "utilities/config.h"

extern "C" {

MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildPublicWrapper(const char *package_dir, int *status) {
  return VoxiraConfigBuild(package_dir, status);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildFromCommandLinePublicWrapper(int *argc, char **argv, int package_required,
                                                                          int *status) {
  return VoxiraConfigBuildFromCommandLine(argc, argv, package_required, status);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildSetDebugLevelPublicWrapper(int *argc, char **argv) {
  return VoxiraConfigBuildSetDebugLevel(argc, argv);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigBuildSimplePublicWrapper(int *argc, char **argv) {
  return VoxiraConfigBuildSimple(argc, argv);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigFromFilenamePublicWrapper(VoxiraConfig *config, const char *path,
                                                                  const char *source, int check_settable,
                                                                  int validate, int *status) {
  return VoxiraConfigFromFilename(config, path, source, check_settable, validate, status);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigFromStringArrayPublicWrapper(VoxiraConfig *config, int *count, char **args,
                                                                     const char *source, int check_settable,
                                                                     int validate, int remove_args, int *status) {
  return VoxiraConfigFromStringArray(config, count, args, source, check_settable, validate, remove_args, status);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigCopyPublicWrapper(VoxiraConfig *config, int *status) {
  return VoxiraConfigCopy(config, status);
}
MIVRA_EXPORT int VoxiraConfigFreePublicWrapper(VoxiraConfig *config) {
  VoxiraConfigFree(config);
  return VOXIRA_OK;
}
MIVRA_EXPORT int VoxiraConfigGetNumPackagesPublicWrapper(VoxiraConfig *config, int *status) {
  return VoxiraConfigGetNumPackages(config, status);
}
MIVRA_EXPORT VoxiraConfig *VoxiraConfigGetConfigForIthPackagePublicWrapper(VoxiraConfig *config, int i, int *status) {
  return VoxiraConfigGetConfigForIthPackage(config, i, status);
}
MIVRA_EXPORT int VoxiraConfigGetIntParameterPublicWrapper(VoxiraConfig *config, const char *name, int *value) {
  return VoxiraConfigGetIntParameter(config, name, value);
}
MIVRA_EXPORT int VoxiraConfigGetFloatParameterPublicWrapper(VoxiraConfig *config, const char *name, float *value) {
  return VoxiraConfigGetFloatParameter(config, name, value);
}
MIVRA_EXPORT int VoxiraConfigGetStringParameterPublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                             int size) {
  return VoxiraConfigGetStringParameter(config, name, buffer, size);
}
MIVRA_EXPORT int VoxiraConfigGetParameterAsStringPublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                               int size) {
  return VoxiraConfigGetParameterAsString(config, name, buffer, size);
}
MIVRA_EXPORT int VoxiraConfigGetParameterSourcePublicWrapper(VoxiraConfig *config, const char *name, char *buffer,
                                                             int size, int *user_set) {
  return VoxiraConfigGetParameterSource(config, name, buffer, size, user_set);
}
MIVRA_EXPORT int VoxiraConfigParameterExistsPublicWrapper(VoxiraConfig *config, const char *name) {
  return VoxiraConfigParameterExists(config, name);
}
MIVRA_EXPORT int VoxiraConfigParameterIsFromSourcePublicWrapper(VoxiraConfig *config, const char *name,
                                                                const char *source) {
  return VoxiraConfigParameterIsFromSource(config, name, source);
}
MIVRA_EXPORT int VoxiraConfigGetParameterListPublicWrapper(VoxiraConfig *config, const char *pattern,
                                                           int user_set_only, int *index, char *buffer, int size) {
  return VoxiraConfigGetParameterList(config, pattern, user_set_only, index, buffer, size);
}
MIVRA_EXPORT int VoxiraConfigGetParameterListForOwnerPublicWrapper(VoxiraConfig *config, const char *owner,
                                                                   int user_set_only, int *index, char *buffer,
                                                                   int size) {
  return VoxiraConfigGetParameterListForOwner(config, owner, user_set_only, index, buffer, size);
}
MIVRA_EXPORT void VoxiraConfigPrintPublicWrapper(VoxiraConfig *config) { VoxiraConfigPrint(config); }
MIVRA_EXPORT int VoxiraConfigSetIntParameterPublicWrapper(VoxiraConfig *config, const char *name, int value) {
  return VoxiraConfigSetIntParameter(config, name, value);
}
MIVRA_EXPORT int VoxiraConfigSetFloatParameterPublicWrapper(VoxiraConfig *config, const char *name, float value) {
  return VoxiraConfigSetFloatParameter(config, name, value);
}
MIVRA_EXPORT int VoxiraConfigSetStringParameterPublicWrapper(VoxiraConfig *config, const char *name,
                                                             const char *value) {
  return VoxiraConfigSetStringParameter(config, name, value);
}
}
