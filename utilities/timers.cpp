/*
 * Measures CPU and wall time over a stretch of the process, computes a checksum over a data file,
 * wraps the account-based allocator and traces process size on stderr. A timer must be started
 * before it is stopped, since stop_timer subtracts what start_timer stored. The wrappers that take
 * an ok flag treat an empty request as success with a null block, so callers need the flag rather
 * than the pointer to detect failure. The tracing functions share one stack of open segments, so
 * their pre and post calls must be nested in matching pairs.
 */
#include "utilities/timers.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/times.h"
#include "utilities/input_file.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

// ---- Timers ----

TIMER *new_timer() {
  auto *timer = static_cast<TIMER *>(CALLOC(1, sizeof(TIMER), "timer"));
  if (timer == nullptr) report_nonfatal_error("new_timer", "Unable to allocate timer");
  return timer;
}

void clear_timer(TIMER *timer) {
  if (timer == nullptr) {
    report_nonfatal_error("clear_timer", "Null timer");
    return;
  }
  timer->start_user_100ns = 0;
  timer->start_kernel_100ns = 0;
  timer->kernel_seconds = 0.0f;
  timer->user_seconds = 0.0f;
  timer->wall_seconds = 0.0f;
}

void start_timer(TIMER *timer) {
  if (timer == nullptr) {
    report_nonfatal_error("start_timer", "Null timer");
    return;
  }
  // The wall clock is read first here and last in stop_timer, so the wall interval encloses the
  // CPU interval.
  timer->start_wall = get_current_time();
  PlatformProcessTimes times{};
  platform_process_times(&times);
  timer->start_user_100ns = times.user_100ns;
  timer->start_kernel_100ns = times.kernel_100ns;
}

namespace {

// Bits 16 to 47 of the 100 ns counts, subtracted as 32-bit words: units of 6.5536 ms.
float CpuSecondsBetween(std::uint64_t start, std::uint64_t now) {
  const auto a = static_cast<std::uint32_t>(start >> 16);
  const auto b = static_cast<std::uint32_t>(now >> 16);
  // The unsigned subtraction stays right when the 32-bit words wrap: from 0xFFFFFFFF to 1 gives 2
  // units, or 0.0131072 s. The result holds for less than 2^31 units, about 162 days of CPU time.
  // One second counted from 0 is 10000000 >> 16 = 152 units, reported as about 0.996 s.
  const auto units = static_cast<std::int32_t>(b - a);
  return static_cast<float>(units * 0.0065536);
}

}  // namespace

void stop_timer(TIMER *timer) {
  if (timer == nullptr) {
    report_nonfatal_error("stop_timer", "Null timer");
    return;
  }
  PlatformProcessTimes times{};
  platform_process_times(&times);
  const TimeValue now = get_current_time();
  timer->user_seconds = CpuSecondsBetween(timer->start_user_100ns, times.user_100ns);
  timer->kernel_seconds = CpuSecondsBetween(timer->start_kernel_100ns, times.kernel_100ns);
  const TimeValue elapsed = time_difference(timer->start_wall, now);
  timer->wall_seconds = static_cast<float>(static_cast<double>(elapsed.seconds) + elapsed.microseconds * 1e-6);
}

void free_timer(TIMER *timer) {
  if (timer != nullptr) FREEAndCheck(timer, sizeof(TIMER), "timer");
}

// ---- Data-file checksum ----

std::uint32_t perform_hash_on_file(const char *path) {
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error("perform_hash_on_file", "couldn't read file \"%s\"\n", path != nullptr ? path : "(null)");
    return 0;
  }
  std::uint32_t h = 0;
  unsigned char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t t = h + buffer[i];
      h = t * t;
      // The square wraps to 32 bits and can come out 0, for which the shift loop would never end.
      // From h = 0, a byte 6 gives 36, halved down to 9; a following byte 1 gives 100, halved down
      // to 25.
      if (h != 0) {
        while ((h & 1u) == 0) h >>= 1;
      }
    }
  }
  std::fclose(file);
  // 0 is kept for a file that couldn't be opened, so a computed 0 becomes 1.
  return h == 0 ? 1 : h;
}

// ---- Memory wrappers ----

void *MemMalloc(std::size_t count, std::size_t size, const char *account, int *ok) {
  if (count == 0 || size == 0) {
    if (ok != nullptr) *ok = 1;
    return nullptr;
  }
  void *block = MALLOC(count, size, account);
  if (ok != nullptr) *ok = block != nullptr;
  return block;
}

void *MemCalloc(std::size_t count, std::size_t size, const char *account, int *ok) {
  if (count == 0 || size == 0) {
    if (ok != nullptr) *ok = 1;
    return nullptr;
  }
  void *block = CALLOC(count, size, account);
  if (ok != nullptr) *ok = block != nullptr;
  return block;
}

