#pragma once
// The resource pool of one recognition client: named objects that the client's modules share
// and reuse, so that a model or a node-array file is loaded once per client, and scratch objects
// are recycled instead of reallocated.
//
// Three kinds of object:
// - SharedResource: read-only, shared by any number of users, kept for the pool's whole life;
// - UniqueResource: one user at a time, checked out and handed back;
// - PooledResource: scratch objects, taken if one is there (last in, first out) and put back.
//
// Every operation takes a holder (ResourceType) over the caller's own pointer variable, so that
// the pool can store the object into it and clear it. Results are plain integers:
//   0 done, 1 no object yet (the entry is now checked out to the caller, who must create and
//   register it), 4 busy (another client holds the entry after 1000 tries), 5 the pool is being
//   destroyed, 7 no scratch object under that identifier, 8 refused.

#include <atomic>
#include <type_traits>

class ResourcePoolOpaque;

enum ResourcePoolResult {
  RESOURCE_POOL_OK = 0,
  RESOURCE_POOL_CREATE = 1,
  RESOURCE_POOL_BUSY = 4,
  RESOURCE_POOL_BROKEN = 5,
  RESOURCE_POOL_NO_SCRATCH = 7,
  RESOURCE_POOL_REFUSED = 8,
};

// Tries of a check-out before the caller is told that the entry is busy.
constexpr int kResourcePoolTries = 1000;

// Common root: every stored object is deleted through its virtual destructor.
class PoolObject {
 public:
  virtual ~PoolObject() = default;
};

class SharedResource : public PoolObject {
 public:
  ~SharedResource() override = default;
};

class UniqueResource : public PoolObject {
 public:
  ~UniqueResource() override = default;
  // Called by the pool at every hand-out.
  virtual void reset_for_reuse() {}
};

class PooledResource : public PoolObject {
 public:
  ~PooledResource() override = default;
  // Called by the pool at every hand-out.
  virtual void reset_for_reuse() {}
  // Called before the pool deletes the object when the pool ends.
  virtual void DetachFromPool() {}

  int in_use = 0;
};

// The holder of one stored kind K (SharedResource, UniqueResource or PooledResource) over a
// caller's variable of type T* (T derived from K). Subclasses give Create its meaning.
template <class K>
class ResourceHolder {
 public:
  virtual ~ResourceHolder() = default;
  // Stores the object into the caller's variable.
  virtual void Set(K *object) = 0;
  // Kind-specific construction of a new object into the variable; 1 when one was made.
  virtual int Create(const char *argument);
  // Sets the caller's variable to null.
  virtual void Clear() = 0;
  // Deletes the object in the variable and sets the variable to null.
  virtual void Destroy() = 0;
  // A new holder on the same variable.
  virtual ResourceHolder *Clone() const = 0;
  // The object in the variable.
  virtual K *Get() const = 0;
  virtual void AssignFrom(const ResourceHolder &other) { Set(other.Get()); }
  virtual int IsSame(const ResourceHolder &other) const { return Get() == other.Get() ? 1 : 0; }
};

// Reports that a holder kind has no construction of its own; objects of such a kind are only
// ever registered by their creator.
[[noreturn]] void resource_holder_cannot_create();
// Reports an object of another type under an identifier that a holder asked for.
[[noreturn]] void resource_holder_wrong_type();

template <class K>
int ResourceHolder<K>::Create(const char *) {
  resource_holder_cannot_create();
}

namespace resource_pool_detail {
template <class T>
struct KindOf {
  using type = std::conditional_t<
      std::is_base_of_v<SharedResource, T>, SharedResource,
      std::conditional_t<std::is_base_of_v<UniqueResource, T>, UniqueResource, PooledResource>>;
};
}  // namespace resource_pool_detail

// The holder over a T* variable.
template <class T>
class ResourceType : public ResourceHolder<typename resource_pool_detail::KindOf<T>::type> {
 public:
  using Kind = typename resource_pool_detail::KindOf<T>::type;
  static_assert(std::is_base_of_v<Kind, T>, "pool objects derive from one of the three kinds");

  explicit ResourceType(T **variable) : variable_(variable) {}
  ResourceType(const ResourceType &) = default;

  void Set(Kind *object) override {
    T *typed = dynamic_cast<T *>(object);
    if (object != nullptr && typed == nullptr) resource_holder_wrong_type();
    *variable_ = typed;
  }
  void Clear() override { *variable_ = nullptr; }
  void Destroy() override {
    T *object = *variable_;
    *variable_ = nullptr;
    delete object;
  }
  ResourceHolder<Kind> *Clone() const override { return new ResourceType(*this); }
  Kind *Get() const override { return variable_ != nullptr ? *variable_ : nullptr; }

 protected:
  T **variable_;
};

class ResourcePool {
 public:
  ResourcePool();
  // Sets the broken flag, then deletes every stored object: scratch lists first (teardown hook,
  // then deletion), then unique objects, then shared objects whatever their share count.
  virtual ~ResourcePool();
  ResourcePool(const ResourcePool &) = delete;
  ResourcePool &operator=(const ResourcePool &) = delete;

  int NewClientId();

  int GetOrLock(ResourceHolder<SharedResource> &holder, const char *identifier, int client_id);
  int Register(ResourceHolder<SharedResource> &holder, const char *identifier, int client_id);
  int Return(ResourceHolder<SharedResource> &holder);

  int LockThenGet(ResourceHolder<UniqueResource> &holder, const char *identifier, int client_id);
  int Register(ResourceHolder<UniqueResource> &holder, const char *identifier, int client_id);
  int ReturnAndUnlock(ResourceHolder<UniqueResource> &holder, int client_id);

  int Get(ResourceHolder<PooledResource> &holder, const char *identifier);
  int Put(ResourceHolder<PooledResource> &holder, const char *identifier);

  // Share count of a shared object's entry, -1 when there is none. For tests and diagnostics.
  int ShareCount(const char *identifier);

 private:
  void DeleteReplaced(PoolObject *replaced);

  std::atomic<bool> broken_{false};
  ResourcePoolOpaque *opaque_;
};

// A user's handle on a pool, with its own client id. Without a pool every operation gives 8.
class ResourcePoolClient {
 public:
  explicit ResourcePoolClient(ResourcePool *pool);
  virtual ~ResourcePoolClient() = default;
  ResourcePoolClient(const ResourcePoolClient &) = delete;
  ResourcePoolClient &operator=(const ResourcePoolClient &) = delete;

  // Shared: GetOrLock; on 1 create the object and ShareAndUnlock it; Forget when done.
  int GetOrLock(ResourceHolder<SharedResource> &holder, const char *identifier);
  int ShareAndUnlock(ResourceHolder<SharedResource> &holder, const char *identifier);
  int Forget(ResourceHolder<SharedResource> &holder);
  // Unique: LockThenGet; on 1 create and Register it; ReturnAndUnlock when done.
  int LockThenGet(ResourceHolder<UniqueResource> &holder, const char *identifier);
  int Register(ResourceHolder<UniqueResource> &holder, const char *identifier);
  int ReturnAndUnlock(ResourceHolder<UniqueResource> &holder);
  // Scratch: Get; on 7 make a new one; Put when done (the holder's variable is cleared).
  int Get(ResourceHolder<PooledResource> &holder, const char *identifier);
  int Put(ResourceHolder<PooledResource> &holder, const char *identifier);

  ResourcePool *pool() const { return pool_; }
  int client_id() const { return client_id_; }

 private:
  ResourcePool *pool_;
  int client_id_;
};
