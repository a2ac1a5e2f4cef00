// Result lists recycle their entries: refilling a list costs nothing once it has held as many
// entries as it is given (memory accounting is process-wide once on, hence this executable).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "recognizer/results/result_list.h"
#include "recognizer/results/result_strings.h"
#include "support/result_lists.h"
#include "utilities/memory.h"

using namespace mivra_test;

namespace {

// Only the balance, what is currently charged to the account, is of use here; the high-water mark
// and call count are fetched because the call fills all three.
long Balance(const char *account) {
  long balance = 0, high_water = 0, calls = 0;
  GetMemoryAccount(account, &balance, &high_water, &calls);
  return balance;
}

// Adds a phone and a word entry per word, so 300 words make 600 entries. A failed ASSERT leaves
// only this helper, not the test that called it.
void Fill(RESULT_LIST *list, int words) {
  for (int w = 0; w < words; ++w) {
    AddEntry(list, 'p', "ph", w * 10, w * 10 + 4, -5);
    AddEntry(list, 'w', ("word" + std::to_string(w)).c_str(), w * 10, w * 10 + 9, -10);
  }
  ResultListMakeAnswerString(list);
  ASSERT_EQ(ResultListGetNumWords(list), words);
}

TEST(ResultListAccounting, RefillingReusesTheSpareEntries) {
  enable_memory_accounting();
  const long base = Balance("backtrace-results");
  RESULT_LIST *list = ResultListNew();
  Fill(list, 300);
  ResultListClear(list);
  Fill(list, 300);
  // Taken after one clear and refill, so that the comparison starts from a list already in its
  // recycling state.
  const long settled = Balance("backtrace-results");
  std::set<RESULT_ENTRY *> entries;
  for (int i = 0; i < ResultListGetNumEntries(list); ++i) entries.insert(ResultListGetEntry(list, i));
  for (int i = 0; i < 1000; ++i) {
    ResultListClear(list);
    // Sizes vary between 294 and 300 words, never above the first fill, so spare entries always
    // suffice.
    Fill(list, 300 - i % 7);
  }
  ResultListClear(list);
  // The loop's last round used only 295 words, so a full refill is needed before comparing. The
  // sets hold addresses, which proves the same entries came back whatever their order.
  Fill(list, 300);
  EXPECT_EQ(Balance("backtrace-results"), settled);
  std::set<RESULT_ENTRY *> reused;
  for (int i = 0; i < ResultListGetNumEntries(list); ++i) reused.insert(ResultListGetEntry(list, i));
  EXPECT_EQ(reused, entries);
  EXPECT_EQ(ResultListFree(list), 1);
  EXPECT_EQ(Balance("backtrace-results"), base);
}

}  // namespace
