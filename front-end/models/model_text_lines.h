#pragma once
// Line reading of the small text files of a model package: lines of at most 1024 characters
// (longer ones are cut and their rest dropped), line ends of either kind, and integers read as
// "%d" reads them, whatever the process locale.

#include <cstdio>

inline constexpr int kModelTextLineSize = 1024;

// The next line without its line end into a buffer of kModelTextLineSize + 1 bytes; false at the
// end of the file.
bool ReadModelTextLine(std::FILE *file, char *line);
// The first n white-space-separated integers of the line; the rest of the line is ignored. False
// when fewer begin it.
bool ScanModelInts(const char *line, int *values, int n);
