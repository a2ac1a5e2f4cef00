/*
 * Cuts a word into the pieces it can be looked up by and answers questions about them.
 * DictUtilsSplitWord does the work in one scan from left to right; the other functions call it
 * with a limit that ends the scan early, or with -1 for none. Nothing is kept between calls, so
 * each query scans the word again.
 */
#include "lexicon/dictionary/word_pieces.h"

#include <cstring>

#include "utilities/messages.h"

namespace {

constexpr const char *kSeparatorCharacters = "_-`~!#$%^*()=[]{};:'\",.<>/?\\|";

// strchr also matches the string's terminator, so without the first test a NUL would count as a
// separator.
bool is_separator(char c) { return c != '\0' && std::strchr(kSeparatorCharacters, c) != nullptr; }

const char *replacement(char c) {
  switch (c) {
    case '+':
    case '&':
      return "and";
    case '@':
      return "at";
    default:
      return nullptr;
  }
}

}  // namespace

int DictUtilsSplitWord(const char *word, std::vector<std::string> *pieces, int max) {
  if (pieces == nullptr) return 0;
  pieces->clear();
  if (word == nullptr) return 0;
  // max 0 gives a limit of one piece; a negative max gives the largest size_t, in effect no limit.
  const std::size_t limit = max >= 0 ? static_cast<std::size_t>(max) + 1 : static_cast<std::size_t>(-1);
  std::string current;
  auto finish = [&]() {
    if (!current.empty()) pieces->push_back(current);
    current.clear();
  };
  for (const char *p = word; *p != '\0'; ++p) {
    const char c = *p;
    if (is_separator(c)) {
      finish();
    } else if (c >= '0' && c <= '9') {
      finish();
      // Tested after finish, which may itself have added a piece: with max 0, "ab1" stops here
      // with just "ab".
      if (pieces->size() >= limit) break;
      pieces->push_back(std::string(1, c));
    } else if (const char *text = replacement(c)) {
      finish();
      if (pieces->size() >= limit) break;
      pieces->push_back(text);
    } else {
      if (current.empty() && pieces->size() >= limit) break;
      current.push_back(c);
    }
  }
  finish();
  return static_cast<int>(pieces->size());
}

int DictUtilsGetNumWordPieces(const char *word) {
  std::vector<std::string> pieces;
  return DictUtilsSplitWord(word, &pieces, -1);
}

int DictUtilsGetWordPiece(const char *word, int i, char *buffer, int size) {
  if (word == nullptr || buffer == nullptr || size < 1 || i < 0) return 0;
  buffer[0] = '\0';
  std::vector<std::string> pieces;
  DictUtilsSplitWord(word, &pieces, i);
  if (static_cast<std::size_t>(i) >= pieces.size()) return 1;
  const std::string &piece = pieces[static_cast<std::size_t>(i)];
  if (piece.size() >= static_cast<std::size_t>(size)) {
    report_nonfatal_error("DictUtilsGetWordPiece", "Word piece of \"%s\" too long for buffer of %d.\n", word, size);
    return 0;
  }
  std::memcpy(buffer, piece.c_str(), piece.size() + 1);
  return 1;
}

int DictUtilsIsSpecialWord(const char *word) {
  if (word == nullptr) return 0;
  std::vector<std::string> pieces;
  DictUtilsSplitWord(word, &pieces, 0);
  const std::string first = pieces.empty() ? std::string() : pieces.front();
  // "x-ray" starts with "x" and "&" becomes "and", so both give 1; "7" is its own piece and gives
  // 0. "--" has no pieces and is compared as an empty string, which gives 1.
  return first != word ? 1 : 0;
}
