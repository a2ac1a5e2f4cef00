/*
 * Allocates, resizes and releases heap blocks that carry a header just before the user's pointer,
 * and keeps a running balance for each named account. The header holds the size, a tag and an
 * account index, so a release needs only the pointer. Until enable_memory_accounting runs, blocks
 * get the plain tag and nothing is charged; afterwards new blocks are charged through
 * DepositInMemoryAccount, and the tag tells REALLOC and FREESimple how a block was made. The
 * account registry is shared by all threads under accounting_lock, while the on flag is atomic and
 * read without it.
 */
#include "utilities/memory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "utilities/messages.h"
#include "utilities/mutex.h"

namespace {
// Every block of ours carries a header of one max_align_t so that user blocks stay aligned; the
// account table still charges the design's 8 bytes per accounted block.
constexpr std::size_t kHeaderBytes = alignof(std::max_align_t);
constexpr long kChargedHeaderBytes = 8;
constexpr std::uint16_t kAccountedTag = 0xACC0;
// Blocks allocated before accounting was switched on: they count as untagged.
constexpr std::uint16_t kPlainTag = 0xACC1;
// Account indexes stop at 65534 because of kMaxAccounts, so 65535 never names a real account and
// still fits the header's 16 bits.
constexpr unsigned kNoAccount = 0xFFFF;
constexpr std::size_t kMaxAccounts = 65535;
constexpr std::size_t kFirstCapacity = 100;

// Fills the last 8 bytes before the user pointer. Where max_align_t is aligned to 16, the header
// lies at base + 8 and the caller gets base + 16.
struct AllocationHeader {
  std::uint32_t size;
  std::uint16_t tag;
  std::uint16_t account;
};
static_assert(sizeof(AllocationHeader) == 8);
static_assert(kHeaderBytes >= sizeof(AllocationHeader));

// calls counts charges, resizes and releases alike, not only allocations.
struct MemoryAccountRecord {
  long balance;
  long high_water;
  long calls;
};

struct RegistryEntry {
  MemoryAccountRecord *record;
  char *name;
};

// The registry's storage comes straight from the runtime heap and is never charged.
struct HashAndRegistry {
  std::unordered_map<std::string, unsigned> index_of;
  std::size_t count = 0;
  std::size_t capacity = 0;
  RegistryEntry *entries = nullptr;
};

HashAndRegistry *g_registry = nullptr;
std::atomic<bool> g_accounting_on{false};
long g_overhead = 0;

Mutex &accounting_lock() {
  // Created on first use and never destroyed: blocks may be released during exit.
  static Mutex *mutex = new Mutex;
  return *mutex;
}

const char *text_or_null(const char *text) { return text != nullptr ? text : "(null)"; }

AllocationHeader *header_of(const void *block) {
  return reinterpret_cast<AllocationHeader *>(const_cast<char *>(static_cast<const char *>(block)) - sizeof(AllocationHeader));
}

void *base_of(void *block) { return static_cast<char *>(block) - kHeaderBytes; }

void *user_of(void *base) { return static_cast<char *>(base) + kHeaderBytes; }

std::uint16_t tag_of(const void *block) { return header_of(block)->tag; }

void write_header(void *user, std::size_t size, std::uint16_t tag, unsigned account) {
  AllocationHeader *header = header_of(user);
  header->size = static_cast<std::uint32_t>(size);
  header->tag = tag;
  header->account = static_cast<std::uint16_t>(account);
}

// The caller must hold accounting_lock, since a deposit may replace the entries array.
MemoryAccountRecord *record_at(unsigned index) {
  if (g_registry == nullptr || index >= g_registry->count) return nullptr;
  return g_registry->entries[index].record;
}

// Charges a record directly (resizes and releases know their account's index).
void charge_record(MemoryAccountRecord *record, long amount) {
  record->balance += amount;
  record->high_water = std::max(record->high_water, record->balance);
  record->calls += 1;
}

// The caller holds accounting_lock and has made sure that g_registry exists. A known name is
// charged in place; an unknown one gets the next index, which must never change afterwards because
// blocks store it in their headers.
unsigned deposit_locked(const char *name, long amount) {
  HashAndRegistry &registry = *g_registry;
  auto found = registry.index_of.find(name);
  if (found != registry.index_of.end()) {
    charge_record(registry.entries[found->second].record, amount);
    return found->second;
  }
  std::size_t index = registry.count;
  if (index >= kMaxAccounts) report_fatal_error("HashAndRegistry::Deposit", "Too many memory accounts!\n");
  if (index >= registry.capacity) {
    // Capacity goes 100, 200, 400 and so on, capped at 65535. Only the entry array moves; the
    // records are separate allocations, so pointers to them stay valid.
    std::size_t capacity = registry.capacity == 0 ? kFirstCapacity : std::min(registry.capacity * 2, kMaxAccounts);
    auto *entries = static_cast<RegistryEntry *>(std::calloc(capacity, sizeof(RegistryEntry)));
    if (entries == nullptr) report_fatal_error("HashAndRegistry::Deposit", "failed to grow the account registry\n");
    if (registry.entries != nullptr) {
      std::memcpy(entries, registry.entries, registry.count * sizeof(RegistryEntry));
      std::free(registry.entries);
      g_overhead += 8 * static_cast<long>(capacity - registry.capacity);
    } else {
      g_overhead += 800;
    }
    registry.entries = entries;
    registry.capacity = capacity;
  }
  // Taken from the runtime heap, because STRDUP and MALLOC would lead back to
  // DepositInMemoryAccount, which takes the lock already held here.
  char *copy = strdup(name);
  auto *record = static_cast<MemoryAccountRecord *>(std::malloc(sizeof(MemoryAccountRecord)));
  if (copy == nullptr || record == nullptr) report_fatal_error("HashAndRegistry::Deposit", "failed to add a memory account\n");
  *record = {amount, amount, 1};
  registry.entries[index] = {record, copy};
  registry.index_of.emplace(copy, static_cast<unsigned>(index));
  registry.count = index + 1;
  g_overhead += 12;
  return static_cast<unsigned>(index);
}

// count × size, or false when it overflows what a header can state.
bool request_size(std::size_t count, std::size_t size, std::size_t *bytes) {
  // Dividing keeps the test itself from overflowing. For size 8 the largest accepted count is
  // 536870911, which is 4294967295 / 8 rounded down.
  if (size != 0 && count > std::numeric_limits<std::uint32_t>::max() / size) return false;
  *bytes = count * size;
  return true;
}

void *accounted_allocation(std::size_t bytes, const char *account) {
  unsigned index = DepositInMemoryAccount(account, static_cast<long>(bytes));
  void *base = std::calloc(1, bytes + kHeaderBytes);
  if (base == nullptr) return nullptr;
  // The header is charged to an account of its own, so the named account shows just the bytes
  // asked for.
  DepositInMemoryAccount("AllocationOverhead", kChargedHeaderBytes);
  void *user = user_of(base);
  write_header(user, bytes, kAccountedTag, index);
  return user;
}

void *plain_allocation(std::size_t bytes, bool zero) {
  // MALLOC leaves the content undefined on this path, while the accounted path clears it in either
  // case. Callers must not rely on zeros from MALLOC.
  void *base = zero ? std::calloc(1, bytes + kHeaderBytes) : std::malloc(bytes + kHeaderBytes);
  if (base == nullptr) return nullptr;
  void *user = user_of(base);
  write_header(user, bytes, kPlainTag, kNoAccount);
  return user;
}

void *allocate(const char *caller, const char *verb, std::size_t count, std::size_t size, const char *account, bool zero) {
  std::size_t bytes = 0;
  void *block = nullptr;
  // A product too large for the header leaves block null and so ends in the same fatal report as a
  // failed allocation.
  if (request_size(count, size, &bytes)) {
    block = g_accounting_on.load() ? accounted_allocation(bytes, account) : plain_allocation(bytes, zero);
  }
  if (block == nullptr) {
    report_process_size();
    report_fatal_error(caller, "failed %s(%d %d %s)\n", verb, static_cast<int>(count), static_cast<int>(size), text_or_null(account));
  }
  return block;
}
}  // namespace

