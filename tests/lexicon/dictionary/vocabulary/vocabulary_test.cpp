// Vocabularies: sorting and deduplication on first read, indices in sorted order, growth of the
// index, word limits, deletion, merging, and the text files they are read from and written to.

#include "lexicon/dictionary/vocabulary.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

// Asking for the number of words sorts the vocabulary and drops its duplicates, so this helper
// changes the vocabulary it lists. A test that wants to see the unsorted count or the sorted flag
// must look before calling it.
std::vector<std::string> words_of(Vocabulary *v) {
  std::vector<std::string> words;
  char buffer[kVocabularyMaxWordLength];
  const int n = VocabularyGetNumWords(v);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(VocabularyGetWordN(v, i, buffer), 1);
    words.emplace_back(buffer);
  }
  return words;
}

// The words go in unsorted and duplicates stay, since nothing here reads the vocabulary. The small
// default capacity makes a list of more than four words grow the index. The caller frees the
// result.
Vocabulary *make(const std::vector<std::string> &words, int capacity = 4) {
  Vocabulary *v = VocabularyCreate(capacity);
  for (const std::string &w : words) EXPECT_EQ(VocabularyAddWord(v, w.c_str()), 1) << w;
  return v;
}

TEST(Vocabulary, SortsAndDropsDuplicatesOnFirstRead) {
  // The hex escape in the fourth word ends before "t", which is not a hex digit, so the word is
  // three bytes long: 0xe9, "t", 0xe9.
  Vocabulary *v = make({"b", "a", "b", "\xe9t\xe9", "z", "a"});
  EXPECT_EQ(v->count, 6);  // duplicates are kept until a read sorts
  // Bytes compare unsigned, so a byte above 0x7f sorts after "z".
  EXPECT_EQ(words_of(v), (std::vector<std::string>{"a", "b", "z", "\xe9t\xe9"}));
  EXPECT_EQ(v->sorted, 1);
  VocabularyFree(v);
}

TEST(Vocabulary, IndicesReferToTheSortedOrder) {
  Vocabulary *v = make({"b", "a"});
  ASSERT_EQ(VocabularyGetNumWords(v), 2);
  // Adding after a read makes the order stale. The new word "0" sorts to the front, so "b" moves
  // from index 1 to index 2, and an index kept from before the addition would now name another
  // word.
  ASSERT_EQ(VocabularyAddWord(v, "0"), 1);
  char buffer[kVocabularyMaxWordLength] = "junk";
  EXPECT_EQ(VocabularyGetWordN(v, 0, buffer), 1);
  EXPECT_STREQ(buffer, "0");
  EXPECT_EQ(VocabularyGetWordN(v, 2, buffer), 1);
  EXPECT_STREQ(buffer, "b");
  // With three words, 3 is the first index past the end. The buffer is refilled with "junk" each
  // time so that an empty string afterwards proves the failing call cleared it.
  for (int outside : {3, -1}) {
    std::strcpy(buffer, "junk");
    EXPECT_EQ(VocabularyGetWordN(v, outside, buffer), 0) << outside;
    EXPECT_STREQ(buffer, "") << outside;
  }
  VocabularyFree(v);
}

TEST(Vocabulary, IndexGrowsByDoublingThenByTenThousand) {
  struct Case {
    int initial;
    int words;
    int capacity;
  };
  // Starting at 1, five words take the capacity through 2 and 4 to 8. Starting at 6000, the first
  // growth doubles to 12000 and the next adds 10000, giving 22000 for 12001 words. Initial sizes
  // of 0 and -5 behave like 1: two words after -5 end at capacity 2.
  const Case cases[] = {{1, 1, 1}, {1, 2, 2}, {1, 3, 4}, {1, 5, 8}, {1, 9, 16}, {0, 1, 1}, {-5, 2, 2},
                        {10000, 10000, 10000}, {10000, 10001, 20000}, {10000, 20001, 30000}, {6000, 12001, 22000}};
  for (const Case &c : cases) {
    Vocabulary *v = VocabularyCreate(c.initial);
    ASSERT_NE(v, nullptr);
    // The words are different numerals, so deduplication removes none of them and the number of
    // words must equal the number added.
    for (int i = 0; i < c.words; ++i) ASSERT_EQ(VocabularyAddWord(v, std::to_string(i).c_str()), 1);
    EXPECT_EQ(v->capacity, c.capacity) << c.initial << " " << c.words;
    EXPECT_EQ(VocabularyGetNumWords(v), c.words);
    VocabularyFree(v);
  }
}

