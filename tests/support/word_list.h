/*
 * Serves an in-memory vocabulary through the word-set interface; the ordered set drops duplicates
 * and fixes each word's index by byte order, so {"b", "a", "b"} gives "a" at 0 and "b" at 1.
 */
#pragma once
// A sorted set of words standing in for a vocabulary in dictionary tests.

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <set>
#include <string>

#include "lexicon/dictionary/word_set.h"

namespace mivra_test {

class WordList : public WordSet {
 public:
  WordList(std::initializer_list<const char *> words) : words_(words.begin(), words.end()) {}
  int SearchWord(const char *word) override { return words_.count(word) ? 1 : 0; }
  int GetNumWords() override { return static_cast<int>(words_.size()); }
  int GetWordN(int i, char *buffer) override {
    // Cleared first, so an index out of range leaves an empty string.
    buffer[0] = '\0';
    if (i < 0 || i >= GetNumWords()) return 0;
    const std::string &word = *std::next(words_.begin(), i);
    std::strcpy(buffer, word.c_str());
    return 1;
  }

 private:
  std::set<std::string> words_;
};

}  // namespace mivra_test
