/*
 * Keeps named objects in string-keyed tables and hands them to clients through holders, under one
 * lock that ResourcePoolOpaque inherits from Mutex. Shared and unique objects go through CheckOut,
 * which marks an entry busy for one client; after the lock is dropped, that mark keeps other
 * clients off the entry until an operation clears it. Scratch objects skip this step and move in
 * and out of per-identifier lists. A fourth table maps object addresses to identifiers, so a
 * shared or unique object must have been registered before it can be returned.
 */
#include "utilities/resource_pool.h"

#include <cstdio>
#include <string>

#include "utilities/hash_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/mutex.h"

namespace {

constexpr const char *kAccount = "ResourcePool";

// CheckOut creates it zeroed, so a new entry has no object and no shares. busy covers a single
// operation, or the span from a create answer to the registration; owner means something only
// while busy is set.
struct ReadOnlyEntry {
  int busy;
  int owner;
  int shares;
  SharedResource *object;
};

// Needs no share count: busy stays set from LockThenGet to ReturnAndUnlock, for as long as the
// client uses the object.
struct UniqueEntry {
  int busy;
  int owner;
  UniqueResource *object;
};

struct ScratchNode {
  PooledResource *object;
  ScratchNode *next;
};

// Both pointers are null when the list is empty. Putting A and then B gives first = B and last =
// A; taking twice yields B, then A, and leaves both null again.
struct ScratchList {
  ScratchNode *first;
  ScratchNode *last;
};

// A short busy wait between tries: no sleep, no system object.
void spin() {
  // volatile makes the compiler carry out each of the 100 decrements; a plain counter would let it
  // drop the loop.
  volatile int steps = 100;
  while (steps > 0) steps = steps - 1;
}

std::string address_text(const void *object) {
  char text[64];
  std::snprintf(text, sizeof text, "%p", object);
  return text;
}

}  // namespace

void resource_holder_cannot_create() {
  report_fatal_error("ResourceType::Create", "This resource type cannot create its objects.\n");
}

// ResourceType::Set relies on this not returning: it would otherwise go on to store null in the
// caller's variable.
void resource_holder_wrong_type() {
  report_fatal_error("ResourceType::Set", "The pool holds an object of another type under this identifier.\n");
}

// The pool's representation; every table access happens under its lock.
class ResourcePoolOpaque : public Mutex {
 public:
  ResourcePoolOpaque()
      : read_only_(make_string_hash("ResourcePoolReadOnlyHash", 200)),
        unique_(make_string_hash("ResourcePoolRWUniqueHash", 20)),
        scratch_(make_string_hash("ResourcePoolRWScratchHash", 200)),
        names_(make_string_hash("ResourcePoolNameHash", 1000)) {}
  ~ResourcePoolOpaque() override;

  bool ok() const { return read_only_ && unique_ && scratch_ && names_; }

  int NewClientId() {
    MutexLock lock(this);
    // Incremented before use, so the first client gets 1 and 0 stays free for Return and for
    // clients without a pool.
    return ++client_counter_;
  }

  // Takes an entry for the client: free, or already held by the same client (was_held tells
  // which). Null after the tries when another client holds it.
  template <class Entry>
  Entry *CheckOut(HASH_TABLE *table, const char *identifier, int client_id, int tries,
                  bool *was_held);
  ReadOnlyEntry *CheckOutReadOnly(const char *identifier, int client_id, bool *was_held = nullptr) {
    return CheckOut<ReadOnlyEntry>(read_only_, identifier, client_id, kResourcePoolTries, was_held);
  }
  UniqueEntry *CheckOutRWUnique(const char *identifier, int client_id, bool *was_held = nullptr) {
    return CheckOut<UniqueEntry>(unique_, identifier, client_id, kResourcePoolTries, was_held);
  }

  PooledResource *TakeScratch(const char *identifier, bool *ok);
  bool PutScratch(const char *identifier, PooledResource *object);

  // The identifier recorded for an address (copied out: records may be replaced), or false.
  bool GetName(const void *object, std::string *identifier);
  void SetName(const void *object, const char *identifier);
  void ForgetName(const void *object);

  int ShareCount(const char *identifier);

  // Whether any entry holds the object.
  bool IsHeld(const PoolObject *object);

