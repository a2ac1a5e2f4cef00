/*
 * Stores string keys and their values in two parallel arrays, while the table's name and the
 * copied keys live in its key buffer. Puts and gets start at the hash modulo the slot count and
 * step forward, wrapping, until they meet the key or an empty slot. Growth replaces the arrays but
 * keeps the record and the key buffer, so table pointers and copied keys stay valid. The arrays
 * must be freed before the buffer, whose label names the account they are freed under.
 */
#include "utilities/hash_table.h"

#include <climits>
#include <cstring>
#include <string>

#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr int kKeyBlockSize = 2048;

std::string account_of(const char *name) {
  return std::string("Hash Table:") + (name != nullptr ? name : "");
}

// The table's account is the label of its key buffer.
const char *account(const HASH_TABLE *table) { return table->key_buffer->label; }

// The slot count need not be a power of two, hence a remainder instead of a mask; size must be
// above zero.
int start_slot(const char *key, int size) {
  return static_cast<int>(hash_string(key) % static_cast<std::uint32_t>(size));
}

void free_record(HASH_TABLE *table) {
  // The buffer goes last because its label is still needed to free the record. The name and all
  // key copies go with it.
  LBUF *keys = table->key_buffer;
  FREEAndCheck(table, sizeof(HASH_TABLE), keys->label);
  free_lbuf(keys);
}

void free_arrays(HASH_TABLE *table) {
  // Needs the key buffer and the size the arrays were allocated with, so call it before
  // free_record and before changing size.
  FREEAndCheck(table->keys, sizeof(char *) * static_cast<std::size_t>(table->size), account(table));
  FREEAndCheck(table->values, sizeof(std::intptr_t) * static_cast<std::size_t>(table->size),
               account(table));
  table->keys = nullptr;
  table->values = nullptr;
}

// Doubles the slot count, re-inserting from the highest slot down without copying keys: the new
// slots point at the key copies, which stay in this table's key buffer.
void grow(HASH_TABLE *table) {
  // Both early returns leave the table as it was, and put_string_hash then carries on with the
  // fuller table.
  if (table->size > INT_MAX / 2) return;
  HASH_TABLE *bigger = make_string_hash_internal(table->name, 2 * table->size);
  if (bigger == nullptr) return;
  for (int slot = table->size - 1; slot >= 0; --slot) {
    if (table->keys[slot] != nullptr) {
      // Copying here would put the keys into the buffer of the temporary table, which is freed
      // below, and leave the slots dangling.
      put_string_hash(table->keys[slot], table->values[slot], 0, bigger);
    }
  }
  free_arrays(table);
  table->keys = bigger->keys;
  table->values = bigger->values;
  table->size = bigger->size;
  table->count = bigger->count;
  // Frees the temporary record with its buffer, which holds just a second copy of the name; its
  // arrays now belong to this table.
  free_record(bigger);
}

}  // namespace

std::uint32_t hash_string(const char *key) {
  if (key == nullptr) return 0;
  std::uint32_t h = 0;
  for (const char *p = key; *p != '\0'; ++p) {
    // The cast through int8_t gives the same hash whether plain char is signed or not. The byte
    // 0xFF counts as -1, so alone it gives 17 x -1 + 1 = -16 and a result of 16; string_ht_hash
    // gives 4336 for it.
    auto c = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(*p)));
    h = (h + 17u) * c + 1u;
  }
  // |h| of the signed 32-bit value, kept unsigned so that -2^31 has a value.
  return (h & 0x80000000u) != 0 ? 0u - h : h;
}

HASH_TABLE *make_string_hash_internal(const char *name, int slots) {
  const char *who = "make_string_hash_internal";
  if (name == nullptr) name = "";
  std::string account_name = account_of(name);
  auto *table = static_cast<HASH_TABLE *>(CALLOC(1, sizeof(HASH_TABLE), account_name.c_str()));
  if (table == nullptr) {
    report_nonfatal_error(who, "failed CALLOC (HASH_TABLE)\n");
    return nullptr;
  }
  table->key_buffer = new_lbuf(account_name.c_str());
  if (table->key_buffer == nullptr) {
    report_nonfatal_error(who, "failed new_lbuf\n");
    // free_record cannot be used yet, since it reads the label of a key buffer that does not
    // exist.
    FREEAndCheck(table, sizeof(HASH_TABLE), account_name.c_str());
    return nullptr;
  }
  set_lbuf_block_size(table->key_buffer, kKeyBlockSize);
  std::size_t n = slots > 0 ? static_cast<std::size_t>(slots) : 0;
  table->keys = static_cast<char **>(CALLOC(n, sizeof(char *), account_name.c_str()));
  if (table->keys == nullptr) {
    report_nonfatal_error(who, "failed CALLOC (keys)\n");
    free_record(table);
    return nullptr;
  }
  table->values = static_cast<std::intptr_t *>(CALLOC(n, sizeof(std::intptr_t), account_name.c_str()));
  if (table->values == nullptr) {
    report_nonfatal_error(who, "failed CALLOC (values)\n");
    // table->size is not set until both arrays exist, so the byte count comes from n and not
    // through free_arrays.
    FREEAndCheck(table->keys, n * sizeof(char *), account_name.c_str());
    free_record(table);
    return nullptr;
  }
  table->size = slots;
  table->count = 0;
  table->name = strdup_in_lbuf(table->key_buffer, name);
  return table;
}

