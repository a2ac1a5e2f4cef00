// Building configurations: the package files in their fixed order, command lines, string arrays
// and single files, with $NAME and ${NAME} expansion of values and the installation root.
//
// Variables that the build defines for its own expansion (VOXIRA_PACKAGE) live in the library's
// environment override (platform/environment.h); the process environment is never changed.
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "utilities/config.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/call_failure.h"
#include "utilities/messages.h"
#include "utilities/parameter_table.h"
#include "utilities/status.h"
#include "utilities/string_utils.h"
#include "utilities/version.h"

namespace {

// '=' ends a name but is left out of the value separators below, so a value such as "x=y" stays in
// one piece.
constexpr const char *kNameSeparators = "= \t\b\n\r";
constexpr const char *kValueSeparators = " \t\b\n\r";
// Longest line of a configuration file, without its line end.
constexpr std::size_t kMaxLineLength = 1023;
// Longest variable name in a $ reference.
constexpr std::size_t kMaxVariableNameLength = 259;
constexpr int kMinimumPackageVersion = 4;

// Plain ASCII ranges keep the result independent of the locale, and a negative char is simply not
// a match, whereas isalnum may not be given one.
bool IsAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Length of the name of an assignment (letters or digits, ".", a letter or digit, then letters,
// digits, ".", "-" and "_", then "="); 0 when the text is not one.
std::size_t AssignmentNameLength(const char *arg) {
  // "mp.Version=4" stops at the dot with n = 2, needs the letter after it, then runs to the '=' at
  // index 10 and returns 10. "mp.=4" and "-package" give 0. The terminator fails each test, so the
  // scan cannot run past the end of the text.
  std::size_t n = 0;
  while (IsAsciiAlnum(arg[n])) ++n;
  if (n == 0 || arg[n] != '.') return 0;
  ++n;
  if (!IsAsciiAlnum(arg[n])) return 0;
  ++n;
  while (IsAsciiAlnum(arg[n]) || arg[n] == '.' || arg[n] == '-' || arg[n] == '_') ++n;
  return arg[n] == '=' ? n : 0;
}

// Null entries match no flag, so the loops over argument arrays need no null check of their own.
bool IsArg(const char *arg, const char *flag) { return arg != nullptr && std::strcmp(arg, flag) == 0; }

// Opens a configuration file for reading; anything but a regular file (a directory, a device, a
// FIFO) counts as a file that cannot be opened.
std::FILE *OpenConfigFile(const char *path) { return open_input_file(path); }

// True for a stream of a regular file, which ends; a stream that a host hands over may be a pipe
// or a device, which need not.
bool IsRegularStream(std::FILE *file) {
  // A stream without a file descriptor, or one that fstat refuses, counts as not regular. The
  // caller then reads it with the length limit, which is the cautious choice for something that
  // may not end.
  struct stat info;
  const int fd = fileno(file);
  return fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// One line without its line feed (and the carriage return before it). Only the first
// kMaxLineLength + 1 characters are kept; *too_long tells that the line was longer. With
// stop_at_limit the rest of a longer line is not read at all (it may never end).
bool ReadLine(std::FILE *file, bool stop_at_limit, std::string *line, bool *too_long) {
  line->clear();
  *too_long = false;
  // Tells an empty line, which returns true with an empty string, from the end of the file, which
  // returns false. A last line without a line feed is still delivered.
  bool any = false;
  std::size_t length = 0;
  for (int c = std::getc(file); c != EOF; c = std::getc(file)) {
    any = true;
    if (c == '\n') break;
    // Keeps up to 1024 characters, one more than the limit, so that a carriage return behind a
    // full line of 1023 is still there to be recognised below. Later characters are counted but
    // not stored.
    if (line->size() <= kMaxLineLength) line->push_back(static_cast<char>(c));
    ++length;
    // Stops on the 1025th character. The 1024th must still be allowed, since it may be the
    // carriage return of a line with exactly 1023 characters.
    if (stop_at_limit && length > kMaxLineLength + 1) break;
  }
  // For 1023 characters followed by "\r\n" the length is 1024 here and drops to 1023, which is
  // accepted. Beyond 1024 the last stored character is not the end of the line, so a '\r' found
  // there is part of the text and stays.
  if (length > 0 && length <= kMaxLineLength + 1 && !line->empty() && line->back() == '\r') {
    line->pop_back();
    --length;
  }
  *too_long = length > kMaxLineLength;
  return any;
}

// Passes strict on as both check_settable and validate, and through check_settable it also becomes
// the user_set mark of the records. A file that cannot be opened is reported by status alone,
// without a message, because callers try another directory or treat the file as optional.
int ReadDirectoryFile(VoxiraConfig *config, const char *dir, const char *file_name, int strict,
                      const char *function, const char *failure_format) {
  if (dir == nullptr) return VOXIRA_CANNOT_OPEN_FILE;
  std::string path = std::string(dir) + "/" + file_name;
  std::FILE *file = OpenConfigFile(path.c_str());
  if (file == nullptr) return VOXIRA_CANNOT_OPEN_FILE;
  int status = ReadConfigFromFile(config, file, path.c_str(), strict, strict);
  std::fclose(file);
  if (status != VOXIRA_OK) report_info(function, failure_format, path.c_str());
  return status;
}

// The installation's data directory, looked up once per build.
class DataDirectory {
 public:
  // The separate flag is needed because an empty path is also a valid answer. Without it a missing
  // root would be looked up again on each call, and GetTopLevelVoxiraDir could repeat its warning.
  const std::optional<std::string> &Get() {
    if (!looked_up_) {
      std::optional<std::string> root = GetTopLevelVoxiraDir();
      if (root) path_ = *root + "/data";
      looked_up_ = true;
    }
    return path_;
  }

 private:
  bool looked_up_ = false;
  std::optional<std::string> path_;
};

// Steps 4 to 6 of a package build, on a configuration that the caller frees on failure.
int FillPackageConfig(VoxiraConfig *config, const char *dir) {
  static const char kFunction[] = "VoxiraConfigBuild";
  DataDirectory data;

  // The order of the files is their precedence: a later record replaces an earlier one of the same
  // name, so the sequence is defaults, site, models, package, user, environment. Moving a step
  // changes which value wins.
  int status = ReadDefaultsResourceFile(config, dir);
  // The data directory is a fallback for a file that cannot be opened, not for one that was opened
  // and then failed. A defaults file in the package directory therefore hides the installation's
  // one completely.
  if (status == VOXIRA_CANNOT_OPEN_FILE && data.Get()) status = ReadDefaultsResourceFile(config, data.Get()->c_str());
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kFunction,
                          "\nCannot read file \"voxira-resources.defaults\".\n"
                          "Must be present in either package directory or in $VOXIRA/data.\n");
    return status;
  }

  status = ReadSiteResourceFile(config, dir);
  if (status == VOXIRA_CANNOT_OPEN_FILE && data.Get()) status = ReadSiteResourceFile(config, data.Get()->c_str());
  // The site file is optional: when neither directory has it, the status is still
  // VOXIRA_CANNOT_OPEN_FILE and the build goes on.
  if (status != VOXIRA_OK && status != VOXIRA_CANNOT_OPEN_FILE) {
    report_info(kFunction, "Couldn't read valid site resources file.\n");
    return status;
  }

  // This file and package.configuration have no fallback directory, and a missing one ends the
  // build.
  status = ReadModelsConfigFile(config, dir);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kFunction, "Cannot read required file \"models.configuration\" in package directory \"%s\".\n",
                          dir);
    return status;
  }

  status = ReadPackageConfigFile(config, dir);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kFunction, "Cannot read required file \"package.configuration\" in package directory \"%s\".\n",
                          dir);
    return status;
  }

  // Read after the package's own files so that it can override them. It is read strictly, so it
  // can only change parameters that pass validation and are settable at init.
  status = ReadUserResourceFile(config, dir);
  if (status != VOXIRA_OK && status != VOXIRA_CANNOT_OPEN_FILE) {
    report_info(kFunction, "Couldn't read valid user resources file from package.\n");
    return status;
  }

  status = ReadEnvironmentResourceFile(config);
  if (status != VOXIRA_OK && status != VOXIRA_CANNOT_OPEN_FILE) {
    report_info(kFunction, "Couldn't read valid environment resources file.\n");
    return status;
  }

  // Added after all the files, so a package.Location that one of them contains is replaced by the
  // directory in use.
  status = AddParameterToConfiguration(config, "package.Location", dir, "Configuration Internals", 0);
  if (status != VOXIRA_OK) {
    report_info(kFunction, "Cannot add package location parameter to configuration.\n");
    return status;
  }

  int version = 0;
  // A package whose files give no readable mp.Version fails with the getter's status. With a
  // value, 4 passes and 3 gives the mismatch status.
  status = VoxiraConfigGetIntParameter(config, "mp.Version", &version);
  if (status != VOXIRA_OK) return status;
  if (version < kMinimumPackageVersion) {
    report_nonfatal_error(kFunction,
                          "Voxira Version %s requires a master package with mp.Version >= %d.\n"
                          "\tPlease recompile your package.\n",
                          VoxiraVersionName(), kMinimumPackageVersion);
    return VOXIRA_VERSION_OR_PACKAGE_MISMATCH;
  }
  return VOXIRA_OK;
}

