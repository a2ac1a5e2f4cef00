#pragma once
// The set of words that a dictionary operation is restricted to or checked against. The
// dictionary only asks these three questions of it, so any sorted word collection can serve.

class WordSet {
 public:
  virtual ~WordSet() = default;
  // 1 when the word is in the set, else 0.
  virtual int SearchWord(const char *word) = 0;
  // The number of distinct words.
  virtual int GetNumWords() = 0;
  // The i-th word in the set's order: 1 with it in the buffer (room for 1024 characters), else 0.
  virtual int GetWordN(int i, char *buffer) = 0;
};
