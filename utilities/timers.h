#pragma once
// Small services of the foundation: CPU and wall-clock timers, the checksum that identifies a
// loaded data file, allocation wrappers with a success flag, and process-size tracing around
// large set-up steps.

#include <cstddef>
#include <cstdint>

#include "utilities/string_utils.h"

struct LBUF;

struct TIMER {
  // Process CPU times at start, in 100-nanosecond units as the platform gives them.
  std::uint64_t start_user_100ns;
  std::uint64_t start_kernel_100ns;
  // Wall clock at start.
  TimeValue start_wall;
  // Results of stop_timer, in seconds.
  float kernel_seconds;
  float user_seconds;
  float wall_seconds;
};

TIMER *new_timer();
void clear_timer(TIMER *timer);
void start_timer(TIMER *timer);
void stop_timer(TIMER *timer);
void free_timer(TIMER *timer);

// A non-zero checksum of the file's bytes; 0 when it cannot be read.
std::uint32_t perform_hash_on_file(const char *path);

// Allocation wrappers; *ok is 1 on success (also for a zero-sized request, which gives null)
// and 0 on failure.
void *MemMalloc(std::size_t count, std::size_t size, const char *account, int *ok);
void *MemCalloc(std::size_t count, std::size_t size, const char *account, int *ok);
void *MemMallocInLbuf(std::size_t count, std::size_t size, const char *account, LBUF *lbuf, int *ok);
void *MemRealloc(void *block, std::size_t new_size, const char *account, std::size_t old_size, int *ok);
void *MemReallocByCopy(void *block, std::size_t new_size, const char *account, std::size_t old_size);
void MemFree(void *block, std::size_t size, const char *account);
char *MemStrdup(const char *text, const char *account);
char *MemStrdupInLbuf(const char *text, LBUF *lbuf);
void MemFreeString(char *text, const char *account);

// Process-size tracing: off unless switched on; no parameter switches it on.
void print_process_size_pre(const char *name);
void print_process_size_post(const char *name);
void set_process_size_tracing(bool on);