HASH_TABLE *make_string_hash(const char *name, int n) {
  // Widened so that a large n cannot overflow. n = 10 gives 150 slots, which hold 30 keys before
  // the next put grows the table; n = -20 or less is refused.
  long long slots = (static_cast<long long>(n) + 20) * 5;
  if (slots < 1 || slots > INT_MAX / 2) {
    report_nonfatal_error("make_string_hash", "cannot make a table for %d entries\n", n);
    return nullptr;
  }
  return make_string_hash_internal(name, static_cast<int>(slots));
}

void free_string_hash(HASH_TABLE *table) {
  if (table == nullptr) return;
  free_arrays(table);
  free_record(table);
}

int put_string_hash(const char *key, std::intptr_t value, int copy_key, HASH_TABLE *table) {
  const char *who = "put_string_hash";
  if (table == nullptr) {
    report_nonfatal_error(who, "uninitialized hash table (ht==0)\n");
    return 0;
  }
  if (key == nullptr) {
    report_nonfatal_error(who, "key is NULL string pointer\n");
    return 0;
  }
  // Growth comes before the start slot is computed, because that depends on size. The 5LL keeps
  // the product from overflowing int.
  if (table->size <= 5LL * table->count) grow(table);
  int size = table->size;
  int start = start_slot(key, size);
  for (int i = 0; i < size; ++i) {
    int slot = start + i < size ? start + i : start + i - size;
    char *stored = table->keys[slot];
    if (stored == nullptr) {
      // The key is copied only when it is new. For a key already present the stored pointer stays,
      // whatever copy_key says.
      char *kept = copy_key ? strdup_in_lbuf(table->key_buffer, key) : const_cast<char *>(key);
      if (kept == nullptr) break;
      table->keys[slot] = kept;
      table->values[slot] = value;
      table->count += 1;
      return 1;
    }
    if (std::strcmp(stored, key) == 0) {
      table->values[slot] = value;
      return 1;
    }
  }
  report_nonfatal_error(who, "failed put for hash table %s\n", table->name);
  return 0;
}

int put_string_hash_fcn(const char *key, std::intptr_t value, int copy_key, HASH_TABLE *table) {
  return put_string_hash(key, value, copy_key, table);
}

std::intptr_t get_string_hash(const char *key, HASH_TABLE *table, int *found) {
  const char *who = "get_string_hash";
  if (found != nullptr) *found = 0;
  if (table == nullptr) {
    report_nonfatal_error(who, "uninitialized hash table (ht==0)\n");
    return 0;
  }
  if (key == nullptr) {
    report_nonfatal_error(who, "key is NULL string pointer\n");
    return 0;
  }
  int size = table->size;
  if (table->count >= size) {
    report_nonfatal_error(who, "hash table %s full (%d size %d entries)\n", table->name, size,
                          table->count);
    return 0;
  }
  int start = start_slot(key, size);
  for (int i = 0; i < size; ++i) {
    int slot = start + i < size ? start + i : start + i - size;
    const char *stored = table->keys[slot];
    // No entry is ever removed, so the first empty slot ends the search with *found still 0.
    if (stored == nullptr) return 0;
    if (std::strcmp(stored, key) == 0) {
      if (found != nullptr) *found = 1;
      return table->values[slot];
    }
  }
  report_nonfatal_error(who, "failed get for hash table %s\n", table->name);
  return 0;
}

int map_string_hash(StringHashCallback callback, HASH_TABLE *table, void *argument) {
  if (callback == nullptr || table == nullptr) return 0;
  int nonzero = 0;
  // The callback must not put into this table: growth would move the entries, and the walk could
  // then miss some or meet them twice.
  for (int slot = 0; slot < table->size; ++slot) {
    if (table->keys[slot] != nullptr && callback(table->keys[slot], table->values[slot], argument)) {
      ++nonzero;
    }
  }
  return nonzero;
}

int map_string_hash_and_clear(StringHashCallback callback, HASH_TABLE *table, void *argument) {
  if (callback == nullptr || table == nullptr) return 0;
  int nonzero = 0;
  for (int slot = 0; slot < table->size; ++slot) {
    if (table->keys[slot] != nullptr && table->values[slot] != 0) {
      if (callback(table->keys[slot], table->values[slot], argument)) ++nonzero;
      // The key still counts as present afterwards: get_string_hash returns 0 for it with *found
      // set to 1.
      table->values[slot] = 0;
    }
  }
  return nonzero;
}
