#pragma once
// GENERIC_HASH_TABLE: open addressing with linear probing over a power-of-two number of slots,
// whose slot storage and key handling come from a record of operations (a flavour). The one
// flavour, made by make_string_hashtable, maps string keys (copied) to a pointer-wide word.
// The table grows by doubling before it is one fifth full.

#include <cstdint>

struct GENERIC_HASH_TABLE;

// The operations of a flavour, in this order.
struct GENERIC_HASH_OPERATIONS {
  std::uint32_t (*hash)(const void *key);
  // Stores a copy of the key in an empty slot.
  void (*store_key)(GENERIC_HASH_TABLE *table, int slot, const void *key);
  // The key of a slot; null for an empty slot.
  const void *(*key_of)(const GENERIC_HASH_TABLE *table, int slot);
  void (*store_value)(GENERIC_HASH_TABLE *table, int slot, std::intptr_t value);
  std::intptr_t (*value_of)(const GENERIC_HASH_TABLE *table, int slot);
  // Three-way; 0 when the keys are equal.
  int (*compare)(const void *a, const void *b);
  void (*free_key)(const void *key);
  // Frees the storage and every key copy in it.
  void (*free_storage_and_keys)(GENERIC_HASH_TABLE *table);
  void (*no_op)();
  // The flavour's extra word of a slot (0 when it keeps none).
  std::intptr_t (*extra_of)(const GENERIC_HASH_TABLE *table, int slot);
  void (*store_value_extra)(GENERIC_HASH_TABLE *table, int slot, std::intptr_t value, std::intptr_t extra);
  // Stores the key itself (no copy) with an extra word.
  void (*store_key_extra)(GENERIC_HASH_TABLE *table, int slot, const void *key, std::intptr_t extra);
  // A new empty table of the same flavour and name for n entries.
  GENERIC_HASH_TABLE *(*make_new)(const char *name, int n);
  // Frees the storage, not the keys (the table's release operation).
  void (*free_storage)(GENERIC_HASH_TABLE *table);
};

struct GENERIC_HASH_TABLE {
  char *name;  // also the memory account of the record
  int size;    // a power of two
  int mask;
  int count;
  double growth_factor;
  int load_divisor;
  void *storage;
  const GENERIC_HASH_OPERATIONS *operations;
};

// 1 when n < 2, else the smallest power of two >= n (at most 2^30).
int next_power_of_2(int n);

GENERIC_HASH_TABLE *generic_make_hash(const char *name, int n);
GENERIC_HASH_TABLE *make_string_hashtable(const char *name, int n);
int put_hash_fcn(const void *key, std::intptr_t value, GENERIC_HASH_TABLE *table);
int put_hash_internal(const void *key, std::intptr_t value, GENERIC_HASH_TABLE *table, std::intptr_t extra);
std::intptr_t get_hash(const void *key, const GENERIC_HASH_TABLE *table, int *found);
void free_fcn(GENERIC_HASH_TABLE *table);

// The string flavour's hash: h = (h + 17) x c + 1 over unsigned bytes, wrapping at 32 bits;
// the magnitude of h taken as a signed word (0 for no key).
std::uint32_t string_ht_hash(const char *key);
