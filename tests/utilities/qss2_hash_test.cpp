/*
 * Checks a hash table that maps an int key to two ints: insertion, replacement, lookup, chain
 * order and clearing. The tests also look inside, at the bucket chains and the block lists of the
 * record store, so they depend on that layout as well as on call results. Each builds its own
 * table and frees it.
 */
#include "utilities/qss2_hash.h"

#include <gtest/gtest.h>

#include <climits>

#include "utilities/lbuf.h"

namespace {

TEST(Qss2Hash, PutGetAndReplace) {
  QSS2_HASH *t = make_qss2_hash("qss2 test", 100);
  ASSERT_NE(t, nullptr);
  // 100 is rounded up to a power of two, so a bit mask can pick the bucket.
  EXPECT_EQ(t->size, 128);
  EXPECT_EQ(qss2_puthash(5, 50, 500, t), 1);
  int v1 = 0, v2 = 0;
  EXPECT_EQ(qss2_gethash(5, t, &v1, &v2), 1);
  EXPECT_EQ(v1, 50);
  EXPECT_EQ(v2, 500);
  EXPECT_EQ(qss2_puthash(5, 51, 501, t), 1);
  EXPECT_EQ(qss2_gethash(5, t, &v1, &v2), 1);
  EXPECT_EQ(v1, 51);
  EXPECT_EQ(v2, 501);
  EXPECT_EQ(qss2_gethash(6, t, &v1, &v2), 0);
  free_qss2_hash(t);
}

TEST(Qss2Hash, ChainsAscendBySignedKey) {
  QSS2_HASH *t = make_qss2_hash("qss2 order", 16);
  // All of these share bucket 8 of 16 (key AND 15).
  const int keys[] = {8, -8, INT_MIN + 8, 24, INT_MAX - 7};
  for (int k : keys) ASSERT_EQ(qss2_puthash(k, k, -k, t), 1);
  std::vector<int> chain;
  for (const QSS2_RECORD *r = t->buckets[8]; r != nullptr; r = r->next) chain.push_back(r->key);
  // An unsigned comparison would put the two negative keys last.
  EXPECT_EQ(chain, (std::vector<int>{INT_MIN + 8, -8, 8, 24, INT_MAX - 7}));
  for (int k : keys) {
    int v1 = 0, v2 = 0;
    EXPECT_EQ(qss2_gethash(k, t, &v1, &v2), 1) << k;
    EXPECT_EQ(v1, k);
  }
  // -24 AND 15 is also 8, so this miss has to walk the occupied chain.
  EXPECT_EQ(qss2_gethash(-24, t, nullptr, nullptr), 0);
  free_qss2_hash(t);
}

TEST(Qss2Hash, ClearForgetsKeysAndReusesBlocks) {
  QSS2_HASH *t = make_qss2_hash("qss2 clear", 64);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(qss2_puthash(k, k, k, t), 1);
  const LBUF_BLOCK *block = t->records->first_block;
  const QSS2_RECORD *first = t->buckets[0];
  clear_qss2_hash(t);
  for (int k = 0; k < 1000; ++k) ASSERT_EQ(qss2_gethash(k, t, nullptr, nullptr), 0) << k;
  EXPECT_EQ(t->records->first_block, nullptr);
  EXPECT_EQ(t->records->free_list, block);
  ASSERT_EQ(qss2_puthash(0, 1, 2, t), 1);
  EXPECT_EQ(t->records->first_block, block);  // the kept block is used again
  // Null after one insertion: a single block had held all 1000 records.
  EXPECT_EQ(t->records->free_list, nullptr);
  EXPECT_EQ(t->buckets[0], first);             // from its start
  free_qss2_hash(t);
}

}  // namespace