  // Teardown, in the pool's order: scratch objects, unique objects, shared objects.
  void DestroyObjects();

 private:
  int client_counter_ = 0;
  HASH_TABLE *read_only_;
  HASH_TABLE *unique_;
  HASH_TABLE *scratch_;
  HASH_TABLE *names_;
};

// Makes each attempt under its own lock. The returned pointer stays usable after the lock is gone,
// because an entry in the table is freed only at teardown; callers take the lock again to work on
// it.
template <class Entry>
Entry *ResourcePoolOpaque::CheckOut(HASH_TABLE *table, const char *identifier, int client_id,
                                    int tries, bool *was_held) {
  for (int attempt = 0; attempt < tries; ++attempt) {
    {
      // The inner block closes before spin() runs, so the holding client can take the lock and
      // clear busy during the wait. Spinning inside the block would hold up the very release being
      // awaited.
      MutexLock lock(this);
      int found = 0;
      auto *entry = reinterpret_cast<Entry *>(get_string_hash(identifier, table, &found));
      if (!found || entry == nullptr) {
        entry = static_cast<Entry *>(CALLOC(1, sizeof(Entry), kAccount));
        entry->busy = 1;
        entry->owner = client_id;
        if (!put_string_hash_fcn(identifier, reinterpret_cast<std::intptr_t>(entry), 1, table)) {
          // The table did not take the entry, so nothing else could free it. Callers report this
          // null as busy (4), just like running out of tries.
          FREEAndCheck(entry, sizeof(Entry), kAccount);
          return nullptr;
        }
        if (was_held != nullptr) *was_held = false;
        return entry;
      }
      // A client may check out its own busy entry again, which is how Register gets past the mark
      // left by GetOrLock or LockThenGet. If client 3 holds the entry, client 3 passes at once
      // while client 4 spins.
      if (!entry->busy || entry->owner == client_id) {
        if (was_held != nullptr) *was_held = entry->busy != 0;
        entry->busy = 1;
        entry->owner = client_id;
        return entry;
      }
    }
    spin();
  }
  return nullptr;
}

// Tells two null results apart: ok false means a new list could not be stored, which Get answers
// with 8; ok true means there is nothing to take, which becomes 7. An unknown identifier gets an
// empty list on the way.
PooledResource *ResourcePoolOpaque::TakeScratch(const char *identifier, bool *ok) {
  MutexLock lock(this);
  *ok = true;
  int found = 0;
  auto *list = reinterpret_cast<ScratchList *>(get_string_hash(identifier, scratch_, &found));
  if (list == nullptr) {
    list = static_cast<ScratchList *>(CALLOC(1, sizeof(ScratchList), kAccount));
    if (!put_string_hash_fcn(identifier, reinterpret_cast<std::intptr_t>(list), 1, scratch_)) {
      FREEAndCheck(list, sizeof(ScratchList), kAccount);
      *ok = false;
    }
    return nullptr;
  }
  ScratchNode *node = list->first;
  if (node == nullptr) return nullptr;
  list->first = node->next;
  // Otherwise last would still point at the node freed below, and PutScratch would not set it for
  // the next first node.
  if (list->first == nullptr) list->last = nullptr;
  PooledResource *object = node->object;
  FREEAndCheck(node, sizeof(ScratchNode), kAccount);
  return object;
}

// On false the object was not linked in and still belongs to the caller. A null object succeeds
// without making a node, so no node carries null, which destroy_scratch_list depends on.
bool ResourcePoolOpaque::PutScratch(const char *identifier, PooledResource *object) {
  MutexLock lock(this);
  auto *list = reinterpret_cast<ScratchList *>(get_string_hash(identifier, scratch_, nullptr));
  if (list == nullptr) {
    list = static_cast<ScratchList *>(CALLOC(1, sizeof(ScratchList), kAccount));
    if (!put_string_hash_fcn(identifier, reinterpret_cast<std::intptr_t>(list), 1, scratch_)) {
      FREEAndCheck(list, sizeof(ScratchList), kAccount);
      return false;
    }
  }
  if (object == nullptr) return true;
  auto *node = static_cast<ScratchNode *>(CALLOC(1, sizeof(ScratchNode), kAccount));
  node->object = object;
  node->next = list->first;
  list->first = node;
  if (list->last == nullptr) list->last = node;
  return true;
}

