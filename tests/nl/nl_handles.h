#pragma once
// Value handles that free themselves, and builders of values through the handle operations, for
// the NL tests.

#include <initializer_list>
#include <string>
#include <utility>

#include "nl/nl_value.h"

namespace nl_test {

class Handle {
 public:
  Handle() : value_(NLNewValue(nullptr)) {}
  ~Handle() { NLFreeValue(value_); }
  Handle(const Handle &) = delete;
  Handle &operator=(const Handle &) = delete;
  NLValue *get() const { return value_; }
  operator NLValue *() const { return value_; }

 private:
  NLValue *value_;
};

inline void SetInt(NLValue *handle, int integer) { NLSetValueToInt(handle, integer); }
inline void SetString(NLValue *handle, const char *text) { NLSetValueToString(handle, text); }

// A structure of (name, integer) features in the order given.
inline void SetIntStructure(NLValue *handle, std::initializer_list<std::pair<const char *, int>> features) {
  NLSetValueToEmptyStructure(handle);
  Handle item;
  for (const auto &[name, integer] : features) {
    NLSetValueToInt(item, integer);
    NLAddFeatureValuePairToStructure(handle, name, item);
  }
}

inline void SetIntList(NLValue *handle, std::initializer_list<int> items) {
  NLSetValueToEmptyList(handle);
  Handle item;
  for (int integer : items) {
    NLSetValueToInt(item, integer);
    NLAddItemToList(handle, item);
  }
}

// The plain text form of what the handle holds ("<status N>" when that fails).
inline std::string Text(NLValue *handle) {
  char buffer[2048];
  int status = NLGetValueAsString(handle, buffer, sizeof buffer);
  return status == 0 ? std::string(buffer) : "<status " + std::to_string(status) + ">";
}

}  // namespace nl_test
