#pragma once
// A re-entrant system mutex: the thread that holds it may take it again and must release it as
// often. Operations report failure instead of throwing, so callers can say what went wrong.

#include <pthread.h>

#include <atomic>
#include <thread>

class SystemMutex {
 public:
  SystemMutex();
  ~SystemMutex();
  SystemMutex(const SystemMutex &) = delete;
  SystemMutex &operator=(const SystemMutex &) = delete;

  // True when the mutex was created.
  bool created() const { return created_; }
  // 0 on success, else the system's error number.
  int lock();
  int unlock();
  // 0 when taken, else the system's error number (EBUSY when another thread holds it).
  int try_lock();
  // The system's error number of the creation, 0 when it succeeded.
  int creation_error() const { return creation_error_; }
  // 0 on success, else the system's error number; the mutex must not be used afterwards.
  int destroy();

 private:
  pthread_mutex_t mutex_;
  // The holder and its depth, so that a release by a thread that does not hold the mutex is
  // refused here rather than handed to the system.
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
  bool created_ = false;
  int creation_error_ = 0;
};