bool ResourcePoolOpaque::GetName(const void *object, std::string *identifier) {
  MutexLock lock(this);
  std::string key = address_text(object);
  auto *name = reinterpret_cast<const char *>(get_string_hash(key.c_str(), names_, nullptr));
  if (name == nullptr) return false;
  *identifier = name;
  return true;
}

// Register calls this with the pool's lock already held, so the lock must be re-entrant for its
// thread. If the duplication fails, the earlier record stays as it was.
void ResourcePoolOpaque::SetName(const void *object, const char *identifier) {
  char *copy = STRDUP(identifier);
  if (copy == nullptr) {
    report_nonfatal_error("ResourcePoolOpaque::SetName", "Can't duplicate '%s'\n", identifier);
    return;
  }
  MutexLock lock(this);
  std::string key = address_text(object);
  // An address may come back for a new object: free the copy it replaces.
  FREE(reinterpret_cast<char *>(get_string_hash(key.c_str(), names_, nullptr)));
  put_string_hash_fcn(key.c_str(), reinterpret_cast<std::intptr_t>(copy), 1, names_);
}

// The record is overwritten with 0, which GetName treats as no name. A stale record would give a
// later object at the same address the deleted object's identifier.
void ResourcePoolOpaque::ForgetName(const void *object) {
  MutexLock lock(this);
  std::string key = address_text(object);
  int found = 0;
  auto *name = reinterpret_cast<char *>(get_string_hash(key.c_str(), names_, &found));
  if (found && name != nullptr) {
    FREE(name);
    put_string_hash_fcn(key.c_str(), 0, 1, names_);
  }
}

// An entry checked out for creation already exists, so it answers 0 and not -1.
int ResourcePoolOpaque::ShareCount(const char *identifier) {
  MutexLock lock(this);
  auto *entry = reinterpret_cast<ReadOnlyEntry *>(get_string_hash(identifier, read_only_, nullptr));
  return entry != nullptr ? entry->shares : -1;
}

namespace {

struct HeldSearch {
  const PoolObject *object;
  bool held;
};

int find_read_only(const char *, std::intptr_t value, void *argument) {
  auto *search = static_cast<HeldSearch *>(argument);
  auto *entry = reinterpret_cast<ReadOnlyEntry *>(value);
  if (entry != nullptr && entry->object == search->object) search->held = true;
  return 0;
}

int find_unique(const char *, std::intptr_t value, void *argument) {
  auto *search = static_cast<HeldSearch *>(argument);
  auto *entry = reinterpret_cast<UniqueEntry *>(value);
  if (entry != nullptr && entry->object == search->object) search->held = true;
  return 0;
}

}  // namespace

// Walks both tables in full, since the name table records one identifier per address while several
// entries may hold the same object.
bool ResourcePoolOpaque::IsHeld(const PoolObject *object) {
  MutexLock lock(this);
  HeldSearch search{object, false};
  map_string_hash(find_read_only, read_only_, &search);
  map_string_hash(find_unique, unique_, &search);
  return search.held;
}

namespace {

// The hook has to run before the delete, while the object is still whole.
int destroy_scratch_list(const char *, std::intptr_t value, void *) {
  auto *list = reinterpret_cast<ScratchList *>(value);
  while (list->first != nullptr) {
    ScratchNode *node = list->first;
    list->first = node->next;
    node->object->DetachFromPool();
    delete node->object;
    FREEAndCheck(node, sizeof(ScratchNode), kAccount);
  }
  FREEAndCheck(list, sizeof(ScratchList), kAccount);
  return 1;
}

int destroy_unique_entry(const char *, std::intptr_t value, void *) {
  auto *entry = reinterpret_cast<UniqueEntry *>(value);
  delete entry->object;
  FREEAndCheck(entry, sizeof(UniqueEntry), kAccount);
  return 1;
}

// Shares are not looked at, so pointers that users still hold dangle from here on; users must be
// finished before the pool ends.
int destroy_read_only_entry(const char *, std::intptr_t value, void *) {
  auto *entry = reinterpret_cast<ReadOnlyEntry *>(value);
  delete entry->object;
  FREEAndCheck(entry, sizeof(ReadOnlyEntry), kAccount);
  return 1;
}

int free_name(const char *, std::intptr_t value, void *) {
  FREE(reinterpret_cast<char *>(value));
  return 1;
}

}  // namespace

