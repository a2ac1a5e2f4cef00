/*
 * Stores, finds and removes values by one shared walk: hash the pair to a bucket, then follow the
 * sorted chain with Compare until the key is met or passed, so a miss ends at the first larger
 * key. Insertion may grow the table first, then takes a record from NewRecord, which prefers the
 * free list that deletion and clearing fill. Record memory is given back only when
 * free_twoint_hash releases the block buffer.
 */
#include "utilities/twoint_hash.h"

#include "utilities/generic_hash.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "Memory for TWOINT hashtables";
constexpr const char *kRecordLabel = "TWOINT hashtable records";
constexpr int kRecordBlockSize = 1600;
// The block buffer aligns an item to the largest power of two (up to 8) that divides its size.
static_assert(alignof(TWOINT_HT_RECORD) <= 8 && sizeof(TWOINT_HT_RECORD) % alignof(TWOINT_HT_RECORD) == 0);

// Three-way comparison of (key1, key2) with a record's keys.
int Compare(int key1, int key2, const TWOINT_HT_RECORD *r) {
  // Signed order by key1, with key2 deciding ties: (1, 9) comes before (2, 0). Subtracting the
  // keys instead could overflow.
  if (key1 != r->key1) return key1 < r->key1 ? -1 : 1;
  if (key2 != r->key2) return key2 < r->key2 ? -1 : 1;
  return 0;
}

// The record comes back with stale or unset fields, so the caller has to fill all of them, next
// included.
TWOINT_HT_RECORD *NewRecord(TWOINT_HASHTABLE *table) {
  if (table->free_list != nullptr) {
    TWOINT_HT_RECORD *r = table->free_list;
    table->free_list = r->next;
    return r;
  }
  if (table->records == nullptr) {
    table->records = new_lbuf(kRecordLabel);
    if (table->records == nullptr) return nullptr;
    set_lbuf_block_size(table->records, kRecordBlockSize);
  }
  return static_cast<TWOINT_HT_RECORD *>(alloc_in_lbuf_aligned(table->records, 1, sizeof(TWOINT_HT_RECORD)));
}

// Links a record into its bucket's chain in key order.
void Link(TWOINT_HT_RECORD **buckets, int mask, TWOINT_HT_RECORD *record) {
  TWOINT_HT_RECORD **at = &buckets[twoint_bucket(record->key1, record->key2, mask)];
  while (*at != nullptr && Compare(record->key1, record->key2, *at) > 0) at = &(*at)->next;
  record->next = *at;
  *at = record;
}

// Doubles the bucket array; the records are moved over, not copied.
void Grow(TWOINT_HASHTABLE *table) {
  // Doubling 2^30 would overflow an int, so from that size on only the chains get longer.
  if (table->size >= (1 << 30)) return;
  const int size = table->size * 2;
  auto *buckets = static_cast<TWOINT_HT_RECORD **>(CALLOC(static_cast<std::size_t>(size), sizeof(TWOINT_HT_RECORD *), kAccount));
  if (buckets == nullptr) return;  // keep the longer chains
  for (int b = table->size - 1; b >= 0; --b) {
    TWOINT_HT_RECORD *r = table->buckets[b];
    while (r != nullptr) {
      // Link overwrites r->next, so the rest of the old chain is saved first. The mask gains one
      // bit, so a record keeps index b or moves to b plus the old size: going from 4 to 8 buckets,
      // a hash ending in binary 110 moves from bucket 2 to 6.
      TWOINT_HT_RECORD *next = r->next;
      Link(buckets, size - 1, r);
      r = next;
    }
  }
  FREEAndCheck(table->buckets, sizeof(TWOINT_HT_RECORD *) * static_cast<std::size_t>(table->size), kAccount);
  table->buckets = buckets;
  table->size = size;
  table->mask = size - 1;
}

}  // namespace

void NoOp(std::intptr_t) {}

void twoint_set_record(TWOINT_HT_RECORD *record, int key1, int key2, std::intptr_t value, TWOINT_HT_RECORD *next) {
  record->key1 = key1;
  record->key2 = key2;
  record->value = value;
  record->next = next;
}

