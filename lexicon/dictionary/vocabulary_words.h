#pragma once
// A vocabulary seen through the two small interfaces that the dictionary and the grammar
// compilers ask of a set of words: questions about the set, and a place to add names.

#include "lexicon/compile/model_names.h"
#include "lexicon/dictionary/vocabulary.h"
#include "lexicon/dictionary/word_set.h"

class VocabularyWords : public WordSet, public WordCollector {
 public:
  // The vocabulary stays the caller's.
  explicit VocabularyWords(Vocabulary *vocabulary) : vocabulary_(vocabulary) {}
  int SearchWord(const char *word) override { return VocabularySearchWord(vocabulary_, word); }
  // A missing vocabulary counts as empty here: the interface has no error value.
  int GetNumWords() override {
    const int count = VocabularyGetNumWords(vocabulary_);
    return count > 0 ? count : 0;
  }
  int GetWordN(int i, char *buffer) override { return VocabularyGetWordN(vocabulary_, i, buffer); }
  int AddWord(const char *word) override { return VocabularyAddWord(vocabulary_, word); }

 private:
  Vocabulary *vocabulary_;
};
