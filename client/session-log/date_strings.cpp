/*
 * Formats one clock reading as both a log line and a directory path, so the two agree. The clock
 * is a process-wide atomic function pointer, which can be swapped while other threads format
 * dates.
 */
#include "client/session-log/date_strings.h"

#include <atomic>
#include <cstdio>

namespace {

const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

bool SystemClock(std::tm *tm) {
  std::time_t now = std::time(nullptr);
  return localtime_r(&now, tm) != nullptr;
}

std::atomic<LocalClock> g_clock{&SystemClock};

}  // namespace

LocalClock set_local_clock(LocalClock clock) { return g_clock.exchange(clock == nullptr ? &SystemClock : clock); }

int get_date_strings(char *date_text, char *date_path, int size) {
  if (date_text == nullptr || date_path == nullptr || size < 1) return 0;
  std::tm tm{};
  // A replaced clock may fill in anything, so month and weekday are checked before they index the
  // tables; on failure both buffers stay as the caller left them.
  if (!g_clock.load()(&tm) || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_wday < 0 || tm.tm_wday > 6) return 0;
  // The calendar text is built by hand: English names whatever the locale.
  std::snprintf(date_text, static_cast<size_t>(size), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", kDays[tm.tm_wday],
                kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, tm.tm_year + 1900);
  // tm counts months from 0 and years from 1900: month 7 of year 98 gives "1998/08August".
  std::snprintf(date_path, static_cast<size_t>(size), "%d/%02d%s/%02d/%02d_%02d_%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, kMonths[tm.tm_mon], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return 1;
}
