#pragma once
// A word set built in memory: sorted, each word once. The compilers collect the words of a
// grammar in one, and a dictionary recipe the words it still has to find.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "lexicon/dictionary/word_set.h"

class SortedWords : public WordSet {
 public:
  SortedWords() = default;
  template <typename Iterator>
  SortedWords(Iterator first, Iterator last) {
    for (; first != last; ++first) Add(*first);
  }
  void Add(const std::string &word) {
    const auto at = std::lower_bound(words_.begin(), words_.end(), word);
    if (at == words_.end() || *at != word) words_.insert(at, word);
  }
  // Removes the i-th word; false outside the set.
  bool Delete(int i) {
    if (i < 0 || i >= GetNumWords()) return false;
    words_.erase(words_.begin() + i);
    return true;
  }
  int SearchWord(const char *word) override {
    return std::binary_search(words_.begin(), words_.end(), std::string(word)) ? 1 : 0;
  }
  int GetNumWords() override { return static_cast<int>(words_.size()); }
  int GetWordN(int i, char *buffer) override {
    buffer[0] = '\0';
    if (i < 0 || i >= GetNumWords()) return 0;
    std::snprintf(buffer, 1024, "%s", words_[static_cast<std::size_t>(i)].c_str());
    return 1;
  }
  const std::vector<std::string> &words() const { return words_; }

 private:
  std::vector<std::string> words_;
};
