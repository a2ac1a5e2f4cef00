/*
 * Builds chains of backtrace tags by hand, traces them into result lists, and checks the entries,
 * the error lines and the tag counts. The fixture's Start makes a backtrace, gives it the word
 * table as host and begins a sentence, in that order. A test then hangs tags on the initial tag
 * with add_backtrace and reads them back with backtrace_results or backtrace_end_sentence. Tags
 * carry an end frame and running scores, while the expected entries hold spans and score
 * differences. The later tests watch tags move between the active list, the free list and the
 * pool.
 */
#include "recognizer/backtrace/simple_backtrace.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/backtrace_tag_chunk.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/results/result_list.h"
#include "support/backtraces.h"
#include "support/capture.h"
#include "support/result_lists.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

// The fields of a RESULT_ENTRY that the tests compare. With times on, both frames belong to the
// entry, so duration is end - start + 1: 10 to 20 gives 11.
struct Entry {
  std::string name;
  char kind;
  int start, end, duration, score, grammar_score;
  bool operator==(const Entry &) const = default;
};

// gtest finds this operator through the namespace of Entry and prints failed comparisons with it;
// otherwise it would show raw bytes.
std::ostream &operator<<(std::ostream &out, const Entry &e) {
  return out << e.kind << ":" << e.name << " " << e.start << " " << e.end << " " << e.duration << " " << e.score
             << " " << e.grammar_score;
}

// Names are copied into strings, so the entries stay valid after the list is refilled or freed.
std::vector<Entry> Entries(const RESULT_LIST *list) {
  std::vector<Entry> entries;
  for (int i = 0; i < ResultListGetNumEntries(list); ++i) {
    const RESULT_ENTRY *e = ResultListGetEntry(list, i);
    entries.push_back({e->name, e->kind, e->start_frame, e->end_frame, e->duration, e->score, e->grammar_score});
  }
  return entries;
}

class SimpleBacktraceTest : public ::testing::Test {
 protected:
  void SetUp() override { set_message_level(4); }

  // ASSERT_NE needs a function returning void, so a failed creation is reported with EXPECT_NE and
  // handed back as null. The host is a fixture member and so outlives the backtraces, which are
  // locals of the tests.
  BacktracePtr Start(const ConfigRecords &extra = {}) {
    BacktracePtr bt = MakeBacktrace(&client_, extra);
    EXPECT_NE(bt, nullptr);
    if (bt == nullptr) return bt;
    backtrace_set_host(bt.get(), &words_);
    EXPECT_EQ(backtrace_init_sentence(bt.get()), 1);
    return bt;
  }

  // A phone or state tag whose node carries a model of that name.
  NODE *Model(const char *name) {
    PHONETIC_MODEL &model = models_.emplace_back();
    // The model keeps the caller's pointer, not a copy, so the name must outlive the trace; the
    // tests pass string literals.
    model.name = const_cast<char *>(name);
    NODE &node = model_nodes_.emplace_back();
    // The node's model field is an integer that carries the address.
    node.model = reinterpret_cast<std::intptr_t>(&model);
    return &node;
  }

  // The client holds the pool's address. Members are destroyed in reverse order, so the pool,
  // declared first, goes last.
  ResourcePool pool_;
  ResourcePoolClient client_{&pool_};
  WordTable words_;
  // Nodes point at models and tags point at nodes. A deque leaves its elements in place when it
  // grows at the end; a vector would move them and leave those pointers dangling.
  std::deque<PHONETIC_MODEL> models_;
  std::deque<NODE> model_nodes_;
};

TEST_F(SimpleBacktraceTest, TwoWordsTraceIntoTimeOrder) {
  BacktracePtr bt = Start();
  BACKTRACE *b = bt.get();
  BacktraceTag *initial = get_backtrace_initial_tag(b);
  BacktraceTag *call = add_backtrace(b, initial, 9, words_.Word("call"), 'w', -100, -7, -1);
  BacktraceTag *home = add_backtrace(b, call, 20, words_.Word("home"), 'w', -250, -9, -1);
  ListPtr list(ResultListNew());
  ASSERT_EQ(backtrace_results(b, home, list.get()), 1);
  // Differences of the running values: "home" starts one frame after "call" ends, 9 + 1 = 10, and
  // scores -250 + 100 = -150, with grammar score -9 + 7 = -2.
  EXPECT_EQ(Entries(list.get()), (std::vector<Entry>{{"call", 'w', 0, 9, 10, -100, -7}, {"home", 'w', 10, 20, 11, -150, -2}}));
  EXPECT_EQ(list->tag, home);
  EXPECT_EQ(list->word_score_total, -250);
  EXPECT_STREQ(ResultListGetAnswerString(list.get()), "call home");
  EXPECT_EQ(backtrace_word_count(b, home), 2);
  EXPECT_EQ(backtrace_word_count(b, initial), 0);
}

