/*
 * Maps integer ids to native addresses, so that callers hold ids that can be checked and retired.
 * One map goes from id to entry, the other from address and kind back to the id, and both change
 * together under one mutex. Adopted entries are roots; borrowed ones hang from a root and are
 * retired with it. The methods ending in Locked expect the mutex to be held already, as it isn't
 * recursive.
 */
#include "java/native/handle_table.h"

#include <limits>

namespace trovik {

HandleTable::Id HandleTable::IssueLocked(void *address, HandleKind kind, Id owner) {
  // Ids only count up and are never reused, so a retired id can't come to name a later object; 0
  // stands for failure.
  if (last_id_ == std::numeric_limits<Id>::max()) return 0;
  Id id = ++last_id_;
  entries_.emplace(id, Entry{address, kind, owner, {}});
  by_address_[Key{address, kind}] = id;
  if (owner != 0) entries_.at(owner).owned.push_back(id);
  return id;
}

HandleTable::Id HandleTable::RootLocked(Id id) const {
  auto found = entries_.find(id);
  if (found == entries_.end()) return 0;
  // The lookup goes unchecked because retiring an owner also retires what it owns, so an entry's
  // owner is still in the table.
  while (found->second.owner != 0) {
    id = found->second.owner;
    found = entries_.find(id);
  }
  return id;
}

void HandleTable::RetireLocked(Id id) {
  // Iterative: a chain of owned objects may be long.
  std::vector<Id> pending{id};
  auto top = entries_.find(id);
  if (top != entries_.end() && top->second.owner != 0) {
    // Unlinks the id from its owner's list, which would otherwise keep naming a retired entry.
    auto parent = entries_.find(top->second.owner);
    if (parent != entries_.end()) std::erase(parent->second.owned, id);
  }
  while (!pending.empty()) {
    Id current = pending.back();
    pending.pop_back();
    auto found = entries_.find(current);
    if (found == entries_.end()) continue;
    pending.insert(pending.end(), found->second.owned.begin(), found->second.owned.end());
    auto key = by_address_.find(Key{found->second.address, found->second.kind});
    // The key goes only if it still leads to this id; a mapping to another id stays.
    if (key != by_address_.end() && key->second == current) by_address_.erase(key);
    entries_.erase(found);
  }
}

HandleTable::Id HandleTable::Adopt(void *address, HandleKind kind) {
  if (address == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // An address adopted again counts as a new object: the earlier id and everything it owns are
  // retired first.
  auto stale = by_address_.find(Key{address, kind});
  if (stale != by_address_.end()) RetireLocked(stale->second);
  return IssueLocked(address, kind, 0);
}

HandleTable::Id HandleTable::Borrow(void *address, HandleKind kind, Id owner) {
  if (address == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  auto live = by_address_.find(Key{address, kind});
  if (live != by_address_.end()) return live->second;
  // Hangs the entry from the root, not the given owner: if 7 belongs to 3, borrowing through 7
  // records owner 3. An unknown owner gives 0, making the new entry a root.
  return IssueLocked(address, kind, RootLocked(owner));
}

HandleTable::Id HandleTable::BorrowFromLive(void *address, HandleKind kind, Id owner) {
  if (address == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked before the address lookup, so a retired owner gets 0 even where the address already
  // has an id.
  Id root = RootLocked(owner);
  if (root == 0) return 0;
  auto live = by_address_.find(Key{address, kind});
  if (live != by_address_.end()) return live->second;
  return IssueLocked(address, kind, root);
}

bool HandleTable::Resolve(Id id, HandleKind kind, void **address) const {
  if (id == 0) {
    *address = nullptr;
    return true;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.kind != kind) return false;
  *address = found->second.address;
  return true;
}

HandleTable::Id HandleTable::Root(Id id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return RootLocked(id);
}

bool HandleTable::IsOwner(Id id, HandleKind kind) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  return found != entries_.end() && found->second.kind == kind && found->second.owner == 0;
}

bool HandleTable::TakeOwner(Id id, HandleKind kind, void **address) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(id);
  if (found == entries_.end() || found->second.kind != kind || found->second.owner != 0) return false;
  *address = found->second.address;
  RetireLocked(id);
  return true;
}

bool HandleTable::TakeRoot(Id id, HandleKind root_kind, void **address) {
  std::lock_guard<std::mutex> lock(mutex_);
  Id root = RootLocked(id);
  if (root == 0) return false;
  const Entry &entry = entries_.at(root);
  if (entry.kind != root_kind) return false;
  *address = entry.address;
  // The address is copied out before this call, which erases the entry that the reference points
  // to.
  RetireLocked(root);
  return true;
}

void HandleTable::RetireAddress(void *address, HandleKind kind) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto live = by_address_.find(Key{address, kind});
  if (live != by_address_.end()) RetireLocked(live->second);
}

void HandleTable::RetireOwnedBy(Id owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(owner);
  if (found == entries_.end()) return;
  std::vector<Id> owned;
  // Emptied first, because RetireLocked erases each id from its owner's list and would alter the
  // vector during the loop. The owner itself stays live.
  owned.swap(found->second.owned);
  for (Id id : owned) RetireLocked(id);
}

std::size_t HandleTable::LiveCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

HandleTable &Handles() {
  // Never destroyed: natives may still run on other threads while the process exits.
  static HandleTable *table = new HandleTable;
  return *table;
}

}  // namespace trovik
