// The configuration object: records, typed access checked against the parameter table,
// listing, the chain of package configurations, copy, free and the printed forms.
#include "utilities/c_locale.h"
#include "utilities/config.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>

#include "utilities/memory.h"
#include "utilities/call_failure.h"
#include "utilities/messages.h"
#include "utilities/parameter_table.h"
#include "utilities/status.h"
#include "utilities/string_utils.h"

namespace {

constexpr const char *kAccount = "Voxira Configuration";
constexpr int kInitialCapacity = 64;
constexpr int kCapacityStep = 8;

// A linear search by exact, case-sensitive name; a name occurs once, since
// AddParameterToConfiguration replaces instead of appending. The pointer leads into the records
// array and is invalid once that array grows. A null config or name simply finds nothing, which
// the getters rely on.
ConfigParameter *FindRecord(VoxiraConfig *config, const char *name) {
  if (config == nullptr || name == nullptr) return nullptr;
  for (int i = 0; i < config->count; ++i) {
    if (std::strcmp(config->records[i].name, name) == 0) return &config->records[i];
  }
  return nullptr;
}

// Copies text into a caller's buffer of size bytes; when it does not fit, the buffer holds as
// much as fits and a terminator, and the result is false.
bool CopyBounded(char *buffer, int size, const char *text) {
  if (buffer == nullptr || size < 1) return false;
  // The result of StringNCopy is used as the index where copying stopped: for size 4, "abc" stops
  // at its terminator and "abcd" at the 'd', which makes the result false.
  return text[StringNCopy(buffer, text, size)] == '\0';
}

void EmptyBuffer(char *buffer, int size) {
  if (buffer != nullptr && size >= 1) buffer[0] = '\0';
}

// Any element can stand for its chain: functions that cover the whole chain start here, whichever
// element they were given. Null gives null.
VoxiraConfig *ChainHead(VoxiraConfig *config) {
  while (config != nullptr && config->previous != nullptr) config = config->previous;
  return config;
}

// Frees one element and leaves its neighbours' links alone, so a caller that walks on must read
// next first. The records block is given back by capacity, not count, because that is the size it
// was allocated with.
void FreeElement(VoxiraConfig *config) {
  for (int i = 0; i < config->count; ++i) {
    FREE(config->records[i].name);
    FREE(config->records[i].value);
    FREE(config->records[i].source);
  }
  FREEAndCheck(config->records, sizeof(ConfigParameter) * static_cast<std::size_t>(config->capacity), kAccount);
  FREEAndCheck(config, sizeof(VoxiraConfig), kAccount);
}

// The getters' shared tail for string values: the whole value or nothing.
int CopyValue(const char *function, const ConfigParameter *record, const char *name, char *buffer, int size) {
  std::size_t length = std::strlen(record->value);
  // The terminator needs a place too: a value of 4 characters takes a size of 5. Unlike
  // CopyBounded, nothing is written when it does not fit.
  if (buffer == nullptr || size < 1 || length >= static_cast<std::size_t>(size)) {
    report_nonfatal_error(function, "Buffer size=%d too small to hold parameter \"%s\".\n", size, name);
    return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, record->value, length + 1);
  return VOXIRA_OK;
}

// Names listed by the iterators: the whole name, or as much as fits and 21.
int CopyName(const char *function, const char *name, char *buffer, int size) {
  // The iterators move their index on before calling this, so a name that did not fit is not
  // offered again by the next call.
  if (CopyBounded(buffer, size, name)) return VOXIRA_OK;
  report_nonfatal_error(function, "Buffer size=%d too small to hold param name \"%s\".\n", size, name);
  return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
}

bool PatternMatches(const char *pattern, const char *name) {
  DottedName pattern_name(pattern);
  DottedName record_name(name);
  if (std::strchr(pattern, '*') != nullptr) return ParameterNamesMatch(pattern_name, record_name);
  return ParameterNamePrefixMatches(pattern_name, record_name);
}

VoxiraConfig *CopyConfigInternal(VoxiraConfig *source, int *status) {
  VoxiraConfig *copy = AllocConfigInternal();
  for (int i = 0; i < source->count; ++i) {
    const ConfigParameter &record = source->records[i];
    // Going through AddParameterToConfiguration gives the copy its own strings and keeps the order
    // of the records, their sources and user_set marks. The links are not copied; VoxiraConfigCopy
    // joins the elements.
    int result = AddParameterToConfiguration(copy, record.name, record.value, record.source, record.user_set);
    if (result != VOXIRA_OK) {
      report_info("CopyConfigInternal", "Couldn't copy %dth parameter to new config object.\n", i);
      FreeElement(copy);
      *status = result;
      return nullptr;
    }
  }
  *status = VOXIRA_OK;
  return copy;
}

void PrintRecords(VoxiraConfig *config) {
  for (int i = 0; i < config->count; ++i) {
    const ConfigParameter &record = config->records[i];
    report_info_text("    \"%s\" = \"%s\" (source:%s)\n", record.name, record.value, record.source);
  }
}

}  // namespace

