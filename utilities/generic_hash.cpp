/*
 * Keeps entries in a flat slot array and reaches everything that depends on the key type through
 * the table's operations record. A put checks the load, grows if needed, then lets Probe choose
 * the slot; a get walks the slots through the same Probe. Growth builds a second table, re-inserts
 * the keys and moves the new storage into the old record, so callers' table pointers stay valid. A
 * table straight from generic_make_hash has no storage or operations and takes no entries until
 * make_string_hashtable completes it.
 */
#include "utilities/generic_hash.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

int next_power_of_2(int n) {
  if (n < 2) return 1;
  // The 2^30 bound in the loop keeps the shift from overflowing int. n = 5 gives 8, and n = 8
  // stays 8.
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

std::uint32_t string_ht_hash(const char *key) {
  if (key == nullptr) return 0;
  std::uint32_t h = 0;
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(key); *c != '\0'; ++c) h = (h + 17) * *c + 1;
  // |h| of the signed word; for -2^31 the unsigned magnitude, which still masks to a slot.
  return static_cast<std::int32_t>(h) < 0 ? 0u - h : h;
}

GENERIC_HASH_TABLE *generic_make_hash(const char *name, int n) {
  if (name == nullptr) {
    report_nonfatal_error("generic_make_hash", "Name is NULL!\n");
    return nullptr;
  }
  if (n < 1) n = 1;
  // Small requests get five slots per entry before rounding: n = 3 asks for 15 and gets 16, while
  // n = 5 gets 8. Grow relies on the first branch, where a doubled size is already a power of two
  // and comes back unchanged.
  const int size = n >= 5 ? next_power_of_2(n) : next_power_of_2(5 * n);
  char *copy = STRDUP(name);
  auto *table = copy != nullptr ? static_cast<GENERIC_HASH_TABLE *>(CALLOC(1, sizeof(GENERIC_HASH_TABLE), copy)) : nullptr;
  if (table == nullptr) {
    report_nonfatal_error("generic_make_hash", "failed CALLOC\n");
    FREE(copy);
    return nullptr;
  }
  table->name = copy;
  table->size = size;
  table->mask = size - 1;
  table->count = 0;
  table->growth_factor = 2.0;
  // A put grows the table once size <= 5 x count: 8 slots take two keys, and the third put first
  // doubles them to 16.
  table->load_divisor = 5;
  return table;
}

