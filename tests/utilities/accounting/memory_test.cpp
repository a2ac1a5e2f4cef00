// Accounting is process-wide and cannot be switched off: these tests have their own executable,
// and the ones that need the state of a fresh library run in a fresh process.
#include "utilities/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"
#include "support/fresh_process.h"
#include "platform/sleep.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

// Snapshot of one account's figures. Tests compare two snapshots where earlier work in the process
// may already have charged the account.
struct Account {
  long balance = 0, high_water = 0, calls = 0;
  bool exists = false;
};

Account account(const char *name) {
  Account a;
  a.exists = GetMemoryAccount(name, &a.balance, &a.high_water, &a.calls);
  return a;
}

class Sequenced : public AccountedObject {
 public:
  int value[4] = {1, 2, 3, 4};
};

// Run in a fresh process, so that it sees accounting as the library starts: off, with no registry.
void before_and_after_enabling() {
  set_message_level(4);
  {
    OutputCapture capture;
    report_memory_accounting();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: report_memory_accounting: memory accounting not initialized\n");
    EXPECT_EQ(capture.out(), "");
  }
  EXPECT_FALSE(memory_accounting_enabled());
  // The size is the product 4 x 8 = 32, which is also the old size handed to REALLOC below. With
  // accounting off the block belongs to no account.
  void *block = MALLOC(4, 8, "A");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
  EXPECT_EQ(WhichMemoryAccount(block), nullptr);
  block = REALLOC(block, 64, "A", 32);
  ASSERT_NE(block, nullptr);
  FREE(block);
  // Both blocks are made before accounting starts and released after it, so FREE and REALLOC must
  // tell them from accounted blocks.
  void *early = CALLOC(10, 1, "Early");
  void *early_resized = MALLOC(1, 16, "Early");
  std::memcpy(early_resized, "0123456789abcdef", 16);
  // 0xFFFF is the answer to a deposit made while accounting is off.
  EXPECT_EQ(DepositInMemoryAccount("X", 5), 0xFFFFu);

  enable_memory_accounting();
  EXPECT_EQ(WhichMemoryAccount(early), nullptr);
  FREE(early);
  EXPECT_FALSE(account("Early").exists) << "a block from before accounting changes no account";
  EXPECT_FALSE(account("AllocationOverhead").exists);
  // Resizing such a block moves it into the named account.
  void *moved = REALLOC(early_resized, 32, "Moved", 16);
  EXPECT_STREQ(WhichMemoryAccount(moved), "Moved");
  EXPECT_EQ(std::memcmp(moved, "0123456789abcdef", 16), 0);
  // The full new size of 32 is charged, not the growth of 16, because the first 16 bytes were
  // never charged to an account.
  EXPECT_EQ(account("Moved").balance, 32);
  FREE(moved);
  EXPECT_EQ(account("Moved").balance, 0);
}

TEST(Accounting, BeforeAndAfterEnabling) { IN_FRESH_PROCESS(before_and_after_enabling()); }

TEST(Accounting, ZeroSizedRequests) {
  // A request for zero bytes is a non-fatal failure: null comes back, one message goes to the
  // error stream and one process size line to the output.
  OutputCapture capture;
  EXPECT_EQ(MALLOC(0, 8, "A"), nullptr);
  EXPECT_EQ(CALLOC(3, 0, "B"), nullptr);
  EXPECT_EQ(REALLOC(nullptr, 4, "C", 0), nullptr);
  capture.Stop();
  auto err = capture.ErrLines();
  ASSERT_EQ(err.size(), 3u);
  EXPECT_EQ(err[0], "NON-FATAL ERROR: MALLOC: cannot malloc(0 8 A)");
  EXPECT_EQ(err[1], "NON-FATAL ERROR: CALLOC: cannot calloc(3 0 B)");
  EXPECT_EQ(err[2].rfind("NON-FATAL ERROR: REALLOC: cannot realloc(", 0), 0u);
  EXPECT_EQ(capture.out(), "PROCESS SIZE: -1\nPROCESS SIZE: -1\nPROCESS SIZE: -1\n");
}

void scripted_sequence_table() {
  enable_memory_accounting();
  enable_memory_accounting();  // a second call changes nothing
  ASSERT_TRUE(memory_accounting_enabled());
  void *a1 = MALLOC(1, 10, "A");
  void *a2 = MALLOC(10, 1, "A");
  void *a3 = CALLOC(2, 5, "A");
  FREE(a2);
  void *b = MALLOC(1, 100, "B");
  EXPECT_STREQ(WhichMemoryAccount(a1), "A");
  EXPECT_STREQ(WhichMemoryAccount(b), "B");
  for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<unsigned char *>(b)[i], 0) << "accounted MALLOC zero-fills";

  OutputCapture capture;
  // A peaks at 30 and falls to 20 when a2 goes; its four calls are three allocations and one
  // release. Overhead is 8 bytes per live block, so three blocks give 24. The totals are 100 + 24
  // + 20 + 1676 = 1820 and, with A at its peak, 1830.
  report_memory_accounting();
  capture.Stop();
  // Accounts A, AllocationOverhead, B: overhead 840 + 800 + 3 x 12.
  EXPECT_EQ(capture.OutLines(), (std::vector<std::string>{
                                    "Account Name                              Balance   HighWater Num Calls",
                                    "----------------------------------------  --------- --------- ---------",
                                    "B                                               100       100         1",
                                    "AllocationOverhead                               24        24         5",
                                    "A                                                20        30         4",
                                    "memory accounting                              1676",
                                    "----------------------------------------  ---------",
                                    "TOTAL MEMORY ACCOUNT USAGE                     1820      1830",
                                    "",
                                    "PROCESS SIZE: -1",
                                }));
  FREE(a1);
  FREE(a3);
  FREE(b);
  EXPECT_EQ(account("A").balance, 0);
  EXPECT_EQ(account("B").balance, 0);
  EXPECT_EQ(account("AllocationOverhead").balance, 0);
}

