#pragma once
// Matching values against patterns, slots against classes, and slots with values against slot
// conditions.

#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_data.h"

// An absent value matches only an absent pattern; a structure pattern needs each of its
// features matched by a feature of the value (which may have more); a list pattern matches
// item by item; other patterns compare as NLDataCompare does.
bool NLPatternMatches(const NLData *value, const NLData *pattern);
// Class 0 and the slot's own index match; another slot index does not; a class index matches
// when the slot's membership list holds it.
bool NLSlotIsMember(std::int32_t slot, std::int32_t class_index, const NLClassInfo &info);
bool SlotConditionMatches(std::int32_t slot, const NLData *value, const NLSlotCondition *condition, const NLClassInfo &info);