// Differs from the package build in three ways: the installation root is required, a missing
// defaults file only causes a warning, and neither package.Location nor mp.Version plays a part.
int FillWithoutPackage(VoxiraConfig *config) {
  static const char kFunction[] = "VoxiraConfigBuildWithoutPackage";
  std::optional<std::string> root = GetTopLevelVoxiraDir();
  if (!root) {
    report_nonfatal_error(kFunction, "\nFailed getting $VOXIRA directory.\n");
    return VOXIRA_ERROR;
  }
  std::string data = *root + "/data";
  int status = ReadDefaultsResourceFile(config, data.c_str());
  // This status is deliberately not returned. The next step overwrites it, so the configuration
  // may end up with no defaults at all and still be a success.
  if (status == VOXIRA_CANNOT_OPEN_FILE) {
    report_warning(kFunction, "\nCannot find configuration defaults file \"$VOXIRA/data/voxira-resources.defaults\".\n");
  } else if (status != VOXIRA_OK) {
    report_info(kFunction, "Couldn't read defaults resources file in $VOXIRA tree.\n");
    return status;
  }
  status = ReadSiteResourceFile(config, data.c_str());
  if (status != VOXIRA_OK && status != VOXIRA_CANNOT_OPEN_FILE) {
    report_info(kFunction, "Couldn't read site resources file in $VOXIRA tree.\n");
    return status;
  }
  status = ReadEnvironmentResourceFile(config);
  if (status != VOXIRA_OK && status != VOXIRA_CANNOT_OPEN_FILE) {
    report_info(kFunction, "Couldn't read environment resources file.\n");
    return status;
  }
  return VOXIRA_OK;
}

