/*
 * Covers the control record with its checked setters, the PFSG records with their sorting and
 * lookup by name, and the list of grammar names. A control is created, changed through setters
 * that log what they did, and freed. PFSG records are allocated as a block, initialised one by one
 * and then wrapped in an array, which releases them together with itself. The expected log texts
 * are compared in full, so changing the wording of a message breaks these tests.
 */
#include "lexicon/networks/pfsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/networks/grammar_list.h"
#include "support/capture.h"
#include "utilities/memory.h"

using mivra_test::OutputCapture;

namespace {

TEST(PfsgControl, Defaults) {
  PFSG_CONTROL *control = PfsgControlCreate();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->cross_word_expansion, 0);
  EXPECT_EQ(control->static_cross_word_connections, 0);
  EXPECT_EQ(control->cross_word_threshold, 1000);
  EXPECT_EQ(control->test_null_loops, 1);
  EXPECT_EQ(control->ignore_constraints, 0);
  EXPECT_EQ(control->end_acoustic, nullptr);
  EXPECT_EQ(control->start_acoustic, nullptr);
  PfsgControlFree(control);
}

// The accepted range is 1 to 100000 with both ends included, and the rows test each end and its
// neighbour outside.
TEST(PfsgControl, ThresholdIsCheckedAgainstItsRange) {
  struct Case {
    int value;
    bool taken;
  } cases[] = {{0, false}, {1, true}, {100000, true}, {100001, false}, {-5, false}, {2500, true}};
  for (const Case &c : cases) {
    PFSG_CONTROL *control = PfsgControlCreate();
    // A value other than the default of 1000 shows that a refused threshold leaves the current one
    // alone instead of resetting it. The error message must quote this 77 as well.
    control->cross_word_threshold = 77;
    OutputCapture capture;
    PfsgSetCrossWordThreshold(control, c.value);
    capture.Stop();
    EXPECT_EQ(control->cross_word_threshold, c.taken ? c.value : 77) << c.value;
    const std::string expected =
        c.taken ? "INFO: PfsgSetCrossWordThreshold: New cross-word threshold: " + std::to_string(c.value) + "\n"
                : "NON-FATAL ERROR: PfsgSetCrossWordThreshold: Illegal threshold (" + std::to_string(c.value) +
                      "), using current value (77)\n";
    EXPECT_EQ(capture.err(), expected);
    PfsgControlFree(control);
  }
}

TEST(PfsgControl, SwitchesReportTheirNewValue) {
  PFSG_CONTROL *control = PfsgControlCreate();
  OutputCapture capture;
  PfsgSetCrossWordExpansion(control, 1);
  PfsgSetStaticCrossWordConnections(control, 1);
  // Switching on and then off shows that the setter stores the value it is given and logs each
  // call, even when the later one undoes the earlier.
  PfsgSetStaticCrossWordConnections(control, 0);
  capture.Stop();
  EXPECT_EQ(control->cross_word_expansion, 1);
  EXPECT_EQ(control->static_cross_word_connections, 0);
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "INFO: PfsgSetCrossWordExpansion: Cross word expansion set to TRUE",
                                    "INFO: PfsgSetCrossWordExpansion: Static cross word connections set to TRUE",
                                    "INFO: PfsgSetCrossWordExpansion: Static cross word connections set to FALSE",
                                }));
  PfsgControlFree(control);
}

TEST(Pfsg, TransitionsSortByFromThenTo) {
  // The members are from, to and weight. The rows are out of order in both keys, so sorting by
  // from alone could leave 5 before 3. No two rows have the same from and to, so the order of
  // equal transitions is not fixed here.
  std::vector<PFSG_TRANSITION> t = {{2, 1, 0}, {0, 5, 3}, {2, 0, 1}, {0, 3, 2}};
  PfsgSortTransitions(t.data(), static_cast<int>(t.size()));
  std::vector<std::pair<int, int>> order;
  for (const PFSG_TRANSITION &x : t) order.emplace_back(x.from, x.to);
  EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 3}, {0, 5}, {2, 0}, {2, 1}}));
  EXPECT_EQ(t[0].weight, 2);  // weights travel with their transitions
  EXPECT_EQ(t[3].weight, 0);
}

