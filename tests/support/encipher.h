#pragma once
// Writes enciphered text data files for tests, with the substitution table the library has in
// use. The library itself only reads such files.

#include <cstdint>
#include <string>
#include <vector>

namespace mivra_test {

// The cipher bytes of one line's plain bytes: groups of eight data bytes and a flag byte, a
// shorter last group for the rest. Needs a table whose row is a permutation.
std::vector<std::uint8_t> EncipherBytes(const std::vector<std::uint8_t> &plain, int row = 0);

// One line of the file: the count token (N in its third byte), ceil(N / 4) data tokens, the one
// trailing character that the reader drops, and the line end. `filler` goes into the count
// token's other bytes, which carry nothing.
std::string FormatEncipheredLine(const std::vector<std::uint8_t> &cipher, bool crlf = false,
                                 std::uint32_t filler = 0);

// A whole enciphered file for the text: the header line, then lines of at most `per_line` plain
// bytes (226 at most, so that a line holds at most 255 cipher bytes).
std::string EncipherText(const std::string &plain, std::size_t per_line = 200, bool crlf = false);

}  // namespace mivra_test
