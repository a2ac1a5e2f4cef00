/*
 * Checks the table keyed by three ints: the mixing rule that picks the start slot, lookups by
 * content, growth with replacement, and the messages for null arguments. The first test fixes the
 * slot of {1, 2, 3}, which the second uses to look straight into the table's slots. Each test
 * frees the table it makes.
 */
#include "utilities/int3_hash.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

TEST(Int3Hash, StartSlotFollowsTheMixingRule) {
  const int key[3] = {1, 2, 3};
  // h = 1; (23 x 4 + 17) x 1 + 1 = 110; (23 x 9 + 17) x 110 + 1 = 24641.
  EXPECT_EQ(int3_list_hash_slot(key, 100), 41);
  EXPECT_EQ(int3_list_hash_slot(key, 1000), 641);
  // Squaring these extremes exceeds 32 bits, yet the result is used as an index and must stay
  // within 0 to size - 1. Size 1 leaves slot 0 alone.
  const int wraps[3] = {INT_MIN, INT_MAX, -7};
  for (int size : {1, 7, 100, 12345}) {
    const int slot = int3_list_hash_slot(wraps, size);
    EXPECT_GE(slot, 0);
    EXPECT_LT(slot, size);
  }
}

TEST(Int3Hash, LooksUpPutKeys) {
  INT3_LIST_HASH *t = make_int3_list_hash("int3", 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 100);
  const int key[3] = {1, 2, 3};
  int distribution = 0;
  ASSERT_EQ(put_int3_list_hash(key, reinterpret_cast<std::intptr_t>(&distribution), t), 1);
  ASSERT_NE(t->keys[41], nullptr);
  int found = 0;
  EXPECT_EQ(get_int3_list_hash(key, t, &found), reinterpret_cast<std::intptr_t>(&distribution));
  EXPECT_EQ(found, 1);
  // The same numbers in another order form a different key.
  const int other[3] = {1, 3, 2};
  OutputCapture capture;
  EXPECT_EQ(get_int3_list_hash(other, t, &found), 0);  // absent: no message
  capture.Stop();
  EXPECT_EQ(found, 0);
  EXPECT_EQ(capture.err(), "");
  free_int3_list_hash(t);
}

TEST(Int3Hash, ManyKeysSurviveGrowth) {
  INT3_LIST_HASH *t = make_int3_list_hash("int3 many", 0);
  for (int c = 0; c < 40; ++c) {
    for (int l = 0; l < 20; ++l) {
      const int key[3] = {c, l, c - l};
      ASSERT_EQ(put_int3_list_hash(key, c * 100 + l, t), 1);
    }
  }
  EXPECT_EQ(t->count, 800);
  // The load is checked before a key goes in, so the bound uses the count before the last put.
  EXPECT_GT(t->size, 5 * (t->count - 1));
  for (int c = 0; c < 40; ++c) {
    for (int l = 0; l < 20; ++l) {
      const int key[3] = {c, l, c - l};
      int found = 0;
      // l stays below 100, so c x 100 + l differs for all 800 keys and a mixed-up entry shows.
      ASSERT_EQ(get_int3_list_hash(key, t, &found), c * 100 + l);
      ASSERT_EQ(found, 1);
    }
  }
  // Equals the key made for c = 3 and l = 4, so this put replaces 304 and leaves the count alone.
  const int again[3] = {3, 4, -1};
  ASSERT_EQ(put_int3_list_hash(again, 9, t), 1);
  EXPECT_EQ(t->count, 800);
  EXPECT_EQ(get_int3_list_hash(again, t, nullptr), 9);
  free_int3_list_hash(t);
}

TEST(Int3Hash, ErrorsAreReported) {
  INT3_LIST_HASH *t = make_int3_list_hash("int3 errors", 0);
  const int key[3] = {0, 0, 0};
  int found = 5;
  OutputCapture capture;
  EXPECT_EQ(get_int3_list_hash(key, nullptr, &found), 0);
  EXPECT_EQ(found, 0);
  EXPECT_EQ(get_int3_list_hash(nullptr, t, &found), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: get_int3_list_hash: Received uninitialized hash table (ht == 0)!",
                                    "NON-FATAL ERROR: get_int3_list_hash: Received NULL int3_list pointer!",
                                }));
  free_int3_list_hash(t);
}

}  // namespace