void twoint_free_record(TWOINT_HASHTABLE *table, TWOINT_HT_RECORD *record) {
  NoOp(record->value);
  // The free list reuses next, so a caller must unlink the record, or save its successor, before
  // calling.
  record->next = table->free_list;
  table->free_list = record;
}

TWOINT_HASHTABLE *make_twoint_hash(const char *, int n) {
  const int size = next_power_of_2(n);
  // Zeroed memory is the starting state: no free list, no block buffer and a count of 0.
  auto *table = static_cast<TWOINT_HASHTABLE *>(CALLOC(1, sizeof(TWOINT_HASHTABLE), kAccount));
  auto *buckets = static_cast<TWOINT_HT_RECORD **>(CALLOC(static_cast<std::size_t>(size), sizeof(TWOINT_HT_RECORD *), kAccount));
  if (table == nullptr || buckets == nullptr) {
    report_nonfatal_error("make_twoint_hash", "failed CALLOC\n");
    FREE(table);
    FREE(buckets);
    return nullptr;
  }
  table->size = size;
  table->mask = size - 1;
  table->buckets = buckets;
  return table;
}

int twoint_puthash(TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t value) {
  if (table == nullptr) return 0;
  // Has to precede the bucket lookup, since Grow frees the array that at would point into. With 4
  // buckets, 3 stored pairs (4 < 6) cause doubling to 8, while 2 (4 < 4) do not. Replacing an
  // existing value can also trigger it.
  if (table->size < 2 * table->count) Grow(table);
  TWOINT_HT_RECORD **at = &table->buckets[twoint_bucket(key1, key2, table->mask)];
  while (*at != nullptr) {
    const int c = Compare(key1, key2, *at);
    if (c == 0) {
      NoOp((*at)->value);
      (*at)->value = value;
      return 1;
    }
    if (c < 0) break;
    at = &(*at)->next;
  }
  TWOINT_HT_RECORD *record = NewRecord(table);
  if (record == nullptr) {
    report_nonfatal_error("twoint_puthash", "failed to allocate new record\n");
    report_info("twoint_puthash", "Insertion failed due to memory problem.\n");
    return 0;
  }
  // Here at is the link to the first record with a larger key, or the null ending the chain, so
  // inserting there keeps the order.
  twoint_set_record(record, key1, key2, value, *at);
  *at = record;
  table->count++;
  return 1;
}

int twoint_gethash(const TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t *value) {
  if (table == nullptr) return 0;
  for (const TWOINT_HT_RECORD *r = table->buckets[twoint_bucket(key1, key2, table->mask)]; r != nullptr; r = r->next) {
    const int c = Compare(key1, key2, r);
    if (c == 0) {
      if (value != nullptr) *value = r->value;
      return 1;
    }
    if (c < 0) break;
  }
  return 0;
}

int twoint_delhash(TWOINT_HASHTABLE *table, int key1, int key2) {
  if (table == nullptr) return 0;
  TWOINT_HT_RECORD **at = &table->buckets[twoint_bucket(key1, key2, table->mask)];
  while (*at != nullptr) {
    const int c = Compare(key1, key2, *at);
    if (c == 0) {
      TWOINT_HT_RECORD *record = *at;
      *at = record->next;
      twoint_free_record(table, record);
      table->count--;
      return 1;
    }
    if (c < 0) break;
    at = &(*at)->next;
  }
  return 0;
}

// The bucket array keeps its grown size and the records stay on the free list for later
// insertions.
void clear_twoint_hash(TWOINT_HASHTABLE *table) {
  if (table == nullptr) return;
  for (int b = 0; b < table->size; ++b) {
    TWOINT_HT_RECORD *r = table->buckets[b];
    while (r != nullptr) {
      TWOINT_HT_RECORD *next = r->next;
      twoint_free_record(table, r);
      r = next;
    }
    table->buckets[b] = nullptr;
  }
  table->count = 0;
}

void free_twoint_hash(TWOINT_HASHTABLE *table) {
  if (table == nullptr) return;
  clear_twoint_hash(table);
  free_lbuf(table->records);
  FREEAndCheck(table->buckets, sizeof(TWOINT_HT_RECORD *) * static_cast<std::size_t>(table->size), kAccount);
  FREEAndCheck(table, sizeof(TWOINT_HASHTABLE), kAccount);
}
