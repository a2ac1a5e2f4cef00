/*
 * Builds a null-terminated array of C strings from heap copies of the given texts. Reserve must
 * succeed once before Append, which enters each copy in both lists; the destructor frees texts
 * through the private list alone.
 */
#include "java/native/argument_vector.h"

#include <cstdlib>
#include <cstring>

namespace trovik {

ArgumentVector::~ArgumentVector() {
  for (int i = 0; i < copied_; ++i) std::free(copies_[i]);
  std::free(copies_);
  std::free(vector_);
}

bool ArgumentVector::Reserve(int texts) {
  if (vector_ != nullptr || texts < 0) return false;
  // With a program name, 3 texts take 3 + 1 + 1 = 5 slots; calloc's zeroing supplies the closing
  // null, which Append never writes.
  std::size_t slots = static_cast<std::size_t>(texts) + static_cast<std::size_t>(FirstText()) + 1;
  vector_ = static_cast<char **>(std::calloc(slots, sizeof(char *)));
  copies_ = static_cast<char **>(std::calloc(static_cast<std::size_t>(texts) + 1, sizeof(char *)));
  if (vector_ == nullptr || copies_ == nullptr) return false;
  capacity_ = texts;
  // The builders never write through slot 0; the vector's type is theirs.
  if (program_name_ != nullptr) vector_[0] = const_cast<char *>(program_name_);
  count_ = FirstText();
  return true;
}

bool ArgumentVector::Append(const char *text, std::size_t length) {
  if (vector_ == nullptr || copied_ == capacity_) return false;
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy == nullptr) return false;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  copies_[copied_++] = copy;
  vector_[count_++] = copy;
  return true;
}

}  // namespace trovik
