/*
 * Pins the exact text that the tree printer writes for a result list. Each test adds flat entries,
 * prints through a temporary file and compares the whole output, so a change to spacing, column
 * order or rounding shows up here. The printer builds the tree from the entries itself, and when
 * that fails it leaves the file empty and reports the failure.
 */
#include "recognizer/results/result_tree_print.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "recognizer/results/result_list.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

std::string Printed(RESULT_LIST *list) {
  TempDir dir;
  const std::string path = dir.File("tree.txt");
  std::FILE *file = std::fopen(path.c_str(), "w");
  print_backtrace_tree(list, file);
  // Closing flushes the buffered output, so it must come before the file is read back.
  std::fclose(file);
  return ReadFile(path);
}

TEST(ResultTreePrint, TwoWordsWithPhonesAndStates) {
  set_message_level(4);
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 's', "k", 0, 1, -4, 0);
  AddEntry(list.get(), 's', "k", 2, 3, -6, 0);
  AddEntry(list.get(), 'p', "k", 0, 3, -10, 0);
  AddEntry(list.get(), 's', "aa", 4, 5, -3, 0);
  AddEntry(list.get(), 's', "aa", 6, 7, -5, 0);
  AddEntry(list.get(), 's', "aa", 8, 9, -7, 0);
  AddEntry(list.get(), 'p', "aa", 4, 9, -15, 0);
  RESULT_ENTRY *car = AddEntry(list.get(), 'w', "car", 0, 9, -25, -3);
  car->posterior = -2;
  car->confidence = 70;
  AddEntry(list.get(), 's', "s", 10, 14, -20, 0);
  AddEntry(list.get(), 'p', "s", 10, 14, -20, 0);
  AddEntry(list.get(), 'w', "ss", 10, 14, -21, -1);
  // After the name come the number of constituents, start, end, duration, score and average score
  // per frame. Averages are cut toward zero: "car" has -25 over 10 frames and prints -2, and the
  // sentence has -46 over 15 and prints -3. Parents print before their constituents although they
  // were added after them, and a state is named by its phone and its place in it, as in "aa-2".
  EXPECT_EQ(Printed(list.get()),
            "SENTENCE:  2 0 14 15 -46 -3 0\n"
            "w:   car 2 0 9 10 -25 -2 -3 -2 70\n"
            "p:      k 2 0 3 4 -10 -2 0 0 0\n"
            "s:         k-0 0 0 1 2 -4 -2 0 0 0\n"
            "s:         k-1 0 2 3 2 -6 -3 0 0 0\n"
            "p:      aa 3 4 9 6 -15 -2 0 0 0\n"
            "s:         aa-0 0 4 5 2 -3 -1 0 0 0\n"
            "s:         aa-1 0 6 7 2 -5 -2 0 0 0\n"
            "s:         aa-2 0 8 9 2 -7 -3 0 0 0\n"
            "w:   ss 1 10 14 5 -21 -4 -1 0 0\n"
            "p:      s 1 10 14 5 -20 -4 0 0 0\n"
            "s:         s-0 0 10 14 5 -20 -4 0 0 0\n"
            "\n");
}

TEST(ResultTreePrint, ZeroDurationsPrintZeroAverages) {
  ListPtr list(ResultListNew());
  RESULT_ENTRY *word = AddEntry(list.get(), 'w', "oh", 10, 9, -4);
  // With no frames to divide by, the average must print as 0 for both the word and the sentence.
  word->duration = 0;
  const std::string printed = Printed(list.get());
  EXPECT_EQ(printed, "SENTENCE:  1 10 9 0 -4 0 0\nw:   oh 0 10 9 0 -4 0 0 0 0\n\n");
}

TEST(ResultTreePrint, NothingWithoutWords) {
  set_message_level(4);
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 'p', "k", 0, 4, -1);
  OutputCapture capture;
  const std::string printed = Printed(list.get());
  capture.Stop();
  // Not even the closing blank line is written.
  EXPECT_EQ(printed, "");
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: make_backtrace_tree: Didn't find any words in result list!",
                                    "NON-FATAL ERROR: print_backtrace_tree: Couldn't summarize result list for printing!",
                                }));
}

}  // namespace
