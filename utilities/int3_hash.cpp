/*
 * Maps keys of three ints to pointer-wide values by open addressing with linear probing, each
 * stored key being a separately allocated copy. Put and get share Probe, and an empty slot ends a
 * search because entries are never removed one by one. When a put finds the table one fifth full,
 * Grow moves the key pointers into arrays twice as large, while the record callers hold stays in
 * place.
 */
#include "utilities/int3_hash.h"

#include <climits>
#include <cstddef>

#include "utilities/memory.h"
#include "utilities/messages.h"

int int3_list_hash_slot(const int *key, int size) {
  // Unsigned arithmetic lets the products wrap. For {1, 2, 3} h goes from 1 to (23 x 4 + 17) x 1 +
  // 1 = 110, then (23 x 9 + 17) x 110 + 1 = 24641, which is slot 41 of 100. Squaring makes {1, -2,
  // 3} start at the same slot, so SameKey must tell them apart.
  std::uint32_t h = static_cast<std::uint32_t>(key[0]);
  for (int i = 1; i <= 2; ++i) {
    const auto x = static_cast<std::uint32_t>(key[i]);
    h = (23u * x * x + 17u) * h + 1u;
  }
  const std::uint32_t magnitude = static_cast<std::int32_t>(h) < 0 ? 0u - h : h;
  return static_cast<int>(magnitude % static_cast<std::uint32_t>(size));
}

