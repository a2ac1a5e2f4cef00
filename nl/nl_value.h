#pragma once
// NLValue: a host's handle on one NL value, which it owns (or none: an empty handle). A handle is
// valid while its validity word holds kNLValueValid; a freed handle must not be used again.
// Getters hand out copies and free what the receiving handle held before.

#include <cstdint>

#include "nl/nl_data.h"

inline constexpr std::int32_t kNLValueValid = 1234321;

struct NLValue {
  NLData *value;
  std::int32_t validity;
};

bool NLValueIsValid(const NLValue *handle);
bool NLValueHoldsValue(const NLValue *handle);
// Frees what the handle holds and gives it `value` (taken over; may be absent).
void NLValueReplace(NLValue *handle, NLData *value);

NLValue *NLNewValue(int *status);
void NLFreeValue(NLValue *handle);
int NLCopyValue(NLValue *source, NLValue *destination);
int NLSetValueToInt(NLValue *handle, int integer);
int NLSetValueToFloat(NLValue *handle, double real);
int NLSetValueToString(NLValue *handle, const char *text);
int NLSetValueToEmptyStructure(NLValue *handle);
int NLSetValueToEmptyList(NLValue *handle);
int NLAddFeatureValuePairToStructure(NLValue *structure, const char *feature_name, NLValue *value);
int NLAddItemToList(NLValue *list, NLValue *item);
int NLGetValueType(NLValue *handle, int *type);
int NLGetIntFromValue(NLValue *handle, int *integer);
int NLGetFloatFromValue(NLValue *handle, double *real);
int NLGetStringFromValue(NLValue *handle, char *buffer, int size);
int NLGetValueAsString(NLValue *handle, char *buffer, int size);
int NLGetLengthOfList(NLValue *handle, int *count);
int NLGetIthValueInList(NLValue *list, int i, NLValue *item);
int NLGetIthValueAndTypeInList(NLValue *list, int i, NLValue *item, int *type);
int NLGetIthFeatureNameAndType(NLValue *structure, int i, char *buffer, int size, int *type);
int NLGetFeatureValue(NLValue *structure, const char *feature_name, NLValue *value);
int NLGetIntFeatureValue(NLValue *structure, const char *feature_name, int *integer);
int NLGetFloatFeatureValue(NLValue *structure, const char *feature_name, double *real);
int NLGetStringFeatureValue(NLValue *structure, const char *feature_name, char *buffer, int size);
int NLGetFeatureType(NLValue *structure, const char *feature_name, int *type);
int NLGetFeatureValueAsString(NLValue *structure, const char *feature_name, char *buffer, int size);

// Shared by the value and slot getters: the typed reads of one value. Each checks the tag (122,
// 123, 124), and the string read also the room (21, buffer left empty).
int NLDataGetInt(const NLData *value, int *integer);
int NLDataGetFloat(const NLData *value, double *real);
int NLDataGetString(const NLData *value, char *buffer, int size);
