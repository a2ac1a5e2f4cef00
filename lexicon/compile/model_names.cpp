/*
 * Picks a phone's model by building its possible names from the most to the least specific and
 * taking the first that the inventory holds. One entry point uses the names as given, the other
 * first strips each to its core; both end in the same search.
 */
#include "lexicon/compile/model_names.h"

#include <cstring>

#include "lexicon/dictionary/word_set.h"
#include "utilities/messages.h"

namespace {

// A null inventory matches nothing and so ends in the message and 0. The output is written on a
// hit and otherwise left alone.
int FindBest(WordSet *inventory, const char *prefix, int number, const std::string &left, const std::string &phone,
             const std::string &right, std::string *out, const char *function) {
  std::string candidates[5];
  int n = 0;
  // Prefix "w", phone "a" and number 2 give "w-a-2". Without a prefix the list starts at the
  // triphone.
  if (prefix != nullptr) candidates[n++] = std::string(prefix) + "-" + phone + "-" + std::to_string(number);
  candidates[n++] = TriphoneName(left, phone, right);
  candidates[n++] = LeftBiphoneName(left, phone);
  candidates[n++] = RightBiphoneName(phone, right);
  candidates[n++] = phone;
  for (int i = 0; i < n; ++i) {
    if (inventory != nullptr && inventory->SearchWord(candidates[i].c_str())) {
      *out = candidates[i];
      return 1;
    }
  }
  report_nonfatal_error(function, "Cannot find context-independent model (%s)\n", phone.c_str());
  return 0;
}

}  // namespace

int ModelsFindBestModelAssignmentForNode(WordSet *inventory, const char *prefix, int number, const char *left,
                                         const char *phone, const char *right, std::string *out) {
  return FindBest(inventory, prefix, number, left, phone, right, out, "ModelsFindBestModelAssignmentForNode");
}

int ModelsGetBestModelAssignmentForNode(WordSet *inventory, const char *prefix, int number, const char *left,
                                        const char *phone, const char *right, std::string *out) {
  std::string l, p, r;
  // "t[a]n" becomes "a" before the search. One malformed name ends the call before a candidate is
  // tried.
  if (!GetCiNameFromName(&l, left) || !GetCiNameFromName(&p, phone) || !GetCiNameFromName(&r, right)) return 0;
  return FindBest(inventory, prefix, number, l, p, r, out, "ModelsGetBestModelAssignmentForNode");
}

int GetCiNameFromName(std::string *out, const char *name) {
  const char *open = std::strchr(name, '[');
  if (open == nullptr) {
    *out = name;
    return 1;
  }
  const char *close = std::strrchr(name, ']');
  // "a]b[c" fails here because its last "]" stands before the "[". Nested brackets stay in the
  // result: "a[b[c]d]e" gives "b[c]d".
  if (close == nullptr || close < open) {
    report_nonfatal_error("GetCiNameFromName", "Bad phone name %s\n", name);
    return 0;
  }
  *out = std::string(open + 1, close);
  return 1;
}
