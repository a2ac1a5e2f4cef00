// Splitting words into pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/dictionary/word_pieces.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(WordPieces, SplitTable) {
  // Each digit is a piece of its own, "&" and "+" become "and", "@" becomes "at", and the other
  // punctuation only separates. Separators in a row make no empty pieces, so "a--b" gives two.
  struct Case {
    const char *word;
    Pieces pieces;
  } cases[] = {
      {"R2-D2", {"R", "2", "D", "2"}},
      {"AT&T", {"AT", "and", "T"}},
      {"hello", {"hello"}},
      {"a--b", {"a", "b"}},
      {"me@home+you", {"me", "at", "home", "and", "you"}},
      {"&&&&", {"and", "and", "and", "and"}},
      {"1999", {"1", "9", "9", "9"}},
      {"_-`~!#$%^*()=[]{};:'\",.<>/?\\|", {}},
      {"x.y/z", {"x", "y", "z"}},
      {"", {}},
  };
  for (const Case &c : cases) {
    // The old content must be gone after the split, even for words that give no pieces. A limit of
    // -1 asks for all pieces.
    Pieces pieces = {"stale"};
    EXPECT_EQ(DictUtilsSplitWord(c.word, &pieces, -1), static_cast<int>(c.pieces.size())) << c.word;
    EXPECT_EQ(pieces, c.pieces) << c.word;
    EXPECT_EQ(DictUtilsGetNumWordPieces(c.word), static_cast<int>(c.pieces.size())) << c.word;
  }
  EXPECT_EQ(DictUtilsGetNumWordPieces(nullptr), 0);
}

TEST(WordPieces, MaxBoundsThePiecesMade) {
  Pieces pieces;
  // The limit is the highest piece index to make, not a number of pieces: 0 gives one piece and 2
  // gives three.
  EXPECT_EQ(DictUtilsSplitWord("R2-D2", &pieces, 0), 1);
  EXPECT_EQ(pieces, (Pieces{"R"}));
  EXPECT_EQ(DictUtilsSplitWord("R2-D2", &pieces, 2), 3);
  EXPECT_EQ(pieces, (Pieces{"R", "2", "D"}));
  EXPECT_EQ(DictUtilsSplitWord("R2-D2", &pieces, 10), 4);
}

TEST(WordPieces, GetWordPiece) {
  char buffer[16];
  ASSERT_EQ(DictUtilsGetWordPiece("AT&T", 1, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "and");
  // "AT&T" has pieces 0 to 2. Asking for piece 3 succeeds with an empty string, so callers
  // recognise the end by the empty text.
  ASSERT_EQ(DictUtilsGetWordPiece("AT&T", 3, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DictUtilsGetWordPiece(nullptr, 0, buffer, sizeof buffer), 0);
  EXPECT_EQ(DictUtilsGetWordPiece("AT&T", 0, nullptr, 16), 0);
  // A piece longer than the buffer is refused, never cut or overrun.
  EXPECT_EQ(DictUtilsGetWordPiece("&x", 0, buffer, 3), 0);
}

TEST(WordPieces, SpecialWords) {
  struct Case {
    const char *word;
    int special;
  } cases[] = {{"e-mail", 1}, {"&", 1}, {"hello", 0}, {"7", 0}, {"R2D2", 1}, {"-x", 1}, {"", 0}};
  // In this table a non-empty word is special unless its single piece is the word itself: "-x"
  // gives just "x", yet it counts.
  for (const Case &c : cases) EXPECT_EQ(DictUtilsIsSpecialWord(c.word), c.special) << c.word;
}

}  // namespace
