/*
 * Looks up a named slot in the active interpretation of a result and hands its content out as a
 * value copy, a plain number, text or a type code. The getters go through FindSlot, whose status
 * they return when the slot is missing; the typed ones leave the type check to the NLData helpers.
 * Filling runs the other way: it settles on an active interpretation, copies the handle's value
 * and then replaces or appends a slot.
 */
#include "nl/nl_result_slots.h"

#include <cstring>

#include "nl/nl_accounts.h"
#include "nl/nl_data_text.h"
#include "utilities/memory.h"
#include "utilities/voxira_status.h"

namespace {

// The slot's value in the active interpretation, with 33 or 120 when there is none.
const NLData *FindSlot(const NLResult *result, const char *slot_name, int *status) {
  if (result == nullptr) {
    *status = VOXIRA_INVALID_OBJECT;
    return nullptr;
  }
  const NLData *value = NLInterpretationFindSlot(result->active, slot_name);
  *status = value != nullptr ? VOXIRA_OK : VOXIRA_SLOT_NOT_FILLED;
  return value;
}

}  // namespace

int NLGetSlotValue(NLResult *result, const char *slot_name, NLValue *value) {
  if (result == nullptr || !NLValueIsValid(value)) return VOXIRA_INVALID_OBJECT;
  int status;
  const NLData *slot = FindSlot(result, slot_name, &status);
  // The copy is made before the handle's old content is freed, and the handle loses that content
  // even when the lookup has failed.
  NLValueReplace(value, DuplicateNLData(slot, kNLValueAccount));
  return status;
}

int NLGetIntSlotValue(NLResult *result, const char *slot_name, int *integer) {
  // Cleared first, so a missing slot or one of another type leaves 0 in the output along with the
  // error status.
  if (integer != nullptr) *integer = 0;
  int status;
  const NLData *slot = FindSlot(result, slot_name, &status);
  return slot != nullptr ? NLDataGetInt(slot, integer) : status;
}

int NLGetFloatSlotValue(NLResult *result, const char *slot_name, double *real) {
  if (real != nullptr) *real = 0.0;
  int status;
  const NLData *slot = FindSlot(result, slot_name, &status);
  return slot != nullptr ? NLDataGetFloat(slot, real) : status;
}

int NLGetStringSlotValue(NLResult *result, const char *slot_name, char *buffer, int size) {
  if (buffer == nullptr) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  if (size > 0) buffer[0] = '\0';
  int status;
  const NLData *slot = FindSlot(result, slot_name, &status);
  return slot != nullptr ? NLDataGetString(slot, buffer, size) : status;
}

int NLGetSlotType(NLResult *result, const char *slot_name, int *type) {
  int status;
  const NLData *slot = FindSlot(result, slot_name, &status);
  return slot != nullptr ? NLDataValueType(slot, type) : status;
}

int NLGetSlotValueAsString(NLResult *result, const char *slot_name, char *buffer, int size) {
  if (buffer == nullptr || size < 1) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  buffer[0] = '\0';
  int status;
  const NLData *slot = FindSlot(result, slot_name, &status);
  return slot != nullptr ? GetNLDataString(buffer, size, slot, false) : status;
}

int NLFillSlotWithValue(NLResult *result, const char *slot_name, NLValue *value) {
  if (result == nullptr || !NLValueHoldsValue(value) || slot_name == nullptr) return VOXIRA_INVALID_OBJECT;
  NLResultEnsureInterpretation(result);
  NLInterpretation *interpretation = result->active;
  if (interpretation == nullptr) {
    // Interpretations without an active one: the first becomes active, as interpretation leaves it.
    interpretation = result->active = result->interpretations;
  }
  // Taken before any slot is touched, so the handle keeps its own value and the slot owns a
  // separate one.
  NLData *copy = DuplicateNLData(value->value, kNLInterpretationAccount);
  // A name already present gets its value replaced in place, which keeps names unique and the slot
  // order unchanged.
  for (std::int32_t s = 0; s < interpretation->num_slots; ++s) {
    if (std::strcmp(interpretation->slots[s].name, slot_name) == 0) {
      FreeNLData(interpretation->slots[s].value, kNLInterpretationAccount, true);
      interpretation->slots[s].value = copy;
      return VOXIRA_OK;
    }
  }
  std::int32_t count = interpretation->num_slots;
  auto *slots = static_cast<NLFilledSlot *>(
      NLGrowArray(interpretation->slots, count, sizeof(NLFilledSlot), kNLInterpretationAccount));
  // The grown array is stored only after this check, so a failed growth leaves the slot pointer
  // and count as they were.
  if (slots == nullptr) {
    FreeNLData(copy, kNLInterpretationAccount, true);
    return VOXIRA_ALLOCATE_FAILED;
  }
  interpretation->slots = slots;
  interpretation->slots[count].name = NLCopyText(slot_name, kNLInterpretationAccount);
  interpretation->slots[count].value = copy;
  ++interpretation->num_slots;
  return VOXIRA_OK;
}
