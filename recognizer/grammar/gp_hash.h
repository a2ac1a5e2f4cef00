#pragma once
// The grammar processor's own two-int hash: (key 1, key 2) to a pointer-wide value, over a
// power-of-two bucket array with each chain in ascending key order. It grows as soon as it holds
// more records than half its buckets and can also be shrunk; records are recycled through a free
// list and carved from a block buffer, never freed one by one.

#include <cstdint>

#include "utilities/twoint_hash.h"

struct LBUF;

struct GP_TWOINT_HASHTABLE {
  int size;  // buckets, a power of two
  int mask;
  TWOINT_HT_RECORD **buckets;
  TWOINT_HT_RECORD *free_list;
  LBUF *records;  // "gp-hash records", made at the first insertion
  int count;
};

inline constexpr const char *GP_HASH_ACCOUNT = "Memory for GP TWOINT hashtables";
inline constexpr int kGpHashRecordBlockSize = 160000;

GP_TWOINT_HASHTABLE *gp_twoint_make_hashtable(const char *name, int n);
int gp_twoint_puthash(GP_TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t value);
int gp_twoint_gethash(const GP_TWOINT_HASHTABLE *table, int key1, int key2, std::intptr_t *value);
int gp_twoint_delhash(GP_TWOINT_HASHTABLE *table, int key1, int key2);
void gp_twoint_clearhash(GP_TWOINT_HASHTABLE *table);
void gp_twoint_freehash(GP_TWOINT_HASHTABLE *table);
// Twice the buckets when growing, else half (at least 2); every record is moved over.
void gp_twoint_resize(GP_TWOINT_HASHTABLE *table, int grow);

// The bucket of a key pair: ((k2 + 17) x (k1 + 13) x 0x1FFFF) AND mask, in 32-bit unsigned
// arithmetic.
inline int gp_twoint_bucket(int key1, int key2, int mask) { return twoint_bucket(key1, key2, mask); }
