#include "node-array-writer/symbol_cipher.h"

#include <algorithm>
#include <stdexcept>

#include "utilities/cfile.h"

namespace nawriter {

std::vector<std::uint8_t> EncipherBytes(const std::vector<std::uint8_t> &plain, int row) {
  int inverse[256];
  std::fill(inverse, inverse + 256, -1);
  for (int c = 0; c < 256; ++c) inverse[substitution_lookup(c, row)] = c;
  if (std::find(inverse, inverse + 256, -1) != inverse + 256) {
    throw std::runtime_error("the substitution row is not a permutation");
  }
  // Decryption gives S[c] - p (+ 256 when the flag bit is set), p being the previous cipher byte;
  // so c = S^-1[b + p], or S^-1[b + p - 256] with the flag bit set.
  std::vector<std::uint8_t> cipher;
  int previous = 0;
  for (std::size_t start = 0; start < plain.size(); start += 8) {
    const std::size_t end = std::min(plain.size(), start + 8);
    std::uint8_t flags = 0;
    for (std::size_t i = start; i < end; ++i) {
      int target = plain[i] + previous;
      if (target > 255) {
        target -= 256;
        flags = static_cast<std::uint8_t>(flags | (1u << (i - start)));
      }
      const auto c = static_cast<std::uint8_t>(inverse[target]);
      cipher.push_back(c);
      previous = c;
    }
    cipher.push_back(flags);
  }
  return cipher;
}

}  // namespace nawriter
