/*
 * Implements value handles, marked objects that each own at most one NLData tree. Setters and
 * copies build a fresh NLData under the value account and pass it to NLValueReplace, which frees
 * the old tree; additions to a list or structure copy the added value too, so the handles do not
 * come to share data. The getters check the handle first, and those for int, float and string
 * leave the tag check to the NLDataGet helpers, which the slot getters also use.
 */
#include "nl/nl_value.h"

#include <cstring>

#include "nl/nl_accounts.h"
#include "nl/nl_data_text.h"
#include "utilities/memory.h"
#include "utilities/voxira_status.h"

bool NLValueIsValid(const NLValue *handle) { return handle != nullptr && handle->validity == kNLValueValid; }

bool NLValueHoldsValue(const NLValue *handle) { return NLValueIsValid(handle) && handle->value != nullptr; }

// The handle must be valid and takes ownership of the new value. Anything derived from the old
// value must be copied before this call, since the old one is freed first.
void NLValueReplace(NLValue *handle, NLData *value) {
  FreeNLData(handle->value, kNLValueAccount, true);
  handle->value = value;
}

NLValue *NLNewValue(int *status) {
  // Zero-filled, so the new handle is valid but holds no value until one is set.
  auto *handle = static_cast<NLValue *>(CALLOC(1, sizeof(NLValue), kNLValueAccount));
  handle->validity = kNLValueValid;
  if (status != nullptr) *status = VOXIRA_OK;
  return handle;
}

void NLFreeValue(NLValue *handle) {
  if (!NLValueIsValid(handle)) return;
  NLValueReplace(handle, nullptr);
  handle->validity = 0;
  FREE(handle);
}

int NLCopyValue(NLValue *source, NLValue *destination) {
  if (!NLValueIsValid(destination) || source == nullptr) return VOXIRA_INVALID_OBJECT;
  if (source == destination) return VOXIRA_OK;
  // A source that is not valid empties the destination and still gives VOXIRA_OK; only a null
  // source is refused.
  NLValueReplace(destination, NLValueIsValid(source) ? DuplicateNLData(source->value, kNLValueAccount) : nullptr);
  return VOXIRA_OK;
}

namespace {

// Serves the makers that need only an account; the int, float and string setters pass a further
// argument and so repeat these steps themselves.
int SetValue(NLValue *handle, NLData *(*make)(const char *account)) {
  if (!NLValueIsValid(handle)) return VOXIRA_INVALID_OBJECT;
  NLValueReplace(handle, make(kNLValueAccount));
  return VOXIRA_OK;
}

}  // namespace

int NLSetValueToInt(NLValue *handle, int integer) {
  if (!NLValueIsValid(handle)) return VOXIRA_INVALID_OBJECT;
  NLValueReplace(handle, NewNLInt(integer, kNLValueAccount));
  return VOXIRA_OK;
}

int NLSetValueToFloat(NLValue *handle, double real) {
  if (!NLValueIsValid(handle)) return VOXIRA_INVALID_OBJECT;
  NLValueReplace(handle, NewNLFloat(real, kNLValueAccount));
  return VOXIRA_OK;
}

int NLSetValueToString(NLValue *handle, const char *text) {
  if (!NLValueIsValid(handle)) return VOXIRA_INVALID_OBJECT;
  NLValueReplace(handle, NewNLString(text != nullptr ? text : "", kNLValueAccount));
  return VOXIRA_OK;
}

int NLSetValueToEmptyStructure(NLValue *handle) { return SetValue(handle, NewNLEmptyStructure); }

int NLSetValueToEmptyList(NLValue *handle) { return SetValue(handle, NewNLEmptyList); }

int NLAddFeatureValuePairToStructure(NLValue *structure, const char *feature_name, NLValue *value) {
  if (!NLValueHoldsValue(structure) || !NLValueHoldsValue(value)) return VOXIRA_INVALID_OBJECT;
  NLData *target = structure->value;
  if (target->tag != kNLStructure) return VOXIRA_VALUE_NOT_STRUCTURE;
  if (feature_name == nullptr) return VOXIRA_INVALID_OBJECT;
  // A copy first: the value may be the structure itself or inside it.
  NLData *copy = DuplicateNLData(value->value, kNLValueAccount);
  // Feature names stay unique: setting a to 5 in {a: 1, b: 2} gives {a: 5, b: 2} with the order
  // kept, and a name not found is appended.
  for (std::int32_t i = 0; i < target->structure.count; ++i) {
    NLFeature &feature = target->structure.features[i];
    if (std::strcmp(feature.name, feature_name) == 0) {
      FreeNLData(feature.value, kNLValueAccount, true);
      feature.value = copy;
      return VOXIRA_OK;
    }
  }
  return NLStructureAppend(target, feature_name, copy, kNLValueAccount) ? VOXIRA_OK : VOXIRA_ALLOCATE_FAILED;
}

