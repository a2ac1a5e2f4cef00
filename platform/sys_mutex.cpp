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

int SystemMutex::lock() { return created_ ? pthread_mutex_lock(&mutex_) : EINVAL; }

int SystemMutex::unlock() { return created_ ? pthread_mutex_unlock(&mutex_) : EINVAL; }

int SystemMutex::try_lock() { return created_ ? pthread_mutex_trylock(&mutex_) : EINVAL; }

int SystemMutex::destroy() {
  if (!created_) return 0;
  int rc = pthread_mutex_destroy(&mutex_);
  if (rc == 0) created_ = false;
  return rc;
}
