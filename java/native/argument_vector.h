#pragma once
// The argument vector handed to the configuration builders. The builders drop the arguments
// they consume from the vector and close the gaps, so the vector alone no longer tells which
// copies were made: every copy is also kept in a list of its own and freed from there.

#include <cstddef>

namespace trovik {

class ArgumentVector {
 public:
  // With a program name, slot 0 holds it (not a copy) and the texts follow from slot 1; without
  // one the texts start at slot 0.
  explicit ArgumentVector(const char *program_name) : program_name_(program_name) {}
  ~ArgumentVector();
  ArgumentVector(const ArgumentVector &) = delete;
  ArgumentVector &operator=(const ArgumentVector &) = delete;

  // Room for `texts` texts and a terminating null slot. False when memory runs out.
  bool Reserve(int texts);
  // Appends a copy of `length` bytes of `text`, terminated. False when memory runs out or the
  // reserved room is full.
  bool Append(const char *text, std::size_t length);

  // What the builders take: the count (slot 0 included when there is a program name) and the
  // vector, null after the last text.
  int *count() { return &count_; }
  char **vector() { return vector_; }
  // The slots that hold texts after a builder ran: slot 0 is skipped when it is the program name.
  int FirstText() const { return program_name_ != nullptr ? 1 : 0; }

 private:
  const char *program_name_;
  char **vector_ = nullptr;
  char **copies_ = nullptr;  // every copy made, in order, whatever the builders did to the vector
  int capacity_ = 0;         // texts
  int copied_ = 0;
  int count_ = 0;
};

}  // namespace trovik
