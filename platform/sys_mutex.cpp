/*
 * Wraps a recursive pthread mutex and tracks its holder and depth; after a failed creation, lock,
 * unlock and try_lock return EINVAL.
 */
#include "platform/sys_mutex.h"

#include <cerrno>

SystemMutex::SystemMutex() {
  pthread_mutexattr_t attributes;
  int rc = pthread_mutexattr_init(&attributes);
  if (rc == 0) {
    rc = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    if (rc == 0) rc = pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  created_ = rc == 0;
  creation_error_ = rc;
}

SystemMutex::~SystemMutex() { destroy(); }

int SystemMutex::lock() {
  if (!created_) return EINVAL;
  int rc = pthread_mutex_lock(&mutex_);
  // Only the holder changes depth_, so it needs no atomic; owner_ does, as unlock reads it in any
  // thread.
  if (rc == 0 && depth_++ == 0) owner_.store(std::this_thread::get_id());
  return rc;
}

int SystemMutex::unlock() {
  if (!created_) return EINVAL;
  if (owner_.load() != std::this_thread::get_id()) return EPERM;
  // The owner is cleared before the release; afterwards this could erase the next holder's entry.
  if (--depth_ == 0) owner_.store(std::thread::id());
  return pthread_mutex_unlock(&mutex_);
}

int SystemMutex::try_lock() {
  if (!created_) return EINVAL;
  int rc = pthread_mutex_trylock(&mutex_);
  if (rc == 0 && depth_++ == 0) owner_.store(std::this_thread::get_id());
  return rc;
}

int SystemMutex::destroy() {
  if (!created_) return 0;
  int rc = pthread_mutex_destroy(&mutex_);
  // A failed destroy leaves created_ set, so it can be tried again.
  if (rc == 0) created_ = false;
  return rc;
}