void SetStatus(int *status, int value) {
  if (status != nullptr) *status = value;
}

}  // namespace

// ---- Values and variables ------------------------------------------------------------------------

std::optional<std::string> GetVariableValue(const char *text, std::size_t *consumed) {
  if (text == nullptr) return std::nullopt;
  std::string name;
  std::size_t length = 0;
  // For "{HOME}/x" the brace closes at index 5 and the reference takes 6 characters, braces
  // included. For "HOME/x" it takes 4. Without braces only '/', '$', white space or the end of the
  // text stops the name, so "$DIR.txt" asks for a variable called "DIR.txt"; braces are needed
  // there.
  if (text[0] == '{') {
    const char *close = std::strchr(text + 1, '}');
    if (close == nullptr) return std::nullopt;
    name.assign(text + 1, close);
    length = static_cast<std::size_t>(close - text) + 1;
  } else {
    while (text[length] != '\0' && text[length] != '/' && text[length] != '$' && !IsSpace(text[length])) ++length;
    name.assign(text, length);
  }
  if (name.empty() || name.size() > kMaxVariableNameLength) return std::nullopt;
  // Set before the look-up, so the length is also known for a well-formed reference to an unset
  // variable. For an empty, overlong or unclosed name it is left untouched.
  if (consumed != nullptr) *consumed = length;
  return platform_getenv(name.c_str());
}

// Makes one pass over the text. A substituted value is appended as it is and not scanned again, so
// a '$' inside it stays literal and variables that refer to each other cannot loop.
int ResolveVariables(const char *text, std::string *result) {
  std::string out;
  if (text != nullptr) {
    for (const char *p = text; *p != '\0';) {
      if (*p == '$') {
        std::size_t consumed = 0;
        std::optional<std::string> value = GetVariableValue(p + 1, &consumed);
        // A '$' at the end of the text or before a space has an empty name and fails the whole
        // text; there is no escape for a literal dollar sign.
        if (!value) return 0;
        out += *value;
        // The 1 is the '$' itself. With A set to "x", "$A/b" has consumed = 1, so p moves by 2 and
        // the output becomes "x/b".
        p += 1 + consumed;
      } else {
        out.push_back(*p++);
      }
      // Tested after each step rather than at the end, so a long text stops growing early. A
      // result of 258 characters passes and 259 fails.
      if (out.size() > kMaxResolvedLength) return 0;
    }
  }
  // The result is written on success only, so callers can fall back to their own literal text
  // after a 0.
  if (result != nullptr) *result = std::move(out);
  return 1;
}

// Joins the words with single spaces before expanding: "  a \t b " becomes "a b". White space that
// comes from a variable's value is added afterwards and therefore kept. Null or blank text gives
// an empty string.
std::string ExtractAndResolveParameterValue(const char *text) {
  std::string joined;
  if (text != nullptr) {
    std::string copy = text;
    char *position = nullptr;
    for (char *token = tokenize_string(copy.data(), kValueSeparators, &position); token != nullptr;
         token = tokenize_string(nullptr, kValueSeparators, &position)) {
      if (!joined.empty()) joined.push_back(' ');
      joined += token;
    }
  }
  std::string resolved;
  if (ResolveVariables(joined.c_str(), &resolved)) return resolved;
  report_nonfatal_error("ExtractAndResolveParameterValue",
                        "Failed to resolve \"%s\"!  Using the literal value instead.\n", joined.c_str());
  // The fallback is the joined text, not the original one, so white space is normalised in either
  // case.
  return joined;
}

