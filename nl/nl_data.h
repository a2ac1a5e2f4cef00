#pragma once
// NLData: one typed natural-language value. Values nest (structures and lists hold further
// values); an absent value is a null pointer. Variable references and function calls occur only
// inside compiled commands and never reach a filled slot.

#include <cstddef>
#include <cstdint>

enum NLDataTag : std::int32_t {
  kNLInt = 1,
  kNLString = 2,
  kNLStructure = 3,
  kNLList = 4,
  kNLVariable = 5,
  kNLFunctionCall = 6,
  kNLFloat = 7,
};

// The type codes that the public operations report.
enum NLValueTypeCode : int {
  kNLTypeInt = 0,
  kNLTypeString = 1,
  kNLTypeStructure = 2,
  kNLTypeList = 3,
  kNLTypeFloat = 4,
};

struct NLData;

struct NLFeature {
  char *name;
  NLData *value;
};

struct NLStructureData {
  std::int32_t count;
  NLFeature *features;
};

struct NLListData {
  std::int32_t count;
  NLData **items;
};

struct NLVariableData {
  std::int16_t index;  // >= 0 a variable, < 0 a string marker
  std::int16_t count;  // length of the feature path
  char **path;
};

struct NLFunctionCallData {
  std::int32_t builtin;  // 1 built-in, 0 user-defined
  std::int32_t code;     // built-in code or user-function index
  std::int32_t count;
  NLData **args;
};

struct NLData {
  std::int32_t tag;
  union {
    std::int32_t integer;
    char *string;
    NLStructureData structure;
    NLListData list;
    NLVariableData variable;
    NLFunctionCallData call;
    double real;
  };
};

// Deep copy charged to the account; absent copies to absent. An invalid tag is reported and
// copies to absent.
NLData *DuplicateNLData(const NLData *value, const char *account);
// Releases the record; `deep` also releases the values that structures, lists and calls hold
// (feature names and texts are always released).
void FreeNLData(NLData *value, const char *account, bool deep);

// The type code of a value into *type (when given): 1 for a variable reference or call, whose
// type is left unset, else 0.
int NLDataValueType(const NLData *value, int *type);

// Constructors of the leaf and empty container values, charged to the account.
NLData *NewNLInt(std::int32_t integer, const char *account);
NLData *NewNLFloat(double real, const char *account);
NLData *NewNLString(const char *text, const char *account);
NLData *NewNLEmptyStructure(const char *account);
NLData *NewNLEmptyList(const char *account);
// Appends a value the container takes over; the arrays grow under the account. False (and the
// value freed) when the array cannot grow.
bool NLListAppend(NLData *list, NLData *item, const char *account);
bool NLStructureAppend(NLData *structure, const char *name, NLData *value, const char *account);

// The array grown from `count` to `count + 1` items of `item_size` bytes (a first block when it
// is null); null, with the array left as it was, when it cannot grow.
void *NLGrowArray(void *array, std::int32_t count, std::size_t item_size, const char *account);

// A copy of the text charged to the account.
char *NLCopyText(const char *text, const char *account);
