/*
 * Exercises a hash table keyed by two ints, checking what its calls return and also the buckets,
 * chains and free list behind them. Each test owns its table through HashPtr, so the table is
 * freed even when an ASSERT ends the test early. The bucket numbers are fixed values, which pins
 * the hash function itself. The random-key test uses a std::map as its reference and runs the
 * structural check after growth and again after a forced shrink.
 */
#include "recognizer/grammar/gp_hash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>

namespace {

struct HashDeleter {
  void operator()(GP_TWOINT_HASHTABLE *t) const { gp_twoint_freehash(t); }
};
using HashPtr = std::unique_ptr<GP_TWOINT_HASHTABLE, HashDeleter>;

// Every chain ascending by (key 1, key 2), each record in its own bucket, and the count right.
void ExpectConsistent(const GP_TWOINT_HASHTABLE *t) {
  int records = 0;
  for (int b = 0; b < t->size; ++b) {
    const TWOINT_HT_RECORD *previous = nullptr;
    for (const TWOINT_HT_RECORD *r = t->buckets[b]; r != nullptr; r = r->next, ++records) {
      ASSERT_EQ(gp_twoint_bucket(r->key1, r->key2, t->mask), b);
      if (previous != nullptr) {
        // The comparison is strict, so a duplicate key pair in a chain fails as surely as a wrong
        // order.
        ASSERT_LT(std::make_pair(previous->key1, previous->key2), std::make_pair(r->key1, r->key2));
      }
      previous = r;
    }
  }
  EXPECT_EQ(records, t->count);
}

TEST(GpHash, BucketIsTheThirtyTwoBitProductMasked) {
  EXPECT_EQ(gp_twoint_bucket(0, 0, 1023), 803);
  EXPECT_EQ(gp_twoint_bucket(5, 7, 1023), 592);
  EXPECT_EQ(gp_twoint_bucket(100000, 3, 1023), 636);
  // The requested 1000 is rounded up to 1024, a power of two, so that size - 1 = 1023 works as the
  // bit mask.
  HashPtr t(gp_twoint_make_hashtable("t", 1000));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 1024);
  EXPECT_EQ(t->mask, 1023);
  ASSERT_EQ(gp_twoint_puthash(t.get(), 5, 7, 42), 1);
  ASSERT_NE(t->buckets[592], nullptr);
  EXPECT_EQ(t->buckets[592]->value, 42);
}

TEST(GpHash, PutReplacesGetFindsDeleteRemoves) {
  HashPtr t(gp_twoint_make_hashtable("t", 16));
  std::intptr_t value = 0;
  EXPECT_EQ(gp_twoint_gethash(t.get(), 1, 2, &value), 0);
  EXPECT_EQ(gp_twoint_puthash(t.get(), 1, 2, 10), 1);
  EXPECT_EQ(gp_twoint_puthash(t.get(), 1, 2, 11), 1);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(gp_twoint_gethash(t.get(), 1, 2, &value), 1);
  EXPECT_EQ(value, 11);
  // Pointer-wide values survive.
  const std::intptr_t wide = static_cast<std::intptr_t>(0x7fedcba987654321LL);
  EXPECT_EQ(gp_twoint_puthash(t.get(), -3, 2, wide), 1);
  EXPECT_EQ(gp_twoint_gethash(t.get(), -3, 2, &value), 1);
  EXPECT_EQ(value, wide);
  // The keys are ordered: (2, 1) is not (1, 2), so this deletes nothing and the count stays at 2.
  EXPECT_EQ(gp_twoint_delhash(t.get(), 2, 1), 0);
  EXPECT_EQ(t->count, 2);
  EXPECT_EQ(gp_twoint_delhash(t.get(), 1, 2), 1);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(gp_twoint_gethash(t.get(), 1, 2, &value), 0);
  // The freed record is the next one used.
  TWOINT_HT_RECORD *freed = t->free_list;
  ASSERT_NE(freed, nullptr);
  EXPECT_EQ(gp_twoint_puthash(t.get(), 9, 9, 1), 1);
  EXPECT_EQ(t->free_list, nullptr);
  gp_twoint_clearhash(t.get());
  EXPECT_EQ(t->count, 0);
  EXPECT_EQ(gp_twoint_gethash(t.get(), 9, 9, &value), 0);
}

TEST(GpHash, TenThousandRandomKeysThroughSeveralResizes) {
  HashPtr t(gp_twoint_make_hashtable("t", 4));
  std::mt19937 random(7);
  std::uniform_int_distribution<int> key(-50000, 50000);
  std::map<std::pair<int, int>, std::intptr_t> expected;
  while (expected.size() < 10000) {
    const int k1 = key(random), k2 = key(random);
    // Values run 1, 4, 7 and so on, so none equals the 0 that value starts from below. A repeated
    // random pair replaces its value in both the table and the map, which keeps the two in step.
    const auto v = static_cast<std::intptr_t>(expected.size()) * 3 + 1;
    ASSERT_EQ(gp_twoint_puthash(t.get(), k1, k2, v), 1);
    expected[{k1, k2}] = v;
  }
  EXPECT_EQ(t->count, 10000);
  EXPECT_GE(t->size, 10000);  // grew as soon as buckets < 2 x count
  ExpectConsistent(t.get());
  for (const auto &[k, v] : expected) {
    std::intptr_t value = 0;
    ASSERT_EQ(gp_twoint_gethash(t.get(), k.first, k.second, &value), 1);
    ASSERT_EQ(value, v);
  }
  const int size = t->size;
  // A second argument of 0 halves the bucket array and 1 doubles it. The records have to be spread
  // again under the new mask, hence the second consistency check.
  gp_twoint_resize(t.get(), 0);
  EXPECT_EQ(t->size, size / 2);
  EXPECT_EQ(t->count, 10000);
  ExpectConsistent(t.get());
  for (const auto &[k, v] : expected) {
    std::intptr_t value = 0;
    ASSERT_EQ(gp_twoint_gethash(t.get(), k.first, k.second, &value), 1);
    ASSERT_EQ(value, v);
  }
}

TEST(GpHash, ResizeDownStopsAtTwoBuckets) {
  HashPtr t(gp_twoint_make_hashtable("t", 4));
  gp_twoint_puthash(t.get(), 1, 1, 1);
  gp_twoint_resize(t.get(), 0);
  EXPECT_EQ(t->size, 2);
  // Already at two buckets, the table ignores a further request to shrink and keeps its record.
  gp_twoint_resize(t.get(), 0);
  EXPECT_EQ(t->size, 2);
  std::intptr_t value = 0;
  EXPECT_EQ(gp_twoint_gethash(t.get(), 1, 1, &value), 1);
  gp_twoint_resize(t.get(), 1);
  EXPECT_EQ(t->size, 4);
  EXPECT_EQ(gp_twoint_gethash(t.get(), 1, 1, &value), 1);
}

}  // namespace
