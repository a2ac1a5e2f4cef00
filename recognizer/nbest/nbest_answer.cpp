/*
 * Holds a recognized word sequence and provides its comparison and its text. Comparison and text
 * both take the words from the back of the list to the front, so the last element is the first
 * word written. Pause words can be ignored in comparisons and are left out of the text.
 */
#include "recognizer/nbest/nbest_answer.h"

#include <cstring>

#include "utilities/messages.h"

bool NBestIsPauseWord(const char *word) {
  if (word == nullptr) return false;
  const std::size_t n = std::strlen(word);
  // Two tests are needed because "-pau-" does not end in "-pau". The length test keeps the suffix
  // pointer inside short words.
  return std::strcmp(word, "-pau-") == 0 || (n >= 4 && std::strcmp(word + n - 4, "-pau") == 0);
}

void NBestAnswer::Clear() {
  words.clear();
  tags.clear();
  score = complete = score_offset = grammar_offset = 0;
  reject = false;
}

void NBestAnswer::CopyFrom(const NBestAnswer &other) {
  words = other.words;
  tags = other.tags;
  score = other.score;
  complete = other.complete;
  score_offset = other.score_offset;
  grammar_offset = other.grammar_offset;
  reject = other.reject;
}

namespace {

int CompareWordLists(const std::vector<const char *> &a, const std::vector<const char *> &b) {
  // Length decides before any word is looked at, so a one-word answer sorts ahead of a two-word
  // answer whatever the words are.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = a.size(); i-- > 0;) {
    // Equal pointers skip the string comparison; different pointers to the same text still compare
    // equal. A null word counts as an empty one.
    if (a[i] == b[i]) continue;
    const int order = std::strcmp(a[i] != nullptr ? a[i] : "", b[i] != nullptr ? b[i] : "");
    if (order != 0) return order;
  }
  return 0;
}

std::vector<const char *> NonPauseWords(const NBestAnswer &a) {
  std::vector<const char *> kept;
  for (const char *word : a.words) {
    // A null entry is not a pause here and is kept, so it still counts toward the length.
    if (word != nullptr && NBestIsPauseWord(word)) continue;
    if (static_cast<int>(kept.size()) == kNBestMaxKeptWords) {
      // Words beyond the limit are compared as if absent; such answers are not expected.
      report_warning("NBestComparePauseBlind", "Answer of more than %d words compared on its first %d\n",
                     kNBestMaxKeptWords, kNBestMaxKeptWords);
      break;
    }
    kept.push_back(word);
  }
  return kept;
}

}  // namespace

int NBestCompareWords(const NBestAnswer &a, const NBestAnswer &b) { return CompareWordLists(a.words, b.words); }

int NBestComparePauseBlind(const NBestAnswer &a, const NBestAnswer &b) {
  // An answer of "-pau-" and "yes" equals one of "yes" alone, since the pause is dropped before
  // lengths are compared.
  return CompareWordLists(NonPauseWords(a), NonPauseWords(b));
}

int NBestAnswerText(const NBestAnswer &a, char *buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  int used = 0;
  for (std::size_t i = a.words.size(); i-- > 0;) {
    const char *word = a.words[i];
    if (word == nullptr || NBestIsPauseWord(word)) continue;
    const int length = static_cast<int>(std::strlen(word));
    // Room is needed for the word, a space and the terminator: "yes" fits a buffer of 5 but not of
    // 4. On failure the buffer still holds the earlier words, terminated.
    if (used + length + 1 >= size) return 0;
    std::memcpy(buffer + used, word, static_cast<std::size_t>(length));
    used += length;
    buffer[used++] = ' ';
    // Terminating after each word keeps the buffer a valid string throughout. The text ends in a
    // space, or is empty when there was nothing but pauses.
    buffer[used] = '\0';
  }
  return 1;
}
