#pragma once
// Ids for library objects held by Java objects. A Java handle field is 32 bits wide while
// addresses are 64, so the field holds an id from this table instead. Ids come from a counter
// that starts at 1 and never repeats, so an id kept after its object went refers to nothing
// rather than to whatever now lives at the old address.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace trovik {

// The Java class an id was issued for; an id is only accepted by natives of its own class.
enum class HandleKind : std::uint8_t {
  kRecClient = 1,
  kVoxiraConfig,
  kRecResult,
  kSegment,
  kSegmentInfo,
  kNLResult,
  kNLValue,
  kWGI,
  kWGIL,
  kStartSample,  // a client's stored start sample, whose address event 1 hands out
};

class HandleTable {
 public:
  using Id = std::int32_t;

  // An object that a native has just made and that belongs to its Java object. Any entry still
  // recorded for the same address and kind is stale (the library freed that object and reused
  // its memory) and is retired with what it owned. Returns 0 for a null address and for an
  // exhausted counter.
  Id Adopt(void *address, HandleKind kind);
  // An object that another object owns: the id already live for it, or a new one retired with
  // the root owner of `owner` (or on its own when owner is 0). Returns 0 as Adopt does.
  Id Borrow(void *address, HandleKind kind, Id owner);
  // As Borrow, but 0 unless `owner` is live: for the objects of an owner that another thread may
  // be retiring (a client's events while it terminates), which must not outlive it unowned.
  Id BorrowFromLive(void *address, HandleKind kind, Id owner);

  // The address behind a live id of this kind. Id 0 resolves to null, as a field that holds no
  // object passes null on. False for an id that is not live or belongs to another kind.
  bool Resolve(Id id, HandleKind kind, void **address) const;
  // The id that owns this one at the top (itself when it owns itself); 0 when not live.
  Id Root(Id id) const;
  // Whether the id is live, of this kind and owned by nobody else.
  bool IsOwner(Id id, HandleKind kind) const;

  // Retires a live id of this kind that no other entry owns, and every id it owns; the address
  // goes to *address so that exactly one caller frees the object. False when refused.
  bool TakeOwner(Id id, HandleKind kind, void **address);
  // Retires the id at the top of this one's ownership with all it owns, when that top id is of
  // `root_kind`: for objects whose release frees their owner too. Its address goes to *address.
  bool TakeRoot(Id id, HandleKind root_kind, void **address);

  // Retires the live id of this address and kind, if there is one, with all it owns: for an
  // object another object has just freed on its own.
  void RetireAddress(void *address, HandleKind kind);
  // Retires every id that this one owns and keeps this one: for an owner that has freed all
  // the objects it handed out.
  void RetireOwnedBy(Id owner);

  std::size_t LiveCount() const;

 private:
  struct Entry {
    void *address;
    HandleKind kind;
    Id owner;                // 0 when the object belongs to its Java object
    std::vector<Id> owned;   // ids retired with this one
  };
  struct Key {
    void *address;
    HandleKind kind;
    bool operator==(const Key &) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key &key) const {
      return std::hash<void *>()(key.address) ^ (static_cast<std::size_t>(key.kind) * 0x9e3779b97f4a7c15ull);
    }
  };

  Id IssueLocked(void *address, HandleKind kind, Id owner);
  Id RootLocked(Id id) const;
  void RetireLocked(Id id);

  mutable std::mutex mutex_;
  Id last_id_ = 0;
  std::unordered_map<Id, Entry> entries_;
  std::unordered_map<Key, Id, KeyHash> by_address_;
};

// The table that every native of the process shares.
HandleTable &Handles();

}  // namespace trovik