VoxiraConfig *AllocConfigInternal() {
  // Both links are null from the zeroed memory, so a new element is a chain of one.
  auto *config = static_cast<VoxiraConfig *>(CALLOC(1, sizeof(VoxiraConfig), kAccount));
  config->records = static_cast<ConfigParameter *>(CALLOC(kInitialCapacity, sizeof(ConfigParameter), kAccount));
  config->capacity = kInitialCapacity;
  config->count = 0;
  return config;
}

// Adds a record, or replaces the value, source and mark of the one with this name, which keeps its
// position, so list indices stay valid. The record owns copies of the strings. Neither value nor
// source may point into the record being replaced, since its old strings are freed before the new
// ones are copied.
int AddParameterToConfiguration(VoxiraConfig *config, const char *name, const char *value,
                                const char *source, int user_set) {
  if (config == nullptr || name == nullptr) return VOXIRA_OK;
  ConfigParameter *record = FindRecord(config, name);
  if (record == nullptr) {
    if (config->count == config->capacity) {
      std::size_t old_size = sizeof(ConfigParameter) * static_cast<std::size_t>(config->capacity);
      std::size_t new_size = old_size + sizeof(ConfigParameter) * kCapacityStep;
      // The block may move, so the record pointer is taken only after this. Growing from 64 slots
      // gives 72, and the 8 new ones are cleared like the first 64.
      config->records = static_cast<ConfigParameter *>(REALLOC(config->records, new_size, kAccount, old_size));
      std::memset(reinterpret_cast<char *>(config->records) + old_size, 0, new_size - old_size);
      config->capacity += kCapacityStep;
    }
    record = &config->records[config->count++];
    record->name = STRDUP(name);
  } else {
    FREE(record->value);
    FREE(record->source);
  }
  record->value = STRDUP(value != nullptr ? value : "");
  record->source = STRDUP(source != nullptr ? source : "");
  record->user_set = user_set;
  return VOXIRA_OK;
}

// ---- Setters ----------------------------------------------------------------------------------