int NLAddItemToList(NLValue *list, NLValue *item) {
  if (!NLValueHoldsValue(list) || !NLValueHoldsValue(item)) return VOXIRA_INVALID_OBJECT;
  if (list->value->tag != kNLList) return VOXIRA_VALUE_NOT_LIST;
  // The copy lets a list be added to itself: [1, 2] becomes [1, 2, [1, 2]] instead of a list that
  // contains itself.
  NLData *copy = DuplicateNLData(item->value, kNLValueAccount);
  return NLListAppend(list->value, copy, kNLValueAccount) ? VOXIRA_OK : VOXIRA_ALLOCATE_FAILED;
}

int NLGetValueType(NLValue *handle, int *type) {
  if (!NLValueHoldsValue(handle)) return VOXIRA_INVALID_OBJECT;
  return NLDataValueType(handle->value, type);
}

// Nothing is converted: a float 2.0 asked for as an int gives VOXIRA_VALUE_NOT_INT and leaves the
// output as it was. The value must not be null, which the callers check first.
int NLDataGetInt(const NLData *value, int *integer) {
  if (value->tag != kNLInt) return VOXIRA_VALUE_NOT_INT;
  if (integer != nullptr) *integer = value->integer;
  return VOXIRA_OK;
}

int NLDataGetFloat(const NLData *value, double *real) {
  if (value->tag != kNLFloat) return VOXIRA_VALUE_NOT_FLOAT;
  if (real != nullptr) *real = value->real;
  return VOXIRA_OK;
}

int NLDataGetString(const NLData *value, char *buffer, int size) {
  if (value->tag != kNLString) return VOXIRA_VALUE_NOT_STRING;
  NLTextBuffer out(buffer, size);
  return out.Append(value->string) ? VOXIRA_OK : VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
}

int NLGetIntFromValue(NLValue *handle, int *integer) {
  if (!NLValueHoldsValue(handle)) return VOXIRA_INVALID_OBJECT;
  return NLDataGetInt(handle->value, integer);
}

int NLGetFloatFromValue(NLValue *handle, double *real) {
  if (!NLValueHoldsValue(handle)) return VOXIRA_INVALID_OBJECT;
  return NLDataGetFloat(handle->value, real);
}

int NLGetStringFromValue(NLValue *handle, char *buffer, int size) {
  if (buffer == nullptr) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  // Cleared before the handle is checked, so a refused handle leaves an empty string.
  if (size > 0) buffer[0] = '\0';
  if (!NLValueHoldsValue(handle)) return VOXIRA_INVALID_OBJECT;
  return NLDataGetString(handle->value, buffer, size);
}

int NLGetValueAsString(NLValue *handle, char *buffer, int size) {
  if (buffer == nullptr || size < 1) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  buffer[0] = '\0';
  if (!NLValueHoldsValue(handle)) return VOXIRA_INVALID_OBJECT;
  return GetNLDataString(buffer, size, handle->value, false);
}

int NLGetLengthOfList(NLValue *handle, int *count) {
  // Set before the checks, so a failed call reads as length 0.
  if (count != nullptr) *count = 0;
  if (!NLValueHoldsValue(handle)) return VOXIRA_INVALID_OBJECT;
  if (handle->value->tag != kNLList) return VOXIRA_VALUE_NOT_LIST;
  if (count != nullptr) *count = handle->value->list.count;
  return VOXIRA_OK;
}

int NLGetIthValueInList(NLValue *list, int i, NLValue *item) {
  if (!NLValueHoldsValue(list) || !NLValueIsValid(item)) return VOXIRA_INVALID_OBJECT;
  // The item handle may be the list handle itself: copy before its old value goes.
  const NLData *source = list->value;
  NLData *copy = nullptr;
  int status = VOXIRA_OK;
  // Indices start at 0: a list of 3 items accepts 0, 1 and 2, and 3 is out of range.
  if (source->tag != kNLList)
    status = VOXIRA_VALUE_NOT_LIST;
  else if (i < 0 || i >= source->list.count)
    status = VOXIRA_ARGUMENT_OUT_OF_RANGE;
  else
    copy = DuplicateNLData(source->list.items[i], kNLValueAccount);
  // Runs on errors too, so a wrong index or type leaves the item handle empty rather than with its
  // old value.
  NLValueReplace(item, copy);
  return status;
}

int NLGetIthValueAndTypeInList(NLValue *list, int i, NLValue *item, int *type) {
  int status = NLGetIthValueInList(list, i, item);
  // The type is written only after an item was fetched.
  if (status != VOXIRA_OK) return status;
  if (item->value == nullptr) return VOXIRA_INVALID_OBJECT;
  return NLGetValueType(item, type);
}
