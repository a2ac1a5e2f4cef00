#pragma once
// Text that the library hands out, turned into UTF-16 for Java. The bytes are usually what Java
// passed in (modified UTF-8, where a supplementary character is two 3-byte surrogate forms), but
// package files may hold plain UTF-8 with 4-byte sequences, or Latin-1. Each well-formed
// sequence becomes its character; a byte that starts no well-formed sequence stands for the
// Latin-1 character of the same value.

#include <cstddef>

namespace trovik {

// Writes at most `length` UTF-16 units to `out` (a byte never yields more than one unit) and
// returns how many it wrote.
std::size_t DecodeLibraryText(const char *text, std::size_t length, char16_t *out);

}  // namespace trovik