// Expands the text as it stands, without the joining of white space that
// ExtractAndResolveParameterValue does. Null gives null, and any other result has to be freed by
// the caller.
char *configuration_initialize(const char *text) {
  if (text == nullptr) return nullptr;
  std::string resolved;
  if (ResolveVariables(text, &resolved)) return STRDUP(resolved.c_str());
  report_nonfatal_error("configuration_initialize", "Failed to resolve \"%s\"!  Using the literal value.\n", text);
  return STRDUP(text);
}

void Unsetenv(const char *name) { platform_hide_env(name); }

std::optional<std::string> GetTopLevelVoxiraDir() {
  static const char kFunction[] = "GetTopLevelVoxiraDir";
  std::optional<std::string> voxira = platform_getenv("VOXIRA");
  std::optional<std::string> talven = platform_getenv("TALVEN");
  // Without $TALVEN, or with both variables equal, the answer is $VOXIRA, which may itself be
  // unset. When they differ $VOXIRA wins. $TALVEN alone is refused with a warning and yields
  // nothing.
  if (!talven) return voxira;
  if (voxira && *voxira == *talven) return voxira;
  if (voxira) {
    report_warning(kFunction,
                   "\n   $TALVEN (\"%s\") is different from \n   $VOXIRA (\"%s\").  This is not allowed.\n"
                   "   Un-setting $TALVEN.\n",
                   talven->c_str(), voxira->c_str());
    // Hiding the variable makes later calls take the first return above, so the conflict is not
    // reported each time the root is needed.
    Unsetenv("TALVEN");
    if (platform_getenv("TALVEN")) report_info(kFunction, "Unable to Unsetenv(\"TALVEN\")\n");
    return voxira;
  }
  report_warning(kFunction,
                 "\n   Using $TALVEN to specify top-level Voxira directory. \n"
                 "   This no longer works. Please switch to $VOXIRA instead.\n");
  return std::nullopt;
}

// ---- Files --------------------------------------------------------------------------------------

int ReadConfigFromFile(VoxiraConfig *config, std::FILE *file, const char *source, int check_settable,
                       int validate) {
  static const char kFunction[] = "ReadConfigFromFile";
  // A null stream counts as an empty file and is a success.
  if (file == nullptr) return VOXIRA_OK;
  if (source == nullptr) source = "";
  std::string line;
  bool too_long = false;
  // Files opened here are regular; a stream from a host may be anything.
  const bool bounded = !IsRegularStream(file);
  // Lines that are skipped or too long still advance the number, so warnings match what an editor
  // shows.
  for (int line_number = 1; ReadLine(file, bounded, &line, &too_long); ++line_number) {
    if (too_long) {
      // Splitting the line would store the tail of a value as a parameter of its own.
      report_warning(kFunction, "Ignoring line %d of file %s: longer than %d characters.\n", line_number, source,
                     static_cast<int>(kMaxLineLength));
      if (bounded) {
        // The rest of the line may never end: reading stops here.
        report_nonfatal_error(kFunction, "Stopped reading %s: a line is too long for a stream that is not a regular file.\n",
                              source);
        return VOXIRA_CONFIGURATION_ERROR;
      }
      continue;
    }
    char *position = nullptr;
    // The name points into the line's buffer and is valid until the next ReadLine. Since the first
    // token is tested, a comment may be indented. A '#' further on is not a comment: "a.B 5 #
    // note" stores the value "5 # note".
    char *name = tokenize_string(line.data(), kNameSeparators, &position);
    if (name == nullptr || name[0] == '#' || name[0] == ';') continue;
    std::string value = ExtractAndResolveParameterValue(position);
    // A refused line costs a warning and nothing else, and the status stays VOXIRA_OK.
    // ReadConfigFromStringArray differs here: it reports a refusal in its result.
    if (validate && ValidateParameterValue(name, value.c_str()) != VOXIRA_OK) {
      report_warning(kFunction, "Ignoring invalid param %s with (resolved)value %s from file %s.\n", name,
                     value.c_str(), source);
      continue;
    }
    if (check_settable && IsSettableAtInit(name) != VOXIRA_OK) {
      report_warning(kFunction, "Ignoring non-setable param %s from file %s.\n", name, source);
      continue;
    }
    // check_settable also serves as the record's user_set mark, so parameters from strictly read
    // files count as coming from the user. Records added before a failure stay in the
    // configuration.
    int status = AddParameterToConfiguration(config, name, value.c_str(), source, check_settable);
    if (status != VOXIRA_OK) {
      report_info(kFunction, "Param is valid, but couldn't add it to configuration.\n");
      return status;
    }
  }
  return VOXIRA_OK;
}

