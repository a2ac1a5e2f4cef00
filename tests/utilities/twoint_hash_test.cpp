/*
 * Tests a chained hash table from pairs of ints to a pointer-wide value: how it picks buckets,
 * grows, orders its chains and reuses records. Records come from a shared buffer, and deleted or
 * cleared ones go to a free list that later puts draw from before new ones are carved. Several
 * tests therefore look at the buckets, the free list and the buffer size directly. A random run
 * against std::map then checks puts, deletes and lookups together.
 */
#include "utilities/twoint_hash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "utilities/lbuf.h"

namespace {

// Returns the keys of the whole bucket in link order, so keys other than the given pair appear
// too, and the pair itself need not be stored.
std::vector<std::pair<int, int>> Chain(const TWOINT_HASHTABLE *t, int key1, int key2) {
  std::vector<std::pair<int, int>> keys;
  for (const TWOINT_HT_RECORD *r = t->buckets[twoint_bucket(key1, key2, t->mask)]; r != nullptr; r = r->next) {
    keys.emplace_back(r->key1, r->key2);
  }
  return keys;
}

TEST(TwoIntHash, BucketFunctionWrapsAt32Bits) {
  // ((k1 + 13) x (k2 + 17) x 0x1FFFF) AND mask, written out in 64 bits and reduced.
  for (auto [k1, k2] : std::vector<std::pair<int, int>>{{0, 0}, {1, 5}, {-13, 4}, {INT_MAX, INT_MAX}, {INT_MIN, -1}}) {
    // The casts make the additions wrap as unsigned numbers, and reducing after each product keeps
    // the next one within 64 bits. For {0, 0}: 13 x 17 = 221, and 0x1FFFF is -1 modulo 1024, so
    // the bucket is 1024 - 221 = 803. For {-13, 4} the first factor is 0, and so is the bucket.
    const std::uint64_t product = static_cast<std::uint64_t>(static_cast<std::uint32_t>(k1) + 13u) *
                                  (static_cast<std::uint32_t>(k2) + 17u) % (1ull << 32) * 0x1FFFFull % (1ull << 32);
    EXPECT_EQ(twoint_bucket(k1, k2, 1023), static_cast<int>(product & 1023u)) << k1 << " " << k2;
  }
}

TEST(TwoIntHash, GrowsOnTheFourthInsertionOfAFourBucketTable) {
  TWOINT_HASHTABLE *t = make_twoint_hash("growth", 4);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 4);
  // At the third put two records are stored and 4 < 2 x 2 is false, so the table keeps its size.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(twoint_puthash(t, i, i, i), 1);
  EXPECT_EQ(t->size, 4);
  ASSERT_EQ(twoint_puthash(t, 3, 3, 3), 1);  // 4 < 2 x 3
  EXPECT_EQ(t->size, 8);
  EXPECT_EQ(t->mask, 7);
  EXPECT_EQ(t->count, 4);
  // The new mask changes buckets, so finding all four keys shows that the old records were moved
  // to their new places.
  for (int i = 0; i < 4; ++i) {
    std::intptr_t v = -1;
    EXPECT_EQ(twoint_gethash(t, i, i, &v), 1);
    EXPECT_EQ(v, i);
  }
  free_twoint_hash(t);
  TWOINT_HASHTABLE *five = make_twoint_hash("five", 5);
  EXPECT_EQ(five->size, 8);
  free_twoint_hash(five);
}

TEST(TwoIntHash, ChainsAscendWithoutOverflow) {
  TWOINT_HASHTABLE *t = make_twoint_hash("order", 4);
  ASSERT_EQ(twoint_bucket(1, 5, t->mask), twoint_bucket(1, 3, t->mask));
  // The larger key goes in first, so the second put has to link its record in front of the head.
  twoint_puthash(t, 1, 5, 15);
  twoint_puthash(t, 1, 3, 13);
  EXPECT_EQ(Chain(t, 1, 3), (std::vector<std::pair<int, int>>{{1, 3}, {1, 5}}));
  free_twoint_hash(t);

  // Keys whose differences do not fit an int, all in one chain of an eight-bucket table.
  TWOINT_HASHTABLE *wide = make_twoint_hash("extremes", 8);
  const int bucket = twoint_bucket(INT_MAX, 0, wide->mask);
  std::vector<std::pair<int, int>> keys = {{INT_MAX, 0}};
  for (int k1 : {INT_MIN, 0, INT_MAX - 1}) {
    // Each of these three keys plus 13 is odd modulo 8. Stepping k2 through eight values in a row
    // then visits all eight buckets, so the search ends within eight steps.
    int k2 = INT_MIN;
    while (twoint_bucket(k1, k2, wide->mask) != bucket) ++k2;
    keys.emplace_back(k1, k2);
  }
  for (const auto &k : keys) ASSERT_EQ(twoint_puthash(wide, k.first, k.second, k.first ^ k.second), 1);
  ASSERT_EQ(wide->size, 8);  // four records do not grow it
  std::vector<std::pair<int, int>> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(Chain(wide, INT_MAX, 0), sorted);
  for (const auto &k : keys) {
    std::intptr_t v = 0;
    EXPECT_EQ(twoint_gethash(wide, k.first, k.second, &v), 1) << k.first << " " << k.second;
    EXPECT_EQ(v, k.first ^ k.second);
  }
  // keys[1] is the INT_MIN pair, the smallest and so the head of the chain. The lookup after it
  // asks for the last record, which must still be reachable, and passes null because only its
  // presence matters.
  EXPECT_EQ(twoint_delhash(wide, INT_MIN, keys[1].second), 1);
  EXPECT_EQ(twoint_gethash(wide, INT_MAX, 0, nullptr), 1);
  free_twoint_hash(wide);
}

