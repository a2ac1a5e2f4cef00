/*
 * Checks how the flat, time-ordered entries of a result list become a tree of words over phones
 * over states, and how the list's own accessors behave. The tests keep the pointers that AddEntry
 * returned and compare them with the tree's links, so they check the identity of entries and not
 * just equal contents. Building sets the totals and a validity flag on the list, and adding an
 * entry clears that flag. Captured messages show what the builder reports for input it can't
 * place.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/results/result_list.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

class ResultTreeTest : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }
};

// A null list reads as empty, so callers can compare constituents without testing the pointer
// first.
std::vector<RESULT_ENTRY *> Items(const RESULT_ENTRY_LIST *list) {
  if (list == nullptr) return {};
  return std::vector<RESULT_ENTRY *>(list->items, list->items + list->count);
}

// Three words of two phones of three states each, in time order.
struct Sentence {
  ListPtr list{ResultListNew()};
  std::vector<RESULT_ENTRY *> words;
  std::vector<std::vector<RESULT_ENTRY *>> phones;      // per word
  // This is one flat list over all words: phone p of word w is at w * 2 + p.
  std::vector<std::vector<RESULT_ENTRY *>> states;      // per phone
  Sentence() {
    int frame = 0;
    for (int w = 0; w < 3; ++w) {
      std::vector<RESULT_ENTRY *> word_phones;
      for (int p = 0; p < 2; ++p) {
        std::vector<RESULT_ENTRY *> phone_states;
        // Each state covers two frames, so frame is already past the phone when the phone is
        // added. The first phone is added with frame at 6 and spans 0 to 5; the first word is
        // added with frame at 12 and spans 0 to 11.
        for (int s = 0; s < 3; ++s, frame += 2) phone_states.push_back(AddEntry(list.get(), 's', "st", frame, frame + 1, -2));
        states.push_back(phone_states);
        word_phones.push_back(AddEntry(list.get(), 'p', "ph", frame - 6, frame - 1, -6));
      }
      phones.push_back(word_phones);
      words.push_back(AddEntry(list.get(), 'w', ("w" + std::to_string(w)).c_str(), frame - 12, frame - 1, -12));
    }
  }
};

TEST_F(ResultTreeTest, WordsOverPhonesOverStates) {
  Sentence sentence;
  RESULT_LIST *list = sentence.list.get();
  ASSERT_EQ(make_backtrace_tree(list), 1);
  EXPECT_EQ(Items(list->words), sentence.words);
  EXPECT_EQ(list->num_words, 3);
  EXPECT_EQ(ResultListGetNumWords(list), 3);
  // The total sums the word scores alone, 3 times -12; phone and state scores are not added again.
  EXPECT_EQ(list->word_score_total, -36);
  EXPECT_EQ(list->start_frame, 0);
  EXPECT_EQ(list->end_frame, 35);
  EXPECT_EQ(list->duration, 36);
  for (int w = 0; w < 3; ++w) {
    RESULT_ENTRY *word = sentence.words[w];
    EXPECT_EQ(word->parent, nullptr);
    EXPECT_EQ(word->owner, &list->entries);
    EXPECT_EQ(Items(word->constituents), sentence.phones[w]);
    for (int p = 0; p < 2; ++p) {
      RESULT_ENTRY *phone = sentence.phones[w][p];
      EXPECT_EQ(phone->parent, word);
      EXPECT_EQ(Items(phone->constituents), sentence.states[w * 2 + p]);
      for (RESULT_ENTRY *state : sentence.states[w * 2 + p]) {
        EXPECT_EQ(state->parent, phone);
        EXPECT_EQ(state->constituents, nullptr);
      }
    }
  }
  // A built tree is kept until the entries change.
  EXPECT_EQ(list->tree_valid, 1);
  AddEntry(list, 'w', "more", 36, 40, -1);
  EXPECT_EQ(list->tree_valid, 0);
  // The count takes in the new word with no explicit rebuild by the caller.
  EXPECT_EQ(ResultListGetNumWords(list), 4);
}

TEST_F(ResultTreeTest, PhonesWithoutWordsMakeNoTree) {
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 'p', "k", 0, 4, -1);
  AddEntry(list.get(), 'p', "ao", 5, 9, -1);
  OutputCapture capture;
  EXPECT_EQ(make_backtrace_tree(list.get()), 0);
  EXPECT_EQ(list->words, nullptr);
  EXPECT_EQ(ResultListGetNumWords(list.get()), 0);
  // An override supplies the count even though the list has no words to build a tree from.
  ResultListSetWordCountOverride(list.get(), 2);
  EXPECT_EQ(ResultListGetNumWords(list.get()), 2);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines().front(), "NON-FATAL ERROR: make_backtrace_tree: Didn't find any words in result list!");
}

TEST_F(ResultTreeTest, UnknownKindsAreSkipped) {
  ListPtr list(ResultListNew());
  AddEntry(list.get(), 'p', "k", 0, 4, -1);
  AddEntry(list.get(), 'x', "?", 5, 6, -1);
  RESULT_ENTRY *word = AddEntry(list.get(), 'w', "k", 0, 6, -1);
  OutputCapture capture;
  EXPECT_EQ(make_backtrace_tree(list.get()), 1);
  capture.Stop();
  // The message numbers entries from 0, so the 'x' entry is 1. It costs only itself: the build
  // still returns 1 and the word keeps its phone.
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: make_backtrace_tree: Unknown backtrace type for result entry 1!"});
  ASSERT_NE(word->constituents, nullptr);
  EXPECT_EQ(word->constituents->count, 1);
}

TEST_F(ResultTreeTest, AReversedListHasTheTimesOfItsTwin) {
  Sentence forward;
  Sentence backward;
  // Reversal reorders the list but leaves the entries where they are, so the pointers held in
  // backward stay usable below.
  ResultListReverse(backward.list.get());
  ASSERT_EQ(ResultListIsReversed(backward.list.get()), 1);
  ASSERT_EQ(ResultListIsReversed(forward.list.get()), 0);
  ASSERT_EQ(make_backtrace_tree(forward.list.get()), 1);
  ASSERT_EQ(make_backtrace_tree(backward.list.get()), 1);
  EXPECT_EQ(backward.list->start_frame, forward.list->start_frame);
  EXPECT_EQ(backward.list->end_frame, forward.list->end_frame);
  EXPECT_EQ(backward.list->duration, forward.list->duration);
  // The entries are put back in the order they had, with the tree of the time order.
  EXPECT_EQ(ResultListGetEntry(backward.list.get(), 0), backward.words.back());
  // The word list runs forward in time even though entry 0 of the list is the last word.
  EXPECT_EQ(Items(backward.list->words), backward.words);
  EXPECT_EQ(Items(backward.words[0]->constituents), backward.phones[0]);
}

TEST_F(ResultTreeTest, ListAccessors) {
  ListPtr list = WordList({"a", "b"});
  EXPECT_EQ(ResultListGetEntry(list.get(), 2), nullptr);
  EXPECT_EQ(ResultListGetEntry(list.get(), -1), nullptr);
  ResultListSetTotalScore(list.get(), -77);
  ResultListSetConfidence(list.get(), 64);
  EXPECT_EQ(ResultListGetTotalScore(list.get()), -77);
  EXPECT_EQ(ResultListGetConfidence(list.get()), 64);

  int out[3] = {-1, -1, -1};
  const int values[] = {80, 60};
  // Before any confidences are set the getter returns 0. Later it returns how many it wrote, the
  // smaller of the stored count and the room given, and leaves the remaining slots alone, so
  // out[2] stays -1.
  EXPECT_EQ(ResultListGetWordConfidences(list.get(), 3, out), 0);
  EXPECT_EQ(ResultListSetWordConfidences(list.get(), 2, values), 1);
  EXPECT_EQ(ResultListGetWordConfidences(list.get(), 3, out), 2);
  EXPECT_EQ(out[0], 80);
  EXPECT_EQ(out[1], 60);
  EXPECT_EQ(out[2], -1);
  EXPECT_EQ(ResultListGetWordConfidences(list.get(), 1, out), 1);
  // A count of 0 returns 0 and also discards the stored values, as the next call shows.
  EXPECT_EQ(ResultListSetWordConfidences(list.get(), 0, values), 0);
  EXPECT_EQ(ResultListGetWordConfidences(list.get(), 3, out), 0);

  // Clearing keeps the entries for reuse and invalidates nothing else.
  RESULT_ENTRY *first = ResultListGetEntry(list.get(), 0);
  const int spare = list->spare.count;
  EXPECT_EQ(ResultListClear(list.get()), 1);
  EXPECT_EQ(ResultListGetNumEntries(list.get()), 0);
  // Both entries move to the spare pile with their kind and name reset, so first can still be
  // read.
  EXPECT_EQ(list->spare.count, spare + 2);
  EXPECT_EQ(first->kind, 'u');
  EXPECT_EQ(first->name, nullptr);

  EXPECT_EQ(ResultListFree(nullptr), 0);
  // A zeroed list is not a valid one. This one lives on the stack, so ResultListFree has to refuse
  // it instead of releasing it.
  RESULT_LIST invalid{};
  EXPECT_EQ(ResultListFree(&invalid), 0);
  EXPECT_EQ(ResultListIsValid(&invalid), 0);
}

}  // namespace
