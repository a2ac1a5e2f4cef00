#pragma once
// The table of every parameter the library knows: its owner module, type, when it may be read
// or set, and for numbers an optional inclusive range. The table describes parameters; it holds
// no values. Every check here is a pure function of its arguments and prints nothing: callers
// decide what to report.

#include <string_view>

// Parameter types are single bits so that a set of accepted types is a mask.
enum ParameterType : int {
  PARAM_TYPE_INT = 1,
  PARAM_TYPE_FLOAT = 2,
  PARAM_TYPE_STRING = 4,
  PARAM_TYPE_BOOL = 8,
};

// The module that handles a parameter at run time; the code is the owner's position in
// ParameterOwnerNames. PARAM_OWNER_NOT_IN_TABLE is answered for names outside the table.
enum ParameterOwner : int {
  PARAM_OWNER_OBS = 0,
  PARAM_OWNER_MIXT = 1,
  PARAM_OWNER_PP = 2,
  PARAM_OWNER_NBEST = 3,
  PARAM_OWNER_BT = 4,
  PARAM_OWNER_PPR = 5,
  PARAM_OWNER_GP = 6,
  PARAM_OWNER_PASS1 = 7,
  PARAM_OWNER_EP = 8,
  PARAM_OWNER_REC = 9,
  PARAM_OWNER_AUDIO = 10,
  PARAM_OWNER_CLIENT = 11,
  PARAM_OWNER_DTMF = 12,
  PARAM_OWNER_ZERUB = 13,
  PARAM_OWNER_PRON = 14,
  PARAM_OWNER_FE = 15,
  PARAM_OWNER_WAVOUT = 16,
  PARAM_OWNER_SERVER = 17,
  PARAM_OWNER_RM = 18,
  PARAM_OWNER_VRS = 19,
  PARAM_OWNER_RESCORE = 20,
  PARAM_OWNER_CONFIG = 21,
  PARAM_OWNER_NOT_IN_TABLE = 23,
};

constexpr int kNumParameterOwners = 22;  // codes 0 to 21
extern const char *const ParameterOwnerNames[kNumParameterOwners];

// One row of the table. A name component "*" matches any one component.
struct ParameterInfo {
  const char *name;  // null in the terminating row
  const char *owner_name;
  int owner_code;
  unsigned char gettable_at_run_time;
  unsigned char settable_at_init;
  unsigned char settable_at_run_time;
  int type;  // one ParameterType bit
  unsigned char has_min;
  unsigned char has_max;
  int int_min;
  int int_max;
  float float_min;
  float float_max;
};

// The rows in search order (the first match wins), ended by a row whose name is null.
extern const ParameterInfo ParameterInfoTable[];
// Number of rows before the terminating one.
extern const int ParameterInfoRowCount;

// Limits of a dotted name. A longer name, or one with more components, is not a parameter name:
// it splits as invalid and matches nothing, so every lookup answers "unknown parameter".
constexpr int kMaxDottedNameComponents = 16;
constexpr int kMaxDottedNameLength = 1023;

// A dotted name split at "." into components. An empty (or null) name has no components; a
// final "." adds no component ("rec." is the one component rec); two dots in a row give an
// empty component. The components view the text given to the constructor, which must outlive
// the DottedName.
class DottedName {
 public:
  explicit DottedName(const char *name);
  explicit DottedName(std::string_view name);

  bool IsValid() const { return valid_; }
  int NumComponents() const { return count_; }
  // 0 <= i < NumComponents()
  std::string_view Component(int i) const { return components_[i]; }
  // True when the component is exactly "*".
  bool IsWildcard(int i) const { return components_[i] == "*"; }

 private:
  void Split(std::string_view name);

  bool valid_ = true;
  int count_ = 0;
  std::string_view components_[kMaxDottedNameComponents];
};

// Full match: the same number of components, every pair equal or either of them "*". Two names
// without components match. An invalid name matches nothing.
bool ParameterNamesMatch(const DottedName &a, const DottedName &b);
// Prefix match: over the smaller of the two component counts, every pair equal or either "*".
// An invalid name matches nothing.
bool ParameterNamePrefixMatches(const DottedName &a, const DottedName &b);

// Index of the first row whose name fully matches, -1 when none (also for a null name).
int FindParameterIndex(const char *name);
// The row of a name, null when none.
const ParameterInfo *FindParameterInfo(const char *name);

// Checks a value text as strict files and the command line give it: 0, or 39 unknown, 40 not an
// int, 41 not a float, 42 not exactly "TRUE" or "FALSE", 44 too small, 45 too large.
int ValidateParameterValue(const char *name, const char *value);

// Typed checks. A type mismatch answers with the code that names the parameter's own type
// (40 int, 41 float, 42 bool, 43 string); 39 for a name outside the table.
int CheckIntParameterValue(const char *name, int value);  // bool rows accept 0 and 1
int CheckFloatParameterValue(const char *name, float value);
int CheckStringParameterValue(const char *name, const char *value);
// 0 when the row's type is in the mask of ParameterType bits.
int CheckParameterType(const char *name, int type_mask);
int CheckParameterIsIntOrBool(const char *name);
int CheckParameterIsFloat(const char *name);
int CheckParameterIsString(const char *name);

// 0, 50 VOXIRA_PARAM_READ_ONLY, 39.
int IsSettableAtInit(const char *name);
// 0; 49 VOXIRA_PARAM_SETABLE_ONLY_AT_INIT; 50 when not settable at all; 39.
int IsSettableAtRunTime(const char *name);
// 0, 51 VOXIRA_PARAM_WRITE_ONLY, 39.
int IsGettableAtRunTime(const char *name);

// 0 and the row's owner code, or 39 and PARAM_OWNER_NOT_IN_TABLE. The out pointer may be null.
int GetParameterOwner(const char *name, int *owner_code);
// The code of the owner with exactly this name, PARAM_OWNER_NOT_IN_TABLE for any other name.
int OwnerCodeFromName(const char *owner_name);
