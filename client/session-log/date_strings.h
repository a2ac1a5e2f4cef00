#pragma once
// The session's date, as the text of a log line and as a nested directory path.

#include <ctime>

// Fills `tm` with the current local time; true on success. Tests replace it to pin the clock.
typedef bool (*LocalClock)(std::tm *tm);
// Installs the clock (NULL restores the system's); returns the previous one.
LocalClock set_local_clock(LocalClock clock);

// The date text ("Wed Aug 26 14:05:09 1998\n") and the date path ("1998/08August/26/14_05_09"),
// each cut to `size` - 1 characters; 1, or 0 when the clock fails or an argument is missing.
int get_date_strings(char *date_text, char *date_path, int size);
