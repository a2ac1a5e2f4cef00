/*
 * Tests a hash table from pairs of word numbers to an int, in which the first record of a chain
 * lies in the slot array itself and colliding records are allocated outside it. The tests read the
 * slots, the used bits and the next links directly, so they depend on this layout as well as on
 * the put and get calls. Filling comes first, then freezing, which moves outside records into free
 * slots; after that only lookups are allowed.
 */
#include "utilities/trigram_hash.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/capture.h"
#include "utilities/bitarray.h"
#include "utilities/twoint_hash.h"

using mivra_test::OutputCapture;

namespace {

// Tells a record inside the slot array from an overflow record, by address; the end of the array
// is excluded.
bool InSlots(const TRIGRAM_HASHTABLE *t, const trigram_ht_record *r) {
  return r >= t->slots && r < t->slots + t->size;
}

TEST(TrigramHash, PacksKeysAndChecksRange) {
  TRIGRAM_HASHTABLE *t = make_trigram_hash("trigram", 100);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->size, 128);
  ASSERT_EQ(trigram_puthash(1, 0, 9, t), 1);
  const int slot = twoint_bucket(1, 0, t->mask);
  // The first word goes into the upper 16 bits and the second into the lower: (1 << 16) | 0 =
  // 65536. The highest word allowed, 64000, fits in 16 bits, so two pairs cannot share a key.
  EXPECT_EQ(t->slots[slot].key, 65536u);
  EXPECT_EQ(bit_array_get(t->used, slot), 1);
  EXPECT_EQ(trigram_puthash(64000, 64000, 1, t), 1);
  int v = 0;
  EXPECT_EQ(trigram_gethash(64000, 64000, t, &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(t->slots[twoint_bucket(64000, 64000, t->mask)].key, (64000u << 16) | 64000u);

  OutputCapture capture;
  EXPECT_EQ(trigram_puthash(64001, 0, 1, t), 0);
  EXPECT_EQ(trigram_puthash(0, 64001, 1, t), 0);
  EXPECT_EQ(trigram_puthash(-1, 0, 1, t), 0);
  EXPECT_EQ(trigram_gethash(64001, 1, t, &v), 0);
  capture.Stop();
  const std::string put = "INFO: trigram_puthash: one or both keys out of range; not doing puthash";
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    put, put, put,
                                    "INFO: trigram_gethash: one or both keys out of range; not doing gethash",
                                }));
  free_trigram_hash(t);
}

TEST(TrigramHash, HeadKeepsTheSmallestKeyOfItsChain) {
  TRIGRAM_HASHTABLE *t = make_trigram_hash("chain", 1);  // one slot: everything collides
  ASSERT_EQ(t->size, 1);
  // With the first word 0 the key equals w. The 3 arrives after 5 and must take over the head
  // slot; the second 3 replaces its value, so five puts leave four records.
  for (int w : {5, 3, 9, 7, 3}) ASSERT_EQ(trigram_puthash(0, w, w * 10, t), 1);
  std::vector<unsigned> chain;
  for (const trigram_ht_record *r = &t->slots[0]; r != nullptr; r = r->next) chain.push_back(r->key);
  EXPECT_EQ(chain, (std::vector<unsigned>{3, 5, 7, 9}));
  ASSERT_EQ(trigram_puthash(0, 7, 77, t), 1);  // replace inside the chain
  int v = 0;
  EXPECT_EQ(trigram_gethash(0, 7, t, &v), 1);
  EXPECT_EQ(v, 77);
  EXPECT_EQ(trigram_gethash(0, 3, t, &v), 1);
  EXPECT_EQ(v, 30);
  // The two misses differ: 4 falls between keys of the chain, 10 lies past its last one.
  EXPECT_EQ(trigram_gethash(0, 4, t, &v), 0);
  EXPECT_EQ(trigram_gethash(0, 10, t, &v), 0);
  free_trigram_hash(t);
}

TEST(TrigramHash, FreezeMovesOverflowIntoFreeSlots) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> word(0, 64000);
  TRIGRAM_HASHTABLE *t = make_trigram_hash("freeze", 1024);
  std::map<std::pair<int, int>, int> reference;
  // Random pairs may repeat, so the loop counts distinct keys. The map overwrites its value just
  // as the put does.
  while (reference.size() < 700) {
    const int w1 = word(random), w2 = word(random) % 50;
    const int value = static_cast<int>(random() % 100000);
    ASSERT_EQ(trigram_puthash(w1, w2, value, t), 1);
    reference[{w1, w2}] = value;
  }
  int overflow = 0;
  for (int s = 0; s < t->size; ++s) {
    // A slot's next link is followed only if its used bit is set, since only such slots begin a
    // chain.
    if (bit_array_get(t->used, s) != 1) continue;
    for (const trigram_ht_record *r = t->slots[s].next; r != nullptr; r = r->next) overflow += !InSlots(t, r);
  }
  // Without overflow records the freeze would have nothing to move and the checks below would
  // prove nothing.
  ASSERT_GT(overflow, 0);
  freeze_trigram_hashtable(t);
  for (int s = 0; s < t->size; ++s) {
    if (bit_array_get(t->used, s) != 1) continue;
    for (const trigram_ht_record *r = &t->slots[s]; r != nullptr; r = r->next) {
      // 700 records fit into 1024 slots, so none may remain outside. The links must still ascend
      // by key after the move.
      ASSERT_TRUE(InSlots(t, r));
      if (r->next != nullptr) {
        ASSERT_LT(r->key, r->next->key);
      }
    }
  }
  for (const auto &[key, value] : reference) {
    int v = -1;
    ASSERT_EQ(trigram_gethash(key.first, key.second, t, &v), 1);
    ASSERT_EQ(v, value);
  }
  // Moved records sit in slots still marked free: a put could overwrite them, so it is refused.
  OutputCapture capture;
  EXPECT_EQ(trigram_puthash(1, 1, 1, t), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: trigram_puthash: table is frozen; not doing puthash\n");
  for (const auto &[key, value] : reference) {
    int v = -1;
    ASSERT_EQ(trigram_gethash(key.first, key.second, t, &v), 1);
    ASSERT_EQ(v, value);
  }
  free_trigram_hash(t);
}

TEST(TrigramHash, FreezeStopsWhenNoSlotIsLeft) {
  TRIGRAM_HASHTABLE *t = make_trigram_hash("full", 2);
  ASSERT_EQ(t->size, 2);
  // Five keys in a two-slot table: at most one overflow record finds a free slot.
  for (int w = 0; w < 5; ++w) ASSERT_EQ(trigram_puthash(w, w, w + 100, t), 1);
  OutputCapture capture;
  freeze_trigram_hashtable(t);
  capture.Stop();
  EXPECT_EQ(capture.err(), "INFO: freeze_trigram_hashtable: No room to relocate all the entries\n");
  // Two slots hold two records at most, so at least three are still outside. Lookups have to work
  // across chains that mix both kinds.
  for (int w = 0; w < 5; ++w) {
    int v = 0;
    EXPECT_EQ(trigram_gethash(w, w, t, &v), 1) << w;
    EXPECT_EQ(v, w + 100);
  }
  free_trigram_hash(t);  // frees the records that stayed where they were
}

}  // namespace
