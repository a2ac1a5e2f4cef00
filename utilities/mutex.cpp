/*
 * Wraps a system mutex in two layers. MutexImpl turns failures into a status and a non-fatal
 * message; Mutex owns a MutexImpl and tries again to create it on a later call if allocation
 * failed. MutexLock locks when built and unlocks when destroyed, ignoring both results.
 */
#include "utilities/mutex.h"

#include <cstdlib>
#include <new>

#include "platform/sys_mutex.h"
#include "utilities/messages.h"

void *MutexImpl::operator new(std::size_t size) {
  void *block = std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void *MutexImpl::operator new(std::size_t size, const std::nothrow_t &) noexcept { return std::malloc(size); }

void MutexImpl::operator delete(void *block) { std::free(block); }

MutexImpl::MutexImpl() : mutex_(new (std::nothrow) SystemMutex) {
  if (mutex_ == nullptr || !mutex_->created()) Fail(113, "Failed in \"CreateMutex\"");
}

MutexImpl::~MutexImpl() {
  if (mutex_ != nullptr && mutex_->destroy() != 0) Fail(144, "Failed in \"CloseHandle\"");
  delete mutex_;
}

// The failed state is permanent: nothing sets ok_ back to true, so one failed Lock makes IsOk
// false for the rest of the object's life. Only the pointer to text is kept, hence the string
// literals.
void MutexImpl::Fail(int place, const char *text) {
  ok_ = false;
  last_error_ = text;
  report_nonfatal_error("MutexImpl", "%s (%d) due to %s\n", "Error in Voxira Threads Module", place, text);
}

int MutexImpl::Lock() {
  if (mutex_ == nullptr || mutex_->lock() != 0) {
    Fail(188, "Error returned from \"WaitForSingleObject\"");
    return -1;
  }
  return 0;
}

int MutexImpl::UnLock() {
  if (mutex_ == nullptr || mutex_->unlock() != 0) {
    Fail(257, "Failure in \"ReleaseMutex\"");
    return -1;
  }
  return 0;
}

Mutex::Mutex() : impl_(new (std::nothrow) MutexImpl) {}

Mutex::~Mutex() { delete impl_; }

MutexImpl *Mutex::EnsureImpl() {
  if (impl_ == nullptr) impl_ = new (std::nothrow) MutexImpl;
  return impl_;
}

int Mutex::Lock() {
  MutexImpl *impl = EnsureImpl();
  return impl != nullptr ? impl->Lock() : -1;
}

int Mutex::UnLock() {
  MutexImpl *impl = EnsureImpl();
  return impl != nullptr ? impl->UnLock() : -1;
}

bool Mutex::IsOk() {
  MutexImpl *impl = EnsureImpl();
  return impl != nullptr && impl->IsOk();
}

// A null mutex is accepted: the holder then locks nothing, and its IsOk answers false.
MutexLock::MutexLock(Mutex *mutex) : mutex_(mutex) {
  if (mutex_ != nullptr) mutex_->Lock();
}

MutexLock::~MutexLock() {
  if (mutex_ != nullptr) mutex_->UnLock();
}

bool MutexLock::IsOk() { return mutex_ != nullptr && mutex_->IsOk(); }
