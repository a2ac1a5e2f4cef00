#pragma once
// The string-keyed table of most modules: NUL-terminated keys to one pointer-wide value, by open
// addressing with linear probing. It doubles when one fifth full and never deletes single
// entries. The slot order (hash, probe and growth order) is fixed, since listings made through
// map_string_hash depend on it. Copied keys live in 2048-byte blocks of the table's own LBUF.
// No lock: one thread at a time.

#include <cstdint>

struct LBUF;

struct HASH_TABLE {
  char *name;           // copied into the key buffer
  int size;             // number of slots
  int count;            // number of keys stored
  char **keys;          // an empty slot holds no key
  std::intptr_t *values;
  LBUF *key_buffer;     // labelled with the table's account, "Hash Table:<name>"
};

// A table of (n + 20) x 5 slots; nothing on failure.
HASH_TABLE *make_string_hash(const char *name, int n);
HASH_TABLE *make_string_hash_internal(const char *name, int slots);
// Frees the key copies, the name, both arrays and the record; never the values.
void free_string_hash(HASH_TABLE *table);

// 1 stored, 0 failed. With copy_key set the key is copied into the key buffer; otherwise the
// table keeps the caller's pointer, which must outlive the table.
int put_string_hash_fcn(const char *key, std::intptr_t value, int copy_key, HASH_TABLE *table);
int put_string_hash(const char *key, std::intptr_t value, int copy_key, HASH_TABLE *table);
// The value of the key; *found (when given) is 1 when the key is present, else 0.
std::intptr_t get_string_hash(const char *key, HASH_TABLE *table, int *found);

// h = (h + 17) * c + 1 over the key's bytes taken as signed 8-bit values, in 32-bit arithmetic
// that wraps; the result is |h| as an unsigned value (so -2^31 gives 2^31). 0 for no key.
std::uint32_t hash_string(const char *key);

using StringHashCallback = int (*)(const char *key, std::intptr_t value, void *argument);
// Calls the callback for every occupied slot in slot order; the number of non-zero results.
int map_string_hash(StringHashCallback callback, HASH_TABLE *table, void *argument);
// Calls the callback for the occupied slots with a non-zero value and sets each such value to 0
// after the call (the keys stay); the number of non-zero results.
int map_string_hash_and_clear(StringHashCallback callback, HASH_TABLE *table, void *argument);
