/*
 * Writes the names of a list's word entries into a caller's buffer or the list's own. Both forms
 * walk the flat entries and pass over phones and states, so neither needs the tree. They differ
 * when space runs out: the plain form stops before the word that does not fit, while the pretty
 * form cuts it and returns 0. ResultListMakeAnswerString takes that 0 as the signal to try a
 * larger buffer.
 */
#include "recognizer/results/result_strings.h"

#include <cstring>
#include <string>

#include "lexicon/dictionary/answer_pause_word.h"
#include "recognizer/results/result_list.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

const char *NameOf(const RESULT_ENTRY *entry) { return entry->name != nullptr ? entry->name : ""; }

bool HasEntries(const RESULT_LIST *list) { return ResultListIsValid(list) && list->entries.count > 0; }

}  // namespace

char *convert_results_to_string(BACKTRACE *, RESULT_LIST *list, char *buffer, int size, int skip_pauses,
                                int with_frames) {
  if (buffer == nullptr || size <= 0) return buffer;
  buffer[0] = '\0';
  if (!HasEntries(list)) return buffer;
  int used = 0;
  for (int i = 0; i < list->entries.count; ++i) {
    const RESULT_ENTRY *entry = list->entries.items[i];
    if (entry->kind != 'w') continue;
    if (skip_pauses && IsAnswerPauseWord(entry->name)) continue;
    std::string text = NameOf(entry);
    if (with_frames) text += " (" + std::to_string(entry->end_frame) + ")";
    const int length = static_cast<int>(text.size());
    // The word needs its length plus a terminator: "hello" fits in 6 bytes but not in 5. The loop
    // stops here, so a shorter word further on is not put in place of the one left out.
    if (size - used <= length) {
      report_warning("convert_results_to_string",
                     "result buffer too small to fit one or more words; truncating word '%s' and on.\n", text.c_str());
      break;
    }
    std::memcpy(buffer + used, text.data(), length);
    used += length;
    // The blank only when the terminator still fits after it.
    if (used + 1 < size) buffer[used++] = ' ';
    buffer[used] = '\0';
  }
  // Each word may leave a blank behind it for the next one; the last blank is taken off.
  if (used > 0 && buffer[used - 1] == ' ') buffer[--used] = '\0';
  return buffer;
}

char *convert_results_to_string(BACKTRACE *bt, RESULT_LIST *list, char *buffer, int size) {
  return convert_results_to_string(bt, list, buffer, size, 1, 0);
}

int convert_results_to_pretty_string(BACKTRACE *, RESULT_LIST *list, char *buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  buffer[0] = '\0';
  if (!HasEntries(list)) {
    report_warning("convert_results_to_pretty_string", "empty backtrace\n");
    return 0;
  }
  int used = 0;
  for (int i = 0; i < list->entries.count; ++i) {
    const RESULT_ENTRY *entry = list->entries.items[i];
    if (entry->kind != 'w' || IsAnswerPauseWord(entry->name)) continue;
    const char *word = NameOf(entry);
    const int length = static_cast<int>(std::strlen(word));
    // Room is asked for the word, its blank and the terminator, with one byte to spare. In 10
    // bytes "hello" passes (7 < 10), then "you" does not (6 + 3 + 2 = 11), and the text becomes
    // "hello ...".
    if (used + length + 2 >= size) {
      // Cut: as much of the word as fits before the last three places, which get the dots.
      const int terminator = size - 1;
      const int dots = terminator >= 3 ? terminator - 3 : 0;
      // When less than three places are left, used is already past dots: nothing is copied and the
      // dots overwrite the end of the earlier text.
      for (int k = used; k < dots; ++k) buffer[k] = word[k - used];
      for (int k = dots; k < terminator; ++k) buffer[k] = '.';
      buffer[terminator] = '\0';
      return 0;
    }
    std::memcpy(buffer + used, word, length);
    used += length;
    buffer[used++] = ' ';
    buffer[used] = '\0';
  }
  if (used > 0 && buffer[used - 1] == ' ') buffer[--used] = '\0';
  return 1;
}

void ResultListMakeAnswerString(RESULT_LIST *list) {
  if (!ResultListIsValid(list)) return;
  list->answer[0] = '\0';
  // The pretty form also returns 0 for an empty list, which would keep the loop below doubling
  // without end.
  if (list->entries.count == 0) return;
  while (!convert_results_to_pretty_string(nullptr, list, list->answer, list->answer_size)) {
    const int grown = list->answer_size * 2;
    // The old text need not be kept, as each try writes from the start; answer_size must still be
    // the old size here.
    FREEAndCheck(list->answer, list->answer_size, "backtrace-results");
    list->answer = static_cast<char *>(CALLOC(grown, 1, "backtrace-results"));
    list->answer_size = grown;
  }
}