int ReadDefaultsResourceFile(VoxiraConfig *config, const char *dir) {
  // Read without strictness: names and values are stored unchecked and not marked as user-set. The
  // models and package files are read in the same way, which lets them hold parameters that a user
  // may not set at init.
  return ReadDirectoryFile(config, dir, "voxira-resources.defaults", 0, "ReadDefaultsResourceFile",
                           "Couldn't add parameters in defaults resource file \"%s\".\n");
}

int ReadSiteResourceFile(VoxiraConfig *config, const char *dir) {
  return ReadDirectoryFile(config, dir, "voxira-resources.site", 1, "ReadSiteResourceFile",
                           "Couldn't add parameters in site resource file \"%s\".\n");
}

int ReadModelsConfigFile(VoxiraConfig *config, const char *dir) {
  return ReadDirectoryFile(config, dir, "models.configuration", 0, "ReadModelsConfigFile",
                           "Couldn't add parameters in models configuration file \"%s\".\n");
}

int ReadPackageConfigFile(VoxiraConfig *config, const char *dir) {
  return ReadDirectoryFile(config, dir, "package.configuration", 0, "ReadPackageConfigFile",
                           "Couldn't add parameters in package configuration file \"%s\".\n");
}

int ReadUserResourceFile(VoxiraConfig *config, const char *dir) {
  return ReadDirectoryFile(config, dir, "voxira-resources", 1, "ReadUserResourceFile",
                           "Couldn't add parameters in user resources file \"%s\".\n");
}

int ReadEnvironmentResourceFile(VoxiraConfig *config) {
  static const char kFunction[] = "ReadEnvironmentResourceFile";
  std::optional<std::string> named = platform_getenv("VOXIRA_RESOURCES");
  // An unset variable gives the same status as a missing file, so the builders treat both as an
  // optional file that is absent.
  if (!named) return VOXIRA_CANNOT_OPEN_FILE;
  std::string path;
  // The variable's value may contain references itself. Inside VoxiraConfigBuild,
  // ${VOXIRA_PACKAGE} works here too, as it is defined while this file is read.
  if (!ResolveVariables(named->c_str(), &path)) {
    report_warning(kFunction,
                   "\nCouldn't resolve name of resource file specified by environment variable $VOXIRA_RESOURCES.\n"
                   "Using the literal value instead (\"%s\").\n",
                   named->c_str());
    path = *named;
  }
  std::FILE *file = OpenConfigFile(path.c_str());
  if (file == nullptr) return VOXIRA_CANNOT_OPEN_FILE;
  int status = ReadConfigFromFile(config, file, path.c_str(), 1, 1);
  std::fclose(file);
  if (status != VOXIRA_OK) report_info(kFunction, "Couldn't add parameters in environment resources file \"%s\".\n", path.c_str());
  return status;
}

// ---- Argument arrays ----------------------------------------------------------------------------

int ParseParamAssignment(const char *arg, std::string *name, std::string *value) {
  if (arg == nullptr) return VOXIRA_NOT_A_CONFIG_PARAM;
  std::size_t name_length = AssignmentNameLength(arg);
  if (name_length == 0) return VOXIRA_NOT_A_CONFIG_PARAM;
  std::string parsed_name(arg, name_length);
  // Skips the name and its '='. For "mp.Version=4" the name takes 10 characters and the value
  // starts at index 11.
  std::string parsed_value = ExtractAndResolveParameterValue(arg + name_length + 1);
  int status = ValidateParameterValue(parsed_name.c_str(), parsed_value.c_str());
  // Name and value are handed out even when validation failed, because ReadConfigFromStringArray
  // names the parameter in its warning and stores it anyway when validate is 0.
  if (name != nullptr) *name = std::move(parsed_name);
  if (value != nullptr) *value = std::move(parsed_value);
  return status;
}

