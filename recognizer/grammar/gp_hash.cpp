/*
 * Stores values under pairs of ints in sorted bucket chains and recycles the records. Put, lookup
 * and deletion walk a chain with the same Compare order, which lets them stop at the first larger
 * key. Removed records go to the table's free list, and gp_new_record takes from there before it
 * carves a new one from the block buffer. Resizing relinks the existing records through a
 * temporary table that borrows both stores.
 */
#include "recognizer/grammar/gp_hash.h"

#include "utilities/generic_hash.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kRecordLabel = "gp-hash records";
// The largest power of two that a 32-bit signed int can hold.
constexpr int kMaxBuckets = 1 << 30;

// Orders by key1 and then by key2, so (1, 9) comes before (2, 0). The insertion, lookup and
// deletion loops depend on this one order.
int Compare(int key1, int key2, const TWOINT_HT_RECORD *r) {
  if (key1 != r->key1) return key1 < r->key1 ? -1 : 1;
  if (key2 != r->key2) return key2 < r->key2 ? -1 : 1;
  return 0;
}

TWOINT_HT_RECORD *gp_new_record(GP_TWOINT_HASHTABLE *table) {
  if (table->free_list != nullptr) {
    TWOINT_HT_RECORD *r = table->free_list;
    table->free_list = r->next;
    return r;
  }
  if (table->records == nullptr) {
    table->records = new_lbuf(kRecordLabel);
    if (table->records != nullptr) set_lbuf_block_size(table->records, kGpHashRecordBlockSize);
  }
  auto *r = static_cast<TWOINT_HT_RECORD *>(alloc_in_lbuf_aligned(table->records, 1, sizeof(TWOINT_HT_RECORD)));
  if (r == nullptr) report_nonfatal_error("gp_new_record", "failed to allocate new record\n");
  return r;
}

// Only the link is overwritten; the keys and value stay in the record, and gp_twoint_resize reads
// them after the release.
void ReleaseRecord(GP_TWOINT_HASHTABLE *table, TWOINT_HT_RECORD *record) {
  NoOp(record->value);
  record->next = table->free_list;
  table->free_list = record;
}

TWOINT_HT_RECORD **Buckets(int size) {
  return static_cast<TWOINT_HT_RECORD **>(CALLOC(static_cast<std::size_t>(size), sizeof(TWOINT_HT_RECORD *), GP_HASH_ACCOUNT));
}

// The byte count comes from table->size, so this must run while size still describes the present
// array.
void FreeBuckets(GP_TWOINT_HASHTABLE *table) {
  FREEAndCheck(table->buckets, sizeof(TWOINT_HT_RECORD *) * static_cast<std::size_t>(table->size), GP_HASH_ACCOUNT);
  table->buckets = nullptr;
}

}  // namespace

GP_TWOINT_HASHTABLE *gp_twoint_make_hashtable(const char *, int n) {
  // Clamped to 1 through kMaxBuckets before rounding up: 100 gives 128 buckets and a mask of 127,
  // which selects the low 7 bits.
  if (n > kMaxBuckets) n = kMaxBuckets;
  const int size = next_power_of_2(n < 1 ? 1 : n);
  auto *table = static_cast<GP_TWOINT_HASHTABLE *>(CALLOC(1, sizeof(GP_TWOINT_HASHTABLE), GP_HASH_ACCOUNT));
  if (table == nullptr) {
    report_nonfatal_error("make_twoint_hash", "failed CALLOC\n");
    return nullptr;
  }
  table->buckets = Buckets(size);
  if (table->buckets == nullptr) {
    report_nonfatal_error("gp_twoint_make_hashtable", "failed CALLOC\n");
    FREEAndCheck(table, sizeof(GP_TWOINT_HASHTABLE), GP_HASH_ACCOUNT);
    return nullptr;
  }
  table->size = size;
  table->mask = size - 1;
  return table;
}

namespace {

// The put itself, at the table's present size.
int Put(GP_TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t value) {
  // at points to the link itself, first the bucket slot and then a record's next field, so
  // inserting at the head needs no special case.
  TWOINT_HT_RECORD **at = &table->buckets[gp_twoint_bucket(key1, key2, table->mask)];
  while (*at != nullptr) {
    const int c = Compare(key1, key2, *at);
    if (c == 0) {
      NoOp((*at)->value);
      (*at)->value = value;
      return 1;
    }
    // The first larger key marks the insertion point: putting 5 into a chain 3, 7 stops at the
    // link to 7, and the new record goes between them.
    if (c < 0) break;
    at = &(*at)->next;
  }
  TWOINT_HT_RECORD *record = gp_new_record(table);
  if (record == nullptr) {
    report_info("gp_twoint_puthash", "Insertion failed due to memory problem.\n");
    return 0;
  }
  // The record takes over the rest of the chain from *at before *at is redirected to it; the other
  // order would lose that rest.
  twoint_set_record(record, key1, key2, value, *at);
  *at = record;
  table->count++;
  return 1;
}

}  // namespace