void ResourcePoolOpaque::DestroyObjects() {
  // Not under the lock: the objects' destructors may call back into the pool, which answers 5
  // without touching the tables once the broken flag is set.
  map_string_hash_and_clear(destroy_scratch_list, scratch_, nullptr);
  map_string_hash_and_clear(destroy_unique_entry, unique_, nullptr);
  map_string_hash_and_clear(destroy_read_only_entry, read_only_, nullptr);
  map_string_hash_and_clear(free_name, names_, nullptr);
}

ResourcePoolOpaque::~ResourcePoolOpaque() {
  free_string_hash(read_only_);
  free_string_hash(unique_);
  free_string_hash(scratch_);
  free_string_hash(names_);
}

ResourcePool::ResourcePool() : opaque_(new ResourcePoolOpaque) {
  if (!opaque_->ok()) {
    report_fatal_error("ResourcePool::ResourcePool",
                       "Can't build the underlying resource pool representation.\n");
  }
}

// The order matters: the flag goes first so that operations called from object destructors are
// turned away, then the objects while the tables still exist, and the tables last.
ResourcePool::~ResourcePool() {
  broken_.store(true);
  opaque_->DestroyObjects();
  delete opaque_;
}

// An object that a registration replaced has no user left (a shared one) or was held by the
// registering client's own check-out (a unique one): it is deleted rather than leaked, unless
// another entry still holds it.
void ResourcePool::DeleteReplaced(PoolObject *replaced) {
  // An object registered under both a and b survives when a gets another one, because the entry of
  // b still points to it. Both Register versions come here after their lock block has closed, so
  // the destructor runs without that lock.
  if (replaced == nullptr || opaque_->IsHeld(replaced)) return;
  opaque_->ForgetName(replaced);
  delete replaced;
}

int ResourcePool::NewClientId() { return opaque_->NewClientId(); }

int ResourcePool::ShareCount(const char *identifier) {
  if (identifier == nullptr) return -1;
  return opaque_->ShareCount(identifier);
}

// Gives 0 with one more share and the entry released, or 1 with the entry still busy. After 1 the
// same client has to call Register, because other clients get 4 until then.
int ResourcePool::GetOrLock(ResourceHolder<SharedResource> &holder, const char *identifier,
                            int client_id) {
  if (broken_.load()) return RESOURCE_POOL_BROKEN;
  if (identifier == nullptr) return RESOURCE_POOL_REFUSED;
  ReadOnlyEntry *entry = opaque_->CheckOutReadOnly(identifier, client_id);
  if (entry == nullptr) return RESOURCE_POOL_BUSY;
  MutexLock lock(opaque_);
  // No object yet: the entry stays checked out to this client, which creates and shares it.
  if (entry->object == nullptr) return RESOURCE_POOL_CREATE;
  entry->shares += 1;
  holder.Set(entry->object);
  entry->busy = 0;
  return RESOURCE_POOL_OK;
}

// On success the holder keeps its pointer, as the registering client counts as the first share.
// After 4 or 8 the object was not stored and remains the caller's; after 5 it has already been
// destroyed.
int ResourcePool::Register(ResourceHolder<SharedResource> &holder, const char *identifier,
                           int client_id) {
  const char *who = "ResourcePool::Register(ReadOnly)";
  if (broken_.load()) {
    holder.Destroy();
    return RESOURCE_POOL_BROKEN;
  }
  if (identifier == nullptr) return RESOURCE_POOL_REFUSED;
  ReadOnlyEntry *entry = opaque_->CheckOutReadOnly(identifier, client_id);
  if (entry == nullptr) return RESOURCE_POOL_BUSY;
  SharedResource *object = holder.Get();
  SharedResource *replaced = nullptr;
  int result = RESOURCE_POOL_OK;
  {
    MutexLock lock(opaque_);
    if (entry->object != nullptr) report_warning(who, "Object present when pointer should be null.\n");
    // A stored object without shares may be replaced, but one in use may not, because its users
    // hold plain pointers to it. A refusal still passes through the release of the entry below.
    if (entry->shares > 0) {
      report_nonfatal_error(who, "Can't overwrite checked-out resource.\n");
      result = RESOURCE_POOL_REFUSED;
    } else {
      if (entry->object != object) replaced = entry->object;
      entry->object = object;
      // Sharing nothing releases the name: no user holds a share, and the next creator may register.
      entry->shares = object != nullptr ? 1 : 0;
      // Named before the entry is released, so that a user who gets the object can return it.
      opaque_->SetName(object, identifier);
    }
    entry->busy = 0;
  }
  if (result == RESOURCE_POOL_OK) DeleteReplaced(replaced);
  return result;
}