int ReadConfigFromStringArray(VoxiraConfig *config, int count, char **args, const char *source, int check_settable,
                              int validate) {
  static const char kFunction[] = "ReadConfigFromStringArray";
  if (args == nullptr) return VOXIRA_OK;
  if (source == nullptr) source = "";
  // Holds the first refusal while the remaining entries are still read, so one call warns about
  // all bad assignments. Returning it makes VoxiraConfigFromStringArray and the command line build
  // fail, although the other assignments were added.
  int remembered = VOXIRA_OK;
  for (int i = 0; i < count; ++i) {
    const char *arg = args[i];
    if (IsArg(arg, "-notvoxira")) {
      // Together with the loop's own increment this passes over the argument behind the flag: of
      // "-notvoxira a.B=1 c.D=2" only c.D is read.
      ++i;
      continue;
    }
    std::string name;
    std::string value;
    int status = ParseParamAssignment(arg, &name, &value);
    // Other flags, plain arguments and null entries end up here and are passed over silently.
    if (status == VOXIRA_NOT_A_CONFIG_PARAM) continue;
    if (status != VOXIRA_OK && validate) {
      report_warning(kFunction, "Ignoring param \"%s\" from \"%s\" because %s.\n", name.c_str(), source,
                     VoxiraStatusMessage(status));
      if (remembered == VOXIRA_OK) remembered = status;
      continue;
    }
    if (check_settable) {
      status = IsSettableAtInit(name.c_str());
      if (status != VOXIRA_OK) {
        report_warning(kFunction, "Ignoring non-setable param \"%s\" from \"%s\".\n", name.c_str(), source);
        if (remembered == VOXIRA_OK) remembered = status;
        continue;
      }
    }
    status = AddParameterToConfiguration(config, name.c_str(), value.c_str(), source, check_settable);
    if (status != VOXIRA_OK) {
      report_info(kFunction, "Param is valid, but couldn't add it to configuration.\n");
      return status;
    }
  }
  return remembered;
}

void RemoveConfigArgs(int *count, char **args) {
  if (count == nullptr || args == nullptr || *count <= 0) return;
  int n = *count;
  // Compacts the array in place. kept never exceeds i, so no entry is overwritten before it was
  // examined. From "-package", "dir", "x", "a.B=1" only "x" remains, in slot 0; the count becomes
  // 1 and slots 1 to 3 become null.
  int kept = 0;
  for (int i = 0; i < n;) {
    const char *arg = args[i];
    if (IsArg(arg, "-notvoxira")) {
      // The protected argument is copied without being examined, so it survives even if it looks
      // like an assignment. A flag in last position has nothing to keep, and i then passes n,
      // which ends the loop.
      if (i + 1 < n) args[kept++] = args[i + 1];
      i += 2;
    } else if (IsArg(arg, "-package") || IsArg(arg, "-config")) {
      i += 2;
    } else if (IsArg(arg, "-print_config") ||
               ParseParamAssignment(arg, nullptr, nullptr) != VOXIRA_NOT_A_CONFIG_PARAM) {
      // Whether an assignment is accepted does not matter: it is a configuration argument. It is
      // parsed as when it was read, so a value that cannot be resolved is reported here again.
      i += 1;
    } else {
      args[kept++] = args[i++];
    }
  }
  // Only slots that the removal vacated are cleared: a string array need not have room for a
  // terminator after its last entry.
  for (int i = kept; i < n; ++i) args[i] = nullptr;
  *count = kept;
}

int ReadParametersSpecifiedByCommandLine(VoxiraConfig *config, int count, char **args) {
  static const char kFunction[] = "ReadParametersSpecifiedByCommandLine";
  // Must be refused here, since AddParameterToConfiguration accepts a null configuration with
  // status 0 and everything read would be lost without notice.
  if (config == nullptr) {
    report_nonfatal_error(kFunction, "NULL config object was input.\n");
    return VOXIRA_ERROR;
  }
  // All -config files are read before any assignment, so an assignment wins wherever it stands.
  // With "a.B=1 -config f", where f sets a.B to 2, the result is 1. Among several files the later
  // one wins.
  for (int i = 0; args != nullptr && i < count; ++i) {
    if (IsArg(args[i], "-notvoxira")) {
      ++i;
      continue;
    }
    if (!IsArg(args[i], "-config") || i + 1 >= count || args[i + 1] == nullptr) continue;
    const char *path = args[++i];
    std::FILE *file = OpenConfigFile(path);
    if (file == nullptr) {
      report_nonfatal_error(kFunction, "Cannot open specified config file \"%s\".\n", path);
      return VOXIRA_CANNOT_OPEN_FILE;
    }
    int status = ReadConfigFromFile(config, file, path, 1, 1);
    std::fclose(file);
    if (status != VOXIRA_OK) {
      report_info(kFunction, "Cannot read specified config file \"%s\".\n", path);
      return status;
    }
  }
  // The assignments are read straight into the configuration, which stays with the caller
  // whatever happens (see the header).
  return ReadConfigFromStringArray(config, count, args, "Command line", 1, 1);
}

// ---- Builders -----------------------------------------------------------------------------------