int gp_twoint_puthash(GP_TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t value) {
  if (table == nullptr) return 0;
  // Tested before the put: with 8 buckets, 4 records do not trigger growth but 5 do. If the resize
  // cannot get memory the table is unchanged and the put goes on with longer chains.
  if (table->size < 2 * table->count) gp_twoint_resize(table, 1);
  return Put(table, key1, key2, value);
}

// A miss returns 0 and leaves *value untouched. value may be null when only presence matters.
int gp_twoint_gethash(const GP_TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t *value) {
  if (table == nullptr) return 0;
  for (const TWOINT_HT_RECORD *r = table->buckets[gp_twoint_bucket(key1, key2, table->mask)]; r != nullptr; r = r->next) {
    const int c = Compare(key1, key2, r);
    if (c < 0) break;
    if (c == 0) {
      if (value != nullptr) *value = r->value;
      return 1;
    }
  }
  return 0;
}

int gp_twoint_delhash(GP_TWOINT_HASHTABLE *table, int key1, int key2) {
  if (table == nullptr) return 0;
  for (TWOINT_HT_RECORD **at = &table->buckets[gp_twoint_bucket(key1, key2, table->mask)]; *at != nullptr;
       at = &(*at)->next) {
    const int c = Compare(key1, key2, *at);
    if (c < 0) break;
    if (c == 0) {
      TWOINT_HT_RECORD *record = *at;
      *at = record->next;
      ReleaseRecord(table, record);
      table->count--;
      return 1;
    }
  }
  return 0;
}

// Empties the chains but keeps the bucket array and the records, which wait on the free list for
// later puts.
void gp_twoint_clearhash(GP_TWOINT_HASHTABLE *table) {
  if (table == nullptr) return;
  for (int b = table->size - 1; b >= 0; --b) {
    TWOINT_HT_RECORD *r = table->buckets[b];
    while (r != nullptr) {
      TWOINT_HT_RECORD *next = r->next;
      ReleaseRecord(table, r);
      r = next;
    }
    table->buckets[b] = nullptr;
  }
  table->count = 0;
}

void gp_twoint_freehash(GP_TWOINT_HASHTABLE *table) {
  if (table == nullptr) return;
  gp_twoint_clearhash(table);
  // Frees the storage of all records at once, including those just put on the free list, so no
  // record may be used after this.
  free_lbuf(table->records);
  FreeBuckets(table);
  FREEAndCheck(table, sizeof(GP_TWOINT_HASHTABLE), GP_HASH_ACCOUNT);
}

void gp_twoint_resize(GP_TWOINT_HASHTABLE *table, int grow) {
  if (table == nullptr) return;
  int size = grow ? table->size * 2 : table->size / 2;
  if (size < 2) size = 2;
  // Covers a shrink at the minimum: 2 halves to 1, is raised to 2 again and changes nothing.
  if (size > kMaxBuckets || size == table->size) return;
  GP_TWOINT_HASHTABLE *temp = gp_twoint_make_hashtable("temp", size);
  if (temp == nullptr) return;  // keep the present chains
  // The temporary table shares the free list and the block buffer, so records can move without
  // being allocated anew. Its own count starts at 0 and is rebuilt by Put.
  temp->free_list = table->free_list;
  temp->records = table->records;
  for (int b = table->size - 1; b >= 0; --b) {
    TWOINT_HT_RECORD *r = table->buckets[b];
    while (r != nullptr) {
      // Must be saved before ReleaseRecord, which overwrites r->next with the free-list link.
      TWOINT_HT_RECORD *next = r->next;
      // The record goes back to the free list first, so the put below takes this very record;
      // the temporary table keeps the size asked for, even when that makes its chains long.
      ReleaseRecord(temp, r);
      Put(temp, r->key1, r->key2, r->value);
      r = next;
    }
  }
  // The old array goes before size is replaced, because FreeBuckets works out its bytes from the
  // old size.
  FreeBuckets(table);
  table->buckets = temp->buckets;
  table->size = temp->size;
  table->mask = temp->mask;
  table->count = temp->count;
  table->free_list = temp->free_list;
  table->records = temp->records;
  // Frees only the temporary struct; its buckets, free list and block buffer now belong to table.
  FREEAndCheck(temp, sizeof(GP_TWOINT_HASHTABLE), GP_HASH_ACCOUNT);
}
