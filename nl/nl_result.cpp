/*
 * Manages results that own an array of interpretations, which in turn own their slots with names
 * and values. Freeing and copying walk that whole tree, while the slot and string functions work
 * on the active interpretation, a pointer into the same array that must be reset or moved whenever
 * the array is replaced. A result has to be set up by NLResultInit or NLInitializeResult first,
 * because later calls free or read what its fields point to.
 */
#include "nl/nl_result.h"

#include <cstring>

#include "nl/nl_accounts.h"
#include "nl/nl_data_text.h"
#include "utilities/memory.h"
#include "utilities/voxira_status.h"

namespace {

void SetStatus(int *status, int value) {
  if (status != nullptr) *status = value;
}

void FreeInterpretation(NLInterpretation &interpretation) {
  for (std::int32_t s = 0; s < interpretation.num_slots; ++s) {
    FREE(interpretation.slots[s].name);
    FreeNLData(interpretation.slots[s].value, kNLInterpretationAccount, true);
  }
  FREE(interpretation.slots);
  interpretation.slots = nullptr;
  interpretation.num_slots = 0;
}

}  // namespace

// Overwrites the pointers without freeing what they held, so it suits only a result that owns no
// interpretations.
int NLResultInit(NLResult *result) {
  result->num_interpretations = 0;
  result->interpretations = nullptr;
  result->active = nullptr;
  result->total_words = 0;
  return 0;
}

// The score fields go to zero with the interpretations, but total_words survives and the result
// object itself is not freed.
void NLResultFreeInterpretations(NLResult *result) {
  if (result == nullptr) return;
  for (std::int32_t i = 0; i < result->num_interpretations; ++i) FreeInterpretation(result->interpretations[i]);
  FREE(result->interpretations);
  result->interpretations = nullptr;
  result->active = nullptr;
  result->num_interpretations = 0;
  result->words_covered = 0;
  result->phrases = 0;
}

// Gives an empty result one active interpretation without slots. A result that already has
// interpretations keeps them and its active choice.
void NLResultEnsureInterpretation(NLResult *result) {
  if (result->num_interpretations != 0) return;
  result->interpretations =
      static_cast<NLInterpretation *>(CALLOC(1, sizeof(NLInterpretation), kNLInterpretationAccount));
  result->active = result->interpretations;
  result->num_interpretations = 1;
}

void NLResultCopy(const NLResult *source, NLResult *destination) {
  // Copying a result onto itself must stop here, since the next step would free the source.
  if (source == destination) return;
  // The destination's own interpretations would leak if they were overwritten unreleased.
  NLResultFreeInterpretations(destination);
  *destination = *source;
  // The assignment also copied the source's pointers. They are dropped before new arrays are made,
  // so that two results never own the same memory.
  destination->interpretations = nullptr;
  destination->active = nullptr;
  if (source->num_interpretations <= 0) {
    destination->num_interpretations = 0;
    return;
  }
  destination->interpretations = static_cast<NLInterpretation *>(CALLOC(
      static_cast<std::size_t>(source->num_interpretations), sizeof(NLInterpretation), kNLInterpretationAccount));
  for (std::int32_t i = 0; i < source->num_interpretations; ++i) {
    const NLInterpretation &from = source->interpretations[i];
    NLInterpretation &to = destination->interpretations[i];
    to.num_slots = from.num_slots;
    if (from.num_slots > 0)
      to.slots = static_cast<NLFilledSlot *>(
          CALLOC(static_cast<std::size_t>(from.num_slots), sizeof(NLFilledSlot), kNLInterpretationAccount));
    for (std::int32_t s = 0; s < from.num_slots; ++s) {
      to.slots[s].name = NLCopyText(from.slots[s].name, kNLInterpretationAccount);
      to.slots[s].value = DuplicateNLData(from.slots[s].value, kNLInterpretationAccount);
    }
  }
  // The active pointer is carried over by position: if the source's third interpretation is
  // active, so is the third in the new array.
  if (source->active != nullptr)
    destination->active = destination->interpretations + (source->active - source->interpretations);
}

// The first slot of that name wins. The returned value still belongs to the interpretation, and
// null can mean either no such slot or a slot without a value.
NLData *NLInterpretationFindSlot(const NLInterpretation *interpretation, const char *name) {
  if (interpretation == nullptr || name == nullptr) return nullptr;
  for (std::int32_t s = 0; s < interpretation->num_slots; ++s)
    if (std::strcmp(interpretation->slots[s].name, name) == 0) return interpretation->slots[s].value;
  return nullptr;
}

// Release the result with NLFreeResult, which frees the object and its contents; NLClearResult
// keeps the object for reuse.
NLResult *NLInitializeResult(int *status) {
  auto *result = static_cast<NLResult *>(CALLOC(1, sizeof(NLResult), kNLMiscAccount));
  SetStatus(status, VOXIRA_OK);
  return result;
}

void NLFreeResult(NLResult *result) {
  if (result == nullptr) return;
  NLResultFreeInterpretations(result);
  FREE(result);
}

void NLClearResult(NLResult *result) { NLResultFreeInterpretations(result); }

