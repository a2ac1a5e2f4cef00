#pragma once
// Directories of the record path, made with all their parents. Only '/' separates components:
// a backslash, a drive-like "X:" or a leading "//" are ordinary characters of a name.

// The index of the first '/' at or after `start`, or -1.
int find_path_separator(const char *path, int start);

// Makes one directory: 1 when it exists as a directory afterwards (also when another process
// made it at the same moment), 0 with a non-fatal error otherwise.
int make_directory(const char *path);

// Makes the path and every missing parent: 1, or 0 when one of them cannot be made.
int make_path(const char *path);