namespace {

// ---- The string flavour ----

struct StringStorage {
  char **keys;
  std::intptr_t *values;
};

StringStorage *Storage(const GENERIC_HASH_TABLE *table) { return static_cast<StringStorage *>(table->storage); }

std::uint32_t StringHash(const void *key) { return string_ht_hash(static_cast<const char *>(key)); }

void StringStoreKey(GENERIC_HASH_TABLE *table, int slot, const void *key) {
  Storage(table)->keys[slot] = STRDUP(static_cast<const char *>(key));
}

const void *StringKeyOf(const GENERIC_HASH_TABLE *table, int slot) { return Storage(table)->keys[slot]; }

void StringStoreValue(GENERIC_HASH_TABLE *table, int slot, std::intptr_t value) { Storage(table)->values[slot] = value; }

std::intptr_t StringValueOf(const GENERIC_HASH_TABLE *table, int slot) { return Storage(table)->values[slot]; }

int StringCompare(const void *a, const void *b) {
  return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}

void StringFreeKey(const void *key) { FREE(const_cast<void *>(key)); }

void StringFreeStorage(GENERIC_HASH_TABLE *table) {
  StringStorage *storage = Storage(table);
  if (storage == nullptr) return;
  // The byte counts come from table->size, so this must run while size still describes these
  // arrays; Grow changes it only afterwards.
  FREEAndCheck(storage->keys, sizeof(char *) * static_cast<std::size_t>(table->size), table->name);
  FREEAndCheck(storage->values, sizeof(std::intptr_t) * static_cast<std::size_t>(table->size), table->name);
  FREEAndCheck(storage, sizeof(StringStorage), table->name);
  table->storage = nullptr;
}

void StringFreeStorageAndKeys(GENERIC_HASH_TABLE *table) {
  StringStorage *storage = Storage(table);
  if (storage == nullptr) return;
  for (int i = 0; i < table->size; ++i) {
    if (storage->keys[i] != nullptr) StringFreeKey(storage->keys[i]);
  }
  StringFreeStorage(table);
}

void StringNoOp() {}

// The constant 0 makes Grow treat every key as a copy: it stores a fresh one and frees the old.
std::intptr_t StringExtraOf(const GENERIC_HASH_TABLE *, int) { return 0; }

void StringStoreValueExtra(GENERIC_HASH_TABLE *table, int slot, std::intptr_t value, std::intptr_t) {
  StringStoreValue(table, slot, value);
}

void StringStoreKeyExtra(GENERIC_HASH_TABLE *table, int slot, const void *key, std::intptr_t) {
  // The pointer is kept as given, yet the freeing operations later pass it to FREE like any copy,
  // so ownership goes to the table.
  Storage(table)->keys[slot] = const_cast<char *>(static_cast<const char *>(key));
}

GENERIC_HASH_TABLE *StringMakeNew(const char *name, int n) { return make_string_hashtable(name, n); }

const GENERIC_HASH_OPERATIONS kStringOperations = {
    .hash = StringHash,
    .store_key = StringStoreKey,
    .key_of = StringKeyOf,
    .store_value = StringStoreValue,
    .value_of = StringValueOf,
    .compare = StringCompare,
    .free_key = StringFreeKey,
    .free_storage_and_keys = StringFreeStorageAndKeys,
    .no_op = StringNoOp,
    .extra_of = StringExtraOf,
    .store_value_extra = StringStoreValueExtra,
    .store_key_extra = StringStoreKeyExtra,
    .make_new = StringMakeNew,
    .free_storage = StringFreeStorage,
};

void FreeRecord(GENERIC_HASH_TABLE *table) {
  // The name is the account used to free the record, so it is read first and freed last.
  char *name = table->name;
  FREEAndCheck(table, sizeof(GENERIC_HASH_TABLE), name);
  FREE(name);
}

// Doubles the table: every occupied slot, from the highest down, goes into a new table of the
// same flavour, which this record then takes over.
bool Grow(GENERIC_HASH_TABLE *table) {
  const GENERIC_HASH_OPERATIONS *ops = table->operations;
  // Computed in double so that the limit is tested before anything can overflow int. Doubling 2^29
  // gives 2^30, which fails the test, so growth never yields more than 2^29 slots.
  const double wanted = table->size * table->growth_factor;
  GENERIC_HASH_TABLE *grown =
      wanted < static_cast<double>(1 << 30) ? ops->make_new(table->name, static_cast<int>(wanted)) : nullptr;
  if (grown == nullptr) {
    report_nonfatal_error("put_hash_internal", "Couldn't resize hash table\n");
    return false;
  }
  // The new table has twice the slots for the same keys, so these puts do not make it grow in
  // turn.
  for (int slot = table->size - 1; slot >= 0; --slot) {
    const void *key = ops->key_of(table, slot);
    if (key == nullptr) continue;
    const std::intptr_t extra = ops->extra_of(table, slot);
    put_hash_internal(key, ops->value_of(table, slot), grown, extra);
    // Keys re-inserted without an extra word were copied: the old copy goes.
    if (extra == 0) ops->free_key(key);
  }
  ops->free_storage(table);
  table->size = grown->size;
  table->mask = grown->mask;
  table->storage = grown->storage;
  table->count = grown->count;
  // Only the record and its name go; free_fcn would also destroy the storage that the table has
  // just taken over.
  FreeRecord(grown);
  return true;
}

// The slot holding the key, or the empty slot where it would go; -1 when neither exists.
int Probe(const GENERIC_HASH_TABLE *table, const void *key) {
  const GENERIC_HASH_OPERATIONS *ops = table->operations;
  // With a power-of-two size the mask equals a remainder: the key "a" hashes to 17 x 97 + 1 =
  // 1650, and with 8 slots 1650 & 7 = 2.
  const int start = static_cast<int>(ops->hash(key) & static_cast<std::uint32_t>(table->mask));
  for (int i = 0; i < table->size; ++i) {
    int slot = start + i;
    if (slot >= table->size) slot -= table->size;
    const void *stored = ops->key_of(table, slot);
    // An empty slot proves the key absent, because single entries are never removed and a run of
    // colliding keys has no gaps.
    if (stored == nullptr || ops->compare(stored, key) == 0) return slot;
  }
  return -1;
}

}  // namespace

