/*
 * Maps a pair of word numbers to an int through a chained hash table. The first record of a bucket
 * lies in the slot array, later ones are allocated separately, and every chain is kept in
 * ascending key order so that searches can stop early. Freezing ends insertion and moves the
 * separate records into empty slots; lookups work the same before and after it. The bit array
 * marks the slots that begin a chain, not all those that hold a record.
 */
#include "utilities/trigram_hash.h"

#include <cstddef>
#include <functional>

#include "utilities/bitarray.h"
#include "utilities/generic_hash.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/twoint_hash.h"

namespace {

constexpr const char *kAccount = "Memory for TRIGRAM hashtables";
constexpr const char *kOverflowAccount = "add'l trigram_ht_record space";

bool InRange(int word) { return word >= 0 && word <= kTrigramMaxWord; }

// Words 3 and 5 give 3 * 65536 + 5 = 196613. InRange must have passed first, since a negative
// word2 would fill the upper half with ones and hide word1.
std::uint32_t PackKey(int word1, int word2) {
  return static_cast<std::uint32_t>(word1) << 16 | static_cast<std::uint32_t>(word2);
}

bool IsUsed(const TRIGRAM_HASHTABLE *table, int slot) { return bit_array_get(table->used, slot) == 1; }

// Records allocated apart from the slot array (not yet moved by a freeze).
bool IsOverflow(const TRIGRAM_HASHTABLE *table, const trigram_ht_record *r) {
  // std::less gives a total order even for pointers into different allocations, where the built-in
  // < promises none.
  std::less<const trigram_ht_record *> before;
  return before(r, table->slots) || !before(r, table->slots + table->size);
}

trigram_ht_record *NewOverflow(std::uint32_t key, int value, trigram_ht_record *next) {
  auto *r = static_cast<trigram_ht_record *>(CALLOC(1, sizeof(trigram_ht_record), kOverflowAccount));
  if (r == nullptr) {
    report_nonfatal_error("trigram_puthash", "failed CALLOC\n");
    report_info("trigram_puthash", "Insertion failed due to memory problem.\n");
    return nullptr;
  }
  *r = {key, value, next};
  return r;
}

}  // namespace

TRIGRAM_HASHTABLE *make_trigram_hash(const char *, int n) {
  const int size = next_power_of_2(n);
  auto *table = static_cast<TRIGRAM_HASHTABLE *>(CALLOC(1, sizeof(TRIGRAM_HASHTABLE), kAccount));
  auto *slots = static_cast<trigram_ht_record *>(CALLOC(static_cast<std::size_t>(size), sizeof(trigram_ht_record), kAccount));
  BITARRAY *used = table != nullptr && slots != nullptr ? make_bit_array(size) : nullptr;
  if (used == nullptr) {
    report_nonfatal_error("make_trigram_hash", "failed CALLOC\n");
    FREE(table);
    FREE(slots);
    return nullptr;
  }
  table->size = size;
  // Works as a mask only because size is a power of two.
  table->mask = size - 1;
  table->used = used;
  table->slots = slots;
  return table;
}

int trigram_puthash(int word1, int word2, int value, TRIGRAM_HASHTABLE *table) {
  if (table == nullptr) return 0;
  if (!InRange(word1) || !InRange(word2)) {
    report_info("trigram_puthash", "one or both keys out of range; not doing puthash\n");
    return 0;
  }
  if (table->frozen) {
    report_nonfatal_error("trigram_puthash", "table is frozen; not doing puthash\n");
    return 0;
  }
  const std::uint32_t k = PackKey(word1, word2);
  const int s = twoint_bucket(word1, word2, table->mask);
  trigram_ht_record *slot = &table->slots[s];
  if (!IsUsed(table, s)) {
    *slot = {k, value, nullptr};
    bit_array_set(table->used, s);
    return 1;
  }
  if (slot->key == k) {
    slot->value = value;
    return 1;
  }
  if (slot->key > k) {
    // The head of a chain must stay in its slot, so a smaller key takes the slot and the old head
    // moves out behind it. The allocation comes first, so a failure leaves the chain unchanged.
    trigram_ht_record *moved = NewOverflow(slot->key, slot->value, slot->next);
    if (moved == nullptr) return 0;
    *slot = {k, value, moved};
    return 1;
  }
  // Stops at the last record whose key is not above k. For 30 in the chain 10, 20, 40 that is 20,
  // and the new record is linked between 20 and 40; an equal key only has its value replaced.
  trigram_ht_record *last = slot;
  while (last->next != nullptr && last->next->key <= k) last = last->next;
  if (last->key == k) {
    last->value = value;
    return 1;
  }
  trigram_ht_record *added = NewOverflow(k, value, last->next);
  if (added == nullptr) return 0;
  last->next = added;
  return 1;
}

int trigram_gethash(int word1, int word2, const TRIGRAM_HASHTABLE *table, int *value) {
  if (table == nullptr) return 0;
  if (!InRange(word1) || !InRange(word2)) {
    report_info("trigram_gethash", "one or both keys out of range; not doing gethash\n");
    return 0;
  }
  const std::uint32_t k = PackKey(word1, word2);
  const int s = twoint_bucket(word1, word2, table->mask);
  if (!IsUsed(table, s)) return 0;
  // Keys ascend, so the first larger one proves that k is absent.
  for (const trigram_ht_record *r = &table->slots[s]; r != nullptr && r->key <= k; r = r->next) {
    if (r->key == k) {
      if (value != nullptr) *value = r->value;
      return 1;
    }
  }
  return 0;
}

void freeze_trigram_hashtable(TRIGRAM_HASHTABLE *table) {
  if (table == nullptr) return;
  table->frozen = true;
  int cursor = 0;
  for (int s = 0; s < table->size; ++s) {
    if (!IsUsed(table, s)) continue;
    trigram_ht_record *previous = &table->slots[s];
    while (previous->next != nullptr) {
      trigram_ht_record *record = previous->next;
      while (cursor < table->size && IsUsed(table, cursor)) ++cursor;
      if (cursor >= table->size) {
        report_info("freeze_trigram_hashtable", "No room to relocate all the entries\n");
        // Records not yet moved stay linked and can still be found; the table remains frozen.
        return;
      }
      // The slot's used bit stays clear on purpose: a lookup whose bucket is this slot must miss
      // instead of entering another chain, and the outer loop must skip it. Advancing the cursor
      // keeps the slot from being given out twice.
      trigram_ht_record *copy = &table->slots[cursor++];
      *copy = *record;
      previous->next = copy;
      FREEAndCheck(record, sizeof(trigram_ht_record), kOverflowAccount);
      previous = copy;
    }
  }
}

void free_trigram_hash(TRIGRAM_HASHTABLE *table) {
  if (table == nullptr) return;
  for (int s = 0; s < table->size; ++s) {
    if (!IsUsed(table, s)) continue;
    trigram_ht_record *r = table->slots[s].next;
    while (r != nullptr) {
      // Read before the record may be freed. Records moved by a freeze lie in the slot array and
      // go with it, so only separate ones are freed here.
      trigram_ht_record *next = r->next;
      if (IsOverflow(table, r)) FREEAndCheck(r, sizeof(trigram_ht_record), kOverflowAccount);
      r = next;
    }
  }
  free_bit_array(table->used);
  FREEAndCheck(table->slots, sizeof(trigram_ht_record) * static_cast<std::size_t>(table->size), kAccount);
  FREEAndCheck(table, sizeof(TRIGRAM_HASHTABLE), kAccount);
}
