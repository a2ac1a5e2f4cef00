/*
 * Checks for '@' at both ends itself and leaves every other non-empty word to IsPauseWord.
 */
#include "lexicon/dictionary/answer_pause_word.h"

#include <cstring>

#include "lexicon/compile/null_skipping.h"

bool IsAnswerPauseWord(const char *word) {
  if (word == nullptr || word[0] == '\0') return false;
  const std::size_t n = std::strlen(word);
  if (word[0] == '@' && word[n - 1] == '@') return true;
  return IsPauseWord(word);
}