TEST_F(SimpleBacktraceTest, WordsSpanFromThePreviousWordWithTypes) {
  for (int types : {1, 0}) {
    BacktracePtr bt = Start({{"rec.pass1.bt.Types", types ? "1" : "0"}});
    BACKTRACE *b = bt.get();
    BacktraceTag *t = get_backtrace_initial_tag(b);
    t = add_backtrace(b, t, 4, Model("k"), 'p', -40, 0, -1);
    t = add_backtrace(b, t, 9, Model("ao"), 'p', -100, 0, -1);
    t = add_backtrace(b, t, 9, words_.Word("call"), 'w', -100, -5, -1);
    t = add_backtrace(b, t, 15, Model("hh"), 'p', -180, -5, -1);
    t = add_backtrace(b, t, 20, words_.Word("home"), 'w', -250, -8, -1);
    ListPtr list(ResultListNew());
    ASSERT_EQ(backtrace_results(b, t, list.get()), 1);
    if (types) {
      // With types on, a word is measured from the word before it, across the phones between:
      // "home" starts at 10 although "hh" ends at 15. The grammar score of "hh" is -5, not its
      // difference from "call", which would be 0.
      EXPECT_EQ(Entries(list.get()), (std::vector<Entry>{{"k", 'p', 0, 4, 5, -40, 0},
                                                         {"ao", 'p', 5, 9, 5, -60, 0},
                                                         {"call", 'w', 0, 9, 10, -100, -5},
                                                         {"hh", 'p', 10, 15, 6, -80, -5},
                                                         {"home", 'w', 10, 20, 11, -150, -3}}));
      EXPECT_EQ(backtrace_word_count(b, t), 2);
    } else {
      // Every tag is a word measured from the tag before it; phone nodes name no word.
      const std::vector<Entry> entries = Entries(list.get());
      ASSERT_EQ(entries.size(), 5u);
      // "call" follows "ao", which also ends at frame 9 with score -100, so it starts at 10, ends
      // at 9 and has no frames and no score of its own.
      EXPECT_EQ(entries[2], (Entry{"call", 'w', 10, 9, 0, 0, -5}));
      EXPECT_EQ(entries[4], (Entry{"home", 'w', 16, 20, 5, -70, -3}));
      EXPECT_EQ(backtrace_word_count(b, t), 5);
    }
  }
}

TEST_F(SimpleBacktraceTest, NoTimesMeansZeroTimes) {
  BacktracePtr bt = Start({{"rec.pass1.bt.Times", "0"}, {"rec.pass1.bt.Duration", "1"}, {"rec.pass1.bt.GProbs", "0"}});
  BACKTRACE *b = bt.get();
  BacktraceTag *call = add_backtrace(b, get_backtrace_initial_tag(b), 9, words_.Word("call"), 'w', -100, -7, -1);
  BacktraceTag *home = add_backtrace(b, call, 20, words_.Word("home"), 'w', -250, -9, -1);
  ListPtr list(ResultListNew());
  ASSERT_EQ(backtrace_results(b, home, list.get()), 1);
  // Switching times off also zeroes the durations, even with Duration on. The scores are still
  // differences, -250 + 100 = -150.
  EXPECT_EQ(Entries(list.get()), (std::vector<Entry>{{"call", 'w', 0, 0, 0, -100, 0}, {"home", 'w', 0, 0, 0, -150, 0}}));
}

TEST_F(SimpleBacktraceTest, InitialAndMissingTags) {
  BacktracePtr bt = Start();
  BACKTRACE *b = bt.get();
  // The old entry shows that the list is emptied even when there is nothing to trace and the
  // result is 0.
  ListPtr list = WordList({"stale"});
  OutputCapture capture;
  EXPECT_EQ(backtrace_results(b, get_backtrace_initial_tag(b), list.get()), 0);
  EXPECT_EQ(ResultListGetNumEntries(list.get()), 0);
  EXPECT_EQ(backtrace_results_simple(b, nullptr, list.get()), 0);
  capture.Stop();
  // A single line in all: the initial tag gives 0 without a message, and only the null tag is
  // reported.
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: backtrace_results_simple: got a NULL TAG pointer!! "});
}

