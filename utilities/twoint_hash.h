#pragma once
// TWOINT_HASHTABLE: key (int, int) to one pointer-wide value; chained over a power-of-two bucket
// array that doubles when the table holds more than half its size, each chain in ascending key
// order, with deletion. Records are recycled through a free list and otherwise carved from a
// block buffer, so a search pass allocates almost nothing.

#include <cstdint>

struct LBUF;

struct TWOINT_HT_RECORD {
  int key1;
  int key2;
  std::intptr_t value;
  TWOINT_HT_RECORD *next;
};

struct TWOINT_HASHTABLE {
  int size;  // buckets, a power of two
  int mask;
  TWOINT_HT_RECORD **buckets;
  TWOINT_HT_RECORD *free_list;
  LBUF *records;  // made at the first insertion
  int count;
};

TWOINT_HASHTABLE *make_twoint_hash(const char *name, int n);
int twoint_puthash(TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t value);
int twoint_gethash(const TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t *value);
int twoint_delhash(TWOINT_HASHTABLE *table, int key1, int key2);
void clear_twoint_hash(TWOINT_HASHTABLE *table);
void free_twoint_hash(TWOINT_HASHTABLE *table);

// Record helpers, shared with the grammar processor's own two-int table.
void twoint_set_record(TWOINT_HT_RECORD *record, int key1, int key2, std::intptr_t value, TWOINT_HT_RECORD *next);
// Releases the record's value (NoOp) and puts the record on the table's free list.
void twoint_free_record(TWOINT_HASHTABLE *table, TWOINT_HT_RECORD *record);
// The value-release hook, called before a value is replaced or its record freed; values are not
// owned by the table, so it does nothing.
void NoOp(std::intptr_t value);

// The bucket of a key pair (shared with the trigram table).
inline int twoint_bucket(int key1, int key2, int mask) {
  const std::uint32_t h = (static_cast<std::uint32_t>(key1) + 13u) * (static_cast<std::uint32_t>(key2) + 17u) * 0x1FFFFu;
  return static_cast<int>(h & static_cast<std::uint32_t>(mask));
}
