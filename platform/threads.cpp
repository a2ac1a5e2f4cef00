/*
 * Starts detached threads through a heap record that carries the function and its argument, and
 * formats the local time for logs.
 */
#include "platform/threads.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "utilities/messages.h"

namespace {
struct ThreadStart {
  ThreadFunction function;
  void *argument;
};

void *thread_main(void *raw) {
  ThreadStart start = *static_cast<ThreadStart *>(raw);
  // Freed before the call, because the function may end in exit_thread and never return here.
  delete static_cast<ThreadStart *>(raw);
  start.function(start.argument);
  return nullptr;
}
}  // namespace

int create_thread(ThreadFunction function, void *argument) {
  auto *start = new (std::nothrow) ThreadStart{function, argument};
  pthread_t thread;
  if (function == nullptr || start == nullptr || pthread_create(&thread, nullptr, thread_main, start) != 0) {
    // The record is still ours on failure; once pthread_create succeeds, the new thread frees it.
    delete start;
    report_nonfatal_error("create_thread", "Couldn't start thread!\n");
    return 0;
  }
  pthread_detach(thread);
  return 1;
}

void exit_thread(int exit_code) {
  pthread_exit(reinterpret_cast<void *>(static_cast<long>(exit_code)));
}

char *get_time_string(char *buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return buffer;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  char calendar[64] = "";
  if (localtime_r(&seconds, &local) != nullptr) {
    // The calendar text of the C runtime: "Www Mmm dd hh:mm:ss yyyy\n".
    std::strftime(calendar, sizeof calendar, "%a %b %e %H:%M:%S %Y\n", &local);
  }
  // The milliseconds are not padded: 7,000,000 ns prints as "7". If the local time cannot be
  // found, the calendar part is empty.
  std::snprintf(buffer, size, "%s %u", calendar, static_cast<unsigned>(now.tv_nsec / 1000000L));
  // snprintf has ended the text with a zero even when cut, so the loop stays inside the buffer.
  for (char *p = buffer; *p != '\0'; ++p)
    if (*p == '\n') *p = ' ';
  return buffer;
}
