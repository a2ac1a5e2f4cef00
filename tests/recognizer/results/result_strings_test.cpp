/*
 * Checks how a result list is flattened to text: the pause-word test, the plain and pretty string
 * converters, and the answer string that the list holds itself. Lists are built with the support
 * helpers and converted into local buffers, which are dirtied first where a test must show that
 * the converter wrote the terminator. Warnings are compared word for word, so the fixture sets the
 * message level before each test, and a capture is stopped before its lines are read.
 */
#include "recognizer/results/result_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lexicon/dictionary/answer_pause_word.h"
#include "recognizer/results/result_list.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

class ResultStringsTest : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }
};

TEST_F(ResultStringsTest, PauseWords) {
  // Matching is on the whole word: "-pau-" is a pause but "-pau-x" is not, and "@" counts while
  // "@reject" does not.
  const struct {
    const char *word;
    bool pause;
  } cases[] = {{"@reject@", true}, {"-pau", true}, {"x-pau", true},  {"-pau-", true},  {"@", true},
               {"pau", false},     {"-pa", false}, {"-pau-x", false}, {"@reject", false}, {"", false}};
  for (const auto &c : cases) EXPECT_EQ(IsAnswerPauseWord(c.word), c.pause) << c.word;
  EXPECT_FALSE(IsAnswerPauseWord(nullptr));
}

TEST_F(ResultStringsTest, PlainForms) {
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 'p', "k", 0, 20, -1);
  AddEntry(list.get(), 'w', "call", 0, 41, -1);
  AddEntry(list.get(), 'w', "-pau-", 42, 50, -1);
  AddEntry(list.get(), 's', "hh", 51, 60, -1);
  AddEntry(list.get(), 'w', "home", 51, 77, -1);
  // Phone and state entries never reach the text. Skip 1 drops the pause, and frames 1 puts the
  // end frame after each word, so "call" over 0 to 41 gives "call (41)".
  const struct {
    int skip, frames;
    const char *expected;
  } cases[] = {{1, 0, "call home"}, {0, 0, "call -pau- home"}, {1, 1, "call (41) home (77)"},
               {0, 1, "call (41) -pau- (50) home (77)"}};
  char buffer[5000];
  for (const auto &c : cases) {
    EXPECT_STREQ(convert_results_to_string(nullptr, list.get(), buffer, sizeof buffer, c.skip, c.frames), c.expected);
  }
  EXPECT_STREQ(convert_results_to_string(nullptr, list.get(), buffer, sizeof buffer), "call home");
  EXPECT_EQ(convert_results_to_pretty_string(nullptr, list.get(), buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "call home");
}

TEST_F(ResultStringsTest, ShortBuffers) {
  ListPtr list = WordList({"hello", "world"});
  char buffer[10];
  std::memset(buffer, 'x', sizeof buffer);
  OutputCapture capture;
  // "hello world" needs 12 bytes with its terminator and there are 10, so the plain form drops the
  // second word whole.
  EXPECT_STREQ(convert_results_to_string(nullptr, list.get(), buffer, sizeof buffer), "hello");
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"WARNING: convert_results_to_string: result buffer too small "
                                                         "to fit one or more words; truncating word 'world' and on."});

  std::memset(buffer, 'x', sizeof buffer);
  // The pretty form returns 0 when it cuts, and its dots must fit too: "hello " takes 6 of the 9
  // usable characters and the dots 3, which leaves no letter of "world".
  EXPECT_EQ(convert_results_to_pretty_string(nullptr, list.get(), buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), "hello ...");

  // A cut word keeps what fits before the dots.
  ListPtr longer = WordList({"hi", "wonderful"});
  // Here "hi " takes 3 characters and the dots 3, so three letters of "wonderful" remain.
  EXPECT_EQ(convert_results_to_pretty_string(nullptr, longer.get(), buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), "hi won...");

  // A word that fills the buffer exactly leaves no room for its blank but is not cut.
  ListPtr exact = WordList({"abcde"});
  char six[6];
  OutputCapture quiet;
  EXPECT_STREQ(convert_results_to_string(nullptr, exact.get(), six, sizeof six), "abcde");
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
}

TEST_F(ResultStringsTest, PausesOnlyAndEmptyLists) {
  ListPtr pauses = WordList({"-pau-", "@reject@"});
  char buffer[100] = "stale";
  EXPECT_STREQ(convert_results_to_string(nullptr, pauses.get(), buffer, sizeof buffer), "");
  std::strcpy(buffer, "stale");
  // A list of nothing but pauses succeeds with empty text, whereas an empty or null list returns 0
  // with a warning.
  EXPECT_EQ(convert_results_to_pretty_string(nullptr, pauses.get(), buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");

  ListPtr empty(ResultListNew());
  std::strcpy(buffer, "stale");
  EXPECT_STREQ(convert_results_to_string(nullptr, empty.get(), buffer, sizeof buffer), "");
  OutputCapture capture;
  EXPECT_EQ(convert_results_to_pretty_string(nullptr, empty.get(), buffer, sizeof buffer), 0);
  EXPECT_EQ(convert_results_to_pretty_string(nullptr, nullptr, buffer, sizeof buffer), 0);
  capture.Stop();
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{"WARNING: convert_results_to_pretty_string: empty backtrace",
                                                          "WARNING: convert_results_to_pretty_string: empty backtrace"}));
}

TEST_F(ResultStringsTest, TheAnswerStringGrowsUntilItFits) {
  std::vector<std::string> words;
  std::string expected;
  // The joined text is 1990 characters of words plus 299 blanks, 2289 in all.
  for (int i = 0; i < 300; ++i) {
    words.push_back("word" + std::to_string(i));
    expected += (i > 0 ? " " : "") + words.back();
  }
  ASSERT_GT(expected.size(), 1000u);
  ListPtr list = WordList(words);
  ResultListMakeAnswerString(list.get());
  EXPECT_EQ(std::string(ResultListGetAnswerString(list.get())), expected);
  // Strictly greater, because the buffer must also hold the terminator.
  EXPECT_GT(list->answer_size, static_cast<int>(expected.size()));

  ResultListClear(list.get());
  EXPECT_STREQ(ResultListGetAnswerString(list.get()), "");
}

}  // namespace
