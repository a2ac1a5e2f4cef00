#pragma once
// Context-dependent phonetic model names and the choice of the most specific one that a model
// inventory holds. Names in context: "%s-%s-%d" a variant (prefix, phone, number), "%s[%s]%s" a
// triphone (left, phone, right), "%s[%s]" a left biphone, "[%s]%s" a right biphone, and the bare
// phone. "#" as a neighbour marks a word boundary.

#include <string>

class WordSet;

// The names in context of a phone: triphone, left biphone, right biphone.
inline std::string TriphoneName(const std::string &left, const std::string &phone, const std::string &right) {
  return left + "[" + phone + "]" + right;
}
inline std::string LeftBiphoneName(const std::string &left, const std::string &phone) { return left + "[" + phone + "]"; }
inline std::string RightBiphoneName(const std::string &phone, const std::string &right) { return "[" + phone + "]" + right; }

// Receives the model names that a compilation uses (any collection that can add a name).
class WordCollector {
 public:
  virtual ~WordCollector() = default;
  // 1 when the word is in the collection afterwards, 0 when it could not be added.
  virtual int AddWord(const char *word) = 0;
};

// The first of variant (only with a prefix), triphone, left biphone, right biphone and phone that
// the inventory holds, in *out; 0 (with a message) when not even the phone is there.
int ModelsFindBestModelAssignmentForNode(WordSet *inventory, const char *prefix, int number, const char *left,
                                         const char *phone, const char *right, std::string *out);
// The same choice after reducing the three names to their context-independent cores.
int ModelsGetBestModelAssignmentForNode(WordSet *inventory, const char *prefix, int number, const char *left,
                                        const char *phone, const char *right, std::string *out);
// The text between the first "[" and the last "]", or the whole name without "["; 0 (with a
// message, nothing written) for a "[" without a "]" after it.
int GetCiNameFromName(std::string *out, const char *name);