void *CALLOC(std::size_t count, std::size_t size, const char *account) {
  // An empty request is reported as nonfatal, unlike a failed allocation, and the caller gets
  // null.
  if (count == 0 || size == 0) {
    report_nonfatal_error("CALLOC", "cannot calloc(%d %d %s)\n", static_cast<int>(count), static_cast<int>(size), text_or_null(account));
    report_process_size();
    return nullptr;
  }
  return allocate("CALLOC", "calloc", count, size, account, true);
}

void *MALLOC(std::size_t count, std::size_t size, const char *account) {
  if (count == 0 || size == 0) {
    report_nonfatal_error("MALLOC", "cannot malloc(%d %d %s)\n", static_cast<int>(count), static_cast<int>(size), text_or_null(account));
    report_process_size();
    return nullptr;
  }
  return allocate("MALLOC", "malloc", count, size, account, false);
}

// Resizes according to how the block was made. An accounted block stays with the account in its
// header, whatever name is passed; a plain one moves into the named account once accounting is on,
// and before that it is resized uncharged.
void *REALLOC(void *block, std::size_t new_size, const char *account, std::size_t old_size) {
  if (block == nullptr || new_size == 0) {
    report_nonfatal_error("REALLOC", "cannot realloc(%p %d %s %d)\n", block, static_cast<int>(new_size), text_or_null(account),
                          static_cast<int>(old_size));
    report_process_size();
    return nullptr;
  }
  void *result = nullptr;
  if (new_size <= std::numeric_limits<std::uint32_t>::max()) {
    std::uint16_t tag = tag_of(block);
    if (g_accounting_on.load() && tag == kAccountedTag) {
      unsigned index = header_of(block)->account;
      {
        MutexLock lock(&accounting_lock());
        MemoryAccountRecord *record = record_at(index);
        if (record == nullptr) report_fatal_error("REALLOC", "Tag points to invalid account record.\n");
        // Only the difference is charged: growing from 100 to 160 bytes adds 60. The old size is
        // the caller's figure, while FREESimple later subtracts the size in the header, so the two
        // must agree for the balance to come out even.
        charge_record(record, static_cast<long>(new_size) - static_cast<long>(old_size));
      }
      void *base = std::realloc(base_of(block), new_size + kHeaderBytes);
      if (base != nullptr) {
        result = user_of(base);
        // realloc carries the old header along, so the new size must be written, or a later
        // release would subtract the old one.
        write_header(result, new_size, kAccountedTag, index);
      }
    } else if (g_accounting_on.load()) {
      // Allocated before accounting was on (or not ours): move it into the account.
      result = MALLOC(1, new_size, account);
      // Copying the smaller size keeps within both blocks, provided old_size is right. The old
      // block was never charged, so no account is credited for it.
      std::memcpy(result, block, std::min(old_size, new_size));
      if (tag == kPlainTag)
        std::free(base_of(block));
      else
        std::free(block);
    } else if (tag == kPlainTag) {
      void *base = std::realloc(base_of(block), new_size + kHeaderBytes);
      if (base != nullptr) {
        result = user_of(base);
        write_header(result, new_size, kPlainTag, kNoAccount);
      }
    } else {
      result = std::realloc(block, new_size);
    }
  }
  if (result == nullptr) {
    report_process_size();
    report_fatal_error("REALLOC", "failed realloc(%p %d %s)\n", block, static_cast<int>(new_size), text_or_null(account));
  }
  return result;
}

