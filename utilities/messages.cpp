/*
 * Writes diagnostics to standard error behind four atomic switches and ends the process after a
 * fatal one. The prefixed reporters other than the fatal one test their switch first, then pass
 * their argument list to print_line, which does the formatting and flushing. The progress counter
 * bypasses print_line: start writes a label and zeroes a shared count, ticks print and advance it,
 * and end closes the line.
 */
#include "utilities/messages.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/sleep.h"
#include "utilities/c_locale.h"

namespace {
// Plain process-wide switches; atomics only so that worker threads read them cleanly.
std::atomic<bool> g_nonfatal_on{true};
std::atomic<bool> g_warning_on{true};
std::atomic<bool> g_info_on{true};
std::atomic<bool> g_counter_on{true};
// One count serves the whole process, so starting a second counter sets the first one back to 0.
std::atomic<int> g_counter_count{0};

// A null prefix drops the function name too, which is how report_info_text continues a listing. A
// null format prints the prefix part alone. The caller keeps ownership of args and must call
// va_end itself.
void print_line(const char *prefix, const char *function, const char *format, va_list args) {
  std::fflush(stdout);
  if (prefix != nullptr) {
    std::fputs(prefix, stderr);
    std::fputs(function != nullptr ? function : "(null)", stderr);
    std::fputs(": ", stderr);
  }
  if (format != nullptr) {
    // Numbers in messages read the same whatever locale the host has set.
    locale_t c_locale = CLocale();
    // uselocale affects the calling thread only. If CLocale gives zero, the text is formatted in
    // the current locale, and previous stays zero so that nothing is restored below.
    locale_t previous = c_locale != static_cast<locale_t>(0) ? uselocale(c_locale) : static_cast<locale_t>(0);
    std::vfprintf(stderr, format, args);
    if (previous != static_cast<locale_t>(0)) uselocale(previous);
  }
  std::fflush(stdout);
  std::fflush(stderr);
}
}  // namespace

void report_fatal_error(const char *function, const char *format, ...) {
  va_list args;
  va_start(args, format);
  print_line("FATAL ERROR: ", function, format, args);
  va_end(args);
  exit_after_delay(1);
}

void report_nonfatal_error(const char *function, const char *format, ...) {
  if (!g_nonfatal_on.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  print_line("NON-FATAL ERROR: ", function, format, args);
  va_end(args);
}

void report_warning(const char *function, const char *format, ...) {
  if (!g_warning_on.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  print_line("WARNING: ", function, format, args);
  va_end(args);
}

void report_info(const char *function, const char *format, ...) {
  if (!g_info_on.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  print_line("INFO: ", function, format, args);
  va_end(args);
}

void report_info_text(const char *format, ...) {
  if (!g_info_on.load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  print_line(nullptr, nullptr, format, args);
  va_end(args);
}

void report_counter_start(const char *label) {
  if (!g_counter_on.load(std::memory_order_relaxed)) return;
  std::fprintf(stderr, "%s: ", label != nullptr ? label : "COUNTER");
  g_counter_count.store(0);
}

// Prints the count before advancing it: with every = 10, the 1st, 11th and 21st ticks print 0, 10
// and 20. Zero or a negative value counts silently, and testing it first also keeps the modulo
// from dividing by zero.
void report_counter_tick(int every) {
  if (!g_counter_on.load(std::memory_order_relaxed)) return;
  int count = g_counter_count.load();
  if (every > 0 && count % every == 0) {
    std::fprintf(stderr, "%d ", count);
    std::fflush(stdout);
  }
  g_counter_count.store(count + 1);
}

void report_counter_end() {
  if (!g_counter_on.load(std::memory_order_relaxed)) return;
  std::fputs("\n", stderr);
  std::fflush(stdout);
}

// Overwrites all four switches, so earlier single enable or disable calls are lost. Level 2, for
// example, leaves non-fatal errors and warnings on and turns info and counters off.
void set_message_level(int level) {
  if (level < 0) level = 0;
  g_nonfatal_on = level >= 1;
  g_warning_on = level >= 2;
  g_info_on = level >= 3;
  g_counter_on = level >= 4;
}

void enable_nonfatal_errors() { g_nonfatal_on = true; }
void disable_nonfatal_errors() { g_nonfatal_on = false; }
void enable_warnings() { g_warning_on = true; }
void disable_warnings() { g_warning_on = false; }
void enable_info_messages() { g_info_on = true; }
void disable_info_messages() { g_info_on = false; }
void enable_counters() { g_counter_on = true; }
void disable_counters() { g_counter_on = false; }

bool nonfatal_errors_enabled() { return g_nonfatal_on; }
bool warnings_enabled() { return g_warning_on; }
bool info_messages_enabled() { return g_info_on; }
bool counters_enabled() { return g_counter_on; }

void exit_after_delay(int exit_code) {
#ifdef MIVRA_FUZZ
  // Under the fuzzer any end of the process reached from an input is a finding: abort, so that
  // the input is kept and the stack shown.
  (void)exit_code;
  std::abort();
#else
  constexpr int kFatalExitDelaySeconds = 1;
  if (kFatalExitDelaySeconds > 0) platform_sleep_ms(kFatalExitDelaySeconds * 1000u);
  // std::exit runs atexit handlers and static destructors on the calling thread, so those still
  // execute after a fatal error.
  std::exit(exit_code);
#endif
}
