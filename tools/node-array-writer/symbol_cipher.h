#pragma once
// The inverse of the library's byte-string decryption, for writing enciphered entries. It lives
// here, beside the writer, and not among the library's exports: the library only reads.

#include <cstdint>
#include <vector>

namespace nawriter {

// The cipher bytes of the plain bytes under row `row` of the library's active substitution
// table: groups of eight data bytes and a flag byte, a shorter last group for the rest. Throws
// std::runtime_error when the row is not a permutation.
std::vector<std::uint8_t> EncipherBytes(const std::vector<std::uint8_t> &plain, int row = 0);

}  // namespace nawriter