TEST(TwoIntHash, DeleteRecyclesRecords) {
  TWOINT_HASHTABLE *t = make_twoint_hash("delete", 16);
  int target = 0;
  const auto pointer = reinterpret_cast<std::intptr_t>(&target);
  twoint_puthash(t, 7, 8, pointer);
  twoint_puthash(t, 9, 10, 2);
  // The head is the record of (7, 8): 20 x 25 = 500 leads to bucket 12 of 16, while (9, 10) with
  // 22 x 27 = 594 goes to bucket 14.
  const TWOINT_HT_RECORD *record = t->buckets[twoint_bucket(7, 8, t->mask)];
  std::intptr_t v = 0;
  EXPECT_EQ(twoint_gethash(t, 7, 8, &v), 1);
  EXPECT_EQ(v, pointer);  // pointer-wide values
  EXPECT_EQ(twoint_delhash(t, 7, 8), 1);
  EXPECT_EQ(t->count, 1);
  EXPECT_EQ(twoint_gethash(t, 7, 8, &v), 0);
  EXPECT_EQ(twoint_delhash(t, 7, 8), 0);
  EXPECT_EQ(t->free_list, record);
  twoint_puthash(t, 11, 12, 3);  // takes the freed record
  EXPECT_EQ(t->free_list, nullptr);
  bool reused = false;
  for (const TWOINT_HT_RECORD *r = t->buckets[twoint_bucket(11, 12, t->mask)]; r != nullptr; r = r->next) {
    reused = reused || r == record;
  }
  EXPECT_TRUE(reused);
  // Replacing a value keeps the count.
  EXPECT_EQ(twoint_puthash(t, 9, 10, 20), 1);
  EXPECT_EQ(t->count, 2);
  EXPECT_EQ(twoint_gethash(t, 9, 10, &v), 1);
  EXPECT_EQ(v, 20);
  free_twoint_hash(t);
}

TEST(TwoIntHash, ClearReturnsEveryRecordForReuse) {
  TWOINT_HASHTABLE *t = make_twoint_hash("clear", 64);
  for (int i = 0; i < 40; ++i) twoint_puthash(t, i, -i, i);
  const int carved = lbuf_num_bytes(t->records);
  // One record is carved per key, so if the bucket array grows on the way, the records must be
  // relinked and not copied.
  EXPECT_EQ(carved, 40 * static_cast<int>(sizeof(TWOINT_HT_RECORD)));
  for (int b = 0; b < t->size; ++b) {
    for (const TWOINT_HT_RECORD *r = t->buckets[b]; r != nullptr; r = r->next) {
      // A record holds a pointer and a pointer-wide value, so what the buffer hands out must be
      // aligned for them.
      ASSERT_EQ(reinterpret_cast<std::uintptr_t>(r) % alignof(TWOINT_HT_RECORD), 0u);
    }
  }
  clear_twoint_hash(t);
  EXPECT_EQ(t->count, 0);
  for (int b = 0; b < t->size; ++b) EXPECT_EQ(t->buckets[b], nullptr);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(twoint_gethash(t, i, -i, nullptr), 0);
  for (int i = 0; i < 40; ++i) twoint_puthash(t, i + 100, i, i);
  EXPECT_EQ(lbuf_num_bytes(t->records), carved);  // nothing new carved
  free_twoint_hash(t);
}

TEST(TwoIntHash, AgreesWithAReferenceMap) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> key(-50, 50);
  // Starting from two buckets forces the table to grow repeatedly during the run.
  TWOINT_HASHTABLE *t = make_twoint_hash("random", 2);
  std::map<std::pair<int, int>, std::intptr_t> reference;
  for (int step = 0; step < 20000; ++step) {
    const int k1 = key(random), k2 = key(random);
    if (random() % 3 == 0) {
      // Erasing by key from the map returns 1 or 0, the same answer the table gives for a present
      // or missing pair.
      ASSERT_EQ(twoint_delhash(t, k1, k2), static_cast<int>(reference.erase({k1, k2})));
    } else {
      // The step number is a new value for each put, so a stale value left by a failed replacement
      // would show up.
      ASSERT_EQ(twoint_puthash(t, k1, k2, step), 1);
      reference[{k1, k2}] = step;
    }
    ASSERT_EQ(t->count, static_cast<int>(reference.size()));
  }
  // Covers all 101 x 101 possible pairs, so missing keys are checked as well as stored ones.
  for (int k1 = -50; k1 <= 50; ++k1) {
    for (int k2 = -50; k2 <= 50; ++k2) {
      std::intptr_t v = -1;
      auto it = reference.find({k1, k2});
      ASSERT_EQ(twoint_gethash(t, k1, k2, &v), it != reference.end() ? 1 : 0);
      if (it != reference.end()) {
        ASSERT_EQ(v, it->second);
      }
    }
  }
  // Equivalent to at most two records per bucket on average.
  EXPECT_GE(t->size, (t->count + 1) / 2);
  free_twoint_hash(t);
}

TEST(TwoIntHash, RecordHelpers) {
  TWOINT_HT_RECORD next{}, r{};
  twoint_set_record(&r, 4, 5, 6, &next);
  EXPECT_EQ(r.key1, 4);
  EXPECT_EQ(r.key2, 5);
  EXPECT_EQ(r.value, 6);
  EXPECT_EQ(r.next, &next);
  TWOINT_HASHTABLE *t = make_twoint_hash("helpers", 4);
  twoint_free_record(t, &r);
  EXPECT_EQ(t->free_list, &r);
  // The link to the other record is overwritten, because freeing puts the record in front of the
  // free list, which was empty.
  EXPECT_EQ(r.next, nullptr);
  t->free_list = nullptr;  // the record is not the table's to keep
  NoOp(42);
  free_twoint_hash(t);
}

}  // namespace