TEST(Pfsg, InitialiseAndDelete) {
  PFSG *pfsgs = PfsgCreateArrayOfPfsgStructs(2);
  ASSERT_NE(pfsgs, nullptr);
  ASSERT_EQ(PfsgInitializePfsg(&pfsgs[0], "yes-no", 3, 2, 0, 2), 1);
  EXPECT_EQ(pfsgs[0].num_nodes, 3);
  EXPECT_EQ(pfsgs[0].max_nodes, 3);
  EXPECT_EQ(pfsgs[0].num_trans, 2);
  ASSERT_NE(pfsgs[0].transitions, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pfsgs[0].node_names[i], nullptr);
  // The name is a heap copy because the record releases its node names when it is deleted; a
  // literal here could not be freed.
  pfsgs[0].node_names[1] = STRDUP("yes");
  // No transitions: no transition array.
  ASSERT_EQ(PfsgInitializePfsg(&pfsgs[1], nullptr, 1, 0, 0, 0), 1);
  EXPECT_EQ(pfsgs[1].transitions, nullptr);
  // The array takes over the block without copying it, which is why the lookup below returns the
  // address of the first element. Deleting the array then releases the records too, so pfsgs must
  // not be used or freed afterwards.
  PFSG_ARRAY *array = PfsgCreatePfsgArray(pfsgs, 2);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(PfsgFindPfsg("yes-no", array), &pfsgs[0]);
  // This search has to pass the second record, whose name is null, without comparing against it.
  EXPECT_EQ(PfsgFindPfsg("other", array), nullptr);
  EXPECT_EQ(PfsgFindPfsg(nullptr, array), nullptr);
  EXPECT_EQ(PfsgFindPfsg("yes-no", nullptr), nullptr);
  PfsgDeletePfsgArray(array);

  OutputCapture capture;
  // Null arguments are reported and otherwise ignored, so a caller's cleanup path goes on.
  PfsgDeletePfsg(nullptr, 0);
  PfsgDeletePfsgArray(nullptr);
  EXPECT_EQ(PfsgCreateArrayOfPfsgStructs(0), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: PfsgDeletePfsg: NULL PFSG was input.",
                                    "NON-FATAL ERROR: PfsgDeletePfsgArray: NULL PFSG_ARRAY was input.",
                                    "WARNING: PfsgCreateArrayOfPfsgStructs: You requested an array of length 0; "
                                    "returning NULL.",
                                }));
}

TEST(Pfsg, ArrayWithoutRecordsMakesEmptyOnes) {
  PFSG_ARRAY *array = PfsgCreatePfsgArray(nullptr, 3);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->num_pfsgs, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(array->pfsgs[i].name, nullptr);
  EXPECT_EQ(PfsgFindPfsg("x", array), nullptr);
  PfsgDeletePfsgArray(array);
  // A count of 0 gives a real, empty array that has to be deleted, whereas
  // PfsgCreateArrayOfPfsgStructs returns null for 0.
  PFSG_ARRAY *none = PfsgCreatePfsgArray(nullptr, 0);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->num_pfsgs, 0);
  PfsgDeletePfsgArray(none);
}

TEST(GrammarList, GrowsAndKeepsCopies) {
  GRAMMAR_LIST *list = NewGrammarList(1);
  ASSERT_NE(list, nullptr);
  std::vector<int> capacities;
  std::string name = ".g0";
  for (int i = 0; i < 11; ++i) {
    name = ".g" + std::to_string(i);
    ASSERT_EQ(AddToGrammarList(list, name.c_str()), 1);
    // Notes a capacity only when it differs from the last one, which leaves the sequence of growth
    // steps.
    if (capacities.empty() || capacities.back() != list->capacity) capacities.push_back(list->capacity);
  }
  // Overwriting the string after the last add shows that the list holds its own copies and not the
  // caller's pointers.
  name = "changed";
  // Each step gives twice the old capacity plus 2: 1 becomes 4, then 10, then 22. The eleventh
  // name no longer fits in 10 and causes the last step.
  EXPECT_EQ(capacities, (std::vector<int>{1, 4, 10, 22}));
  EXPECT_EQ(list->count, 11);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(std::string(GrammarListGetWord(list, i)), ".g" + std::to_string(i));
  FreeGrammarList(list);
  FreeGrammarList(nullptr);
}

TEST(GrammarListDeathTest, IndexOutsideTheListIsFatal) {
  // In this style the child process runs the test binary again from the start, which avoids
  // forking a process that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        GRAMMAR_LIST *list = NewGrammarList(2);
        AddToGrammarList(list, ".main");
        GrammarListGetWord(list, 1);
      },
      ::testing::ExitedWithCode(1), "FATAL ERROR: GrammarListGetWord: Index 1 out of range 0..0");
}

}  // namespace
