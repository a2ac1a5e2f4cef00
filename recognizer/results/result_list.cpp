/*
 * Moves entries round a cycle: the caller takes a cleared one with ResultListGetSpareEntry, fills
 * it and appends it, and ResultListClear puts it back among the spares. Taking, appending,
 * reversing and clearing all set tree_valid to 0, so the next make_backtrace_tree call builds the
 * words afresh. The functions that take a RESULT_LIST from outside test its valid mark first; a
 * null or unmarked list gives 0 or null, or is left alone.
 */
#include "recognizer/results/result_list.h"

#include <cstring>

#include "recognizer/results/result_entry_list.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr char kAccount[] = "backtrace-results";

RESULT_ENTRY *NewEntry() {
  auto *entry = static_cast<RESULT_ENTRY *>(CALLOC(1, sizeof(RESULT_ENTRY), kAccount));
  // An entry appended with its kind still unset is reported by make_backtrace_tree as unknown.
  entry->kind = 'u';
  return entry;
}

void FreeEntry(RESULT_ENTRY *entry) {
  if (entry == nullptr) return;
  ResultEntryClear(entry);
  FREEAndCheck(entry, sizeof(RESULT_ENTRY), kAccount);
}

void FreeEntries(RESULT_ENTRY_LIST *entries) {
  for (int i = 0; i < entries->count; ++i) FreeEntry(entries->items[i]);
  ResultEntryListRelease(entries);
}

void DropTree(RESULT_LIST *list) {
  // Only the top-level array goes; the words and their constituent lists stay with the entries.
  ResultEntryListFree(list->words);
  list->words = nullptr;
  list->tree_valid = 0;
}

void DropWordConfidences(RESULT_LIST *list) {
  if (list->word_confidences != nullptr) {
    FREEAndCheck(list->word_confidences, sizeof(int) * list->num_word_confidences, kAccount);
  }
  list->word_confidences = nullptr;
  list->num_word_confidences = 0;
}

}  // namespace

void ResultEntryClear(RESULT_ENTRY *entry) {
  // The size is recomputed from the text, so a name must be allocated as exactly its length plus
  // the terminator.
  if (entry->name != nullptr) FREEAndCheck(entry->name, std::strlen(entry->name) + 1, kAccount);
  // Frees the array of pointers only: the phones or states in it are entries of the list in their
  // own right.
  ResultEntryListFree(entry->constituents);
  *entry = RESULT_ENTRY{};
  entry->kind = 'u';
}

RESULT_LIST *ResultListNew() {
  auto *list = static_cast<RESULT_LIST *>(CALLOC(1, sizeof(RESULT_LIST), kAccount));
  ResultEntryListInit(&list->entries, kResultListInitialEntries);
  ResultEntryListInit(&list->spare, kResultListInitialEntries);
  for (int i = 0; i < kResultListInitialEntries; ++i) ResultEntryListAppend(&list->spare, NewEntry());
  list->answer_size = kResultListInitialAnswerSize;
  list->answer = static_cast<char *>(CALLOC(list->answer_size, 1, kAccount));
  list->valid = RESULT_LIST_VALID;
  return list;
}

int ResultListIsValid(const RESULT_LIST *list) {
  return list != nullptr && list->valid == RESULT_LIST_VALID ? 1 : 0;
}

int ResultListFree(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return 0;
  FreeEntries(&list->entries);
  FreeEntries(&list->spare);
  FREEAndCheck(list->answer, list->answer_size, kAccount);
  DropTree(list);
  DropWordConfidences(list);
  list->valid = 0;
  FREEAndCheck(list, sizeof(RESULT_LIST), kAccount);
  return 1;
}

int ResultListClear(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return 0;
  for (int i = 0; i < list->entries.count; ++i) {
    RESULT_ENTRY *entry = list->entries.items[i];
    // Clearing has to happen here, because ResultListGetSpareEntry hands a spare entry out as it
    // is.
    ResultEntryClear(entry);
    ResultEntryListAppend(&list->spare, entry);
  }
  list->entries.count = 0;
  list->num_entries = 0;
  list->answer[0] = '\0';
  DropTree(list);
  DropWordConfidences(list);
  return 1;
}

// Until it is appended the entry is in neither array, so one that is taken and then dropped is not
// freed with the list.
RESULT_ENTRY *ResultListGetSpareEntry(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return nullptr;
  list->tree_valid = 0;
  if (list->spare.count > 0) return list->spare.items[--list->spare.count];
  return NewEntry();
}

int ResultListAppendEntry(RESULT_LIST *list, RESULT_ENTRY *entry) {
  if (!ResultListIsValid(list) || entry == nullptr) return 0;
  ResultEntryListAppend(&list->entries, entry);
  list->num_entries = list->entries.count;
  list->tree_valid = 0;
  return 1;
}