VoxiraConfig *VoxiraConfigBuild(const char *package_dir, int *status) {
  if (package_dir == nullptr) {
    report_nonfatal_error("VoxiraConfigBuild", "No package specified");
    SetStatus(status, VOXIRA_NO_PACKAGE);
    return nullptr;
  }
  // Package files name their own files relative to ${VOXIRA_PACKAGE}; the value is this
  // thread's, so that builds on other threads keep their own package.
  platform_set_thread_env("VOXIRA_PACKAGE", package_dir);
  VoxiraConfig *config = AllocConfigInternal();
  // The result is kept instead of being returned at once, so that the variable is removed after a
  // failed build too.
  int result = FillPackageConfig(config, package_dir);
  platform_remove_thread_env("VOXIRA_PACKAGE");
  // Removed, not merely restored: a value that the process environment may hold stays hidden
  // from our look-ups afterwards, as if the variable had been deleted.
  platform_hide_env("VOXIRA_PACKAGE");
  if (result != VOXIRA_OK) {
    VoxiraConfigFree(config);
    config = nullptr;
  }
  SetStatus(status, result);
  return config;
}

VoxiraConfig *VoxiraConfigBuildWithoutPackage(int *status) {
  VoxiraConfig *config = AllocConfigInternal();
  int result = FillWithoutPackage(config);
  if (result != VOXIRA_OK) {
    VoxiraConfigFree(config);
    config = nullptr;
  }
  SetStatus(status, result);
  return config;
}

VoxiraConfig *VoxiraConfigBuildFromCommandLine(int *argc, char **argv, int package_required, int *status) {
  static const char kFunction[] = "VoxiraConfigBuildFromCommandLine";
  // argv[0] is the program's name: never examined, never removed.
  int count = argc != nullptr && argv != nullptr && *argc > 1 ? *argc - 1 : 0;
  // From here on indexes leave out the program's name: an argc of 3 gives a count of 2, and
  // args[0] is argv[1].
  char **args = argv != nullptr ? argv + 1 : nullptr;

  // The first pass only counts packages and notes flags, so a missing operand or package is found
  // before any file is read.
  int packages = 0;
  bool missing_operand = false;
  bool print = false;
  for (int i = 0; i < count; ++i) {
    if (IsArg(args[i], "-notvoxira")) {
      ++i;
    } else if (IsArg(args[i], "-package")) {
      if (i + 1 >= count) {
        missing_operand = true;
      } else {
        ++packages;
        // Steps over the operand so that a directory whose name looks like a flag is not taken for
        // one. The building loop must skip in the same way, or the two passes would disagree about
        // the packages.
        ++i;
      }
    } else if (IsArg(args[i], "-config")) {
      ++i;
    } else if (IsArg(args[i], "-print_config")) {
      print = true;
    }
  }

  int result = VOXIRA_OK;
  VoxiraConfig *head = nullptr;
  if (missing_operand) {
    report_nonfatal_error(kFunction, "Must supply package path after -package flag.\n");
    result = VOXIRA_NO_PACKAGE;
  } else if (packages == 0 && package_required) {
    report_nonfatal_error(kFunction, "Package_required flag is set, but none was found on the command line.\n");
    result = VOXIRA_NO_PACKAGE;
  } else if (packages == 0) {
    head = VoxiraConfigBuildWithoutPackage(&result);
    // The builder has already put its failure status into result, so the common exit below sees
    // the error and frees a null head, which is allowed.
    if (head == nullptr) {
      report_info(kFunction, "Couldn't create configuration object from default resource files.\n");
    } else {
      result = ReadParametersSpecifiedByCommandLine(head, count, args);
    }
  } else {
    VoxiraConfig *tail = nullptr;
    int built = 0;
    // Testing result here stops the loop when reading the command line failed for one package,
    // before the next is built.
    for (int i = 0; i < count && result == VOXIRA_OK; ++i) {
      if (IsArg(args[i], "-notvoxira") || IsArg(args[i], "-config")) {
        ++i;
        continue;
      }
      if (!IsArg(args[i], "-package")) continue;
      // The operand exists, because a trailing -package was refused after the first pass. A null
      // entry is possible and is turned down by VoxiraConfigBuild.
      const char *dir = args[++i];
      VoxiraConfig *config = VoxiraConfigBuild(dir, &result);
      if (config == nullptr) {
        report_info(kFunction, "Couldn't create configuration object for %dth package.\n", built);
        break;
      }
      // Linked at once, so that a later failure frees it with the rest of the chain.
      if (tail == nullptr) {
        head = config;
      } else {
        tail->next = config;
        config->previous = tail;
      }
      tail = config;
      ++built;
      // Every package gets the whole command line, so the same files and assignments apply to each
      // element of the chain.
      result = ReadParametersSpecifiedByCommandLine(config, count, args);
    }
  }

  if (result != VOXIRA_OK) {
    // Freeing the head releases all packages built so far, so a failure in the third does not
    // leave the first two behind.
    VoxiraConfigFree(head);
    head = nullptr;
  } else if (print) {
    VoxiraConfigPrint(head);
  }
  // The arguments are removed after a failure too. For "prog", "-package", "d", "x" the count goes
  // from 3 to 1 and argc from 4 to 2. With a count of 0, argc may be null and is not touched.
  if (count > 0) {
    RemoveConfigArgs(&count, args);
    *argc = count + 1;
  }
  SetStatus(status, result);
  return head;
}