void FREESimple(void *block) {
  if (block == nullptr) return;
  std::uint16_t tag = tag_of(block);
  if (tag == kAccountedTag) {
    AllocationHeader *header = header_of(block);
    if (g_accounting_on.load()) {
      MutexLock lock(&accounting_lock());
      if (MemoryAccountRecord *record = record_at(header->account)) {
        // The amount comes from the header, so the caller need not know the size. high_water keeps
        // its peak.
        record->balance -= static_cast<long>(header->size);
        record->calls += 1;
        // The lock is already held, hence deposit_locked and not DepositInMemoryAccount.
        deposit_locked("AllocationOverhead", -kChargedHeaderBytes);
      }
    }
    std::free(base_of(block));
  } else if (tag == kPlainTag) {
    std::free(base_of(block));
  } else {
    std::free(block);
  }
}

void FREE(void *block) { FREESimple(block); }

// Size and account name are ignored, since the header already identifies both, and the result is
// always 1.
int FREEAndCheck(void *block, std::size_t, const char *) {
  FREESimple(block);
  return 1;
}

char *STRDUP(const char *text) {
  if (text == nullptr) return nullptr;
  std::size_t length = std::strlen(text);
  // The terminator is counted, so a text of 3 characters charges 4 bytes.
  auto *copy = static_cast<char *>(MALLOC(length + 1, 1, "string heap"));
  std::memcpy(copy, text, length + 1);
  return copy;
}

