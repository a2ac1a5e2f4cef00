#pragma once
// Counted integer lists, kept sorted (ascending, no duplicates) where interpretation assembly
// keeps its sets of rules and templates in them.

#include <cstdint>

struct NLIntList {
  std::int32_t count;
  std::int32_t *items;  // null when count is 0
};

NLIntList NLIntListEmpty();
NLIntList NLIntListCopy(const NLIntList &list, const char *account);
void NLIntListFree(NLIntList &list, const char *account);
void NLIntListAppend(NLIntList &list, std::int32_t item, const char *account);
// The merged sorted list. Both flags start at 1; taking an element only the second list has
// clears *second_in_first, one only the first has clears *first_in_second.
NLIntList NLIntListSortedUnion(const NLIntList &first, const NLIntList &second, const char *account,
                               int *second_in_first, int *first_in_second);
// 1 when `merged` is exactly `first` and `second` merged in step, both used up.
int NLIntListIsInterleave(const NLIntList &first, const NLIntList &second, const NLIntList &merged);
// Each integer as "%i " and then a line end, on standard output.
void NLIntListPrint(const NLIntList &list);
