/*
 * Compares two NL values by walking them in parallel. The tags must agree first, then the contents
 * are compared by kind, and nested feature values, list items and call arguments come back through
 * NLDataCompare. Since a null equals everything at each level, equality is not transitive: 1
 * equals null and null equals 2, yet 1 differs from 2.
 */
#include "nl/nl_data_compare.h"

#include <cstring>

#include "utilities/messages.h"

namespace {

bool IsTrailingSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

std::size_t TrimmedLength(const char *text) {
  std::size_t length = std::strlen(text);
  while (length > 0 && IsTrailingSpace(text[length - 1])) --length;
  return length;
}

bool StringsEqual(const char *a, const char *b) {
  std::size_t length = TrimmedLength(a);
  // The lengths are compared first, so memcmp stays inside both texts; "yes \n" and "yes" both
  // trim to 3 and are equal.
  return length == TrimmedLength(b) && std::memcmp(a, b, length) == 0;
}

bool StructuresEqual(const NLStructureData &a, const NLStructureData &b) {
  if (a.count != b.count) return false;
  if (a.count <= 0) return true;
  // Each feature of B must be the match of some feature of A.
  bool *matched = new bool[static_cast<std::size_t>(b.count)]();
  bool equal = true;
  for (std::int32_t i = 0; i < a.count && equal; ++i) {
    std::int32_t j = 0;
    while (j < b.count && std::strcmp(a.features[i].name, b.features[j].name) != 0) ++j;
    if (j == b.count || !NLDataCompare(a.features[i].value, b.features[j].value))
      equal = false;
    else
      matched[j] = true;
  }
  // Equal counts do not suffice when names repeat: if A has x, x and B has x, y, both features of
  // A pair with B's x, and the unmatched y makes the result false.
  for (std::int32_t j = 0; j < b.count && equal; ++j) equal = matched[j];
  delete[] matched;
  return equal;
}

bool ArraysEqual(NLData *const *a, NLData *const *b, std::int32_t count) {
  for (std::int32_t i = 0; i < count; ++i)
    if (!NLDataCompare(a[i], b[i])) return false;
  return true;
}

}  // namespace

int NLDataCompare(const NLData *a, const NLData *b) {
  if (a == nullptr || b == nullptr) return 1;
  if (a->tag != b->tag) return 0;
  switch (a->tag) {
    case kNLInt:
      return a->integer == b->integer;
    case kNLString:
      return StringsEqual(a->string, b->string);
    case kNLStructure:
      return StructuresEqual(a->structure, b->structure);
    case kNLList:
      // ArraysEqual indexes both arrays with one count, so the counts must be found equal before
      // it runs.
      return a->list.count == b->list.count && ArraysEqual(a->list.items, b->list.items, a->list.count);
    case kNLVariable:
      if (a->variable.index != b->variable.index || a->variable.count != b->variable.count) return 0;
      for (int i = 0; i < a->variable.count; ++i)
        if (std::strcmp(a->variable.path[i], b->variable.path[i]) != 0) return 0;
      return 1;
    case kNLFunctionCall:
      return a->call.builtin == b->call.builtin && a->call.code == b->call.code && a->call.count == b->call.count &&
             ArraysEqual(a->call.args, b->call.args, a->call.count);
    case kNLFloat:
      return !(a->real < b->real || a->real > b->real);
    default:
      report_nonfatal_error("NLDataCompare", "Unexpected value type!\n");
      return 0;
  }
}
