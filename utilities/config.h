#pragma once
// The configuration of a recognition package: an ordered list of named text values with where
// each came from, checked against the table of known parameters when typed values are read or
// set. Several package configurations form a chain that is copied and freed as a whole.
//
// Building a configuration from package files, command lines, string arrays and the environment
// is declared in the second half of this header.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

struct ConfigParameter {
  char *name;    // full dotted name, compared exactly
  char *value;   // the value as text
  char *source;  // a file path, "Command line", "Configuration Internals", a setter's name ...
  int user_set;  // 1 when the value came from a user-level origin
};

struct VoxiraConfig {
  int count;
  int capacity;
  ConfigParameter *records;  // in order of first insertion
  VoxiraConfig *previous;    // chain of package configurations; the head has no previous
  VoxiraConfig *next;
};

// ---- The object -----------------------------------------------------------------------------

VoxiraConfig *AllocConfigInternal();
// Sets or replaces one record; a replaced record keeps its position. A null configuration is
// accepted and left alone (status 0).
int AddParameterToConfiguration(VoxiraConfig *config, const char *name, const char *value,
                                const char *source, int user_set);

int VoxiraConfigSetIntParameter(VoxiraConfig *config, const char *name, int value);
int VoxiraConfigSetFloatParameter(VoxiraConfig *config, const char *name, float value);
int VoxiraConfigSetStringParameter(VoxiraConfig *config, const char *name, const char *value);

int VoxiraConfigGetIntParameter(VoxiraConfig *config, const char *name, int *value);
int VoxiraConfigGetFloatParameter(VoxiraConfig *config, const char *name, float *value);
int VoxiraConfigGetStringParameter(VoxiraConfig *config, const char *name, char *buffer, int size);
int VoxiraConfigGetParameterAsString(VoxiraConfig *config, const char *name, char *buffer, int size);
int VoxiraConfigGetParameterSource(VoxiraConfig *config, const char *name, char *buffer, int size,
                                   int *user_set);
int VoxiraConfigParameterExists(VoxiraConfig *config, const char *name);
int VoxiraConfigParameterIsFromSource(VoxiraConfig *config, const char *name, const char *source);

// Iterators over record names: *index is the position to start from (0 at first) and is left
// just past the record found.
int VoxiraConfigGetParameterList(VoxiraConfig *config, const char *pattern, int user_set_only,
                                 int *index, char *buffer, int size);
int VoxiraConfigGetParameterListForOwner(VoxiraConfig *config, const char *owner, int user_set_only,
                                         int *index, char *buffer, int size);

int VoxiraConfigGetNumPackages(VoxiraConfig *config, int *status);
VoxiraConfig *VoxiraConfigGetConfigForIthPackage(VoxiraConfig *config, int i, int *status);

VoxiraConfig *VoxiraConfigCopy(VoxiraConfig *config, int *status);
// Frees the whole chain the element belongs to; null is allowed.
void VoxiraConfigFree(VoxiraConfig *config);

void VoxiraConfigPrint(VoxiraConfig *config);
void VoxiraConfigPrintToFile(VoxiraConfig *config, std::FILE *file);
void VoxiraConfigDump(VoxiraConfig *config, std::FILE *file);

int ConfigListLength(VoxiraConfig *config);
// Counted from the head from 0 (below 0 gives the head); null past the end.
VoxiraConfig *ConfigListGet(VoxiraConfig *config, int i);

// ---- Building ---------------------------------------------------------------------------------
//
// Who frees what when a build fails:
// - VoxiraConfigBuild, VoxiraConfigBuildWithoutPackage, VoxiraConfigBuildFromCommandLine (and the
//   SetDebugLevel and Simple forms) free everything they built and return null; the argument
//   array stays with the caller.
// - VoxiraConfigFromFile and VoxiraConfigFromFilename free a configuration they created; one that
//   the caller passed in stays with the caller.
// - VoxiraConfigFromStringArray frees the configuration it worked on, also one that the caller
//   passed in, with its whole chain (hosts rely on this).
// - The readers (ReadConfigFromFile, ReadConfigFromStringArray, ReadParametersSpecifiedByCommandLine
//   and the Read...File functions) never free the configuration they are given.

// While it runs, ${VOXIRA_PACKAGE} expands to the package directory (through the library's
// environment override only); afterwards the variable is gone again.
VoxiraConfig *VoxiraConfigBuild(const char *package_dir, int *status);
VoxiraConfig *VoxiraConfigBuildWithoutPackage(int *status);
// argv[0] is the program's name: never examined and never removed.
VoxiraConfig *VoxiraConfigBuildFromCommandLine(int *argc, char **argv, int package_required,
                                               int *status);
VoxiraConfig *VoxiraConfigBuildSetDebugLevel(int *argc, char **argv);
VoxiraConfig *VoxiraConfigBuildSimple(int *argc, char **argv);

VoxiraConfig *VoxiraConfigFromFile(VoxiraConfig *config, std::FILE *file, const char *source,
                                   int check_settable, int validate, int *status);
VoxiraConfig *VoxiraConfigFromFilename(VoxiraConfig *config, const char *path, const char *source,
                                       int check_settable, int validate, int *status);
VoxiraConfig *VoxiraConfigFromStringArray(VoxiraConfig *config, int *count, char **args,
                                          const char *source, int check_settable, int validate,
                                          int remove_args, int *status);

int ReadConfigFromFile(VoxiraConfig *config, std::FILE *file, const char *source,
                       int check_settable, int validate);
int ReadConfigFromStringArray(VoxiraConfig *config, int count, char **args, const char *source,
                              int check_settable, int validate);
int ReadParametersSpecifiedByCommandLine(VoxiraConfig *config, int count, char **args);

// 48 (not an assignment), else the validation status of name and value.
int ParseParamAssignment(const char *arg, std::string *name, std::string *value);
std::string ExtractAndResolveParameterValue(const char *text);
// 1 with the text's $NAME and ${NAME} references replaced, 0 when one cannot be resolved or
// the result is longer than kMaxResolvedLength.
int ResolveVariables(const char *text, std::string *result);
constexpr std::size_t kMaxResolvedLength = 258;
// The value of the variable named at the start of text (just after a '$'), and how many
// characters the reference takes; nothing when it cannot be resolved.
std::optional<std::string> GetVariableValue(const char *text, std::size_t *consumed);
// An owned (STRDUP) copy of text with its variables expanded, or of the literal text.
char *configuration_initialize(const char *text);
// The installation root ($VOXIRA), or nothing; refuses the legacy $TALVEN.
std::optional<std::string> GetTopLevelVoxiraDir();
// Removes the configuration arguments of an array without a program name: "-notvoxira" (the
// argument after it stays), "-package" and "-config" with their operands, "-print_config" and
// every assignment, accepted or not. Only the slots vacated at the end are set to null.
void RemoveConfigArgs(int *count, char **args);

int ReadDefaultsResourceFile(VoxiraConfig *config, const char *dir);
int ReadSiteResourceFile(VoxiraConfig *config, const char *dir);
int ReadModelsConfigFile(VoxiraConfig *config, const char *dir);
int ReadPackageConfigFile(VoxiraConfig *config, const char *dir);
int ReadUserResourceFile(VoxiraConfig *config, const char *dir);
int ReadEnvironmentResourceFile(VoxiraConfig *config);

// Hides the variable from the library's own environment look-ups (platform_getenv); the
// process environment is never changed.
void Unsetenv(const char *name);
