#pragma once
// Detached worker threads and the time text of logs.

#include <cstddef>

typedef void (*ThreadFunction)(void *argument);

// Starts the function on a new detached thread (nobody joins it). 1 when it started; 0 after the
// non-fatal error "Couldn't start thread!\n" reported under the name "create_thread".
int create_thread(ThreadFunction function, void *argument);

// Ends the calling worker thread with the exit code; does not return. Objects with automatic
// storage on the thread's stack are unwound.
[[noreturn]] void exit_thread(int exit_code);

// Fills the buffer with the current local date and time as calendar text, a blank and the
// milliseconds of the current second ("%s %u"), every line feed replaced by a blank, cut to the
// buffer's size; returns the buffer.
char *get_time_string(char *buffer, std::size_t size);