TEST(Accounting, ScriptedSequenceTable) { IN_FRESH_PROCESS(scripted_sequence_table()); }

TEST(AccountingOn, ReallocKeepsTheAccountAndCharges) {
  // Repeated in each AccountingOn test so that any of them can run alone.
  enable_memory_accounting();
  void *block = MALLOC(1, 100, "R");
  std::memset(block, 7, 100);
  Account before = account("R");
  // The name passed here has no effect on a block that already has an account. R drops by 100 - 40
  // = 60 while its peak stays.
  block = REALLOC(block, 40, "other", 100);
  Account after = account("R");
  EXPECT_EQ(after.balance, before.balance - 60);
  EXPECT_EQ(after.high_water, before.high_water);
  EXPECT_EQ(after.calls, before.calls + 1);
  EXPECT_FALSE(account("other").exists) << "an accounted block keeps its account";
  EXPECT_STREQ(WhichMemoryAccount(block), "R");
  for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<unsigned char *>(block)[i], 7);
  block = REALLOC(block, 400, "R", 40);
  EXPECT_EQ(account("R").balance, 400);
  // The peak is 400, not 440, so the old 40 bytes must not be counted on top of the new block.
  EXPECT_EQ(account("R").high_water, 400);
  FREE(block);
  EXPECT_EQ(account("R").balance, 0);
}

TEST(AccountingOn, ReleasesOfNullAndStrdup) {
  enable_memory_accounting();
  FREE(nullptr);
  FREESimple(nullptr);
  EXPECT_EQ(FREEAndCheck(nullptr, 10, "A"), 1);
  EXPECT_EQ(STRDUP(nullptr), nullptr);
  long before = account("string heap").balance;
  char *copy = STRDUP("hello");
  EXPECT_STREQ(copy, "hello");
  EXPECT_STREQ(WhichMemoryAccount(copy), "string heap");
  // Five letters and the terminator make 6 bytes, the size that FREEAndCheck is then given.
  EXPECT_EQ(account("string heap").balance, before + 6);
  EXPECT_EQ(FREEAndCheck(copy, 6, "string heap"), 1);
  EXPECT_EQ(account("string heap").balance, before);
}

TEST(AccountingOn, AccountedObjects) {
  enable_memory_accounting();
  Sequenced *plain = new Sequenced;
  EXPECT_STREQ(WhichMemoryAccount(plain), "No Account");
  Sequenced *named = new ("TokenStream") Sequenced;
  EXPECT_STREQ(WhichMemoryAccount(named), "TokenStream");
  EXPECT_EQ(named->value[3], 4);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(named) % alignof(std::max_align_t), 0u);
  long before = account("TokenStream").balance;
  delete named;
  EXPECT_EQ(account("TokenStream").balance, before - static_cast<long>(sizeof(Sequenced)));
  delete plain;
}

TEST(AccountingOn, FourThreadsInThreeAccountsEndAtZero) {
  enable_memory_accounting();
  const char *names[] = {"T1", "T2", "T3"};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads run. names can be a
    // reference because the threads are joined before it goes out of scope.
    threads.emplace_back([t, &names] {
      std::vector<void *> held;
      for (int i = 0; i < 2000; ++i) {
        // The account moves on with t + i, so different threads charge the same accounts at the
        // same time, with sizes from 1 to 50 bytes.
        held.push_back(MALLOC(1, 1 + (i % 50), names[(t + i) % 3]));
        if (held.size() > 16) {
          FREE(held.front());
          held.erase(held.begin());
        }
      }
      for (void *block : held) FREE(block);
    });
  }
  for (auto &thread : threads) thread.join();
  for (const char *name : names) {
    Account a = account(name);
    EXPECT_TRUE(a.exists);
    EXPECT_EQ(a.balance, 0) << name;
    EXPECT_GT(a.high_water, 0) << name;
  }
  // Overhead is shared by the whole process, so a block left unreleased by an earlier test in it
  // would fail this check.
  EXPECT_EQ(account("AllocationOverhead").balance, 0);
}

TEST(AccountingDeathTest, OverflowingRequestIsAFailedAllocation) {
  // The threadsafe style runs the statement in a newly started copy of the test program, so the
  // sleep hook set there does not reach this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // SIZE_MAX / 2 times 4 does not fit in size_t; with 64 bits it wraps to 2^64 - 4. The request
  // must end as a failed allocation, and the empty sleep hook keeps that path from really waiting.
  EXPECT_EXIT(
      {
        platform_set_sleep_hook([](unsigned) {});
        MALLOC(SIZE_MAX / 2, 4, "Huge");
      },
      ::testing::ExitedWithCode(1), "FATAL ERROR: MALLOC: failed malloc");
}

}  // namespace
