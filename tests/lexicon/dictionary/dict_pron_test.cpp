// Pronunciations and dictionary words: text forms, growth, merging, writing and phone mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lexicon/dictionary/dict_pron.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/phone_map.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// Drives pronunciations and dictionary words through their C-style functions and compares the
// results as text. The two helpers turn a pronunciation, or the whole list of a word, back into
// strings, so that expectations read like dictionary entries. Adding a pronunciation to a word
// stores a copy, so each test frees its own pronunciation right after the add and the word at the
// end. Refusals are checked through the return value and the captured error text, which is read
// after the capture has been stopped.
std::string Text(const DictPron *pron) {
  char buffer[256];
  return DictPronBinaryToAscii(pron, buffer, sizeof buffer) ? buffer : "<failed>";
}

std::vector<std::string> Prons(const DictWord *word) {
  std::vector<std::string> out;
  for (int k = 0; k < DictWordGetNumProns(word); ++k) out.push_back(Text(DictWordGetBinaryPron(word, k)));
  return out;
}

TEST(DictPron, ParsesAnySeparatorsAndFormatsWithSingleBlanks) {
  // The separators include a carriage return and a backspace: "\b" is an escape of its own here,
  // so the last phone is "ow" and not "bow".
  DictPron *pron = DictPronAsciiToBinary(" h\teh  l\r\bow\n");
  ASSERT_NE(pron, nullptr);
  EXPECT_EQ(DictPronGetNumPhones(pron), 4);
  // "h eh l ow" has 9 characters and needs a tenth byte for the terminator, so 10 is the smallest
  // size that works and 9 must be refused.
  char buffer[10];
  ASSERT_EQ(DictPronBinaryToAscii(pron, buffer, 10), 1);
  EXPECT_STREQ(buffer, "h eh l ow");
  OutputCapture capture;
  EXPECT_EQ(DictPronBinaryToAscii(pron, buffer, 9), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Input buffer not long enough for pron string.\n"), std::string::npos);
  DictPronFree(pron);
}

TEST(DictPron, RefusesTextsWithoutPhonesOrTooLong) {
  OutputCapture capture;
  EXPECT_EQ(DictPronAsciiToBinary(nullptr), nullptr);
  EXPECT_EQ(DictPronAsciiToBinary(" \t\n"), nullptr);
  // The limit lies between 2047 and 2048 characters: this text is one character too long, and the
  // one of 2047 below must still be accepted.
  EXPECT_EQ(DictPronAsciiToBinary(std::string(2048, 'a').c_str()), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("NULL input pronunciation string.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("No phones in pronunciation string.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Pronunciation string too long.\n"), std::string::npos);
  DictPron *longest = DictPronAsciiToBinary(std::string(2047, 'a').c_str());
  ASSERT_NE(longest, nullptr);
  DictPronFree(longest);
}

TEST(DictPron, GetPhoneChecksIndexAndBuffer) {
  DictPron *pron = DictPronAsciiToBinary("sh iy");
  ASSERT_NE(pron, nullptr);
  // Three bytes hold a two-letter phone and its terminator. The "zz" makes sure that a call which
  // leaves the buffer alone can't pass for one that fills it.
  char buffer[3] = "zz";
  ASSERT_EQ(DictPronGetPhone(pron, 1, buffer, 3), 1);
  EXPECT_STREQ(buffer, "iy");
  OutputCapture capture;
  // A size of 2 has no room for the terminator of "sh". The refused call must leave an empty
  // string, not the "iy" of the call before.
  EXPECT_EQ(DictPronGetPhone(pron, 0, buffer, 2), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(DictPronGetPhone(pron, 2, buffer, 3), 0);
  EXPECT_EQ(DictPronGetPhone(pron, -1, buffer, 3), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("Input buffer (len=2) not long enough for phone string \"sh\".\n"), std::string::npos);
  DictPronFree(pron);
}

TEST(DictPron, IdentityAndCopy) {
  DictPron *a = DictPronAsciiToBinary("k ae t");
  // Only the phones count for identity, so the doubled blank makes no difference. The next two
  // differ from the first in length and in the last phone.
  DictPron *b = DictPronAsciiToBinary("k  ae t");
  DictPron *c = DictPronAsciiToBinary("k ae");
  DictPron *d = DictPronAsciiToBinary("k ae d");
  EXPECT_EQ(DictPronsAreIdentical(a, b), 1);
  EXPECT_EQ(DictPronsAreIdentical(a, c), 0);
  EXPECT_EQ(DictPronsAreIdentical(a, d), 0);
  DictPron *copy = DictPronCopy(a);
  ASSERT_NE(copy, nullptr);
  // This compares addresses: the copy needs phone strings of its own, since both pronunciations
  // are freed separately.
  EXPECT_NE(copy->phones[0], a->phones[0]);
  EXPECT_EQ(DictPronsAreIdentical(a, copy), 1);
  OutputCapture capture;
  EXPECT_EQ(DictPronsAreIdentical(a, nullptr), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("NULL pronunciation input.\n"), std::string::npos);
  for (DictPron *p : {a, b, c, d, copy}) DictPronFree(p);
}

// Supplies a map in which the first phone of a line is replaced by the rest of that line: "ax"
// becomes "ah", and "r" becomes the two phones "er r". The capture starts when the fixture is
// constructed, before SetUp loads the map, and so also covers the warnings from loading.
class PhoneMapFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    map_ = DictPhoneMapNewFromFile(dir_.Write("map", "ax ah\nr er r\n").c_str());
    ASSERT_NE(map_, nullptr);
  }
  void TearDown() override { DictPhoneMapFree(map_); }
  TempDir dir_;
  DictPhoneMap *map_ = nullptr;
  OutputCapture quiet_;  // the mapping warnings
};

TEST_F(PhoneMapFixture, PronunciationExpandsInPlace) {
  // "r ax r" grows from 3 phones to 5. The "r" inside the replacement "er r" is not mapped again,
  // or the expansion would never end.
  struct Case {
    const char *before;
    const char *after;
    int changed;
  } cases[] = {{"ax r", "ah er r", 1}, {"r ax r", "er r ah er r", 1}, {"k iy", "k iy", 0}};
  for (const Case &c : cases) {
    DictPron *pron = DictPronAsciiToBinary(c.before);
    // Starting from -1 shows that the call also writes the flag when nothing was changed, as with
    // "k iy".
    int changed = -1;
    ASSERT_EQ(DictPronApplyPhoneMap(pron, map_, &changed), 1);
    EXPECT_EQ(Text(pron), c.after);
    EXPECT_EQ(changed, c.changed) << c.before;
    DictPronFree(pron);
  }
}

TEST_F(PhoneMapFixture, WordDropsPronunciationsThatBecomeDuplicates) {
  // Duplicates can arise on either side of the pronunciation that changes, and the first position
  // is kept. In the last case the third entry falls together with the first, so 4 pronunciations
  // become 3 and the later one moves up.
  struct Case {
    std::vector<const char *> before;
    std::vector<std::string> after;
  } cases[] = {
      {{"ax b", "ah b"}, {"ah b"}},
      {{"ah b", "ax b"}, {"ah b"}},
      {{"ax b", "k", "ah b", "ax r"}, {"ah b", "k", "ah er r"}},
  };
  for (const Case &c : cases) {
    DictWord *word = DictWordNew("w", 2);
    for (const char *text : c.before) {
      DictPron *pron = DictPronAsciiToBinary(text);
      DictWordAddBinaryPron(word, pron);
      DictPronFree(pron);
    }
    ASSERT_EQ(DictWordApplyPhoneMap(word, map_), 1);
    EXPECT_EQ(Prons(word), c.after);
    DictWordFree(word);
  }
}

TEST(DictWord, AddingDeduplicatesAndGrowsTwoFourEightTwelve) {
  DictWord *word = DictWordNew("hello", 2);
  ASSERT_NE(word, nullptr);
  EXPECT_EQ(word->capacity, 2);
  DictPron *first = DictPronAsciiToBinary("h eh l ow");
  DictPron *stored = DictWordAddBinaryPron(word, first);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored, first);
  // Adding an equal pronunciation hands back the one already stored, and the count stays at 1.
  EXPECT_EQ(DictWordAddBinaryPron(word, first), stored);
  EXPECT_EQ(DictWordGetNumProns(word), 1);
  DictPronFree(first);

  std::vector<int> capacities;
  // The word already holds one pronunciation, so k is the count after each add. Capacity changes
  // when the 3rd, 5th and 9th arrive: 2 to 4, 4 to 8, then 8 to 12 and not 16.
  for (int k = 2; k <= 9; ++k) {
    DictPron *pron = DictPronAsciiToBinary((std::string("p") + std::to_string(k)).c_str());
    ASSERT_NE(DictWordAddBinaryPron(word, pron), nullptr);
    DictPronFree(pron);
    capacities.push_back(word->capacity);
  }
  // After pronunciations 2 .. 9.
  EXPECT_EQ(capacities, (std::vector<int>{2, 4, 4, 8, 8, 8, 8, 12}));
  EXPECT_EQ(DictWordGetNumProns(word), 9);
  // The first and last entries are read after all the growth, and after the caller's own
  // pronunciations were freed, to show that nothing was lost or still shared.
  EXPECT_EQ(Prons(word)[0], "h eh l ow");
  EXPECT_EQ(Prons(word)[8], "p9");

  DictWordClearProns(word);
  EXPECT_EQ(DictWordGetNumProns(word), 0);
  // Clearing removes the pronunciations but keeps the 12 slots for later adds.
  EXPECT_EQ(word->capacity, 12);
  DictWordFree(word);
}

TEST(DictWord, CopyGettersAndRefusals) {
  DictWord *word = DictWordNew("cat", 1);
  DictPron *pron = DictPronAsciiToBinary("k ae t");
  DictWordAddBinaryPron(word, pron);
  DictPronFree(pron);
  DictWord *copy = DictWordCopy(word);
  // The original is freed before the copy is looked at, so a name or pronunciation shared between
  // them would show up here.
  DictWordFree(word);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name, "cat");
  EXPECT_EQ(Prons(copy), (std::vector<std::string>{"k ae t"}));

  char buffer[8];
  ASSERT_EQ(DictWordGetAsciiPron(copy, 0, buffer, 8), 1);
  EXPECT_STREQ(buffer, "k ae t");
  ASSERT_EQ(DictionaryGetAsciiWord(copy, buffer, 4), 1);
  EXPECT_STREQ(buffer, "cat");
  OutputCapture capture;
  // "k ae t" needs 7 bytes with its terminator, so 6 fails. Further down, "cat" needs 4 and is
  // refused with 3.
  EXPECT_EQ(DictWordGetAsciiPron(copy, 0, buffer, 6), 0);
  EXPECT_EQ(DictWordGetAsciiPron(copy, 1, buffer, 8), 0);
  EXPECT_EQ(DictWordGetBinaryPron(copy, -1), nullptr);
  EXPECT_EQ(DictionaryGetAsciiWord(copy, buffer, 3), 0);
  EXPECT_EQ(DictWordGetNumProns(nullptr), 0);
  EXPECT_EQ(DictWordAddBinaryPron(copy, nullptr), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("Couldn't get ascii string for 0th pron for word \"cat\".\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Output buffer too short to copy word \"cat\" into.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL input word structure.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL pron input.\n"), std::string::npos);
  DictWordFree(copy);
}

