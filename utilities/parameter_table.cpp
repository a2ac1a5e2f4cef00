/*
 * Answers questions about parameters, such as type, range, access and owner, from the rows of
 * ParameterInfoTable. A lookup splits the query and each row's name at the dots and compares them
 * component by component in table order, stopping at the first match. The parameter checks all
 * start from that lookup and answer VOXIRA_UNKNOWN_PARAMETER when it finds no row, before they
 * look at a value or a flag.
 */
#include "utilities/c_locale.h"
#include "utilities/parameter_table.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <system_error>

#include "utilities/voxira_status.h"

// The position in this array is the owner code, so the order must follow ParameterOwner: "rec"
// stands at index 9, which is PARAM_OWNER_REC. A new owner needs its name, its code and a larger
// kNumParameterOwners together.
const char *const ParameterOwnerNames[kNumParameterOwners] = {
    "obs", "mixt",   "pp",   "nbest", "bt", "ppr",    "gp",     "pass1", "ep",  "rec",     "audio",
    "client", "dtmf", "zerub", "pron", "fe", "wavout", "server", "rm",    "vrs", "rescore", "config",
};

DottedName::DottedName(const char *name) {
  // A null name becomes an empty view here, because building a string_view from a null pointer is
  // undefined.
  Split(name ? std::string_view(name) : std::string_view());
}

DottedName::DottedName(std::string_view name) { Split(name); }

// Stores views into the text and copies nothing. "a..b" yields "a", "" and "b"; a lone "." yields
// one empty component, since the text before the dot is still stored.
void DottedName::Split(std::string_view name) {
  if (name.size() > static_cast<std::size_t>(kMaxDottedNameLength)) {
    valid_ = false;
    return;
  }
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t dot = name.find('.', start);
    std::size_t end = dot == std::string_view::npos ? name.size() : dot;
    // Tested before the store, so a 17th component never writes past the array. Clearing the count
    // leaves an invalid name with no components.
    if (count_ == kMaxDottedNameComponents) {
      valid_ = false;
      count_ = 0;
      return;
    }
    components_[count_++] = name.substr(start, end - start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;  // a final "." leaves start at the end and adds nothing
  }
}

namespace {

// n must not exceed either name's component count, since components are read without a bounds
// check. A wildcard works from both sides, so a query may contain "*" as well as a row.
bool ComponentsMatch(const DottedName &a, const DottedName &b, int n) {
  for (int i = 0; i < n; ++i) {
    if (a.IsWildcard(i) || b.IsWildcard(i)) continue;
    if (a.Component(i) != b.Component(i)) return false;
  }
  return true;
}

const char *const kBoolTrue = "TRUE";
const char *const kBoolFalse = "FALSE";

int TypeMismatchStatus(int type) {
  switch (type) {
    case PARAM_TYPE_INT: return VOXIRA_VALUE_MUST_BE_INT;
    case PARAM_TYPE_FLOAT: return VOXIRA_VALUE_MUST_BE_FLOAT;
    case PARAM_TYPE_BOOL: return VOXIRA_VALUE_MUST_BE_BOOL;
    default: return VOXIRA_VALUE_MUST_BE_STRING;
  }
}

// A bound counts only when its has_ flag is set; otherwise int_min or int_max is ignored. A value
// equal to a bound passes.
int CheckIntRange(const ParameterInfo &row, int value) {
  if (row.has_min && value < row.int_min) return VOXIRA_VALUE_TOO_SMALL;
  if (row.has_max && value > row.int_max) return VOXIRA_VALUE_TOO_LARGE;
  return VOXIRA_OK;
}

int CheckFloatRange(const ParameterInfo &row, float value) {
  // NaN compares false against every bound, so it would pass any range: it is no float value.
  if (std::isnan(value)) return VOXIRA_VALUE_MUST_BE_FLOAT;
  // Both the value and the bounds are floats widened without rounding, so a value equal to a bound
  // is still accepted.
  double v = value;
  if (row.has_min && v < static_cast<double>(row.float_min)) return VOXIRA_VALUE_TOO_SMALL;
  if (row.has_max && v > static_cast<double>(row.float_max)) return VOXIRA_VALUE_TOO_LARGE;
  return VOXIRA_OK;
}

}  // namespace

bool ParameterNamesMatch(const DottedName &a, const DottedName &b) {
  if (!a.IsValid() || !b.IsValid()) return false;
  if (a.NumComponents() != b.NumComponents()) return false;
  return ComponentsMatch(a, b, a.NumComponents());
}

// "a.b" matches "a.b.c" because only two components are compared. A name without components
// compares none and so matches every valid name.
bool ParameterNamePrefixMatches(const DottedName &a, const DottedName &b) {
  if (!a.IsValid() || !b.IsValid()) return false;
  int n = a.NumComponents() < b.NumComponents() ? a.NumComponents() : b.NumComponents();
  return ComponentsMatch(a, b, n);
}

