#include "utilities/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

// Whether another thread can take the mutex within 10 s (it releases it again at once): long
// enough for a thread to start on a loaded machine under a sanitizer.
bool other_thread_can_lock(Mutex &mutex) {
  std::atomic<bool> done{false};
  std::thread other([&] {
    if (mutex.Lock() == 0) mutex.UnLock();
    done = true;
  });
  for (int i = 0; i < 10000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  bool result = done.load();
  // Still blocked: this thread holds the lock; release it until the other one gets through, so
  // that it can be joined before the mutex goes out of scope.
  while (!done) {
    if (mutex.UnLock() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  other.join();
  return result;
}

TEST(MutexTest, ReentrantForItsOwnerAndFreeAfterAsManyUnlocks) {
  Mutex mutex;
  ASSERT_TRUE(mutex.IsOk());
  EXPECT_EQ(mutex.Lock(), 0);
  EXPECT_EQ(mutex.Lock(), 0);
  EXPECT_EQ(mutex.UnLock(), 0);
  std::atomic<bool> other_got_it{false};
  std::thread other([&] {
    mutex.Lock();
    other_got_it = true;
    mutex.UnLock();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(other_got_it.load()) << "one unlock of two must keep the lock";
  EXPECT_EQ(mutex.UnLock(), 0);
  other.join();
  EXPECT_TRUE(other_got_it.load());
  EXPECT_TRUE(other_thread_can_lock(mutex));
}

TEST(MutexTest, ScopedLockReleasesOnEveryWayOut) {
  Mutex mutex;
  auto early_return = [&](bool leave) {
    MutexLock lock(&mutex);
    EXPECT_TRUE(lock.IsOk());
    if (leave) return 1;
    return 2;
  };
  EXPECT_EQ(early_return(true), 1);
  EXPECT_TRUE(other_thread_can_lock(mutex));
  try {
    MutexLock lock(&mutex);
    throw std::runtime_error("error path");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(other_thread_can_lock(mutex));
}

TEST(MutexTest, ClassName) {
  Mutex mutex;
  EXPECT_STREQ(mutex.ClassName(), "Mutex");
}

TEST(MutexTest, UnlockWithoutLockFailsWithItsMessage) {
  Mutex mutex;
  testing::internal::CaptureStderr();
  EXPECT_EQ(mutex.UnLock(), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "NON-FATAL ERROR: MutexImpl: Error in Voxira Threads Module (257) due to Failure in \"ReleaseMutex\"\n");
  EXPECT_FALSE(mutex.IsOk());
}

}  // namespace

namespace {

TEST(MutexImplTest, FailureKeepsItsTextAndClearsOk) {
  MutexImpl impl;
  EXPECT_TRUE(impl.IsOk());
  EXPECT_STREQ(impl.LastError(), "no error");
  testing::internal::CaptureStderr();
  EXPECT_EQ(impl.UnLock(), -1);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(impl.IsOk());
  EXPECT_STREQ(impl.LastError(), "Failure in \"ReleaseMutex\"");
}

}  // namespace
