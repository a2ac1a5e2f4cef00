/*
 * Decides whether values fit patterns and whether a slot with its value fits a condition tree. A
 * condition leaf first tests the slot against a slot or class index and then the value against an
 * optional pattern, while the other condition types combine the answers of their children by
 * recursion.
 */
#include "nl/nl_match.h"

#include <cstring>

#include "nl/nl_data_compare.h"
#include "utilities/messages.h"

bool NLPatternMatches(const NLData *value, const NLData *pattern) {
  if (value == nullptr || pattern == nullptr) return value == nullptr && pattern == nullptr;
  if (pattern->tag == kNLStructure) {
    if (value->tag != kNLStructure) return false;
    for (std::int32_t i = 0; i < pattern->structure.count; ++i) {
      const NLFeature &wanted = pattern->structure.features[i];
      bool found = false;
      // The order of features does not matter, and a feature with the right name but an unfitting
      // value does not end the search.
      for (std::int32_t j = 0; j < value->structure.count && !found; ++j) {
        const NLFeature &have = value->structure.features[j];
        found = std::strcmp(have.name, wanted.name) == 0 && NLPatternMatches(have.value, wanted.value);
      }
      if (!found) return false;
    }
    return true;
  }
  if (pattern->tag == kNLList) {
    // The counts must agree first, because the loop indexes both lists by the pattern's count.
    if (value->tag != kNLList || value->list.count != pattern->list.count) return false;
    for (std::int32_t i = 0; i < pattern->list.count; ++i)
      if (!NLPatternMatches(value->list.items[i], pattern->list.items[i])) return false;
    return true;
  }
  return NLDataCompare(value, pattern) == 1;
}

bool NLSlotIsMember(std::int32_t slot, std::int32_t class_index, const NLClassInfo &info) {
  if (class_index == 0 || class_index == slot) return true;
  // Class indices lie above the slot indices. With 5 slots, index 3 names another slot and fails,
  // while index 7 is looked up in the slot's membership list.
  if (class_index <= info.slot_count) return false;
  if (slot < 1 || slot > info.slot_count || info.membership == nullptr) return false;
  for (std::int32_t k = 0; k < info.membership_counts[slot]; ++k)
    if (info.membership[slot][k] == class_index) return true;
  return false;
}

bool SlotConditionMatches(std::int32_t slot, const NLData *value, const NLSlotCondition *condition, const NLClassInfo &info) {
  switch (condition->type) {
    case kNLSpecSlot:
      return NLSlotIsMember(slot, condition->index, info) &&
             (condition->pattern == nullptr || NLPatternMatches(value, condition->pattern));
    case kNLSpecNot:
      // A negation without a child is false, not true.
      return condition->count > 0 && !SlotConditionMatches(slot, value, condition->conditions[0], info);
    case kNLSpecAny:
      // An empty list of alternatives matches nothing, whereas an empty kNLSpecAll below matches
      // everything.
      for (std::int32_t i = 0; i < condition->count; ++i)
        if (SlotConditionMatches(slot, value, condition->conditions[i], info)) return true;
      return false;
    case kNLSpecAll:
      for (std::int32_t i = 0; i < condition->count; ++i)
        if (!SlotConditionMatches(slot, value, condition->conditions[i], info)) return false;
      return true;
    default:
      report_nonfatal_error("SlotSpecMatches", "Unknown slot spec type!\n");
      return false;
  }
}