int ResourcePool::Return(ResourceHolder<SharedResource> &holder) {
  const char *who = "ResourcePool::Return";
  if (broken_.load()) return RESOURCE_POOL_BROKEN;
  SharedResource *object = holder.Get();
  std::string identifier;
  if (object == nullptr || !opaque_->GetName(object, &identifier)) {
    report_nonfatal_error(who, "Can't return nonexistent resource.\n");
    return RESOURCE_POOL_REFUSED;
  }
  // Id 0 is given to no client, so an entry locked for creation makes even its own client wait
  // here, and answer 4 if it stays locked.
  ReadOnlyEntry *entry = opaque_->CheckOutReadOnly(identifier.c_str(), 0);
  if (entry == nullptr) return RESOURCE_POOL_BUSY;
  MutexLock lock(opaque_);
  int result = RESOURCE_POOL_OK;
  if (entry->object == nullptr) {
    report_nonfatal_error(who, "Can't return nonexistent resource.\n");
    result = RESOURCE_POOL_REFUSED;
  } else if (entry->object != object) {
    report_nonfatal_error(who, "Can't return different resource than checked out.\n");
    result = RESOURCE_POOL_REFUSED;
  } else {
    // The guard keeps the count from going below zero. With the creator and one more user it goes
    // 2, 1, 0; at 0 the object stays in the entry for the next GetOrLock.
    if (entry->shares > 0) entry->shares -= 1;
    holder.Clear();
  }
  entry->busy = 0;
  return result;
}

// Repeated check-outs are not counted: the holding client may call this again and has the object
// reset once more, yet a single ReturnAndUnlock frees the entry.
int ResourcePool::LockThenGet(ResourceHolder<UniqueResource> &holder, const char *identifier,
                              int client_id) {
  if (broken_.load()) return RESOURCE_POOL_BROKEN;
  if (identifier == nullptr) return RESOURCE_POOL_REFUSED;
  UniqueEntry *entry = opaque_->CheckOutRWUnique(identifier, client_id);
  if (entry == nullptr) return RESOURCE_POOL_BUSY;
  // The entry stays checked out to the client in both cases.
  if (entry->object == nullptr) return RESOURCE_POOL_CREATE;
  entry->object->reset_for_reuse();
  holder.Set(entry->object);
  return RESOURCE_POOL_OK;
}

// Unlike the shared version, this leaves busy set, so the client keeps the object to itself until
// ReturnAndUnlock.
int ResourcePool::Register(ResourceHolder<UniqueResource> &holder, const char *identifier,
                           int client_id) {
  if (broken_.load()) {
    holder.Destroy();
    return RESOURCE_POOL_BROKEN;
  }
  if (identifier == nullptr) return RESOURCE_POOL_REFUSED;
  UniqueEntry *entry = opaque_->CheckOutRWUnique(identifier, client_id);
  if (entry == nullptr) return RESOURCE_POOL_BUSY;
  UniqueResource *object = holder.Get();
  UniqueResource *replaced = nullptr;
  {
    MutexLock lock(opaque_);
    if (entry->object != nullptr) {
      report_warning("ResourcePool::Register(RWUnique)", "Object present when pointer should be null.\n");
      if (entry->object != object) replaced = entry->object;
    }
    entry->object = object;
    opaque_->SetName(object, identifier);
  }
  DeleteReplaced(replaced);
  return RESOURCE_POOL_OK;
}