TEST(DictWord, MergeKeepsFirstAppearanceOrderAndWarnsOnUnlikeNames) {
  auto make = [](const char *name, std::vector<const char *> prons) {
    DictWord *word = DictWordNew(name, 2);
    for (const char *text : prons) {
      DictPron *pron = DictPronAsciiToBinary(text);
      DictWordAddBinaryPron(word, pron);
      DictPronFree(pron);
    }
    return word;
  };
  DictWord *destination = make("D", {"a", "b"});
  DictWord *source = make("S", {"c", "a", "d"});
  OutputCapture capture;
  ASSERT_EQ(DictWordMerge(destination, source), 1);
  // A null source means there is nothing to merge and still counts as success, though with a
  // message. A null destination is a failure.
  EXPECT_EQ(DictWordMerge(destination, nullptr), 1);
  EXPECT_EQ(DictWordMerge(nullptr, source), 0);
  capture.Stop();
  // "a" is in both words and keeps its place from the destination; "c" and "d" follow in source
  // order.
  EXPECT_EQ(Prons(destination), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_NE(capture.err().find("Merging prons for unlike words: source=\"S\", dest=\"D\".\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL source word input.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("NULL destination word input.\n"), std::string::npos);
  DictWordFree(destination);
  DictWordFree(source);
}

TEST(DictWord, WriteGivesOneLinePerPronunciationAndSkipsOverlongOnes) {
  TempDir dir;
  DictWord *word = DictWordNew("w", 2);
  // A pronunciation of 1100 characters can be parsed and stored, but it is too long for the
  // writer.
  for (const std::string &text : {std::string("a b"), std::string(1100, 'x'), std::string("c")}) {
    DictPron *pron = DictPronAsciiToBinary(text.c_str());
    DictWordAddBinaryPron(word, pron);
    DictPronFree(pron);
  }
  const std::string path = dir.File("out");
  std::FILE *file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  OutputCapture capture;
  // The result is 0 because one pronunciation was skipped, yet the ones before and after it are
  // written. The message counts from 0, so the skipped second one is number 1.
  EXPECT_EQ(DictWordWrite(word, file), 0);
  capture.Stop();
  // Closing flushes the buffered lines, so it has to come before the file is read back.
  std::fclose(file);
  EXPECT_EQ(mivra_test::ReadFile(path), "w a b\nw c\n");
  EXPECT_NE(capture.err().find("Couldn't get string for 1th pronunciation of word \"w\". Continuing without writing.\n"),
            std::string::npos);
  DictWordFree(word);
}

}  // namespace
