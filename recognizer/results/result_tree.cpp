// The tree view of a result list: the states that end before a phone (and after the previous
// phone) are that phone's, and the phones before a word are that word's.
#include "recognizer/results/result_entry_list.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {
// Starting sizes only; the arrays grow when more entries arrive.
constexpr int kPendingStates = 3;
constexpr int kPendingPhones = 10;
constexpr int kWords = 10;
}  // namespace

int make_backtrace_tree(RESULT_LIST *list) {
  static const char kFunction[] = "make_backtrace_tree";
  if (!ResultListIsValid(list) || list->entries.count == 0) return 0;
  // A list without words has no word array, so it is gone through again, and reported again, on
  // each call.
  if (list->tree_valid && list->words != nullptr) return 1;

  ResultListSumWordScores(list);
  ResultListSetTimes(list);
  const int reversed = ResultListIsReversed(list);
  // The pass below needs time order, where states come before their phone and phones before their
  // word. The flag is kept so that the caller's order can be put back at the end.
  if (reversed) ResultEntryListReverse(&list->entries);

  ResultEntryListFree(list->words);
  list->words = nullptr;
  list->num_words = 0;

  RESULT_ENTRY_LIST *states = ResultEntryListNew(kPendingStates);
  RESULT_ENTRY_LIST *phones = ResultEntryListNew(kPendingPhones);
  RESULT_ENTRY_LIST *words = ResultEntryListNew(kWords);
  for (int i = 0; i < list->entries.count; ++i) {
    RESULT_ENTRY *entry = list->entries.items[i];
    // Lists from an earlier build belong to the entries and are freed before new ones are
    // attached.
    ResultEntryListFree(entry->constituents);
    entry->constituents = nullptr;
    entry->parent = nullptr;
    entry->owner = nullptr;
    switch (entry->kind) {
      case 's':
        ResultEntryListAppend(states, entry);
        break;
      case 'p':
        // The phone takes over the pending list itself, so a fresh one must follow. The kinds s s
        // s p s s p w give phones of 3 and 2 states and a word of 2 phones.
        entry->constituents = states;
        states = ResultEntryListNew(kPendingStates);
        ResultEntryListAppend(phones, entry);
        break;
      case 'w':
        entry->constituents = phones;
        phones = ResultEntryListNew(kPendingPhones);
        ResultEntryListAppend(words, entry);
        ++list->num_words;
        break;
      default:
        report_nonfatal_error(kFunction, "Unknown backtrace type for result entry %d!\n", i);
        break;
    }
  }
  // States or phones with nothing after them to take them stay in the flat list with a null
  // parent; only the pending arrays go.
  ResultEntryListFree(states);
  ResultEntryListFree(phones);

  int made = 0;
  if (words->count == 0) {
    report_nonfatal_error(kFunction, "Didn't find any words in result list!\n");
    ResultEntryListFree(words);
  } else {
    list->words = words;
    for (int w = 0; w < words->count; ++w) {
      RESULT_ENTRY *word = words->items[w];
      word->owner = &list->entries;
      for (int p = 0; p < word->constituents->count; ++p) {
        RESULT_ENTRY *phone = word->constituents->items[p];
        phone->parent = word;
        // A phone's list is present but empty when no states came before it.
        RESULT_ENTRY_LIST *phone_states = phone->constituents;
        for (int s = 0; phone_states != nullptr && s < phone_states->count; ++s) phone_states->items[s]->parent = phone;
      }
    }
    made = 1;
  }

  // Reverses the array directly, because ResultListReverse would mark the new tree as out of date.
  if (reversed) ResultEntryListReverse(&list->entries);
  list->tree_valid = 1;
  return made;
}