int ResourcePool::ReturnAndUnlock(ResourceHolder<UniqueResource> &holder, int client_id) {
  const char *who = "ResourcePool::ReturnAndUnlock";
  if (broken_.load()) return RESOURCE_POOL_BROKEN;
  UniqueResource *object = holder.Get();
  std::string identifier;
  if (object == nullptr || !opaque_->GetName(object, &identifier)) {
    report_nonfatal_error(who, "Can't return nonexistent resource.\n");
    return RESOURCE_POOL_REFUSED;
  }
  // The check-out marks a free entry busy even when the return is then refused. was_held lets the
  // refusal undo just that: a free entry becomes free again, and one the client already held stays
  // held.
  bool was_held = false;
  UniqueEntry *entry = opaque_->CheckOutRWUnique(identifier.c_str(), client_id, &was_held);
  if (entry == nullptr) return RESOURCE_POOL_BUSY;
  MutexLock lock(opaque_);
  if (entry->object != object) {
    // A refusal: the caller keeps its object and the entry keeps the state it had.
    report_nonfatal_error(who, "Object at different address when returned.\n");
    if (!was_held) entry->busy = 0;
    return RESOURCE_POOL_REFUSED;
  }
  holder.Clear();
  entry->busy = 0;
  return RESOURCE_POOL_OK;
}

// The object leaves its list altogether, so the reset needs no lock, and the pool will not delete
// it at teardown unless it is put back.
int ResourcePool::Get(ResourceHolder<PooledResource> &holder, const char *identifier) {
  if (broken_.load()) return RESOURCE_POOL_BROKEN;
  if (identifier == nullptr) return RESOURCE_POOL_REFUSED;
  bool ok = true;
  PooledResource *object = opaque_->TakeScratch(identifier, &ok);
  if (!ok) return RESOURCE_POOL_REFUSED;
  if (object == nullptr) return RESOURCE_POOL_NO_SCRATCH;
  object->reset_for_reuse();
  holder.Set(object);
  return RESOURCE_POOL_OK;
}

// Scratch objects have no recorded name, so the caller passes the identifier again; a different
// one would file the object in another list. A refusal leaves the holder filled and the object
// with the caller.
int ResourcePool::Put(ResourceHolder<PooledResource> &holder, const char *identifier) {
  if (broken_.load()) {
    holder.Destroy();
    return RESOURCE_POOL_BROKEN;
  }
  if (identifier == nullptr) return RESOURCE_POOL_REFUSED;
  if (!opaque_->PutScratch(identifier, holder.Get())) return RESOURCE_POOL_REFUSED;
  holder.Clear();
  return RESOURCE_POOL_OK;
}

ResourcePoolClient::ResourcePoolClient(ResourcePool *pool)
    : pool_(pool), client_id_(pool != nullptr ? pool->NewClientId() : 0) {}

int ResourcePoolClient::GetOrLock(ResourceHolder<SharedResource> &holder, const char *identifier) {
  return pool_ ? pool_->GetOrLock(holder, identifier, client_id_) : RESOURCE_POOL_REFUSED;
}

int ResourcePoolClient::ShareAndUnlock(ResourceHolder<SharedResource> &holder, const char *identifier) {
  return pool_ ? pool_->Register(holder, identifier, client_id_) : RESOURCE_POOL_REFUSED;
}

// Passes no client id, because a share may be returned by a client other than the one that
// registered the object.
int ResourcePoolClient::Forget(ResourceHolder<SharedResource> &holder) {
  return pool_ ? pool_->Return(holder) : RESOURCE_POOL_REFUSED;
}

int ResourcePoolClient::LockThenGet(ResourceHolder<UniqueResource> &holder, const char *identifier) {
  return pool_ ? pool_->LockThenGet(holder, identifier, client_id_) : RESOURCE_POOL_REFUSED;
}

int ResourcePoolClient::Register(ResourceHolder<UniqueResource> &holder, const char *identifier) {
  return pool_ ? pool_->Register(holder, identifier, client_id_) : RESOURCE_POOL_REFUSED;
}

int ResourcePoolClient::ReturnAndUnlock(ResourceHolder<UniqueResource> &holder) {
  return pool_ ? pool_->ReturnAndUnlock(holder, client_id_) : RESOURCE_POOL_REFUSED;
}

int ResourcePoolClient::Get(ResourceHolder<PooledResource> &holder, const char *identifier) {
  return pool_ ? pool_->Get(holder, identifier) : RESOURCE_POOL_REFUSED;
}

int ResourcePoolClient::Put(ResourceHolder<PooledResource> &holder, const char *identifier) {
  return pool_ ? pool_->Put(holder, identifier) : RESOURCE_POOL_REFUSED;
}