void *MemMallocInLbuf(std::size_t count, std::size_t size, const char *account, LBUF *lbuf, int *ok) {
  if (count == 0 || size == 0) {
    if (ok != nullptr) *ok = 1;
    return nullptr;
  }
  // The account matters only here: without a buffer the block is an ordinary one, to be released
  // with MemFree.
  if (lbuf == nullptr) return MemMalloc(count, size, account, ok);
  // The buffer carves int-sized requests; larger ones are refused rather than truncated.
  if (count > static_cast<std::size_t>(INT_MAX) || size > static_cast<std::size_t>(INT_MAX) / count) {
    if (ok != nullptr) *ok = 0;
    return nullptr;
  }
  void *block = alloc_in_lbuf_aligned(lbuf, static_cast<int>(count), static_cast<int>(size));
  if (ok != nullptr) *ok = 1;
  return block;
}

void *MemRealloc(void *block, std::size_t new_size, const char *account, std::size_t old_size, int *ok) {
  void *result;
  if (new_size == 0) {
    if (old_size > 0) MemFree(block, old_size, account);
    if (ok != nullptr) *ok = 1;
    return nullptr;
  }
  if (old_size == 0) {
    result = MALLOC(1, new_size, account);
  } else {
    result = REALLOC(block, new_size, account, old_size);
  }
  if (ok != nullptr) *ok = result != nullptr;
  return result;
}

// A null result means either that new_size was 0 and the old block was freed, or that the
// allocation failed and the caller still owns the old block. Going from 12 bytes to 8 copies 8,
// and from 8 to 12 copies 8 as well.
void *MemReallocByCopy(void *block, std::size_t new_size, const char *account, std::size_t old_size) {
  void *fresh = nullptr;
  if (new_size > 0) {
    fresh = CALLOC(1, new_size, account);
    if (fresh == nullptr) return nullptr;  // the old block stays valid
    if (block != nullptr) std::memcpy(fresh, block, new_size < old_size ? new_size : old_size);
  }
  MemFree(block, old_size, account);
  return fresh;
}

void MemFree(void *block, std::size_t size, const char *account) {
  if (block != nullptr && size > 0) FREEAndCheck(block, size, account);
}

char *MemStrdup(const char *text, const char *account) {
  if (text == nullptr) return nullptr;
  const std::size_t n = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(MALLOC(1, n, account));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

char *MemStrdupInLbuf(const char *text, LBUF *lbuf) {
  if (text == nullptr) return nullptr;
  return strdup_in_lbuf(lbuf, text);
}

// The size is worked out again from the text, so its length must be the same as when it was
// allocated.
void MemFreeString(char *text, const char *account) {
  if (text != nullptr) MemFree(text, std::strlen(text) + 1, account);
}

// ---- Process-size tracing ----

namespace {

constexpr int kMaxTraceDepth = 100;

struct TraceEntry {
  char *name;
  int size;
};

bool g_tracing = false;
TraceEntry *g_trace_stack = nullptr;
int g_trace_depth = 0;
int g_last_size = -1;

void Indent() {
  for (int i = 0; i < g_trace_depth; ++i) std::fputc(' ', stderr);
}

}  // namespace

// Switch while no segment is open: the pre and post calls return at once while tracing is off, so
// an open entry would stay on the stack.
void set_process_size_tracing(bool on) { g_tracing = on; }

void print_process_size_pre(const char *name) {
  if (!g_tracing) return;
  if (name == nullptr) name = "";
  if (g_trace_stack == nullptr) {
    g_trace_stack = static_cast<TraceEntry *>(CALLOC(kMaxTraceDepth, sizeof(TraceEntry), "Print-Process-Size Stack"));
    if (g_trace_stack == nullptr) return;
  }
  const int size = GetProcessSize();
  std::fflush(stdout);
  // g_last_size is the size at the last trace call, so a difference arose between that call and
  // this one.
  if (size != g_last_size) {
    Indent();
    std::fprintf(stderr, "unexplained jump of %d in PROCESS SIZE\n", size - g_last_size);
  }
  Indent();
  std::fprintf(stderr, "PROCESS SIZE pre  %s: %d\n", name, size);
  g_last_size = size;
  if (g_trace_depth >= kMaxTraceDepth) return;  // deeper steps are printed, not tracked
  g_trace_stack[g_trace_depth].name = MemStrdup(name, "Print-Process-Size Stack");
  g_trace_stack[g_trace_depth].size = size;
  ++g_trace_depth;
}

void print_process_size_post(const char *name) {
  if (!g_tracing || g_trace_depth == 0) return;
  if (name == nullptr) name = "";
  TraceEntry &top = g_trace_stack[g_trace_depth - 1];
  if (std::strcmp(top.name, name) != 0) {
    report_fatal_error("print_process_size_post", "Segment ending ('%s') != segment on top of stack ('%s')\n", name,
                       top.name);
  }
  const int size = GetProcessSize();
  // Lowered before indenting, so the post line lines up with its pre line. The reference top stays
  // valid because the stack array is never moved.
  --g_trace_depth;
  std::fflush(stdout);
  Indent();
  std::fprintf(stderr, "PROCESS SIZE post %s: %d; (diff=%d)\n", name, size, size - top.size);
  g_last_size = size;
  MemFreeString(top.name, "Print-Process-Size Stack");
  top.name = nullptr;
}
