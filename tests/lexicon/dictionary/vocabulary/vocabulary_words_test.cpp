// A vocabulary read from a file restricts and checks a dictionary through the word-set interface,
// and collects names through the collector interface.

#include "lexicon/dictionary/vocabulary_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/dictionary/dictionary.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;

TEST(VocabularyWords, RestrictsAndChecksADictionary) {
  TempDir dir;
  // This capture lasts for the whole test and keeps the messages of loading and checking out of
  // the test output.
  OutputCapture quiet;
  Vocabulary *vocabulary = VocabularyRead(dir.Write("v.txt", "w7 zz\r\nw3 w7 aa\r\n").c_str());
  ASSERT_NE(vocabulary, nullptr);
  // The wrapper does not take over the vocabulary: the test frees it itself, while the wrapper is
  // still in scope.
  VocabularyWords words(vocabulary);
  // The word set filters while the file is read, so of the three entries just w3 and w7 are kept.
  Dictionary *dictionary = DictionaryNewFromFile(dir.Write("d.txt", "w1 p1\nw3 p3\nw7 p7 q7\n").c_str(), &words);
  ASSERT_NE(dictionary, nullptr);
  int missing = -1;
  std::vector<std::string> list;
  ASSERT_EQ(DictionaryCheckWords(dictionary, &words, nullptr, &missing, &list), 1);
  // The set holds aa, w3, w7 and zz, with the repeated w7 counted once. The dictionary lacks aa
  // and zz, and they are listed in sorted order.
  EXPECT_EQ(missing, 2);
  EXPECT_EQ(list, (std::vector<std::string>{"aa", "zz"}));
  // w1 was not in the vocabulary, so the dictionary never took it.
  Vocabulary *w1 = VocabularyCreate(1);
  VocabularyWords only_w1(w1);
  ASSERT_EQ(only_w1.AddWord("w1"), 1);
  ASSERT_EQ(DictionaryCheckWords(dictionary, &only_w1, nullptr, &missing, &list), 1);
  // Both outputs still held the earlier result, so one missing word and a list of one show that
  // the check starts them afresh.
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(list, (std::vector<std::string>{"w1"}));
  VocabularyFree(w1);
  DictionaryFree(dictionary);
  VocabularyFree(vocabulary);
}

TEST(VocabularyWords, CollectsSortedNamesAndTreatsAMissingVocabularyAsEmpty) {
  Vocabulary *vocabulary = VocabularyCreate(1);
  VocabularyWords words(vocabulary);
  WordCollector &collector = words;
  for (const char *name : {"s[a]t", "a", "s[a]t", "-"}) ASSERT_EQ(collector.AddWord(name), 1);
  EXPECT_EQ(words.GetNumWords(), 3);
  char buffer[kVocabularyMaxWordLength];
  ASSERT_EQ(words.GetWordN(0, buffer), 1);
  EXPECT_STREQ(buffer, "-");
  // Brackets are matched as plain characters, not as a pattern.
  EXPECT_EQ(words.SearchWord("s[a]t"), 1);
  EXPECT_EQ(words.SearchWord("s[a]"), 0);
  VocabularyFree(vocabulary);

  OutputCapture quiet;
  VocabularyWords none(nullptr);
  // VocabularyGetNumWords gives -1 for a null vocabulary; the wrapper turns that into 0, so loops
  // over the words run zero times.
  EXPECT_EQ(none.GetNumWords(), 0);
  EXPECT_EQ(none.SearchWord("a"), 0);
}

}  // namespace
