#pragma once
// The one channel through which every module reports: four levels (fatal, non-fatal, warning,
// info) and a progress counter. Every switch but the fatal one can be turned off; a fatal error
// always prints and then ends the process. Messages go to standard error, and standard output is
// flushed around each so that both streams stay in order on a shared console.

#define MIVRA_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// Prints "FATAL ERROR: <function>: <text>" whatever the switches say, then ends the process with
// exit code 1 after the fatal exit delay.
[[noreturn]] void report_fatal_error(const char *function, const char *format, ...) MIVRA_PRINTF(2, 3);
void report_nonfatal_error(const char *function, const char *format, ...) MIVRA_PRINTF(2, 3);
void report_warning(const char *function, const char *format, ...) MIVRA_PRINTF(2, 3);
void report_info(const char *function, const char *format, ...) MIVRA_PRINTF(2, 3);
// Continuation text of a listing: printed without prefix when INFO is on.
void report_info_text(const char *format, ...) MIVRA_PRINTF(1, 2);

void report_counter_start(const char *label);
void report_counter_tick(int every);
void report_counter_end();

// Level 0 turns everything off, 1 non-fatal errors, 2 adds warnings, 3 info, 4 and up counters.
void set_message_level(int level);

void enable_nonfatal_errors();
void disable_nonfatal_errors();
void enable_warnings();
void disable_warnings();
void enable_info_messages();
void disable_info_messages();
void enable_counters();
void disable_counters();

bool nonfatal_errors_enabled();
bool warnings_enabled();
bool info_messages_enabled();
bool counters_enabled();

// Waits the fatal exit delay (1 second) and ends the process through the runtime's exit. In the
// fuzz build (MIVRA_FUZZ) it aborts at once instead, so that the fuzzer records the input.
[[noreturn]] void exit_after_delay(int exit_code);
