/*
 * A chained hash table from an int key to a pair of ints. The table and its bucket array are
 * separate accounted blocks, while records come from a block buffer created at the first
 * insertion, so records are released together and not one by one. Each chain stays in ascending
 * key order, which lets both insertion and lookup stop early.
 */
#include "utilities/qss2_hash.h"

#include <cstdint>

#include "utilities/generic_hash.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kRecordLabel = "quickhash2 records";
constexpr int kRecordBlockSize = 200000;
// The block buffer aligns an item to the largest power of two (up to 8) that divides its size.
static_assert(alignof(QSS2_RECORD) <= 8 && sizeof(QSS2_RECORD) % alignof(QSS2_RECORD) == 0);

// The mask works only for a power-of-two size. The unsigned casts give negative keys a valid
// bucket: with size 8, key 13 goes to bucket 5 and key -1 to bucket 7.
int Bucket(const QSS2_HASH *table, int key) {
  return static_cast<int>(static_cast<std::uint32_t>(key) & static_cast<std::uint32_t>(table->size - 1));
}

QSS2_RECORD *NewRecord(QSS2_HASH *table) {
  if (table->records == nullptr) {
    table->records = new_lbuf(kRecordLabel);
    if (table->records == nullptr) {
      report_nonfatal_error("qss2_puthash", "failed new_lbuf().\n");
      return nullptr;
    }
    set_lbuf_block_size(table->records, kRecordBlockSize);
  }
  auto *r = static_cast<QSS2_RECORD *>(alloc_in_lbuf_aligned(table->records, 1, sizeof(QSS2_RECORD)));
  if (r == nullptr) report_nonfatal_error("qss2_puthash", "failed alloc_in_lbuf_aligned.\n");
  return r;
}

}  // namespace

QSS2_HASH *make_qss2_hash(const char *account, int n) {
  if (account == nullptr) account = "quickhash2";
  const int size = next_power_of_2(n);
  auto *table = static_cast<QSS2_HASH *>(CALLOC(1, sizeof(QSS2_HASH), account));
  // Relies on zeroed memory: a null bucket is an empty chain, and null records in the table means
  // no buffer yet.
  auto *buckets = static_cast<QSS2_RECORD **>(CALLOC(static_cast<std::size_t>(size), sizeof(QSS2_RECORD *), account));
  if (table == nullptr || buckets == nullptr) {
    report_nonfatal_error("make_qss2_hash", "failed CALLOC\n");
    FREE(table);
    FREE(buckets);
    return nullptr;
  }
  table->size = size;
  table->buckets = buckets;
  return table;
}

// at points to the link to change, so the head and the middle of a chain need no separate cases.
// With size 8 and a chain 5, 21, key 13 stops at the link from 5 to 21 and is inserted there. An
// existing key has its values replaced, which also returns 1.
int qss2_puthash(int key, int value1, int value2, QSS2_HASH *table) {
  if (table == nullptr) return 0;
  QSS2_RECORD **at = &table->buckets[Bucket(table, key)];
  while (*at != nullptr && (*at)->key < key) at = &(*at)->next;
  if (*at != nullptr && (*at)->key == key) {
    (*at)->value1 = value1;
    (*at)->value2 = value2;
    return 1;
  }
  QSS2_RECORD *record = NewRecord(table);
  if (record == nullptr) {
    report_info("qss2_puthash", "Insertion failed due to memory problem.\n");
    return 0;
  }
  *record = {key, value1, value2, *at};
  *at = record;
  return 1;
}

int qss2_gethash(int key, const QSS2_HASH *table, int *value1, int *value2) {
  if (table == nullptr) return 0;
  // Stops at the first larger key, as the ascending order rules out a later match.
  for (const QSS2_RECORD *r = table->buckets[Bucket(table, key)]; r != nullptr && r->key <= key; r = r->next) {
    if (r->key == key) {
      if (value1 != nullptr) *value1 = r->value1;
      if (value2 != nullptr) *value2 = r->value2;
      return 1;
    }
  }
  return 0;
}

// Keeps the bucket array and its size for reuse. The heads must be cleared because the records
// they point to are given up with the buffer's contents.
void clear_qss2_hash(QSS2_HASH *table) {
  if (table == nullptr) return;
  for (int b = 0; b < table->size; ++b) table->buckets[b] = nullptr;
  reset_lbuf(table->records);
}

void free_qss2_hash(QSS2_HASH *table) {
  if (table == nullptr) return;
  // The table goes last, since its records, buckets and size fields are still read here.
  free_lbuf(table->records);
  FREEAndCheck(table->buckets, sizeof(QSS2_RECORD *) * static_cast<std::size_t>(table->size), nullptr);
  FREEAndCheck(table, sizeof(QSS2_HASH), nullptr);
}