// Scans linearly and splits each row's name again on every call. Because the first match wins, a
// specific row must stand before a wildcard row that would also match it.
int FindParameterIndex(const char *name) {
  if (name == nullptr) return -1;
  DottedName query(name);
  if (!query.IsValid()) return -1;
  for (int i = 0; ParameterInfoTable[i].name != nullptr; ++i) {
    DottedName row(ParameterInfoTable[i].name);
    if (ParameterNamesMatch(query, row)) return i;
  }
  return -1;
}

const ParameterInfo *FindParameterInfo(const char *name) {
  int index = FindParameterIndex(name);
  return index < 0 ? nullptr : &ParameterInfoTable[index];
}

int ValidateParameterValue(const char *name, const char *value) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  // A missing value is checked as empty text: a string row accepts it, a bool row does not.
  if (value == nullptr) value = "";
  switch (row->type) {
    case PARAM_TYPE_INT: {
      int number = 0;
      if (!ScanIntC(value, &number)) return VOXIRA_VALUE_MUST_BE_INT;
      return CheckIntRange(*row, number);
    }
    case PARAM_TYPE_FLOAT: {
      float number = 0.0f;
      if (!ScanFloatC(value, &number)) return VOXIRA_VALUE_MUST_BE_FLOAT;
      return CheckFloatRange(*row, number);
    }
    case PARAM_TYPE_BOOL:
      if (std::strcmp(value, kBoolTrue) == 0 || std::strcmp(value, kBoolFalse) == 0) return VOXIRA_OK;
      return VOXIRA_VALUE_MUST_BE_BOOL;
    default:
      return VOXIRA_OK;
  }
}

// Integers are not converted for float rows: those answer VOXIRA_VALUE_MUST_BE_FLOAT even for a
// whole number in range.
int CheckIntParameterValue(const char *name, int value) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  switch (row->type) {
    case PARAM_TYPE_INT: return CheckIntRange(*row, value);
    case PARAM_TYPE_BOOL: return (value == 0 || value == 1) ? VOXIRA_OK : VOXIRA_VALUE_MUST_BE_BOOL;
    default: return TypeMismatchStatus(row->type);
  }
}

int CheckFloatParameterValue(const char *name, float value) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  if (row->type != PARAM_TYPE_FLOAT) return TypeMismatchStatus(row->type);
  return CheckFloatRange(*row, value);
}

// Only the row's type decides; the text is never examined, so a null value passes too.
int CheckStringParameterValue(const char *name, const char * /*value*/) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  if (row->type != PARAM_TYPE_STRING) return TypeMismatchStatus(row->type);
  return VOXIRA_OK;
}

// With the mask PARAM_TYPE_INT | PARAM_TYPE_BOOL (1 | 8 = 9), a bool row gives 8 & 9 = 8 and
// passes, while a float row gives 2 & 9 = 0 and answers VOXIRA_VALUE_MUST_BE_FLOAT.
int CheckParameterType(const char *name, int type_mask) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  if (row->type & type_mask) return VOXIRA_OK;
  return TypeMismatchStatus(row->type);
}

int CheckParameterIsIntOrBool(const char *name) {
  return CheckParameterType(name, PARAM_TYPE_INT | PARAM_TYPE_BOOL);
}

int CheckParameterIsFloat(const char *name) { return CheckParameterType(name, PARAM_TYPE_FLOAT); }

int CheckParameterIsString(const char *name) { return CheckParameterType(name, PARAM_TYPE_STRING); }

int IsSettableAtInit(const char *name) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  return row->settable_at_init ? VOXIRA_OK : VOXIRA_PARAM_READ_ONLY;
}

// The run-time flag is tested first, so the init flag only chooses between the two refusals.
int IsSettableAtRunTime(const char *name) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  if (row->settable_at_run_time) return VOXIRA_OK;
  return row->settable_at_init ? VOXIRA_PARAM_SETABLE_ONLY_AT_INIT : VOXIRA_PARAM_READ_ONLY;
}

int IsGettableAtRunTime(const char *name) {
  const ParameterInfo *row = FindParameterInfo(name);
  if (row == nullptr) return VOXIRA_UNKNOWN_PARAMETER;
  return row->gettable_at_run_time ? VOXIRA_OK : VOXIRA_PARAM_WRITE_ONLY;
}

// The out value is written even when the lookup fails, so the caller never reads a stale code.
int GetParameterOwner(const char *name, int *owner_code) {
  const ParameterInfo *row = FindParameterInfo(name);
  int code = row ? row->owner_code : PARAM_OWNER_NOT_IN_TABLE;
  if (owner_code) *owner_code = code;
  return row ? VOXIRA_OK : VOXIRA_UNKNOWN_PARAMETER;
}

// The comparison is exact and case-sensitive, without the wildcards of parameter names.
int OwnerCodeFromName(const char *owner_name) {
  if (owner_name == nullptr) return PARAM_OWNER_NOT_IN_TABLE;
  for (int i = 0; i < kNumParameterOwners; ++i) {
    if (std::strcmp(owner_name, ParameterOwnerNames[i]) == 0) return i;
  }
  return PARAM_OWNER_NOT_IN_TABLE;
}
