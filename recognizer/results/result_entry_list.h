#pragma once
// Growable arrays of entry pointers: the entries, spare entries, tree levels and constituent
// lists of a result list. The arrays never own the entries they point to.

struct RESULT_ENTRY;

// A growable array of entry pointers; the entries are not owned by it.
struct RESULT_ENTRY_LIST {
  RESULT_ENTRY **items;
  int count;
  int capacity;
};

// An empty array with room for `capacity` pointers (at least 1).
void ResultEntryListInit(RESULT_ENTRY_LIST *list, int capacity);
// Frees the array storage and leaves the list empty.
void ResultEntryListRelease(RESULT_ENTRY_LIST *list);
// A new empty list on the heap, and its release (null allowed).
RESULT_ENTRY_LIST *ResultEntryListNew(int capacity);
void ResultEntryListFree(RESULT_ENTRY_LIST *list);
// Appends, doubling the room when full.
void ResultEntryListAppend(RESULT_ENTRY_LIST *list, RESULT_ENTRY *entry);
void ResultEntryListReverse(RESULT_ENTRY_LIST *list);
