// Exported forwarders of NL value handles.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "nl/nl_value.h"

extern "C" {
MIVRA_EXPORT NLValue *NLNewValuePublicWrapper(int *status) { return NLNewValue(status); }
MIVRA_EXPORT void NLFreeValuePublicWrapper(NLValue *value) { NLFreeValue(value); }
MIVRA_EXPORT int NLCopyValuePublicWrapper(NLValue *source, NLValue *destination) {
  return NLCopyValue(source, destination);
}
MIVRA_EXPORT int NLSetValueToIntPublicWrapper(NLValue *value, int integer) { return NLSetValueToInt(value, integer); }
MIVRA_EXPORT int NLSetValueToFloatPublicWrapper(NLValue *value, double real) { return NLSetValueToFloat(value, real); }
MIVRA_EXPORT int NLSetValueToStringPublicWrapper(NLValue *value, const char *text) {
  return NLSetValueToString(value, text);
}
MIVRA_EXPORT int NLSetValueToEmptyStructurePublicWrapper(NLValue *value) { return NLSetValueToEmptyStructure(value); }
MIVRA_EXPORT int NLSetValueToEmptyListPublicWrapper(NLValue *value) { return NLSetValueToEmptyList(value); }
MIVRA_EXPORT int NLAddFeatureValuePairToStructurePublicWrapper(NLValue *structure, const char *feature_name,
                                                               NLValue *value) {
  return NLAddFeatureValuePairToStructure(structure, feature_name, value);
}
MIVRA_EXPORT int NLAddItemToListPublicWrapper(NLValue *list, NLValue *item) { return NLAddItemToList(list, item); }
MIVRA_EXPORT int NLGetValueTypePublicWrapper(NLValue *value, int *type) { return NLGetValueType(value, type); }
MIVRA_EXPORT int NLGetIntFromValuePublicWrapper(NLValue *value, int *integer) {
  return NLGetIntFromValue(value, integer);
}
MIVRA_EXPORT int NLGetFloatFromValuePublicWrapper(NLValue *value, double *real) {
  return NLGetFloatFromValue(value, real);
}
MIVRA_EXPORT int NLGetStringFromValuePublicWrapper(NLValue *value, char *buffer, int size) {
  return NLGetStringFromValue(value, buffer, size);
}
MIVRA_EXPORT int NLGetValueAsStringPublicWrapper(NLValue *value, char *buffer, int size) {
  return NLGetValueAsString(value, buffer, size);
}
MIVRA_EXPORT int NLGetLengthOfListPublicWrapper(NLValue *list, int *count) { return NLGetLengthOfList(list, count); }
MIVRA_EXPORT int NLGetIthValueInListPublicWrapper(NLValue *list, int i, NLValue *item) {
  return NLGetIthValueInList(list, i, item);
}
MIVRA_EXPORT int NLGetIthValueAndTypeInListPublicWrapper(NLValue *list, int i, NLValue *item, int *type) {
  return NLGetIthValueAndTypeInList(list, i, item, type);
}
MIVRA_EXPORT int NLGetIthFeatureNameAndTypePublicWrapper(NLValue *structure, int i, char *buffer, int size, int *type) {
  return NLGetIthFeatureNameAndType(structure, i, buffer, size, type);
}
MIVRA_EXPORT int NLGetFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, NLValue *value) {
  return NLGetFeatureValue(structure, feature_name, value);
}
MIVRA_EXPORT int NLGetIntFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, int *integer) {
  return NLGetIntFeatureValue(structure, feature_name, integer);
}
MIVRA_EXPORT int NLGetFloatFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, double *real) {
  return NLGetFloatFeatureValue(structure, feature_name, real);
}
MIVRA_EXPORT int NLGetStringFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, char *buffer,
                                                      int size) {
  return NLGetStringFeatureValue(structure, feature_name, buffer, size);
}
MIVRA_EXPORT int NLGetFeatureTypePublicWrapper(NLValue *structure, const char *feature_name, int *type) {
  return NLGetFeatureType(structure, feature_name, type);
}
MIVRA_EXPORT int NLGetFeatureValueAsStringPublicWrapper(NLValue *structure, const char *feature_name, char *buffer,
                                                        int size) {
  return NLGetFeatureValueAsString(structure, feature_name, buffer, size);
}
}