TEST(Vocabulary, WordsAreShorterThan1024Characters) {
  Vocabulary *v = VocabularyCreate(1);
  // With its terminating null this word takes 1024 bytes. Since words_of reads it back into a
  // buffer of kVocabularyMaxWordLength, that constant must leave room for the terminator.
  const std::string longest(1023, 'x');
  EXPECT_EQ(VocabularyAddWord(v, longest.c_str()), 1);
  const std::string too_long(1024, 'y');
  OutputCapture capture;
  EXPECT_EQ(VocabularyAddWord(v, too_long.c_str()), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: VocabularyAddWord: Length 1024 of word \"" + too_long + "\" exceeds max.\n");
  // The refused word leaves no trace, and the vocabulary stays usable after the error.
  EXPECT_EQ(words_of(v), (std::vector<std::string>{longest}));
  VocabularyFree(v);
}

TEST(Vocabulary, SearchAndGetFindStoredCopies) {
  Vocabulary *v = make({"iy", "aa", "-"});
  const std::string probe = "aa";
  EXPECT_EQ(VocabularySearchWord(v, "aa"), 1);
  // A prefix of a stored word and a longer word that starts with one are both misses: the search
  // compares whole words.
  EXPECT_EQ(VocabularySearchWord(v, "a"), 0);
  EXPECT_EQ(VocabularySearchWord(v, "aaa"), 0);
  const char *stored = VocabularyGetWord(v, probe.c_str());
  ASSERT_NE(stored, nullptr);
  EXPECT_STREQ(stored, "aa");
  // The vocabulary returns a pointer to its own copy rather than the caller's string, and the test
  // does not free it.
  EXPECT_NE(stored, probe.c_str());
  EXPECT_EQ(VocabularyGetWord(v, "zz"), nullptr);
  EXPECT_EQ(VocabularySearchWord(v, "-"), 1);
  VocabularyFree(v);
}

TEST(Vocabulary, DeleteRemovesBySortedIndex) {
  Vocabulary *one = make({"only"});
  EXPECT_EQ(VocabularyDeleteWord(one, 0), 1);
  EXPECT_EQ(VocabularyGetNumWords(one), 0);
  OutputCapture capture;
  // The first deletion left no words, so even index 0 is out of range now.
  EXPECT_EQ(VocabularyDeleteWord(one, 0), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: VocabularyDeleteWord: Word_index is invalid (0).\n");
  VocabularyFree(one);

  // Index 1 is "a" in the order of adding but "b" once sorted, so the deletion has to sort before
  // it picks its word.
  Vocabulary *v = make({"c", "a", "b", "d"});
  EXPECT_EQ(VocabularyDeleteWord(v, 1), 1);  // "b" in sorted order
  EXPECT_EQ(words_of(v), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_EQ(VocabularySearchWord(v, "b"), 0);
  VocabularyFree(v);
}

TEST(Vocabulary, MergeAppendsTheSourceAndSortsLater) {
  Vocabulary *destination = make({"m", "a"});
  // This read sorts the destination first, so the later check that its sorted flag is 0 shows that
  // the merge itself cleared it.
  ASSERT_EQ(VocabularyGetNumWords(destination), 2);
  Vocabulary *source = make({"z", "a", "b"});
  EXPECT_EQ(VocabularyMerge(destination, source), 1);
  EXPECT_EQ(destination->sorted, 0);
  EXPECT_EQ(words_of(destination), (std::vector<std::string>{"a", "b", "m", "z"}));
  // The source is left in its own order, unsorted.
  EXPECT_EQ(source->count, 3);
  EXPECT_EQ(source->sorted, 0);
  // Merging a vocabulary into itself has to end, although the list being read is also the one
  // being added to. Any duplicates this makes disappear at the next sort, which leaves the same
  // three words.
  EXPECT_EQ(VocabularyMerge(source, source), 1);
  EXPECT_EQ(words_of(source), (std::vector<std::string>{"a", "b", "z"}));
  VocabularyFree(destination);
  VocabularyFree(source);
}

TEST(Vocabulary, MissingVocabulariesAreReported) {
  Vocabulary *v = make({"a"});
  char buffer[kVocabularyMaxWordLength];
  OutputCapture capture;
  EXPECT_EQ(VocabularyAddWord(nullptr, "a"), 0);
  // The count reports failure as -1 because 0 is a valid count for an empty vocabulary. The word
  // getter fails with a null pointer, and the other calls here with 0.
  EXPECT_EQ(VocabularyGetNumWords(nullptr), -1);
  EXPECT_EQ(VocabularyGetWordN(nullptr, 0, buffer), 0);
  EXPECT_EQ(VocabularySearchWord(nullptr, "a"), 0);
  EXPECT_EQ(VocabularyGetWord(nullptr, "a"), nullptr);
  EXPECT_EQ(VocabularyDeleteWord(nullptr, 0), 0);
  EXPECT_EQ(VocabularyMerge(nullptr, v), 0);
  EXPECT_EQ(VocabularyMerge(v, nullptr), 0);
  EXPECT_EQ(VocabularyWrite(nullptr, "x"), 0);
  capture.Stop();
  // The lines are compared as one list, so the expected messages must stay in the order of the
  // calls above, one message for each call.
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: VocabularyAddWord: NULL Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyGetNumWords: NULL Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyGetWordN: NULL Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularySearchWord: NULL Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyGetWord: NULL Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyDeleteWord: NULL Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyMerge: NULL destination Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyMerge: NULL source Vocabulary input.",
                                    "NON-FATAL ERROR: VocabularyWrite: NULL Vocabulary input.",
                                }));
  VocabularyFree(v);
}

