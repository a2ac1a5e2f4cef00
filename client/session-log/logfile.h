#pragma once
// The session log file: each entry is formatted once and appended with a single write to a
// descriptor opened for appending, so entries from several threads and clients stay whole lines.

#include <cstdarg>
#include <cstdio>

struct VoxiraConfig;

// Longest entry after formatting; the rest is cut.
inline constexpr int kLogEntrySize = 2352;

// Appends the formatted entry to "directory/file_name": 1, or 0 (NULL directory or name, or the
// file cannot be opened: "Couldn't open logfile '%s'\n"). Host text goes in as an argument, never
// as the format.
int WriteLogfile(const char *directory, const char *file_name, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

int WriteLogfileV(const char *directory, const char *file_name, const char *format, va_list arguments)
    __attribute__((format(printf, 3, 0)));

// The configuration's command-line records and its full record list.
int LogfileDumpConfig(const char *directory, const char *file_name, VoxiraConfig *config);
// The grammar, slot-definition and dictionary files of a package base path.
int LogfileDumpGrammar(const char *directory, const char *file_name, const char *base_path);
// One labelled file; the result of the file dump.
int LogfileDumpDictionaryFile(const char *directory, const char *file_name, const char *path, const char *label);

// Copies the labelled file into the open log: 1, or 0 when the file cannot be opened (the log
// then says so).
int DumpFile(std::FILE *log, const char *path, const char *label);
