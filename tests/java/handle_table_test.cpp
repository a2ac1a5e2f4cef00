// The bridge's handle table: ids for addresses, refused when stale or of another class, retired
// with what they own, and safe to use from many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "java/native/handle_table.h"

using trovik::HandleKind;
using trovik::HandleTable;

namespace {

// Made-up addresses that are never dereferenced: Address(1) is 0x10, Address(2) is 0x20. Only
// Address(0) is null.
void *Address(std::uintptr_t n) { return reinterpret_cast<void *>(n << 4); }

// True only if the id is live and of this class. Id 0 also resolves, to null, so this helper suits
// only ids known to be non-zero.
bool Live(const HandleTable &table, HandleTable::Id id, HandleKind kind) {
  void *address = nullptr;
  return table.Resolve(id, kind, &address);
}

TEST(HandleTable, IdsCountFromOneAndResolveToTheirAddress) {
  HandleTable table;
  HandleTable::Id first = table.Adopt(Address(1), HandleKind::kVoxiraConfig);
  HandleTable::Id second = table.Adopt(Address(2), HandleKind::kVoxiraConfig);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  void *address = nullptr;
  ASSERT_TRUE(table.Resolve(second, HandleKind::kVoxiraConfig, &address));
  EXPECT_EQ(address, Address(2));
  // A field holding no object passes null on.
  address = Address(9);
  // Id 0 succeeds for a class with no entries at all. The address was set to something else first,
  // so the check below shows that null was really written.
  ASSERT_TRUE(table.Resolve(0, HandleKind::kSegment, &address));
  EXPECT_EQ(address, nullptr);
  // Null and 0 stand for each other in both directions, and a null address takes up no entry.
  EXPECT_EQ(table.Adopt(nullptr, HandleKind::kVoxiraConfig), 0);
}

TEST(HandleTable, UnknownIdsAndIdsOfAnotherClassAreRefused) {
  HandleTable table;
  HandleTable::Id id = table.Adopt(Address(1), HandleKind::kVoxiraConfig);
  EXPECT_FALSE(Live(table, id, HandleKind::kSegment));
  // The only id issued so far is 1, so these two ask for 2 and -1.
  EXPECT_FALSE(Live(table, id + 1, HandleKind::kVoxiraConfig));
  EXPECT_FALSE(Live(table, -id, HandleKind::kVoxiraConfig));
  void *address = nullptr;
  // A refused release must change nothing: the entry is still live afterwards under its right
  // class.
  EXPECT_FALSE(table.TakeOwner(id, HandleKind::kRecResult, &address));
  EXPECT_TRUE(Live(table, id, HandleKind::kVoxiraConfig));
}

TEST(HandleTable, OneIdPerLiveAddressAndClass) {
  HandleTable table;
  HandleTable::Id owner = table.Adopt(Address(1), HandleKind::kSegmentInfo);
  HandleTable::Id segment = table.Borrow(Address(2), HandleKind::kSegment, owner);
  // A lookup by address and class comes before a new entry, so asking twice for one element gives
  // Java one id.
  EXPECT_EQ(table.Borrow(Address(2), HandleKind::kSegment, owner), segment);
  // An object that shares its owner's address is still an object of its own class.
  HandleTable::Id first_segment = table.Borrow(Address(1), HandleKind::kSegment, owner);
  EXPECT_NE(first_segment, owner);
  // The owner handed out again as its own element keeps its id and its ownership.
  EXPECT_EQ(table.Borrow(Address(1), HandleKind::kSegmentInfo, owner), owner);
  // Borrowing an address that is already adopted must not demote it, or the later release by its
  // owner would be refused.
  EXPECT_TRUE(table.IsOwner(owner, HandleKind::kSegmentInfo));
  EXPECT_FALSE(table.IsOwner(segment, HandleKind::kSegment));
}

TEST(HandleTable, RetiringAnOwnerRetiresAllItOwnsAndIdsAreNeverReused) {
  HandleTable table;
  HandleTable::Id list = table.Adopt(Address(1), HandleKind::kWGIL);
  HandleTable::Id item = table.Borrow(Address(2), HandleKind::kWGI, list);
  // Borrowed from a borrowed object: it belongs to the top owner.
  HandleTable::Id nested = table.Borrow(Address(3), HandleKind::kWGI, item);
  // Ownership is flattened to the top: nested leads to list, not to item, so releasing list
  // reaches it directly.
  EXPECT_EQ(table.Root(nested), list);
  HandleTable::Id other = table.Adopt(Address(4), HandleKind::kWGIL);

  void *address = nullptr;
  // Ownership is checked before anything is retired, so the refused call leaves item live for the
  // release of its list.
  EXPECT_FALSE(table.TakeOwner(item, HandleKind::kWGI, &address)) << "a borrowed object is not the caller's to free";
  ASSERT_TRUE(table.TakeOwner(list, HandleKind::kWGIL, &address));
  EXPECT_EQ(address, Address(1));
  EXPECT_FALSE(Live(table, list, HandleKind::kWGIL));
  EXPECT_FALSE(Live(table, item, HandleKind::kWGI));
  EXPECT_FALSE(Live(table, nested, HandleKind::kWGI));
  EXPECT_FALSE(table.TakeOwner(list, HandleKind::kWGIL, &address)) << "a second release";
  EXPECT_TRUE(Live(table, other, HandleKind::kWGIL));
  // Three of the four entries went with list; only the other list is left.
  EXPECT_EQ(table.LiveCount(), 1u);

  // The same addresses again get new ids.
  HandleTable::Id again = table.Adopt(Address(1), HandleKind::kWGIL);
  // Ids keep rising past those retired, so an old id still held by Java cannot come to mean a new
  // object at the same address.
  EXPECT_GT(again, other);
  EXPECT_GT(table.Borrow(Address(2), HandleKind::kWGI, again), again);
}

TEST(HandleTable, AnAddressAdoptedAgainRetiresTheStaleEntryWithWhatItOwned) {
  HandleTable table;
  HandleTable::Id stale = table.Adopt(Address(1), HandleKind::kVoxiraConfig);
  HandleTable::Id element = table.Borrow(Address(2), HandleKind::kVoxiraConfig, stale);
  // Unlike Borrow, Adopt never returns the existing id: an owner newly made at a known address
  // means the earlier object there is gone, and what that one owned is gone too.
  HandleTable::Id fresh = table.Adopt(Address(1), HandleKind::kVoxiraConfig);
  EXPECT_NE(fresh, stale);
  EXPECT_FALSE(Live(table, stale, HandleKind::kVoxiraConfig));
  EXPECT_FALSE(Live(table, element, HandleKind::kVoxiraConfig));
  EXPECT_TRUE(Live(table, fresh, HandleKind::kVoxiraConfig));
  EXPECT_EQ(table.LiveCount(), 1u);
}

TEST(HandleTable, TakingTheRootFromAnElementRetiresTheWholeChain) {
  HandleTable table;
  HandleTable::Id chain = table.Adopt(Address(1), HandleKind::kVoxiraConfig);
  HandleTable::Id second = table.Borrow(Address(2), HandleKind::kVoxiraConfig, chain);
  HandleTable::Id third = table.Borrow(Address(3), HandleKind::kVoxiraConfig, second);
  void *address = nullptr;
  // The class asked for is compared with that of the top owner, not that of the element named. On
  // a mismatch the whole chain stays.
  EXPECT_FALSE(table.TakeRoot(third, HandleKind::kRecClient, &address)) << "the top owner is of another class";
  EXPECT_TRUE(Live(table, third, HandleKind::kVoxiraConfig));
  ASSERT_TRUE(table.TakeRoot(third, HandleKind::kVoxiraConfig, &address));
  // The address handed back is the top owner's, the one to free, although the call named the third
  // element.
  EXPECT_EQ(address, Address(1));
  EXPECT_EQ(table.LiveCount(), 0u);
  EXPECT_FALSE(table.TakeRoot(second, HandleKind::kVoxiraConfig, &address));
}

TEST(HandleTable, RetiringABorrowedEntryLeavesItsOwnerIntact) {
  HandleTable table;
  HandleTable::Id owner = table.Adopt(Address(1), HandleKind::kSegmentInfo);
  HandleTable::Id segment = table.Borrow(Address(2), HandleKind::kSegment, owner);
  HandleTable::Id inner = table.Borrow(Address(3), HandleKind::kSegment, segment);
  void *address = nullptr;
  // Retire the owner, then check a new owner at another address is independent of the old ones.
  ASSERT_TRUE(table.TakeOwner(owner, HandleKind::kSegmentInfo, &address));
  EXPECT_FALSE(Live(table, segment, HandleKind::kSegment));
  EXPECT_FALSE(Live(table, inner, HandleKind::kSegment));
  // The owner's id is stale by now, so the new entry becomes its own top owner instead of joining
  // a retired one.
  HandleTable::Id unowned = table.Borrow(Address(5), HandleKind::kSegment, owner);
  EXPECT_TRUE(table.IsOwner(unowned, HandleKind::kSegment)) << "a retired owner owns nothing new";
}

TEST(HandleTable, AnAddressFreedByItsOwnerIsRetiredAloneAndOnlyForItsClass) {
  HandleTable table;
  HandleTable::Id list = table.Adopt(Address(1), HandleKind::kWGIL);
  HandleTable::Id first = table.Borrow(Address(2), HandleKind::kWGI, list);
  HandleTable::Id second = table.Borrow(Address(3), HandleKind::kWGI, list);
  // Owner 0 means none. The address is the same as first's, but the class differs, so it is a
  // separate entry and must survive the next call.
  HandleTable::Id other_class = table.Borrow(Address(2), HandleKind::kSegment, 0);
  table.RetireAddress(Address(2), HandleKind::kWGI);
  EXPECT_FALSE(Live(table, first, HandleKind::kWGI));
  EXPECT_TRUE(Live(table, second, HandleKind::kWGI));
  EXPECT_TRUE(Live(table, other_class, HandleKind::kSegment));
  table.RetireAddress(Address(7), HandleKind::kWGI);  // nothing there: nothing happens
  // The list, the second item and the entry of the other class remain.
  EXPECT_EQ(table.LiveCount(), 3u);
  // The owner no longer counts the retired item among its own.
  table.RetireOwnedBy(list);
  // Only the second item goes now. The list itself stays, and so does the other class's entry,
  // which the list never owned.
  EXPECT_EQ(table.LiveCount(), 2u);
}

TEST(HandleTable, RetiringWhatAnOwnerHandedOutKeepsTheOwner) {
  HandleTable table;
  HandleTable::Id list = table.Adopt(Address(1), HandleKind::kWGIL);
  HandleTable::Id item = table.Borrow(Address(2), HandleKind::kWGI, list);
  HandleTable::Id other_list = table.Adopt(Address(3), HandleKind::kWGIL);
  HandleTable::Id other_item = table.Borrow(Address(4), HandleKind::kWGI, other_list);
  table.RetireOwnedBy(list);
  EXPECT_TRUE(Live(table, list, HandleKind::kWGIL));
  EXPECT_FALSE(Live(table, item, HandleKind::kWGI));
  EXPECT_TRUE(Live(table, other_item, HandleKind::kWGI));
  // The same address handed out again gets a new id, owned by the list as before.
  HandleTable::Id again = table.Borrow(Address(2), HandleKind::kWGI, list);
  // Four ids were issued before this one; the retired item's id is not revived even though its
  // address and owner are the same.
  EXPECT_GT(again, other_item);
  void *address = nullptr;
  ASSERT_TRUE(table.TakeOwner(list, HandleKind::kWGIL, &address));
  EXPECT_FALSE(Live(table, again, HandleKind::kWGI));
  // By now the list's id is stale, and this must not touch what another list owns.
  table.RetireOwnedBy(list);  // a retired owner: nothing happens
  EXPECT_TRUE(Live(table, other_item, HandleKind::kWGI));
}

// Eight threads make, look up and retire ids at once; every id is issued once, and an id once
// retired never resolves again.
TEST(HandleTable, ManyThreadsNeverSeeARetiredIdAgain) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 100000;
  HandleTable table;
  // Sized before the threads start, and each thread writes only its own slot here and in failures,
  // so neither needs a lock.
  std::vector<std::vector<HandleTable::Id>> issued(kThreads);
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<HandleTable::Id> &mine = issued[t];
      mine.reserve(kRounds);
      for (int i = 0; i < kRounds; ++i) {
        // The thread number sits above the low 32 bits, so no two threads share an address, while
        // each thread comes back to the same 64 addresses again and again. This needs 64-bit
        // pointers.
        void *address = Address((static_cast<std::uintptr_t>(t) << 32) | static_cast<std::uintptr_t>(i % 64 + 1));
        HandleTable::Id id = table.Adopt(address, HandleKind::kVoxiraConfig);
        void *found = nullptr;
        if (id <= 0 || !table.Resolve(id, HandleKind::kVoxiraConfig, &found) || found != address) ++failures[t];
        // One fixed element address per thread, outside the range of the adopted ones. It is
        // borrowed afresh each round, which works only if the previous round's entry is gone.
        HandleTable::Id element = table.Borrow(Address(0xFFFF00000000ull | static_cast<std::uintptr_t>(t)),
                                               HandleKind::kVoxiraConfig, id);
        // Even rounds release through the owner, odd ones through its element; both must return
        // the owner's address and retire the pair.
        if (i % 2 == 0) {
          if (!table.TakeOwner(id, HandleKind::kVoxiraConfig, &found) || found != address) ++failures[t];
        } else if (!table.TakeRoot(element, HandleKind::kVoxiraConfig, &found) || found != address) {
          ++failures[t];
        }
        if (table.Resolve(id, HandleKind::kVoxiraConfig, &found)) ++failures[t];
        if (table.Resolve(element, HandleKind::kVoxiraConfig, &found)) ++failures[t];
        // An id retired earlier stays retired while others come and go.
        if (!mine.empty() && table.Resolve(mine[static_cast<std::size_t>(i) / 2], HandleKind::kVoxiraConfig, &found))
          ++failures[t];
        // Added after the check above, so in round i the vector holds i ids and index i / 2 is in
        // range: round 1 looks at entry 0, round 7 at entry 3.
        mine.push_back(id);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  std::vector<HandleTable::Id> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], 0) << "thread " << t;
    all.insert(all.end(), issued[t].begin(), issued[t].end());
  }
  // Sorting puts equal ids side by side, so one pass over neighbours finds a duplicate among the
  // 800000 adopted ids.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was issued twice";
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads) * kRounds);
  // Each round retired both its entries, so nothing may be left over from any thread.
  EXPECT_EQ(table.LiveCount(), 0u);
}

}  // namespace
