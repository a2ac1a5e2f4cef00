#pragma once
// INT3_LIST_HASH: key of three ints to one pointer-wide value, by open addressing with linear
// probing; the layout of the string HASH_TABLE. Lookup is what the pronunciation generator
// needs; making and filling one is for the loader of its token statistics.

#include <cstdint>

struct INT3_LIST_HASH {
  char *name;  // also the memory account
  int size;
  int count;
  int **keys;  // each three ints; null for an empty slot
  std::intptr_t *values;
};

// A table of (n + 20) x 5 slots that doubles before it is one fifth full.
INT3_LIST_HASH *make_int3_list_hash(const char *name, int n);
// Stores or replaces the value of a copy of the key; 1, or 0 on failure.
int put_int3_list_hash(const int *key, std::intptr_t value, INT3_LIST_HASH *table);
std::intptr_t get_int3_list_hash(const int *key, const INT3_LIST_HASH *table, int *found);
void free_int3_list_hash(INT3_LIST_HASH *table);

// The start slot of a key: h = key[0], then h = (23 x^2 + 17) h + 1 for x = key[1], key[2],
// wrapping at 32 bits; |h| mod size.
int int3_list_hash_slot(const int *key, int size);
