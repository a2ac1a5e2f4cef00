#pragma once
// The failure a classification-tree reader raises; it never leaves the library (CTreeCreate
// catches it).

class ClassificationTreeException {
 public:
  explicit ClassificationTreeException(const char *message) : message_(message) {}
  // A constant text, valid for the life of the process.
  const char *message() const { return message_; }

 private:
  const char *message_;
};