namespace {

// The steps every setter shares once the value has been checked and turned into text.
int StoreSetValue(VoxiraConfig *config, const char *function, const char *name, const std::string &text,
                  const char *source) {
  int status = AddParameterToConfiguration(config, name, text.c_str(), source, 1);
  if (status != VOXIRA_OK) report_info(function, "Param is valid, but couldn't add it to configuration.\n");
  return status;
}

// A setter on no configuration would report success and store nothing.
int CheckSettable(VoxiraConfig *config, const char *function, const char *name) {
  if (config == nullptr) return VOXIRA_INVALID_OBJECT;
  if (name == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  int status = IsSettableAtInit(name);
  if (status != VOXIRA_OK) report_warning(function, "Parameter \"%s\" is not setable at init time.\n", name);
  return status;
}

// "%f" without the locale.
std::string FormatConfigFloat(float value) {
  char text[64];
  // Six decimals are kept: 0.5 becomes "0.500000" and 1e-7 becomes "0.000000". The largest float
  // takes 39 digits, a point and 6 decimals, so 64 characters suffice.
  auto [end, ec] = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0.000000";
  return std::string(text, end);
}

}  // namespace

// Serves int and bool parameters. The checks run before anything is stored, so a refused call
// leaves the configuration as it was.
int VoxiraConfigSetIntParameter(VoxiraConfig *config, const char *name, int value) {
  static const char kFunction[] = "VoxiraConfigSetIntParameter";
  int status = CheckSettable(config, kFunction, name);
  if (status != VOXIRA_OK) return status;
  status = CheckIntParameterValue(name, value);
  if (status != VOXIRA_OK) {
    report_warning(kFunction, "Parameter \"%s\" has invalid value %d.\n", name, value);
    return status;
  }
  std::string text;
  // A bool is stored as a word because the getter accepts nothing but TRUE and FALSE for a
  // parameter the table knows as bool.
  if (CheckParameterType(name, PARAM_TYPE_BOOL) == VOXIRA_OK) {
    text = value ? "TRUE" : "FALSE";
  } else {
    text = std::to_string(value);
  }
  return StoreSetValue(config, kFunction, name, text, "Function VoxiraConfigSetIntParameter()");
}

int VoxiraConfigSetFloatParameter(VoxiraConfig *config, const char *name, float value) {
  static const char kFunction[] = "VoxiraConfigSetFloatParameter";
  int status = CheckSettable(config, kFunction, name);
  if (status != VOXIRA_OK) return status;
  // Formatted before the check so that the warning can show the value without the locale; the
  // check itself gets the exact float, while the rounded text is what is stored.
  std::string text = FormatConfigFloat(value);
  status = CheckFloatParameterValue(name, value);
  if (status != VOXIRA_OK) {
    report_warning(kFunction, "Parameter \"%s\" has invalid value %s.\n", name, text.c_str());
    return status;
  }
  return StoreSetValue(config, kFunction, name, text, "Function VoxiraConfigSetFloatParameter()");
}

int VoxiraConfigSetStringParameter(VoxiraConfig *config, const char *name, const char *value) {
  static const char kFunction[] = "VoxiraConfigSetStringParameter";
  int status = CheckSettable(config, kFunction, name);
  if (status != VOXIRA_OK) return status;
  // Must come before the calls below: StoreSetValue takes a std::string, which cannot be built
  // from null.
  if (value == nullptr) {
    report_warning(kFunction, "Parameter \"%s\" has invalid value \"%s\".\n", name, "(null)");
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  status = CheckStringParameterValue(name, value);
  if (status != VOXIRA_OK) {
    report_warning(kFunction, "Parameter \"%s\" has invalid value \"%s\".\n", name, value);
    return status;
  }
  return StoreSetValue(config, kFunction, name, value, "Function VoxiraConfigSetStringParameter()");
}

// ---- Getters ----------------------------------------------------------------------------------

int VoxiraConfigGetIntParameter(VoxiraConfig *config, const char *name, int *value) {
  static const char kFunction[] = "VoxiraConfigGetIntParameter";
  if (name == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  // A name the table does not know is not refused at once, because a record may still exist under
  // it; its type is then judged from the value. A known name of another type fails before the
  // lookup.
  int type_status = CheckParameterIsIntOrBool(name);
  bool known = type_status != VOXIRA_UNKNOWN_PARAMETER;
  if (known && type_status != VOXIRA_OK) {
    report_warning(kFunction, "Parameter \"%s\" is not of type int or bool.\n", name);
    return type_status;
  }
  const ConfigParameter *record = FindRecord(config, name);
  if (record == nullptr) return known ? VOXIRA_PARAMETER_NOT_SET : VOXIRA_UNKNOWN_PARAMETER;
  bool is_true = string_compare_nocase(record->value, "TRUE") == 0;
  bool is_false = string_compare_nocase(record->value, "FALSE") == 0;
  // For a known name the table decides, so a bool holding "1" is a configuration error. For an
  // unknown name the text decides: "true" gives 1, "12" gives 12 and "abc" ends as an unknown
  // parameter.
  bool is_bool = known ? CheckParameterType(name, PARAM_TYPE_BOOL) == VOXIRA_OK : (is_true || is_false);
  if (is_bool) {
    if (!is_true && !is_false) {
      report_warning(kFunction, "Parameter \"%s\" appears to be of type bool, but did not have a Boolean value.\n",
                     name);
      return VOXIRA_CONFIGURATION_ERROR;
    }
    if (value != nullptr) *value = is_true ? 1 : 0;
    return VOXIRA_OK;
  }
  int number = 0;
  // Only the start of the text must be a number, so "12abc" reads as 12. The caller's value is
  // untouched on failure.
  if (!ScanIntC(record->value, &number)) {
    report_warning(kFunction, "Parameter \"%s\" was found, but its value (\"%s\") cannot be converted to an integer.\n",
                   name, record->value);
    return known ? VOXIRA_CONFIGURATION_ERROR : VOXIRA_UNKNOWN_PARAMETER;
  }
  if (value != nullptr) *value = number;
  return VOXIRA_OK;
}

int VoxiraConfigGetFloatParameter(VoxiraConfig *config, const char *name, float *value) {
  static const char kFunction[] = "VoxiraConfigGetFloatParameter";
  if (name == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  // As in the int getter, a name absent from the table can still be read if a record with a
  // numeric value holds it.
  int type_status = CheckParameterIsFloat(name);
  bool known = type_status != VOXIRA_UNKNOWN_PARAMETER;
  if (known && type_status != VOXIRA_OK) {
    report_warning(kFunction, "Parameter \"%s\" is not of type float.\n", name);
    return type_status;
  }
  const ConfigParameter *record = FindRecord(config, name);
  if (record == nullptr) return known ? VOXIRA_PARAMETER_NOT_SET : VOXIRA_UNKNOWN_PARAMETER;
  float number = 0;
  if (!ScanFloatC(record->value, &number)) {
    report_warning(kFunction, "Parameter \"%s\" was found, but its value (\"%s\") cannot be converted to a float.\n",
                   name, record->value);
    return known ? VOXIRA_CONFIGURATION_ERROR : VOXIRA_UNKNOWN_PARAMETER;
  }
  if (value != nullptr) *value = number;
  return VOXIRA_OK;
}

int VoxiraConfigGetStringParameter(VoxiraConfig *config, const char *name, char *buffer, int size) {
  static const char kFunction[] = "VoxiraConfigGetStringParameter";
  // Emptied first, so each failure below leaves an empty string, including a value too long for
  // the buffer.
  EmptyBuffer(buffer, size);
  if (name == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  int type_status = CheckParameterIsString(name);
  bool known = type_status != VOXIRA_UNKNOWN_PARAMETER;
  if (known && type_status != VOXIRA_OK) {
    report_warning(kFunction, "Parameter \"%s\" is not of type string.\n", name);
    return type_status;
  }
  const ConfigParameter *record = FindRecord(config, name);
  if (record == nullptr) return known ? VOXIRA_PARAMETER_NOT_SET : VOXIRA_UNKNOWN_PARAMETER;
  return CopyValue(kFunction, record, name, buffer, size);
}

// Reads a parameter of whatever type as its stored text, without asking the table. A missing
// record therefore gives VOXIRA_UNKNOWN_PARAMETER even for a name the table knows.
int VoxiraConfigGetParameterAsString(VoxiraConfig *config, const char *name, char *buffer, int size) {
  EmptyBuffer(buffer, size);
  const ConfigParameter *record = FindRecord(config, name);
  if (record == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  return CopyValue("VoxiraConfigGetStringParameter", record, name, buffer, size);
}

int VoxiraConfigGetParameterSource(VoxiraConfig *config, const char *name, char *buffer, int size,
                                   int *user_set) {
  static const char kFunction[] = "VoxiraConfigGetParameterSource";
  const ConfigParameter *record = FindRecord(config, name);
  if (record == nullptr) {
    EmptyBuffer(buffer, size);
    if (user_set != nullptr) *user_set = 0;
    report_warning(kFunction, "Parameter \"%s\" was not found in the config object.\n", name != nullptr ? name : "");
    return VOXIRA_UNKNOWN_PARAMETER;
  }
  if (user_set != nullptr) *user_set = record->user_set;
  // Unlike the value getters, a source that does not fit is left cut short in the buffer, and
  // user_set is already stored by then.
  if (!CopyBounded(buffer, size, record->source)) {
    report_nonfatal_error(kFunction, "Buffer size=%d too small to hold source \"%s\".\n", size, record->source);
    return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  }
  return VOXIRA_OK;
}

int VoxiraConfigParameterExists(VoxiraConfig *config, const char *name) {
  return FindRecord(config, name) != nullptr ? 1 : 0;
}

int VoxiraConfigParameterIsFromSource(VoxiraConfig *config, const char *name, const char *source) {
  char buffer[1024];
  int user_set = 0;
  // A source of 1024 characters or more does not fit with its terminator, so the answer is then 0,
  // as for a missing parameter.
  int status = VoxiraConfigGetParameterSource(config, name, buffer, sizeof buffer, &user_set);
  if (status != VOXIRA_OK) {
    report_call_failure("VoxiraConfigParameterIsFromSource", "VoxiraConfigGetParameterSource", status);
    return 0;
  }
  return source != nullptr && std::strcmp(buffer, source) == 0 ? 1 : 0;
}

// ---- Listing ----------------------------------------------------------------------------------

int VoxiraConfigGetParameterList(VoxiraConfig *config, const char *pattern, int user_set_only,
                                 int *index, char *buffer, int size) {
  if (pattern == nullptr) pattern = "";
  int count = config != nullptr ? config->count : 0;
  // The index is the position to start from: begin with 0 and pass it back unchanged. With 3
  // records of which the first and third match, it becomes 1, then 3, then 4 with the end status.
  // A null index makes the call start at the first record every time.
  int position = index != nullptr && *index > 0 ? *index : 0;
  for (; position < count; ++position) {
    const ConfigParameter &record = config->records[position];
    if (user_set_only && !record.user_set) continue;
    if (PatternMatches(pattern, record.name)) break;
  }
  if (position >= count) {
    if (index != nullptr) *index = count + 1;
    return VOXIRA_END_OF_PARAM_LIST;
  }
  if (index != nullptr) *index = position + 1;
  return CopyName("VoxiraConfigGetParameterList", config->records[position].name, buffer, size);
}

int VoxiraConfigGetParameterListForOwner(VoxiraConfig *config, const char *owner, int user_set_only,
                                         int *index, char *buffer, int size) {
  int wanted = owner != nullptr ? OwnerCodeFromName(owner) : PARAM_OWNER_NOT_IN_TABLE;
  int count = config != nullptr ? config->count : 0;
  int position = index != nullptr && *index > 0 ? *index : 0;
  // An owner name without a code skips the loop and ends the list at once. Records whose owner the
  // table cannot tell are passed over.
  for (; position < count && wanted != PARAM_OWNER_NOT_IN_TABLE; ++position) {
    const ConfigParameter &record = config->records[position];
    if (user_set_only && !record.user_set) continue;
    int code = PARAM_OWNER_NOT_IN_TABLE;
    if (GetParameterOwner(record.name, &code) == VOXIRA_OK && code == wanted) break;
  }
  if (wanted == PARAM_OWNER_NOT_IN_TABLE || position >= count) {
    if (index != nullptr) *index = count + 1;
    // Here the end also empties the buffer, which VoxiraConfigGetParameterList leaves as it was.
    EmptyBuffer(buffer, size);
    return VOXIRA_END_OF_PARAM_LIST;
  }
  if (index != nullptr) *index = position + 1;
  return CopyName("VoxiraConfigGetParameterListForOwner", config->records[position].name, buffer, size);
}

// ---- Packages and the chain ---------------------------------------------------------------------

int ConfigListLength(VoxiraConfig *config) {
  int length = 0;
  for (VoxiraConfig *element = ChainHead(config); element != nullptr; element = element->next) ++length;
  return length;
}

// i counts from the head of the chain, not from the given element. Past the end the result is
// null; zero or less gives the head.
VoxiraConfig *ConfigListGet(VoxiraConfig *config, int i) {
  VoxiraConfig *element = ChainHead(config);
  for (int k = 0; k < i && element != nullptr; ++k) element = element->next;
  return element;
}

int VoxiraConfigGetNumPackages(VoxiraConfig *config, int *status) {
  if (config == nullptr) {
    if (status != nullptr) *status = VOXIRA_INVALID_OBJECT;
    return 0;
  }
  if (status != nullptr) *status = VOXIRA_OK;
  int length = ConfigListLength(config);
  // In a chain of two or more every element counts as a package, with no look at its location. A
  // lone configuration counts as one only if it has a location, since it may hold no package at
  // all.
  if (length >= 2) return length;
  return VoxiraConfigParameterExists(config, "package.Location");
}

VoxiraConfig *VoxiraConfigGetConfigForIthPackage(VoxiraConfig *config, int i, int *status) {
  int result = VOXIRA_OK;
  VoxiraConfig *found = nullptr;
  if (config == nullptr) {
    result = VOXIRA_INVALID_OBJECT;
  } else if (ConfigListLength(config) >= 2) {
    found = ConfigListGet(config, i);
    if (found == nullptr) result = VOXIRA_NO_CONFIG_FOR_PACKAGE;
  } else if (VoxiraConfigParameterExists(config, "package.Location")) {
    // The index plays no part when there is just one configuration.
    found = config;
  } else {
    result = VOXIRA_NO_CONFIG_FOR_PACKAGE;
  }
  if (status != nullptr) *status = result;
  return found;
}

// Copies the whole chain but returns the copy of the given element, not of the head: given B in
// A-B-C, the result is the copy of B with both neighbours linked. The caller frees the whole chain
// through it.
VoxiraConfig *VoxiraConfigCopy(VoxiraConfig *config, int *status) {
  int result = VOXIRA_OK;
  if (config == nullptr) {
    if (status != nullptr) *status = VOXIRA_INVALID_OBJECT;
    return nullptr;
  }
  VoxiraConfig *copy_head = nullptr;
  VoxiraConfig *copy_tail = nullptr;
  VoxiraConfig *copy_of_given = nullptr;
  for (VoxiraConfig *element = ChainHead(config); element != nullptr; element = element->next) {
    VoxiraConfig *copy = CopyConfigInternal(element, &result);
    if (copy == nullptr) {
      report_info("VoxiraConfigCopy", "Couldn't allocate config object to copy previous list object into.\n");
      // The elements copied so far are already linked from copy_head, so this frees them all; it
      // is null when the first copy failed, and then nothing is freed.
      VoxiraConfigFree(copy_head);
      if (status != nullptr) *status = result;
      return nullptr;
    }
    if (copy_tail == nullptr) {
      copy_head = copy;
    } else {
      copy_tail->next = copy;
      copy->previous = copy_tail;
    }
    copy_tail = copy;
    if (element == config) copy_of_given = copy;
  }
  if (status != nullptr) *status = VOXIRA_OK;
  return copy_of_given;
}

// Frees the whole chain whichever element is given, so pointers to other elements, such as those
// from VoxiraConfigGetConfigForIthPackage, must not be used afterwards.
void VoxiraConfigFree(VoxiraConfig *config) {
  VoxiraConfig *element = ChainHead(config);
  while (element != nullptr) {
    VoxiraConfig *next = element->next;
    FreeElement(element);
    element = next;
  }
}

// ---- Printed forms ----------------------------------------------------------------------------

void VoxiraConfigPrint(VoxiraConfig *config) {
  report_info("VoxiraConfigPrint", "Configuration Object: \n");
  if (config == nullptr) {
    report_info_text("Configuration object is empty!\n");
    return;
  }
  int length = ConfigListLength(config);
  if (length > 1) {
    report_info_text("    Configuration object is part of a list of %d such objects:\n"
                     "        (The input object is labelled as such below)\n",
                     length);
  }
  int i = 0;
  for (VoxiraConfig *element = ChainHead(config); element != nullptr; element = element->next, ++i) {
    if (length > 1) {
      report_info_text("\nConfiguration List Object #%d: \n", i);
      if (element == config) report_info_text("    (This the config object for which printing was requested)\n");
    }
    PrintRecords(element);
  }
}

void VoxiraConfigPrintToFile(VoxiraConfig *config, std::FILE *file) {
  if (file == nullptr) return;
  // Writes the chain without separating its elements; a null config writes nothing.
  for (VoxiraConfig *element = ChainHead(config); element != nullptr; element = element->next) {
    for (int i = 0; i < element->count; ++i) {
      const ConfigParameter &record = element->records[i];
      std::fprintf(file, "    \"%s\" = \"%s\" (source:%s)\n", record.name, record.value, record.source);
    }
  }
}

void VoxiraConfigDump(VoxiraConfig *config, std::FILE *file) {
  if (config == nullptr || file == nullptr) return;
  // Only the given element is searched for command line settings, while the loop below visits the
  // whole chain. The source must match exactly, so values stored by the setters are left out.
  for (int i = 0; i < config->count; ++i) {
    const ConfigParameter &record = config->records[i];
    if (std::strcmp(record.source, "Command line") == 0) std::fprintf(file, "%s=%s\n", record.name, record.value);
  }
  for (VoxiraConfig *element = ChainHead(config); element != nullptr; element = element->next) {
    char location[1024];
    // A location that is unset or longer than 1023 characters is reported and gets no -package
    // entry.
    if (VoxiraConfigGetStringParameter(element, "package.Location", location, sizeof location) == VOXIRA_OK) {
      std::fprintf(file, "-package\n%s\n", location);
    } else {
      report_info("VoxiraConfigDump", "unable to get package location.\n");
    }
  }
  std::fflush(file);
}