GENERIC_HASH_TABLE *make_string_hashtable(const char *name, int n) {
  GENERIC_HASH_TABLE *table = generic_make_hash(name, n);
  if (table == nullptr) return nullptr;
  auto *storage = static_cast<StringStorage *>(CALLOC(1, sizeof(StringStorage), table->name));
  if (storage != nullptr) {
    storage->keys = static_cast<char **>(CALLOC(static_cast<std::size_t>(table->size), sizeof(char *), table->name));
    storage->values =
        static_cast<std::intptr_t *>(CALLOC(static_cast<std::size_t>(table->size), sizeof(std::intptr_t), table->name));
  }
  if (storage == nullptr || storage->keys == nullptr || storage->values == nullptr) {
    report_nonfatal_error("make_string_hashtable", "failed CALLOC\n");
    if (storage != nullptr) {
      FREE(storage->keys);
      FREE(storage->values);
      FREE(storage);
    }
    FreeRecord(table);
    return nullptr;
  }
  table->storage = storage;
  table->operations = &kStringOperations;
  return table;
}

int put_hash_internal(const void *key, std::intptr_t value, GENERIC_HASH_TABLE *table, std::intptr_t extra) {
  // Checked before the lookup, so even updating a present key can double the table. If growth
  // fails the put is refused and the old contents stay.
  if (table->size <= table->load_divisor * table->count && !Grow(table)) return 0;
  const GENERIC_HASH_OPERATIONS *ops = table->operations;
  const int slot = Probe(table, key);
  if (slot < 0) {
    report_nonfatal_error("put_hash_internal", "failed put for hash table %s\n", table->name);
    return 0;
  }
  if (ops->key_of(table, slot) == nullptr) {
    if (extra == 0) {
      ops->store_key(table, slot, key);
      ops->store_value(table, slot, value);
    } else {
      ops->store_key_extra(table, slot, key, extra);
      ops->store_value_extra(table, slot, value, extra);
    }
    table->count++;
  } else {
    // A present key keeps its stored pointer and count stays the same; extra is ignored.
    ops->store_value(table, slot, value);
  }
  return 1;
}

int put_hash_fcn(const void *key, std::intptr_t value, GENERIC_HASH_TABLE *table) {
  if (table == nullptr) {
    report_nonfatal_error("put_hash_fcn", "Uninitialized hash table (ht == 0)!\n");
    return 0;
  }
  if (key == nullptr) {
    report_nonfatal_error("put_hash_fcn", "Key is NULL!\n");
    return 0;
  }
  return put_hash_internal(key, value, table, 0);
}

std::intptr_t get_hash(const void *key, const GENERIC_HASH_TABLE *table, int *found) {
  // Cleared before the checks, so every early return reports absence. Only found tells a stored 0
  // from a missing key.
  if (found != nullptr) *found = 0;
  if (table == nullptr) {
    report_nonfatal_error("get_hash", "uninitialized hash table (ht==0)\n");
    return 0;
  }
  if (key == nullptr) {
    report_nonfatal_error("get_hash", "key is NULL\n");
    return 0;
  }
  // A full table is refused even when it holds the key.
  if (table->count >= table->size) {
    report_nonfatal_error("get_hash", "hash table %s full (%d size %d entries)\n", table->name, table->size,
                          table->count);
    return 0;
  }
  const int slot = Probe(table, key);
  if (slot < 0) {
    report_nonfatal_error("get_hash", "failed get for hash table %s\n", table->name);
    return 0;
  }
  if (table->operations->key_of(table, slot) == nullptr) return 0;
  if (found != nullptr) *found = 1;
  return table->operations->value_of(table, slot);
}

void free_fcn(GENERIC_HASH_TABLE *table) {
  if (table == nullptr) {
    report_nonfatal_error("free_fcn", "Uninitialized hash table (ht == 0)!\n");
    return;
  }
  // Without operations there is no storage to release. The values are never freed, so whatever
  // they point to remains the caller's.
  if (table->operations != nullptr) table->operations->free_storage_and_keys(table);
  FreeRecord(table);
}
