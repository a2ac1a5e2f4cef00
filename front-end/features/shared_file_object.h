#pragma once
// How the features obtain the objects read from the front end's data files (windows,
// filterbanks, cosine transforms, trees): one object per file name and pool, shared read-only by
// every front end of the client. The first user reads the file, prepares the object and publishes
// it; the others find it. When the pool cannot be used the feature goes on with a private copy.

#include "front-end/features/front_end.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

// The messages of one kind of shared object.
struct SharedFileKind {
  const char *get_or_lock_failed;  // NON-FATAL text when the pool gives neither object nor lock
  const char *share_failed;        // NON-FATAL text when publishing fails
};

// The holder of one kind: an object of another type stored under the same file name (a package
// that names one file for two purposes) is not taken, rather than ending the process.
template <class T>
class SharedFileHolder : public ResourceHolder<SharedResource> {
 public:
  explicit SharedFileHolder(T **variable) : variable_(variable) {}
  void Set(SharedResource *object) override {
    *variable_ = dynamic_cast<T *>(object);
    if (object != nullptr && *variable_ == nullptr) wrong_type_ = true;
  }
  void Clear() override { *variable_ = nullptr; }
  void Destroy() override {
    delete *variable_;
    *variable_ = nullptr;
  }
  ResourceHolder<SharedResource> *Clone() const override { return new SharedFileHolder(*this); }
  SharedResource *Get() const override { return *variable_; }
  bool wrong_type() const { return wrong_type_; }

 private:
  T **variable_;
  bool wrong_type_ = false;
};

// The object of a file for a feature. `read` builds it (null after its own message when the file
// is refused) and `prepare` adjusts a freshly read object before it is published. *owned is set
// when the object is private to the caller, who must then delete it. Null when the file is
// refused.
template <class T>
T *obtain_shared_file_object(FrontEnd *front_end, const char *path, const SharedFileKind &kind,
                             const char *reporter, T *(*read)(const char *path), T *(*prepare)(T *object),
                             bool *owned) {
  *owned = false;
  ResourcePoolClient client(front_end->pool());
  T *object = nullptr;
  SharedFileHolder<T> holder(&object);
  const int status = client.GetOrLock(holder, path);
  if (status == RESOURCE_POOL_OK && object != nullptr) return object;
  if (status == RESOURCE_POOL_CREATE) {
    T *made = read(path);
    if (made != nullptr && prepare != nullptr) made = prepare(made);
    object = made;
    // A refused file leaves the entry checked out: later users are told the pool is busy and
    // read the file themselves, which refuses it again.
    if (object == nullptr) return nullptr;
    if (client.ShareAndUnlock(holder, path) != RESOURCE_POOL_OK) {
      report_nonfatal_error(reporter, "%s\n", kind.share_failed);
      *owned = true;
    }
    return made;
  }
  report_nonfatal_error(reporter, "%s\n", kind.get_or_lock_failed);
  T *made = read(path);
  if (made != nullptr && prepare != nullptr) made = prepare(made);
  *owned = made != nullptr;
  return made;
}