TEST(VocabularyFile, ReadsWhiteSpaceSeparatedWordsOfEitherLineEnd) {
  TempDir dir;
  const std::string path = dir.Write("words", "a b\nb\tc\r\n  d\r\n\n");
  OutputCapture capture;
  Vocabulary *v = VocabularyRead(path.c_str());
  capture.Stop();
  ASSERT_NE(v, nullptr);
  // The message counts the words read, five with "b" twice, while the vocabulary holds four after
  // sorting.
  EXPECT_EQ(capture.err(), "INFO: VocabularyRead: read 5 vocabulary words from file " + path + ".\n");
  EXPECT_EQ(words_of(v), (std::vector<std::string>{"a", "b", "c", "d"}));
  VocabularyFree(v);
}

TEST(VocabularyFile, RefusesWhatItCannotHold) {
  TempDir dir;
  struct Case {
    std::string content;
    std::string message;
  };
  const std::string too_long(1024, 'w');
  // The case with an embedded NUL gives its length, 5, because building the string from the bare
  // literal would stop at the NUL. Its message shows just "a", since the text printed for the word
  // ends there too.
  const Case cases[] = {
      {"ok " + too_long + "\n", "NON-FATAL ERROR: VocabularyAddWord: Length 1024 of word \"" + too_long + "\" exceeds max."},
      // Past the longest word the rest is not gathered: the message shows the cut word.
      {std::string(5000, 'v'), "NON-FATAL ERROR: VocabularyAddWord: Length 1024 of word \"" + std::string(1024, 'v') +
                                   "\" exceeds max."},
      {std::string("a\0b c", 5), "NON-FATAL ERROR: VocabularyRead: Couldn't add word \"a\" from file " +
                                     dir.File("case") + "."},
  };
  for (const Case &c : cases) {
    // The file name must stay "case", since one of the expected messages above was built with that
    // path.
    const std::string path = dir.Write("case", c.content);
    OutputCapture capture;
    EXPECT_EQ(VocabularyRead(path.c_str()), nullptr);
    capture.Stop();
    // Comparing the full list requires a single message per failure: when adding a word already
    // reported the length, the reader adds no second line.
    EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{c.message}));
  }
  OutputCapture capture;
  EXPECT_EQ(VocabularyRead(dir.File("absent").c_str()), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: VocabularyRead: failed fopen(" + dir.File("absent") + ", r)\n");
}

TEST(VocabularyFile, WritesTheSortedWordsOneALine) {
  TempDir dir;
  Vocabulary *v = make({"iy", "aa", "iy", "-"});
  const std::string path = dir.File("out");
  EXPECT_EQ(VocabularyWrite(v, path.c_str()), 1);
  // A hyphen has a lower byte value than the letters, so "-" comes first, and the repeated "iy" is
  // written once.
  EXPECT_EQ(ReadFile(path), "-\naa\niy\n");
  Vocabulary *back = VocabularyRead(path.c_str());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(words_of(back), words_of(v));
  OutputCapture capture;
  // The parent directories do not exist, so the file cannot be created and the write returns 0.
  EXPECT_EQ(VocabularyWrite(v, dir.File("no/such/dir").c_str()), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: VocabularyWrite: failed fopen(" + dir.File("no/such/dir") + ", w)\n");
  VocabularyFree(v);
  VocabularyFree(back);
}

}  // namespace