unsigned DepositInMemoryAccount(const char *account, long amount) {
  // A zero amount does not create an account, and kNoAccount tells the caller that nothing was
  // charged.
  if (!g_accounting_on.load() || account == nullptr || amount == 0) return kNoAccount;
  MutexLock lock(&accounting_lock());
  if (g_registry == nullptr) return kNoAccount;
  return deposit_locked(account, amount);
}

void enable_memory_accounting() {
  MutexLock lock(&accounting_lock());
  if (g_registry == nullptr) {
    g_registry = new (std::nothrow) HashAndRegistry;
    if (g_registry == nullptr)
      report_fatal_error("enable_memory_accounting", "failed new StringIntHash(%s %d)\n", "memory accounts", 100);
    g_registry->index_of.reserve(100);
    g_overhead += 840;
  }
  // Set after the registry exists, so a thread that sees the flag on also finds the registry.
  // Calling this again changes nothing.
  g_accounting_on.store(true);
}

bool memory_accounting_enabled() { return g_accounting_on.load(); }

// The name returned belongs to the registry and must not be freed by the caller. Blocks made
// before accounting was on give null.
const char *WhichMemoryAccount(const void *block) {
  if (block == nullptr || !g_accounting_on.load() || tag_of(block) != kAccountedTag) return nullptr;
  MutexLock lock(&accounting_lock());
  unsigned index = header_of(block)->account;
  if (g_registry == nullptr || index >= g_registry->count) return nullptr;
  return g_registry->entries[index].name;
}

// Each output pointer may be null, and a false result leaves the outputs untouched.
bool GetMemoryAccount(const char *account, long *balance, long *high_water, long *calls) {
  if (account == nullptr) return false;
  MutexLock lock(&accounting_lock());
  if (g_registry == nullptr) return false;
  auto found = g_registry->index_of.find(account);
  if (found == g_registry->index_of.end()) return false;
  const MemoryAccountRecord &record = *g_registry->entries[found->second].record;
  if (balance != nullptr) *balance = record.balance;
  if (high_water != nullptr) *high_water = record.high_water;
  if (calls != nullptr) *calls = record.calls;
  return true;
}

// Nothing is measured; the reports print this -1 as it is.
int GetProcessSize() { return -1; }

void report_process_size() {
  std::printf("PROCESS SIZE: %d\n", GetProcessSize());
}

void report_memory_accounting() {
  MutexLock lock(&accounting_lock());
  if (g_registry == nullptr) {
    report_nonfatal_error("report_memory_accounting", "memory accounting not initialized\n");
    return;
  }
  // A copy is sorted, because block headers refer to entries by index and reordering the registry
  // itself would charge the wrong accounts. Equal balances stay in order of creation.
  std::vector<RegistryEntry> sorted(g_registry->entries, g_registry->entries + g_registry->count);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const RegistryEntry &a, const RegistryEntry &b) { return a.record->balance > b.record->balance; });
  long balances = g_overhead;
  // Adds up separate peaks, which may lie at different times. Two accounts that each peaked at 100
  // bytes, one after the other, contribute 200 although only 100 were in use at once.
  long high_waters = g_overhead;
  std::printf("Account Name                              Balance   HighWater Num Calls\n");
  std::printf("----------------------------------------  --------- --------- ---------\n");
  for (const RegistryEntry &entry : sorted) {
    std::printf("%-40s  %9d %9d %9d\n", entry.name, static_cast<int>(entry.record->balance),
                static_cast<int>(entry.record->high_water), static_cast<int>(entry.record->calls));
    balances += entry.record->balance;
    high_waters += entry.record->high_water;
  }
  std::printf("memory accounting                         %9d\n", static_cast<int>(g_overhead));
  std::printf("----------------------------------------  ---------\n");
  std::printf("TOTAL MEMORY ACCOUNT USAGE                %9d %9d\n", static_cast<int>(balances), static_cast<int>(high_waters));
  std::printf("\n");
  std::printf("PROCESS SIZE: %d\n", GetProcessSize());
  std::fflush(stdout);
}
