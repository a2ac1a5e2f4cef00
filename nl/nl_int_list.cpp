/*
 * Creates, copies, merges and prints counted integer lists whose storage is charged to a named
 * memory account. A list owns its items, and a count of 0 goes with a null pointer, so the count
 * alone tells whether there is memory to release. The union and the interleave check walk two
 * lists with one cursor each, and the union needs ascending input to find shared elements.
 */
#include "nl/nl_int_list.h"

#include <cstdio>
#include <cstring>

#include "nl/nl_data.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

NLIntList NLIntListEmpty() { return NLIntList{0, nullptr}; }

NLIntList NLIntListCopy(const NLIntList &list, const char *account) {
  NLIntList copy = NLIntListEmpty();
  if (list.count <= 0) return copy;
  copy.items = static_cast<std::int32_t *>(MALLOC(static_cast<std::size_t>(list.count), sizeof(std::int32_t), account));
  std::memcpy(copy.items, list.items, static_cast<std::size_t>(list.count) * sizeof(std::int32_t));
  copy.count = list.count;
  return copy;
}

void NLIntListFree(NLIntList &list, const char *) {
  if (list.count > 0) FREE(list.items);
  list = NLIntListEmpty();
}

void NLIntListAppend(NLIntList &list, std::int32_t item, const char *account) {
  // The count is passed before it goes up, so the grown array has a place at index count for the
  // new item.
  auto *items = static_cast<std::int32_t *>(NLGrowArray(list.items, list.count, sizeof(std::int32_t), account));
  if (items == nullptr) report_fatal_error("NLIntListAppend", "Memory allocation failed!\n");
  list.items = items;
  list.items[list.count++] = item;
}

// For {1,3} and {3,5}, 1 clears *first_in_second, 3 stands at both heads and is taken once, 5
// clears *second_in_first, and the result is {1,3,5}.
NLIntList NLIntListSortedUnion(const NLIntList &first, const NLIntList &second, const char *account,
                               int *second_in_first, int *first_in_second) {
  *second_in_first = 1;
  *first_in_second = 1;
  NLIntList merged = NLIntListEmpty();
  std::size_t room = static_cast<std::size_t>(first.count) + static_cast<std::size_t>(second.count);
  // Two empty lists leave both flags at 1, since each holds the other.
  if (room == 0) return merged;
  merged.items = static_cast<std::int32_t *>(MALLOC(room, sizeof(std::int32_t), account));
  std::int32_t i = 0, j = 0;
  while (i < first.count || j < second.count) {
    if (i < first.count && j < second.count && first.items[i] == second.items[j]) {
      merged.items[merged.count++] = first.items[i++];
      ++j;
    } else if (j >= second.count || (i < first.count && first.items[i] < second.items[j])) {
      merged.items[merged.count++] = first.items[i++];
      *first_in_second = 0;
    } else {
      merged.items[merged.count++] = second.items[j++];
      *second_in_first = 0;
    }
  }
  // The room counts a shared element twice, so the example above shrinks from 4 places to 3.
  if (static_cast<std::size_t>(merged.count) < room)
    merged.items =
        static_cast<std::int32_t *>(REALLOC(merged.items, static_cast<std::size_t>(merged.count) * sizeof(std::int32_t),
                                            account, room * sizeof(std::int32_t)));
  return merged;
}

int NLIntListIsInterleave(const NLIntList &first, const NLIntList &second, const NLIntList &merged) {
  std::int32_t i = 0, j = 0;
  for (std::int32_t k = 0; k < merged.count; ++k) {
    std::int32_t item = merged.items[k];
    bool from_first = i < first.count && first.items[i] == item;
    bool from_second = j < second.count && second.items[j] == item;
    if (!from_first && !from_second) return 0;
    // An item at both heads uses up both, because the union writes it only once.
    if (from_first) ++i;
    if (from_second) ++j;
  }
  // Anything left over means that merged lacks part of an input.
  return i == first.count && j == second.count;
}

void NLIntListPrint(const NLIntList &list) {
  for (std::int32_t k = 0; k < list.count; ++k) std::printf("%i ", list.items[k]);
  std::printf("\n");
}
