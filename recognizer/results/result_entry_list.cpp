/*
 * Keeps entry pointers in arrays that start with room for at least one pointer and double when
 * full.
 */
#include "recognizer/results/result_entry_list.h"

#include <algorithm>

#include "utilities/memory.h"

namespace {
constexpr char kAccount[] = "backtrace-results";
}  // namespace

void ResultEntryListInit(RESULT_ENTRY_LIST *list, int capacity) {
  // Appending grows by doubling, and twice zero would stay zero, so the capacity is never below 1.
  if (capacity < 1) capacity = 1;
  list->items = static_cast<RESULT_ENTRY **>(MALLOC(capacity, sizeof(RESULT_ENTRY *), kAccount));
  list->count = 0;
  list->capacity = capacity;
}

void ResultEntryListRelease(RESULT_ENTRY_LIST *list) {
  // The byte count comes from capacity, so capacity must keep its value until the storage is
  // freed.
  if (list->items != nullptr) FREEAndCheck(list->items, sizeof(RESULT_ENTRY *) * list->capacity, kAccount);
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
}

RESULT_ENTRY_LIST *ResultEntryListNew(int capacity) {
  auto *list = static_cast<RESULT_ENTRY_LIST *>(CALLOC(1, sizeof(RESULT_ENTRY_LIST), kAccount));
  ResultEntryListInit(list, capacity);
  return list;
}

void ResultEntryListFree(RESULT_ENTRY_LIST *list) {
  if (list == nullptr) return;
  ResultEntryListRelease(list);
  FREEAndCheck(list, sizeof(RESULT_ENTRY_LIST), kAccount);
}

void ResultEntryListAppend(RESULT_ENTRY_LIST *list, RESULT_ENTRY *entry) {
  // A released list has no storage and starts again with room for one pointer.
  if (list->items == nullptr) ResultEntryListInit(list, 1);
  if (list->count == list->capacity) {
    const int grown = list->capacity * 2;
    // REALLOC is given the old size too, so capacity is updated only afterwards: room for 3
    // becomes 6, then 12.
    list->items = static_cast<RESULT_ENTRY **>(REALLOC(list->items, sizeof(RESULT_ENTRY *) * grown, kAccount,
                                                       sizeof(RESULT_ENTRY *) * list->capacity));
    list->capacity = grown;
  }
  list->items[list->count++] = entry;
}

void ResultEntryListReverse(RESULT_ENTRY_LIST *list) {
  if (list->items != nullptr) std::reverse(list->items, list->items + list->count);
}
