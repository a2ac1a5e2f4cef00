#pragma once
// Lexicon files are read to their end, so a path naming a device, a pipe or a directory (which
// may never end, or end at once) is refused before it is opened.

// True when the path names a regular file (after following links).
bool IsRegularFilePath(const char *path);
