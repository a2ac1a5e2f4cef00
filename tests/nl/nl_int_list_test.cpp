// Counted integer lists: sorted union with its two containment flags, and the interleave test.
#include "nl/nl_int_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/capture.h"

namespace {

const char *const kAccount = "NL Interpretation Assembly Account";

// Owns a list built item by item and frees it at scope end. Lists returned by the functions under
// test are not wrapped in it, so the tests free those by hand.
struct List {
  explicit List(std::vector<std::int32_t> items) : list(NLIntListEmpty()) {
    for (std::int32_t item : items) NLIntListAppend(list, item, kAccount);
  }
  ~List() { NLIntListFree(list, kAccount); }
  NLIntList list;
};

// An empty list may have null items; with a count of 0 the range is empty and nothing is read.
std::vector<std::int32_t> Items(const NLIntList &list) {
  return std::vector<std::int32_t>(list.items, list.items + list.count);
}

TEST(NLIntList, SortedUnionAndFlags) {
  struct Case {
    std::vector<std::int32_t> first, second, merged;
    int second_in_first, first_in_second;
  };
  // Inputs are sorted and an item found in both appears once in the union. The empty list counts
  // as contained in every list, so {} with {7} gives flags 0 and 1. The last row holds the two
  // extremes of the type, which a comparison by subtraction would overflow on.
  const Case cases[] = {
      {{1, 3, 5}, {3}, {1, 3, 5}, 1, 0},
      {{3}, {1, 3, 5}, {1, 3, 5}, 0, 1},
      {{2, 4}, {2, 4}, {2, 4}, 1, 1},
      {{1, 4}, {2, 3}, {1, 2, 3, 4}, 0, 0},
      {{}, {}, {}, 1, 1},
      {{}, {7}, {7}, 0, 1},
      {{-5, 0}, {-7, 0}, {-7, -5, 0}, 0, 0},
      {{-2147483647 - 1}, {2147483647}, {-2147483647 - 1, 2147483647}, 0, 0},
  };
  for (const Case &c : cases) {
    List first(c.first), second(c.second);
    // Starting at -1, which is neither valid answer, exposes a flag that the union never writes.
    int second_in_first = -1, first_in_second = -1;
    NLIntList merged = NLIntListSortedUnion(first.list, second.list, kAccount, &second_in_first, &first_in_second);
    EXPECT_EQ(Items(merged), c.merged);
    EXPECT_EQ(second_in_first, c.second_in_first);
    EXPECT_EQ(first_in_second, c.first_in_second);
    // A sorted union must also pass as an interleave of its own inputs, which ties the two
    // functions together.
    EXPECT_EQ(NLIntListIsInterleave(first.list, second.list, merged), 1);
    NLIntListFree(merged, kAccount);
  }
}

TEST(NLIntList, InterleaveTest) {
  struct Case {
    std::vector<std::int32_t> first, second, merged;
    int interleave;
  };
  // One merged item may serve both inputs at once: for {1, 3} and {3}, the single 3 of {1, 3} uses
  // up both. Each input must keep its own order, so {3, 1, 2} fails because 3 comes before the 1
  // that precedes it in the first list.
  const Case cases[] = {
      {{1, 3}, {2}, {1, 2, 3}, 1},    {{1, 3}, {3}, {1, 3}, 1}, {{1, 3}, {2}, {1, 3}, 0},  // 2 never taken
      {{1, 3}, {2}, {1, 2, 3, 4}, 0},                                                      // 4 from neither
      {{1, 3}, {2}, {2, 1, 3}, 1},                                                         // in step, not sorted
      {{1, 3}, {2}, {3, 1, 2}, 0},    {{}, {}, {}, 1},          {{1}, {}, {}, 0},
  };
  for (const Case &c : cases) {
    List first(c.first), second(c.second), merged(c.merged);
    EXPECT_EQ(NLIntListIsInterleave(first.list, second.list, merged.list), c.interleave);
  }
}

TEST(NLIntList, CopyAndPrint) {
  List original({4, -2, 9});
  NLIntList copy = NLIntListCopy(original.list, kAccount);
  // Changing the source after the copy shows that the copy has its own storage.
  original.list.items[0] = 0;
  EXPECT_EQ(Items(copy), (std::vector<std::int32_t>{4, -2, 9}));
  mivra_test::OutputCapture capture;
  NLIntListPrint(copy);
  NLIntListPrint(NLIntListEmpty());
  capture.Stop();
  // Each item is followed by a space and the list by a line end, so an empty list prints a bare
  // line end.
  EXPECT_EQ(capture.out(), "4 -2 9 \n\n");
  NLIntListFree(copy, kAccount);
  // Freeing also resets the caller's list, so its count reads 0 afterwards.
  EXPECT_EQ(copy.count, 0);
  NLIntList none = NLIntListCopy(NLIntListEmpty(), kAccount);
  EXPECT_EQ(none.items, nullptr);
}

}  // namespace
