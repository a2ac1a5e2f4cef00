// Tag memory through the resource pool, seen through the memory accounts (process-wide once on,
// hence this executable of its own).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/backtrace_tag.h"
#include "recognizer/backtrace/simple_backtrace.h"
#include "recognizer/results/result_list.h"
#include "support/backtraces.h"
#include "support/result_lists.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

using namespace mivra_test;

namespace {

struct Account {
  long balance = 0, high_water = 0, calls = 0;
};

Account Of(const char *name) {
  Account a;
  GetMemoryAccount(name, &a.balance, &a.high_water, &a.calls);
  return a;
}

// The result list's own account grows with the longest path it has held, so it is not among these.
const char *const kAccounts[] = {"backtrace tags", "backtrace tag chunks", "backtrace tag free list",
                                 "backtrace tag active list", "simple-backtrace", "backtrace"};

std::vector<long> Balances() {
  std::vector<long> balances;
  for (const char *name : kAccounts) balances.push_back(Of(name).balance);
  return balances;
}

class BacktraceAccountingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    enable_memory_accounting();
    set_message_level(1);
  }
};

// One utterance of n tags, each extending a random earlier one, with collections when due.
void Utterance(BACKTRACE *bt, WordTable *words, NODE *node, RESULT_LIST *list, int n, std::mt19937 &random) {
  backtrace_set_host(bt, words);
  ASSERT_EQ(backtrace_init_sentence(bt), 1);
  std::vector<BacktraceTag *> made = {get_backtrace_initial_tag(bt)};
  const char types[] = {'w', 'p', 's'};
  for (int frame = 0; frame < n; ++frame) {
    BacktraceTag *previous = made[random() % made.size()];
    BacktraceTag *tag = add_backtrace(bt, previous, frame, node, types[random() % 3], -frame, 0, -1);
    ASSERT_NE(tag, nullptr);
    made.push_back(tag);
    if (frame % 97 == 96) {
      // The hypotheses hold the last few tags; everything else may go.
      std::vector<BacktraceTag *> held(made.end() - 5, made.end());
      BacktraceMarkPreviousSet(bt, held.data(), static_cast<int>(held.size()));
      BacktraceFreeUnusedTags(bt);
      std::vector<BacktraceTag *> kept = {made.front()};
      for (BacktraceTag *t = made.front()->list_next; t != nullptr; t = t->list_next) kept.push_back(t);
      made = kept;
    }
  }
  ASSERT_EQ(backtrace_end_sentence(bt, made.back(), list), 1);
  EXPECT_EQ(simple_backtrace_active_count(bt), 1);
  EXPECT_LT(simple_backtrace_free_count(bt), 3000);
}

TEST_F(BacktraceAccountingTest, ASecondBacktraceReusesThePoolsTags) {
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  WordTable words;
  NODE *node = words.Word("w");
  ListPtr list(ResultListNew());
  std::mt19937 random(7);
  {
    BacktracePtr first = MakeBacktrace(&client);
    Utterance(first.get(), &words, node, list.get(), 2500, random);
  }
  const Account before = Of("backtrace tags");
  EXPECT_GT(before.balance, 0);
  {
    BacktracePtr second = MakeBacktrace(&client);
    Utterance(second.get(), &words, node, list.get(), 2500, random);
  }
  EXPECT_EQ(Of("backtrace tags").calls, before.calls);
  EXPECT_EQ(Of("backtrace tags").balance, before.balance);
}

TEST_F(BacktraceAccountingTest, TwoBacktracesOfOnePoolStayFlat) {
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  WordTable words;
  NODE *node = words.Word("w");
  ListPtr list(ResultListNew());
  BacktracePtr a = MakeBacktrace(&client);
  BacktracePtr b = MakeBacktrace(&client);
  std::mt19937 random(11);
  Utterance(a.get(), &words, node, list.get(), 500, random);
  Utterance(b.get(), &words, node, list.get(), 500, random);
  const std::vector<long> settled = Balances();
  const long tag_calls = Of("backtrace tags").calls;
  for (int i = 0; i < 1000; ++i) {
    Utterance(i % 2 == 0 ? a.get() : b.get(), &words, node, list.get(), 500, random);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(Balances(), settled);
  EXPECT_EQ(Of("backtrace tags").calls, tag_calls);
}

// The client frees its recognizer (and so the backtrace) before its pool; the pool then frees
// every block of tags it was given.
TEST_F(BacktraceAccountingTest, ThePoolOutlivesItsBacktraces) {
  const long base = Of("backtrace tags").balance;
  auto pool = std::make_unique<ResourcePool>();
  auto client = std::make_unique<ResourcePoolClient>(pool.get());
  WordTable words;
  ListPtr list(ResultListNew());
  std::mt19937 random(3);
  BacktracePtr bt = MakeBacktrace(client.get());
  Utterance(bt.get(), &words, words.Word("w"), list.get(), 4000, random);
  EXPECT_GT(Of("backtrace tags").balance, base);
  bt.reset();
  EXPECT_GT(Of("backtrace tags").balance, base);
  client.reset();
  pool.reset();
  EXPECT_EQ(Of("backtrace tags").balance, base);
  EXPECT_EQ(Of("backtrace tag chunks").balance, 0);
}

}  // namespace
