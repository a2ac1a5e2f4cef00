// The structure operations of NL value handles: feature names and feature values.
#include <cstring>

#include "nl/nl_accounts.h"
#include "nl/nl_data_text.h"
#include "nl/nl_value.h"
#include "utilities/voxira_status.h"

// Reads the features of a structure value by position or by name. Lookups by name share one path:
// NLGetFeatureValue finds the feature and copies its value into a handle, and WithFeature lends it
// a temporary handle so that the typed getters can read the copy. The integer, float and text
// getters clear their output before the lookup, so a feature that is not found leaves zero or
// empty text. Access by position reads the structure directly, without a copy, and for a feature
// that has no value returns OK with *type untouched.
int NLGetIthFeatureNameAndType(NLValue *structure, int i, char *buffer, int size, int *type) {
  if (buffer == nullptr) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  NLTextBuffer out(buffer, size);
  if (!NLValueHoldsValue(structure)) return VOXIRA_INVALID_OBJECT;
  const NLData *value = structure->value;
  if (value->tag != kNLStructure) return VOXIRA_VALUE_NOT_STRUCTURE;
  if (i < 0 || i >= value->structure.count) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  const NLFeature &feature = value->structure.features[i];
  if (!out.Append(feature.name)) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  if (feature.value == nullptr) return VOXIRA_OK;
  return NLDataValueType(feature.value, type);
}

// Compares names exactly, case included, and takes the first match; a null name counts as not set.
// If either handle fails the first check, nothing changes. Past that check `value` is replaced on
// every path, so a failed lookup leaves it empty rather than with its old content.
int NLGetFeatureValue(NLValue *structure, const char *feature_name, NLValue *value) {
  if (!NLValueHoldsValue(structure) || !NLValueIsValid(value)) return VOXIRA_INVALID_OBJECT;
  // `value` may be `structure` itself: find and copy before its old value goes.
  const NLData *source = structure->value;
  NLData *copy = nullptr;
  int status = VOXIRA_FEATURE_NOT_SET;
  if (source->tag != kNLStructure) {
    status = VOXIRA_VALUE_NOT_STRUCTURE;
  } else if (feature_name != nullptr) {
    for (std::int32_t i = 0; i < source->structure.count; ++i) {
      if (std::strcmp(source->structure.features[i].name, feature_name) == 0) {
        copy = DuplicateNLData(source->structure.features[i].value, kNLValueAccount);
        status = VOXIRA_OK;
        break;
      }
    }
  }
  NLValueReplace(value, copy);
  return status;
}

namespace {

// Runs `read` on the feature's value in a temporary handle of its own.
template <typename Read>
int WithFeature(NLValue *structure, const char *feature_name, Read read) {
  if (!NLValueHoldsValue(structure)) return VOXIRA_INVALID_OBJECT;
  // `read` sees a copy that goes with the temporary handle, so it must copy out what it needs and
  // keep no pointer into it.
  NLValue *temporary = NLNewValue(nullptr);
  int status = NLGetFeatureValue(structure, feature_name, temporary);
  // A lookup can succeed and still yield no data; that is reported as not set, so `read` is never
  // called with null.
  if (status == VOXIRA_OK)
    status = temporary->value != nullptr ? read(temporary->value) : static_cast<int>(VOXIRA_FEATURE_NOT_SET);
  NLFreeValue(temporary);
  return status;
}

}  // namespace

int NLGetIntFeatureValue(NLValue *structure, const char *feature_name, int *integer) {
  if (integer != nullptr) *integer = 0;
  return WithFeature(structure, feature_name, [&](const NLData *value) { return NLDataGetInt(value, integer); });
}

int NLGetFloatFeatureValue(NLValue *structure, const char *feature_name, double *real) {
  if (real != nullptr) *real = 0.0;
  return WithFeature(structure, feature_name, [&](const NLData *value) { return NLDataGetFloat(value, real); });
}

int NLGetStringFeatureValue(NLValue *structure, const char *feature_name, char *buffer, int size) {
  if (buffer == nullptr) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  if (size > 0) buffer[0] = '\0';
  return WithFeature(structure, feature_name,
                     [&](const NLData *value) { return NLDataGetString(value, buffer, size); });
}

// *type is not preset here: when the feature is not found it keeps the caller's value.
int NLGetFeatureType(NLValue *structure, const char *feature_name, int *type) {
  return WithFeature(structure, feature_name, [&](const NLData *value) { return NLDataValueType(value, type); });
}

int NLGetFeatureValueAsString(NLValue *structure, const char *feature_name, char *buffer, int size) {
  // A size below 1 is refused before the lookup, because even an empty text needs room for its
  // terminator.
  if (buffer == nullptr || size < 1) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  buffer[0] = '\0';
  return WithFeature(structure, feature_name,
                     [&](const NLData *value) { return GetNLDataString(buffer, size, value, false); });
}
