// Exported forwarders of NL results and the slot names of a package.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "nl/nl_result.h"
#include "nl/nl_result_slots.h"
#include "nl/nl_slot_names.h"

extern "C" {
// Returns the new result handle, with the outcome through status.
MIVRA_EXPORT NLResult *NLInitializeResultPublicWrapper(int *status) noexcept { return NLInitializeResult(status); }
// Has no return value, so a host learns nothing about the outcome, unlike with
// VoxiraConfigFreePublicWrapper.
MIVRA_EXPORT void NLFreeResultPublicWrapper(NLResult *result) noexcept { NLFreeResult(result); }
MIVRA_EXPORT void NLClearResultPublicWrapper(NLResult *result) noexcept { NLClearResult(result); }
// Besides the returned int there are two outputs of the same type, words_covered first and phrases
// second; exchanged pointers would compile.
MIVRA_EXPORT int NLGetInterpretationScorePublicWrapper(NLResult *result, int *words_covered, int *phrases) noexcept {
  return NLGetInterpretationScore(result, words_covered, phrases);
}
// The answer is the return value and the outcome is kept apart in status, so the two should not be
// read as one.
MIVRA_EXPORT int NLIsScorePerfectPublicWrapper(NLResult *result, int *status) noexcept {
  return NLIsScorePerfect(result, status);
}
MIVRA_EXPORT int NLGetNumberOfInterpretationsPublicWrapper(NLResult *result, int *status) noexcept {
  return NLGetNumberOfInterpretations(result, status);
}
// Changes state held in the result, so it has to come before the slot queries that are meant for
// that interpretation. The index is not checked here.
MIVRA_EXPORT int NLMakeIthInterpretationActivePublicWrapper(NLResult *result, int i) noexcept {
  return NLMakeIthInterpretationActive(result, i);
}
MIVRA_EXPORT int NLGetNumberOfFilledSlotsPublicWrapper(NLResult *result, int *status) noexcept {
  return NLGetNumberOfFilledSlots(result, status);
}
// The index comes before the buffer, and size bounds the name alone; the type goes to its own int.
MIVRA_EXPORT int NLGetIthSlotNameAndTypePublicWrapper(NLResult *result, int i, char *buffer, int size, int *type) noexcept {
  return NLGetIthSlotNameAndType(result, i, buffer, size, type);
}
// The value is written through a handle that the host passes in, not returned as a new one.
MIVRA_EXPORT int NLGetSlotValuePublicWrapper(NLResult *result, const char *slot_name, NLValue *value) noexcept {
  return NLGetSlotValue(result, slot_name, value);
}
MIVRA_EXPORT int NLGetIntSlotValuePublicWrapper(NLResult *result, const char *slot_name, int *integer) noexcept {
  return NLGetIntSlotValue(result, slot_name, integer);
}
// real must point to a double. The address of a float would give the callee too little room to
// write to.
MIVRA_EXPORT int NLGetFloatSlotValuePublicWrapper(NLResult *result, const char *slot_name, double *real) noexcept {
  return NLGetFloatSlotValue(result, slot_name, real);
}
// size is the capacity of buffer and is forwarded unchecked.
MIVRA_EXPORT int NLGetStringSlotValuePublicWrapper(NLResult *result, const char *slot_name, char *buffer, int size) noexcept {
  return NLGetStringSlotValue(result, slot_name, buffer, size);
}
MIVRA_EXPORT int NLGetSlotTypePublicWrapper(NLResult *result, const char *slot_name, int *type) noexcept {
  return NLGetSlotType(result, slot_name, type);
}
MIVRA_EXPORT int NLGetSlotValueAsStringPublicWrapper(NLResult *result, const char *slot_name, char *buffer, int size) noexcept {
  return NLGetSlotValueAsString(result, slot_name, buffer, size);
}
MIVRA_EXPORT int NLGetInterpretationStringPublicWrapper(NLResult *result, char *buffer, int size) noexcept {
  return NLGetInterpretationString(result, buffer, size);
}
// Takes the same arguments as the plain interpretation string, so a host can switch between the
// two with the same buffer.
MIVRA_EXPORT int NLGetReadableInterpretationStringPublicWrapper(NLResult *result, char *buffer, int size) noexcept {
  return NLGetReadableInterpretationString(result, buffer, size);
}
MIVRA_EXPORT int NLClearSlotPublicWrapper(NLResult *result, const char *slot_name) noexcept {
  return NLClearSlot(result, slot_name);
}
// The value is not const in this signature, so the type gives no promise that it is left
// unchanged.
MIVRA_EXPORT int NLFillSlotWithValuePublicWrapper(NLResult *result, const char *slot_name, NLValue *value) noexcept {
  return NLFillSlotWithValue(result, slot_name, value);
}
// Takes a configuration handle, while the next forwarder takes a package directory; both fill a
// value handle supplied by the host.
MIVRA_EXPORT int NLGetSlotNamesFromConfigPublicWrapper(VoxiraConfig *config, NLValue *value) noexcept {
  return NLGetSlotNamesFromConfig(config, value);
}
MIVRA_EXPORT int NLGetSlotNamesFromPackagePublicWrapper(const char *package_dir, NLValue *value) noexcept {
  return NLGetSlotNamesFromPackage(package_dir, value);
}
}