TEST_F(SimpleBacktraceTest, InconsistentPreviousTagsAreRepaired) {
  BacktracePtr bt = Start();
  BACKTRACE *b = bt.get();
  BacktraceTag *initial = get_backtrace_initial_tag(b);
  BacktraceTag *late = add_backtrace(b, initial, 9, words_.Word("late"), 'w', -90, 0, -1);
  // Its previous tag ends at frame 9, after its own frame 5, so following the link would run
  // forward in time.
  BacktraceTag *early = add_backtrace(b, late, 5, words_.Word("early"), 'w', -50, 0, -1);
  BacktraceTag *lost = add_backtrace(b, nullptr, 12, words_.Word("lost"), 'w', -120, 0, -1);
  ListPtr list(ResultListNew());
  OutputCapture capture;
  ASSERT_EQ(backtrace_results(b, early, list.get()), 1);
  ASSERT_EQ(backtrace_results(b, lost, list.get()), 1);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: backtrace_results_simple: Tag @ time 5 points to tag @ time 9;",
                                    "\tpointing to initial tag instead.",
                                    "NON-FATAL ERROR: backtrace_results_simple: found NULL previous tag; pointing to "
                                    "initial instead",
                                }));
  // The repair is written into the tags themselves, not just applied to this trace.
  EXPECT_EQ(early->prev, initial);
  EXPECT_EQ(lost->prev, initial);
  // The second trace replaced the entries of the first. From the initial tag, "lost" covers frames
  // 0 to 12 and takes its whole score of -120.
  EXPECT_EQ(Entries(list.get()), (std::vector<Entry>{{"lost", 'w', 0, 12, 13, -120, 0}}));
}

TEST_F(SimpleBacktraceTest, TagCountsAreWholeChunks) {
  const struct {
    int value, expected;
  } rounding[] = {{1, 3000}, {3000, 3000}, {3001, 6000}, {0, 3000}, {7000, 9000}, {-5, 3000}, {-3000, 0}, {2147483647, 3000000}};
  OutputCapture capture;
  for (const auto &c : rounding) EXPECT_EQ(BacktraceRoundTagCount(c.value), c.expected) << c.value;
  capture.Stop();

  for (const auto &c : {std::pair{"1", 3000}, std::pair{"3001", 6000}}) {
    BacktracePtr bt = Start({{"rec.pass1.bt.InitialSize", c.first}});
    // The full count is still free after the sentence began, so the active initial tag is not
    // taken out of it.
    EXPECT_EQ(simple_backtrace_free_count(bt.get()), c.second) << c.first;
    EXPECT_EQ(simple_backtrace_active_count(bt.get()), 1);
  }

  BacktracePtr bt = Start({{"rec.pass1.bt.InitialSize", "1"}, {"rec.pass1.bt.IncrementFactor", "7000"}});
  BACKTRACE *b = bt.get();
  BacktraceTag *t = get_backtrace_initial_tag(b);
  NODE *node = words_.Word("x");
  // Uses up the first chunk exactly. The next tag forces growth by 7000 rounded up to 9000 and
  // takes one of those, leaving 8999; active are the initial tag and 3001 added ones.
  for (int i = 0; i < 3000; ++i) t = add_backtrace(b, t, i, node, 'w', -i, 0, -1);
  EXPECT_EQ(simple_backtrace_free_count(b), 0);
  ASSERT_NE(add_backtrace(b, t, 3000, node, 'w', -3000, 0, -1), nullptr);
  EXPECT_EQ(simple_backtrace_free_count(b), 8999);
  EXPECT_EQ(simple_backtrace_active_count(b), 3002);
}

TEST_F(SimpleBacktraceTest, CollectionIsDueBelowThreeSeventeenths) {
  const struct {
    // For 10000 active tags the border is 10000 x 3 / 17 = 1764.7, so 1764 free is due and 1765 is
    // not. The exact ratio of 3 to 17 is due; nothing free with nothing active is not.
    int free_count, active, due;
  } cases[] = {{1764, 10000, 1}, {1765, 10000, 0}, {0, 1, 1}, {0, 0, 0}, {3, 17, 1}, {4, 17, 0}};
  for (const auto &c : cases) {
    EXPECT_EQ(BacktraceGarbageCollectionDue(c.free_count, c.active), c.due) << c.free_count << " " << c.active;
  }
  BacktracePtr bt = Start();
  EXPECT_EQ(BacktraceShouldWeGabageCollectNow(bt.get()), 0);
}

