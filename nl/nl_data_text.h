#pragma once
// Text forms of NL values and the bounded buffer they are written into. Numbers are printed the
// same whatever locale the host has set.

#include <cstddef>

#include "nl/nl_data.h"

// Appends whole pieces to a caller's buffer of `size` characters: a piece is written only when it
// fits together with the terminating zero, so a failed append keeps what fitted before.
class NLTextBuffer {
 public:
  // Empties the buffer when it has room for the terminator.
  NLTextBuffer(char *buffer, int size);
  bool Append(const char *text);
  bool Append(const char *text, std::size_t length);
  // Empties the buffer again.
  void Clear();

 private:
  char *buffer_;
  std::size_t size_;
  std::size_t length_ = 0;
};

// Appends the text form of a value: 0, 21 when a piece did not fit, 1 for a variable reference,
// a function call or an invalid tag (reported). An absent value writes nothing. `readable`
// quotes strings that hold any of > [ ] ( ).
int AppendNLDataString(NLTextBuffer &out, const NLData *value, bool readable);
// The same into a buffer that is emptied first.
int GetNLDataString(char *buffer, int size, const NLData *value, bool readable);