int NLGetInterpretationScore(NLResult *result, int *words_covered, int *phrases) {
  if (result == nullptr) return VOXIRA_INVALID_OBJECT;
  if (words_covered != nullptr) *words_covered = result->words_covered;
  if (phrases != nullptr) *phrases = result->phrases;
  return VOXIRA_OK;
}

int NLIsScorePerfect(NLResult *result, int *status) {
  if (result == nullptr) {
    SetStatus(status, VOXIRA_INVALID_OBJECT);
    return 0;
  }
  SetStatus(status, VOXIRA_OK);
  // Five words of five covered in one phrase is perfect; the same five in two phrases is not. A
  // cleared result has 0 phrases, so it is not perfect either.
  return result->words_covered == result->total_words && result->phrases == 1;
}

int NLGetNumberOfInterpretations(NLResult *result, int *status) {
  if (result == nullptr) {
    SetStatus(status, VOXIRA_INVALID_OBJECT);
    return 0;
  }
  SetStatus(status, VOXIRA_OK);
  return result->num_interpretations;
}

int NLMakeIthInterpretationActive(NLResult *result, int i) {
  if (result == nullptr) return VOXIRA_INVALID_OBJECT;
  // Positions count from 0, and a refused one leaves the earlier choice active.
  if (i < 0 || i >= result->num_interpretations) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  result->active = result->interpretations + i;
  return VOXIRA_OK;
}

int NLGetNumberOfFilledSlots(NLResult *result, int *status) {
  if (result == nullptr) {
    SetStatus(status, VOXIRA_INVALID_OBJECT);
    return 0;
  }
  SetStatus(status, VOXIRA_OK);
  return result->active != nullptr ? result->active->num_slots : 0;
}

int NLGetIthSlotNameAndType(NLResult *result, int i, char *buffer, int size, int *type) {
  if (buffer == nullptr) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  NLTextBuffer out(buffer, size);
  if (result == nullptr) return VOXIRA_INVALID_OBJECT;
  if (result->active == nullptr || i < 0 || i >= result->active->num_slots) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  const NLFilledSlot &slot = result->active->slots[i];
  if (!out.Append(slot.name)) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  return NLDataValueType(slot.value, type);
}

namespace {

// Each slot becomes its name and value in angle brackets, with a space between slots, and the form
// that is not readable wraps the list in braces. Without an active interpretation that form gives
// {}, while the readable one appends nothing and succeeds.
int InterpretationString(NLResult *result, char *buffer, int size, bool readable) {
  if (buffer == nullptr || size < 1) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  NLTextBuffer out(buffer, size);
  if (result == nullptr) return VOXIRA_INVALID_OBJECT;
  const NLInterpretation *interpretation = result->active;
  if (interpretation == nullptr && readable) return VOXIRA_OK;
  int status = VOXIRA_OK;
  if (!readable && !out.Append("{")) status = VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  for (std::int32_t s = 0; status == VOXIRA_OK && interpretation != nullptr && s < interpretation->num_slots; ++s) {
    const NLFilledSlot &slot = interpretation->slots[s];
    if ((s > 0 && !out.Append(" ")) || !out.Append("<") || !out.Append(slot.name) || !out.Append(" ")) {
      status = VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
      break;
    }
    status = AppendNLDataString(out, slot.value, readable);
    if (status == VOXIRA_OK && !out.Append(">")) status = VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  }
  if (status == VOXIRA_OK && !readable && !out.Append("}")) status = VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  // A failure anywhere discards the text appended so far, so callers do not get a cut-off string.
  if (status != VOXIRA_OK) out.Clear();
  return status;
}

}  // namespace

int NLGetInterpretationString(NLResult *result, char *buffer, int size) {
  return InterpretationString(result, buffer, size, false);
}

int NLGetReadableInterpretationString(NLResult *result, char *buffer, int size) {
  return InterpretationString(result, buffer, size, true);
}

// Removes the first slot of that name from the active interpretation. An unknown name still
// returns VOXIRA_OK.
int NLClearSlot(NLResult *result, const char *slot_name) {
  if (result == nullptr) return VOXIRA_INVALID_OBJECT;
  NLInterpretation *interpretation = result->active;
  if (interpretation == nullptr || slot_name == nullptr) return VOXIRA_OK;
  for (std::int32_t s = 0; s < interpretation->num_slots; ++s) {
    if (std::strcmp(interpretation->slots[s].name, slot_name) != 0) continue;
    FREE(interpretation->slots[s].name);
    FreeNLData(interpretation->slots[s].value, kNLInterpretationAccount, true);
    // With 4 slots and s at 1, the last two move down by one; memmove is needed because the ranges
    // overlap. The old last entry keeps copies of moved pointers but lies beyond the lowered
    // num_slots, so they are not freed twice.
    std::memmove(interpretation->slots + s, interpretation->slots + s + 1,
                 static_cast<std::size_t>(interpretation->num_slots - s - 1) * sizeof(NLFilledSlot));
    --interpretation->num_slots;
    break;
  }
  return VOXIRA_OK;
}
