#pragma once
// A re-entrant lock over the system mutex, and its scoped holder. Used by the process-wide tables
// (memory accounting, the status-name index) and each resource pool.

#include <cstddef>
#include <new>

class SystemMutex;

class MutexImpl {
 public:
  MutexImpl();
  virtual ~MutexImpl();
  MutexImpl(const MutexImpl &) = delete;
  MutexImpl &operator=(const MutexImpl &) = delete;

  // 0, or -1 when the wait fails.
  int Lock();
  // 0, or -1 when the release fails.
  int UnLock();
  virtual bool IsOk() const { return ok_; }
  const char *LastError() const { return last_error_; }

  // Allocated from the runtime heap directly: accounting itself is guarded by a Mutex.
  static void *operator new(std::size_t size);
  static void *operator new(std::size_t size, const std::nothrow_t &) noexcept;
  static void operator delete(void *block);

 private:
  void Fail(int place, const char *text);

  SystemMutex *mutex_;
  bool ok_ = true;
  const char *last_error_ = "no error";
};

class Mutex {
 public:
  Mutex();
  virtual ~Mutex();
  Mutex(const Mutex &) = delete;
  Mutex &operator=(const Mutex &) = delete;

  int Lock();
  int UnLock();
  virtual const char *ClassName() const { return "Mutex"; }
  virtual bool IsOk();

 private:
  MutexImpl *EnsureImpl();
  MutexImpl *impl_;
};

class MutexLock {
 public:
  explicit MutexLock(Mutex *mutex);
  virtual ~MutexLock();
  MutexLock(const MutexLock &) = delete;
  MutexLock &operator=(const MutexLock &) = delete;

  virtual bool IsOk();

 private:
  Mutex *mutex_;
};