TEST_F(SimpleBacktraceTest, CollectionFreesExactlyTheUnreachableTags) {
  BacktracePtr bt = Start();
  BACKTRACE *b = bt.get();
  NODE *node = words_.Word("w");
  BacktraceTag *initial = get_backtrace_initial_tag(b);
  // The links form a tree: a1 leads to a2, a3 and d1 and also to b1 and b2, while c1 and c2 form a
  // branch of their own from the initial tag.
  BacktraceTag *a1 = add_backtrace(b, initial, 1, node, 'w', -1, 0, -1);
  BacktraceTag *c1 = add_backtrace(b, initial, 2, node, 'w', -2, 0, -1);
  BacktraceTag *a2 = add_backtrace(b, a1, 3, node, 'w', -3, 0, -1);
  BacktraceTag *b1 = add_backtrace(b, a1, 4, node, 'w', -4, 0, -1);
  BacktraceTag *c2 = add_backtrace(b, c1, 5, node, 'w', -5, 0, -1);
  BacktraceTag *a3 = add_backtrace(b, a2, 6, node, 'w', -6, 0, -1);
  BacktraceTag *b2 = add_backtrace(b, b1, 7, node, 'w', -7, 0, -1);
  BacktraceTag *d1 = add_backtrace(b, a3, 8, node, 'w', -8, 0, -1);
  const int free_before = simple_backtrace_free_count(b);

  // The hypotheses hold a3 (twice) and b1; the array is a copy that the mark consumes.
  BacktraceTag *held[] = {a3, nullptr, b1, a3};
  // Marking has to come before freeing, which drops the unmarked tags. The marks follow the
  // previous links, so a3 keeps a2 and a1, but not d1, which comes after it. Null and repeated
  // entries are allowed.
  BacktraceMarkPreviousSet(b, held, 4);
  BacktraceFreeUnusedTags(b);

  std::vector<BacktraceTag *> active;
  for (BacktraceTag *t = initial; t != nullptr; t = t->list_next) active.push_back(t);
  EXPECT_EQ(active, (std::vector<BacktraceTag *>{initial, a1, a2, b1, a3}));
  // The mark bit is cleared on the kept tags, ready for the next collection; the initial tag keeps
  // its bit.
  for (BacktraceTag *t : active) EXPECT_EQ(t->mark & 1, t == initial ? 1 : 0);
  EXPECT_EQ(simple_backtrace_free_count(b), free_before + 4);
  EXPECT_EQ(simple_backtrace_active_count(b), 5);
  // The freed tags joined the tail of the free list in their order.
  std::vector<BacktraceTag *> tail;
  // Walks back from the tail and inserts at the front, which restores list order.
  for (BacktraceTag *t = simple_backtrace_data(b)->free_list->tail(); tail.size() < 4; t = t->list_prev) {
    tail.insert(tail.begin(), t);
  }
  EXPECT_EQ(tail, (std::vector<BacktraceTag *>{c1, c2, b2, d1}));

  // What is kept still traces.
  ListPtr list(ResultListNew());
  EXPECT_EQ(backtrace_results(b, a3, list.get()), 1);
  EXPECT_EQ(ResultListGetNumEntries(list.get()), 3);
}

TEST_F(SimpleBacktraceTest, RemoveReturnsATagToTheFreeList) {
  BacktracePtr bt = Start();
  BACKTRACE *b = bt.get();
  BacktraceTag *tag = add_backtrace(b, get_backtrace_initial_tag(b), 1, words_.Word("w"), 'w', -1, 0, -1);
  const int free_before = simple_backtrace_free_count(b);
  remove_backtrace(b, tag);
  EXPECT_EQ(simple_backtrace_free_count(b), free_before + 1);
  EXPECT_EQ(simple_backtrace_active_count(b), 1);
  // A removed tag is the next one handed out.
  EXPECT_EQ(add_backtrace(b, get_backtrace_initial_tag(b), 2, words_.Word("v"), 'w', -1, 0, -1), tag);
}

TEST_F(SimpleBacktraceTest, EndOfSentenceKeepsOnlyTheInitialTag) {
  BacktracePtr bt = Start();
  BACKTRACE *b = bt.get();
  BacktraceTag *t = get_backtrace_initial_tag(b);
  NODE *node = words_.Word("go");
  // 5000 tags exceed one chunk, so the list has grown before the sentence ends.
  for (int i = 0; i < 5000; ++i) t = add_backtrace(b, t, i, node, 'w', -i, 0, -1);
  ListPtr list(ResultListNew());
  ResultListSetWordCountOverride(list.get(), 4);
  EXPECT_EQ(backtrace_end_sentence(b, t, list.get()), 1);
  EXPECT_EQ(ResultListGetNumEntries(list.get()), 5000);
  // The end of the sentence also resets the override set above.
  EXPECT_EQ(list->word_count_override, 0);
  EXPECT_EQ(simple_backtrace_active_count(b), 1);
  // Fewer free tags than one chunk: the 5000 were not simply kept on the free list.
  EXPECT_LT(simple_backtrace_free_count(b), 3000);
  // The next sentence takes its tags back from the pool.
  EXPECT_EQ(backtrace_init_sentence(b), 1);
  EXPECT_EQ(simple_backtrace_free_count(b), 3000);
}

}  // namespace
