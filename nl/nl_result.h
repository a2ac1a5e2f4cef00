#pragma once
// NLResult: the interpretations of one sentence. Each interpretation is an ordered set of filled
// slots (unique names, each with an owned value); one of them is active, and the public getters
// read the active one. The result owns everything reachable from it.

#include <cstdint>

#include "nl/nl_data.h"

struct NLFilledSlot {
  char *name;
  NLData *value;
};

struct NLInterpretation {
  std::int32_t num_slots;
  NLFilledSlot *slots;
};

struct NLResult {
  std::int32_t num_interpretations;
  NLInterpretation *interpretations;
  NLInterpretation *active;    // points into `interpretations`, or null
  std::int32_t words_covered;  // -1 while assembly is still searching
  std::int32_t phrases;
  std::int32_t total_words;
};

// Primitives used across the NL code.
int NLResultInit(NLResult *result);
// Frees every interpretation; both score words become 0, the total words stay.
void NLResultFreeInterpretations(NLResult *result);
// Adds one empty active interpretation when there is none.
void NLResultEnsureInterpretation(NLResult *result);
// Deep copy of the source into the destination, whose earlier interpretations are released
// first; the active interpretation keeps its index.
void NLResultCopy(const NLResult *source, NLResult *destination);
// The value of a slot of the interpretation, null when it or the slot is missing.
NLData *NLInterpretationFindSlot(const NLInterpretation *interpretation, const char *name);

// Public operations; statuses as in voxira_status.h. Out-pointers may be null.
NLResult *NLInitializeResult(int *status);
void NLFreeResult(NLResult *result);
void NLClearResult(NLResult *result);
int NLGetInterpretationScore(NLResult *result, int *words_covered, int *phrases);
int NLIsScorePerfect(NLResult *result, int *status);
int NLGetNumberOfInterpretations(NLResult *result, int *status);
int NLMakeIthInterpretationActive(NLResult *result, int i);
int NLGetNumberOfFilledSlots(NLResult *result, int *status);
int NLGetIthSlotNameAndType(NLResult *result, int i, char *buffer, int size, int *type);
int NLGetInterpretationString(NLResult *result, char *buffer, int size);
int NLGetReadableInterpretationString(NLResult *result, char *buffer, int size);
int NLClearSlot(NLResult *result, const char *slot_name);
