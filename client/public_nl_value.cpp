// Exported forwarders of NL value handles.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "nl/nl_value.h"

extern "C" {
// The handle is returned and the outcome goes through status. Functions below that take a
// destination value expect such a handle.
MIVRA_EXPORT NLValue *NLNewValuePublicWrapper(int *status) noexcept { return NLNewValue(status); }
MIVRA_EXPORT void NLFreeValuePublicWrapper(NLValue *value) noexcept { NLFreeValue(value); }
// The source comes first and the destination second, the reverse of memcpy. Both have the same
// non-const type, so swapped arguments compile and would copy the wrong way.
MIVRA_EXPORT int NLCopyValuePublicWrapper(NLValue *source, NLValue *destination) noexcept {
  return NLCopyValue(source, destination);
}
MIVRA_EXPORT int NLSetValueToIntPublicWrapper(NLValue *value, int integer) noexcept { return NLSetValueToInt(value, integer); }
// Takes a double by value, unlike the float setters of the configuration and the client.
MIVRA_EXPORT int NLSetValueToFloatPublicWrapper(NLValue *value, double real) noexcept { return NLSetValueToFloat(value, real); }
MIVRA_EXPORT int NLSetValueToStringPublicWrapper(NLValue *value, const char *text) noexcept {
  return NLSetValueToString(value, text);
}
// Gives the value its kind before features are added with NLAddFeatureValuePairToStructure.
MIVRA_EXPORT int NLSetValueToEmptyStructurePublicWrapper(NLValue *value) noexcept { return NLSetValueToEmptyStructure(value); }
// The list counterpart of the empty structure, for values that are to receive items through
// NLAddItemToList.
MIVRA_EXPORT int NLSetValueToEmptyListPublicWrapper(NLValue *value) noexcept { return NLSetValueToEmptyList(value); }
// The structure comes first and the value to be added last. Both are NLValue pointers, so only the
// position tells container from content.
MIVRA_EXPORT int NLAddFeatureValuePairToStructurePublicWrapper(NLValue *structure, const char *feature_name,
                                                               NLValue *value) noexcept {
  return NLAddFeatureValuePairToStructure(structure, feature_name, value);
}
// The container is again the first argument; exchanging list and item would compile.
MIVRA_EXPORT int NLAddItemToListPublicWrapper(NLValue *list, NLValue *item) noexcept { return NLAddItemToList(list, item); }
// The type goes through the pointer and the returned int is the status, so a host must not take
// the return value for the type.
MIVRA_EXPORT int NLGetValueTypePublicWrapper(NLValue *value, int *type) noexcept { return NLGetValueType(value, type); }
MIVRA_EXPORT int NLGetIntFromValuePublicWrapper(NLValue *value, int *integer) noexcept {
  return NLGetIntFromValue(value, integer);
}
// The output is a double, the same width as the setter takes, so no precision is lost in the
// signature.
MIVRA_EXPORT int NLGetFloatFromValuePublicWrapper(NLValue *value, double *real) noexcept {
  return NLGetFloatFromValue(value, real);
}
// The text goes into the host's buffer, with size as the limit handed to the callee; neither is
// tested here.
MIVRA_EXPORT int NLGetStringFromValuePublicWrapper(NLValue *value, char *buffer, int size) noexcept {
  return NLGetStringFromValue(value, buffer, size);
}
MIVRA_EXPORT int NLGetValueAsStringPublicWrapper(NLValue *value, char *buffer, int size) noexcept {
  return NLGetValueAsString(value, buffer, size);
}
MIVRA_EXPORT int NLGetLengthOfListPublicWrapper(NLValue *list, int *count) noexcept { return NLGetLengthOfList(list, count); }
// The item is delivered into a handle the host already has. The index is forwarded without a range
// check, so the accepted range is decided by the inner function.
MIVRA_EXPORT int NLGetIthValueInListPublicWrapper(NLValue *list, int i, NLValue *item) noexcept {
  return NLGetIthValueInList(list, i, item);
}
// Adds the item's type as a further output, which saves a separate NLGetValueType call.
MIVRA_EXPORT int NLGetIthValueAndTypeInListPublicWrapper(NLValue *list, int i, NLValue *item, int *type) noexcept {
  return NLGetIthValueAndTypeInList(list, i, item, type);
}
// Size bounds the feature name in buffer; the index and the type are separate ints around it.
MIVRA_EXPORT int NLGetIthFeatureNameAndTypePublicWrapper(NLValue *structure, int i, char *buffer, int size, int *type) noexcept {
  return NLGetIthFeatureNameAndType(structure, i, buffer, size, type);
}
// Delivers the feature as a value handle, while the typed variants below write straight into a
// host variable.
MIVRA_EXPORT int NLGetFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, NLValue *value) noexcept {
  return NLGetFeatureValue(structure, feature_name, value);
}
MIVRA_EXPORT int NLGetIntFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, int *integer) noexcept {
  return NLGetIntFeatureValue(structure, feature_name, integer);
}
// Like the other NL getters for real numbers, this needs a double behind the pointer.
MIVRA_EXPORT int NLGetFloatFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, double *real) noexcept {
  return NLGetFloatFeatureValue(structure, feature_name, real);
}
MIVRA_EXPORT int NLGetStringFeatureValuePublicWrapper(NLValue *structure, const char *feature_name, char *buffer,
                                                      int size) noexcept {
  return NLGetStringFeatureValue(structure, feature_name, buffer, size);
}
MIVRA_EXPORT int NLGetFeatureTypePublicWrapper(NLValue *structure, const char *feature_name, int *type) noexcept {
  return NLGetFeatureType(structure, feature_name, type);
}
// Same argument order as the string getter, so the choice between them lies in the function name
// alone.
MIVRA_EXPORT int NLGetFeatureValueAsStringPublicWrapper(NLValue *structure, const char *feature_name, char *buffer,
                                                        int size) noexcept {
  return NLGetFeatureValueAsString(structure, feature_name, buffer, size);
}
}