VoxiraConfig *VoxiraConfigBuildSetDebugLevel(int *argc, char **argv) {
  int status = VOXIRA_OK;
  VoxiraConfig *config = VoxiraConfigBuildFromCommandLine(argc, argv, 1, &status);
  if (config == nullptr) {
    report_nonfatal_error("VoxiraConfigBuildSetDebugLevel", "VoxiraConfigBuildFromCommandLine failed because: %s\n",
                          VoxiraStatusMessage(status));
    return nullptr;
  }
  int level = 4;
  // The default is assigned again because level was handed to the getter, and its content after a
  // failure is not relied on. With several packages the level comes from the first one, the head
  // of the chain.
  if (VoxiraConfigGetIntParameter(config, "config.DebugLevel", &level) != VOXIRA_OK) level = 4;
  set_message_level(level);
  return config;
}

VoxiraConfig *VoxiraConfigBuildSimple(int *argc, char **argv) {
  int status = VOXIRA_OK;
  VoxiraConfig *config = VoxiraConfigBuildFromCommandLine(argc, argv, 0, &status);
  if (config == nullptr) {
    report_call_failure("VoxiraConfigBuildSimple", "VoxiraConfigBuildFromCommandLine", status);
    return nullptr;
  }
  // Same steps as VoxiraConfigBuildSetDebugLevel, but no package is required and the default level
  // is 2 instead of 4.
  int level = 2;
  if (VoxiraConfigGetIntParameter(config, "config.DebugLevel", &level) != VOXIRA_OK) level = 2;
  set_message_level(level);
  return config;
}

VoxiraConfig *VoxiraConfigFromFile(VoxiraConfig *config, std::FILE *file, const char *source, int check_settable,
                                   int validate, int *status) {
  // Remembers who owns the configuration, as the pointer alone no longer tells after the
  // allocation. On failure null is returned in both cases, so a caller who passed one in must keep
  // its own pointer; it may already hold some of the file's records.
  bool created = config == nullptr;
  if (created) config = AllocConfigInternal();
  int result = ReadConfigFromFile(config, file, source, check_settable, validate);
  SetStatus(status, result);
  if (result != VOXIRA_OK) {
    report_info("VoxiraConfigFromFile", "Couldn't read configuration file.\n");
    if (created) VoxiraConfigFree(config);
    return nullptr;
  }
  return config;
}

VoxiraConfig *VoxiraConfigFromFilename(VoxiraConfig *config, const char *path, const char *source, int check_settable,
                                       int validate, int *status) {
  std::FILE *file = OpenConfigFile(path);
  if (file == nullptr) {
    report_info("VoxiraConfigFromFilename", "Couldn't read configuration file \"%s\".\n", path != nullptr ? path : "");
    SetStatus(status, VOXIRA_CANNOT_OPEN_FILE);
    return nullptr;
  }
  VoxiraConfig *result = VoxiraConfigFromFile(config, file, source, check_settable, validate, status);
  // VoxiraConfigFromFile leaves the stream open for its caller, so it is closed here whether or
  // not reading succeeded.
  std::fclose(file);
  return result;
}

VoxiraConfig *VoxiraConfigFromStringArray(VoxiraConfig *config, int *count, char **args, const char *source,
                                          int check_settable, int validate, int remove_args, int *status) {
  if (config == nullptr) config = AllocConfigInternal();
  // A missing count or array is read as no entries, which gives an unchanged or new, empty
  // configuration and a success.
  int entries = count != nullptr && args != nullptr && *count > 0 ? *count : 0;
  int result = ReadConfigFromStringArray(config, entries, args, source, check_settable, validate);
  // Done before the result is tested, so the caller's array is cleaned up on failure as well.
  if (remove_args && entries > 0) RemoveConfigArgs(count, args);
  SetStatus(status, result);
  if (result != VOXIRA_OK) {
    // One refused assignment is enough to get here, since the reader returns the first refusal. A
    // caller must not use the configuration it passed in after a null return.
    VoxiraConfigFree(config);
    return nullptr;
  }
  return config;
}
