#pragma once
// TRIGRAM_HASHTABLE: key (word1, word2), both 0 .. 64000, to one int value. The head record of
// each chain sits in the slot array (marked in a used-slot bit array) and holds the chain's
// smallest key; further records hang from it in ascending key order. Once loading is over the
// table is frozen: overflow records move into free slots. A frozen table refuses further puts,
// since the moved records sit in slots that the bit array still shows as free.

#include <cstdint>

struct BITARRAY;

struct trigram_ht_record {
  std::uint32_t key;  // word1 << 16 | word2
  int value;
  trigram_ht_record *next;
};

struct TRIGRAM_HASHTABLE {
  int size;  // a power of two
  int mask;
  BITARRAY *used;
  trigram_ht_record *slots;
  bool frozen;
};

inline constexpr int kTrigramMaxWord = 64000;

TRIGRAM_HASHTABLE *make_trigram_hash(const char *name, int n);
int trigram_puthash(int word1, int word2, int value, TRIGRAM_HASHTABLE *table);
int trigram_gethash(int word1, int word2, const TRIGRAM_HASHTABLE *table, int *value);
void freeze_trigram_hashtable(TRIGRAM_HASHTABLE *table);
void free_trigram_hash(TRIGRAM_HASHTABLE *table);