namespace {

bool SameKey(const int *a, const int *b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// The slot holding the key or the empty slot where it would go; -1 when neither exists.
int Probe(const INT3_LIST_HASH *table, const int *key) {
  const int start = int3_list_hash_slot(key, table->size);
  for (int i = 0; i < table->size; ++i) {
    int slot = start + i;
    if (slot >= table->size) slot -= table->size;
    if (table->keys[slot] == nullptr || SameKey(table->keys[slot], key)) return slot;
  }
  return -1;
}

// Reports no error itself; both callers act on the null result. The name copy also serves as the
// account for the other allocations.
INT3_LIST_HASH *MakeWithSlots(const char *name, int size) {
  char *copy = STRDUP(name);
  auto *table = static_cast<INT3_LIST_HASH *>(CALLOC(1, sizeof(INT3_LIST_HASH), copy));
  if (table == nullptr) {
    FREE(copy);
    return nullptr;
  }
  table->name = copy;
  table->size = size;
  table->keys = static_cast<int **>(CALLOC(static_cast<std::size_t>(size), sizeof(int *), copy));
  table->values = static_cast<std::intptr_t *>(CALLOC(static_cast<std::size_t>(size), sizeof(std::intptr_t), copy));
  if (table->keys == nullptr || table->values == nullptr) {
    FREE(table->keys);
    FREE(table->values);
    FREE(table);
    FREE(copy);
    return nullptr;
  }
  return table;
}

// Leaves the key copies alone, so they must be freed or moved elsewhere first.
void FreeArraysAndRecord(INT3_LIST_HASH *table) {
  FREEAndCheck(table->keys, sizeof(int *) * static_cast<std::size_t>(table->size), table->name);
  FREEAndCheck(table->values, sizeof(std::intptr_t) * static_cast<std::size_t>(table->size), table->name);
  char *name = table->name;
  FREEAndCheck(table, sizeof(INT3_LIST_HASH), name);
  FREE(name);
}

bool Grow(INT3_LIST_HASH *table) {
  // Keeps the doubled size within int.
  if (table->size > INT_MAX / 2) return false;
  INT3_LIST_HASH *grown = MakeWithSlots(table->name, table->size * 2);
  if (grown == nullptr) return false;
  for (int slot = table->size - 1; slot >= 0; --slot) {
    if (table->keys[slot] == nullptr) continue;
    // Needs no check for -1, since the new table has more slots than there are keys. Going through
    // put_int3_list_hash would copy each key again.
    const int at = Probe(grown, table->keys[slot]);
    grown->keys[at] = table->keys[slot];  // the key copies move over
    grown->values[at] = table->values[slot];
  }
  // The old arrays are freed under the old size, before it is overwritten. count stays, as the
  // same keys are kept.
  FREEAndCheck(table->keys, sizeof(int *) * static_cast<std::size_t>(table->size), table->name);
  FREEAndCheck(table->values, sizeof(std::intptr_t) * static_cast<std::size_t>(table->size), table->name);
  table->keys = grown->keys;
  table->values = grown->values;
  table->size = grown->size;
  char *name = grown->name;
  FREEAndCheck(grown, sizeof(INT3_LIST_HASH), name);
  FREE(name);
  return true;
}

}  // namespace

INT3_LIST_HASH *make_int3_list_hash(const char *name, int n) {
  if (name == nullptr) name = "INT3_LIST_HASH";
  if (n < 0) n = 0;
  // The largest n let through, 429496709, gives (n + 20) x 5 = 2147483645, which still fits an
  // int; n = 0 gives 100 slots.
  if (n > INT_MAX / 5 - 20) {
    report_nonfatal_error("make_int3_list_hash", "failed CALLOC\n");
    return nullptr;
  }
  INT3_LIST_HASH *table = MakeWithSlots(name, (n + 20) * 5);
  if (table == nullptr) report_nonfatal_error("make_int3_list_hash", "failed CALLOC\n");
  return table;
}

int put_int3_list_hash(const int *key, std::intptr_t value, INT3_LIST_HASH *table) {
  if (table == nullptr || key == nullptr) {
    report_nonfatal_error("put_int3_list_hash", "Received %s!\n", table == nullptr ? "uninitialized hash table" : "NULL int3_list pointer");
    return 0;
  }
  // A failed growth refuses the put, even when the key is present and only its value would change.
  if (table->size <= 5 * table->count && !Grow(table)) {
    report_nonfatal_error("put_int3_list_hash", "Couldn't resize hash table \"%s\"\n", table->name);
    return 0;
  }
  const int slot = Probe(table, key);
  if (slot < 0) {
    report_nonfatal_error("put_int3_list_hash", "Failed to put data into hash table \"%s\"!\n", table->name);
    return 0;
  }
  if (table->keys[slot] == nullptr) {
    auto *copy = static_cast<int *>(MALLOC(3, sizeof(int), table->name));
    // Returns before the slot or count is touched, so a failed copy leaves the table unchanged.
    if (copy == nullptr) return 0;
    copy[0] = key[0];
    copy[1] = key[1];
    copy[2] = key[2];
    table->keys[slot] = copy;
    table->count++;
  }
  // Reached for new and present keys alike, so a repeated put replaces the value and keeps the
  // first key copy.
  table->values[slot] = value;
  return 1;
}

std::intptr_t get_int3_list_hash(const int *key, const INT3_LIST_HASH *table, int *found) {
  const char *fn = "get_int3_list_hash";
  if (found != nullptr) *found = 0;
  if (table == nullptr) {
    report_nonfatal_error(fn, "Received uninitialized hash table (ht == 0)!\n");
    return 0;
  }
  if (key == nullptr) {
    report_nonfatal_error(fn, "Received NULL int3_list pointer!\n");
    return 0;
  }
  if (table->count >= table->size) {
    report_nonfatal_error(fn, "Hash table \"%s\" full! (size = %d; num entries = %d)\n", table->name, table->size,
                          table->count);
    return 0;
  }
  const int slot = Probe(table, key);
  if (slot < 0) {
    report_nonfatal_error(fn, "Failed to get data from hash table \"%s\"!\n", table->name);
    return 0;
  }
  // A missing key is no error: the result is 0, and *found stays 0 to tell it from a stored 0.
  if (table->keys[slot] == nullptr) return 0;
  if (found != nullptr) *found = 1;
  return table->values[slot];
}

void free_int3_list_hash(INT3_LIST_HASH *table) {
  if (table == nullptr) return;
  // The key copies go first, while the array holding their pointers still exists. The values are
  // left to the caller.
  for (int slot = 0; slot < table->size; ++slot) {
    if (table->keys[slot] != nullptr) FREEAndCheck(table->keys[slot], 3 * sizeof(int), table->name);
  }
  FreeArraysAndRecord(table);
}
