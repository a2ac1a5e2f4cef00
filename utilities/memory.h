#pragma once
// Accounted allocation. Until a client switches accounting on these are thin wrappers over the
// runtime heap; from then on each block is charged to a named account (balance, high water,
// calls) and the table of accounts can be printed. A failed allocation is fatal, so callers see
// null only for a zero-sized request.
//
// Blocks from these functions must be released with FREE (or FREESimple/FREEAndCheck), never with
// free(); memory from the runtime or other libraries is released with free().

#include <cstddef>
#include <cstdint>

void *CALLOC(std::size_t count, std::size_t size, const char *account);
void *MALLOC(std::size_t count, std::size_t size, const char *account);
// The caller states the block's old size; an accounted block keeps its account.
void *REALLOC(void *block, std::size_t new_size, const char *account, std::size_t old_size);
// Returns 1; null is allowed; size and account are not compared with the block's header.
int FREEAndCheck(void *block, std::size_t size, const char *account);
void FREESimple(void *block);
void FREE(void *block);
// A copy charged to "string heap"; null for null.
char *STRDUP(const char *text);

void enable_memory_accounting();
bool memory_accounting_enabled();
void report_memory_accounting();
void report_process_size();
// Always -1 here: the process size is not measured on this platform.
int GetProcessSize();
// The account of a block; null when the block is null, accounting is off or the block has none.
const char *WhichMemoryAccount(const void *block);
// Charges the account and returns its index; 0xFFFF when nothing is counted.
unsigned DepositInMemoryAccount(const char *account, long amount);

// Balance, high water and calls of an account; false when it does not exist. For tests and
// diagnostics.
bool GetMemoryAccount(const char *account, long *balance, long *high_water, long *calls);

// Base of classes whose objects are charged to an account: `new T` charges "No Account",
// `new ("Account") T` the named one, and delete releases through FREE.
class AccountedObject {
 public:
  static void *operator new(std::size_t size) { return MALLOC(1, size, "No Account"); }
  static void *operator new(std::size_t size, const char *account) { return MALLOC(1, size, account); }
  static void *operator new[](std::size_t size) { return MALLOC(1, size, "No Account"); }
  static void *operator new[](std::size_t size, const char *account) { return MALLOC(1, size, account); }
  static void operator delete(void *block) { FREE(block); }
  static void operator delete(void *block, const char *) { FREE(block); }
  static void operator delete[](void *block) { FREE(block); }
  static void operator delete[](void *block, const char *) { FREE(block); }
};