int ResultListReverse(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return 0;
  ResultEntryListReverse(&list->entries);
  list->tree_valid = 0;
  return 1;
}

int ResultListSumWordScores(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return 0;
  int sum = 0;
  for (int i = 0; i < list->entries.count; ++i) {
    const RESULT_ENTRY *entry = list->entries.items[i];
    // Phones and states lie within the frames of their word, so adding their scores would count
    // those frames again.
    if (entry->kind == 'w') sum += entry->score;
  }
  list->word_score_total = sum;
  return sum;
}

int ResultListIsReversed(const RESULT_LIST *list) {
  if (!ResultListIsValid(list) || list->entries.count < 2) return 0;
  const RESULT_ENTRY *first = list->entries.items[0];
  const RESULT_ENTRY *last = list->entries.items[list->entries.count - 1];
  // One later frame is enough. With a first entry of 40 to 60 and a last of 0 to 12 the list is
  // reversed, and ResultListSetTimes gives start 0 and end 60.
  return first->start_frame > last->start_frame || first->end_frame > last->end_frame ? 1 : 0;
}

void ResultListSetTimes(RESULT_LIST *list) {
  if (!ResultListIsValid(list) || list->entries.count == 0) return;
  const RESULT_ENTRY *first = list->entries.items[0];
  const RESULT_ENTRY *last = list->entries.items[list->entries.count - 1];
  if (ResultListIsReversed(list)) {
    list->start_frame = last->start_frame;
    list->end_frame = first->end_frame;
  } else {
    list->start_frame = first->start_frame;
    list->end_frame = last->end_frame;
  }
  // Both end frames belong to the list, so 0 to 60 lasts 61 frames.
  list->duration = list->end_frame - list->start_frame + 1;
}

RESULT_ENTRY *ResultListGetEntry(const RESULT_LIST *list, int i) {
  if (!ResultListIsValid(list) || i < 0 || i >= list->entries.count) return nullptr;
  return list->entries.items[i];
}

int ResultListGetNumEntries(const RESULT_LIST *list) {
  return ResultListIsValid(list) ? list->entries.count : 0;
}

// The text is the list's own buffer: the pointer goes stale when ResultListMakeAnswerString grows
// it or the list is freed.
const char *ResultListGetAnswerString(const RESULT_LIST *list) {
  return ResultListIsValid(list) ? list->answer : nullptr;
}

int ResultListGetTotalScore(const RESULT_LIST *list) { return ResultListIsValid(list) ? list->total_score : 0; }

void ResultListSetTotalScore(RESULT_LIST *list, int score) {
  if (ResultListIsValid(list)) list->total_score = score;
}

int ResultListGetConfidence(const RESULT_LIST *list) { return ResultListIsValid(list) ? list->confidence : 0; }

void ResultListSetConfidence(RESULT_LIST *list, int confidence) {
  if (ResultListIsValid(list)) list->confidence = confidence;
}

void ResultListSetWordCountOverride(RESULT_LIST *list, int count) {
  if (ResultListIsValid(list)) list->word_count_override = count;
}

int ResultListGetNumWords(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return 0;
  // Runs even when an override is set, so asking for the count also refreshes the times, the
  // word-score total and the parent links.
  make_backtrace_tree(list);
  if (list->word_count_override != 0) return list->word_count_override;
  // An emptied list keeps its old num_words, so the missing tree is what makes the count 0.
  return list->words != nullptr ? list->num_words : 0;
}

int ResultListSetWordConfidences(RESULT_LIST *list, int count, const int *values) {
  if (!ResultListIsValid(list)) return 0;
  // Dropping comes before the count is checked, so a call with count 0 clears the old values;
  // values must not point into the list's own array.
  DropWordConfidences(list);
  if (count < 1 || values == nullptr) return 0;
  list->word_confidences = static_cast<int *>(MALLOC(count, sizeof(int), kAccount));
  std::memcpy(list->word_confidences, values, sizeof(int) * count);
  list->num_word_confidences = count;
  return 1;
}

int ResultListGetWordConfidences(const RESULT_LIST *list, int max, int *values) {
  if (!ResultListIsValid(list) || list->word_confidences == nullptr || values == nullptr) return 0;
  // With 5 values stored, a max of 3 copies 3 and a max of 9 copies 5; a negative max copies
  // nothing and returns 0.
  const int n = max < list->num_word_confidences ? max : list->num_word_confidences;
  for (int i = 0; i < n; ++i) values[i] = list->word_confidences[i];
  return n > 0 ? n : 0;
}
