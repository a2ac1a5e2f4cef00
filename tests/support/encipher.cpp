#include "support/encipher.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "utilities/cfile.h"

namespace mivra_test {

std::vector<std::uint8_t> EncipherBytes(const std::vector<std::uint8_t> &plain, int row) {
  int inverse[256];
  for (int &v : inverse) v = -1;
  for (int c = 0; c < 256; ++c) inverse[substitution_lookup(c, row)] = c;
  for (int v : inverse) {
    if (v < 0) throw std::runtime_error("the substitution row is not a permutation");
  }
  // Decryption gives S[c] - p (+ 256 when the flag bit is set), p being the previous cipher byte;
  // so c = S^-1[b + p], or S^-1[b + p - 256] with the flag bit set.
  std::vector<std::uint8_t> cipher;
  int previous = 0;
  for (std::size_t start = 0; start < plain.size(); start += 8) {
    std::size_t end = std::min(plain.size(), start + 8);
    std::uint8_t flags = 0;
    for (std::size_t i = start; i < end; ++i) {
      int target = plain[i] + previous;
      if (target > 255) {
        target -= 256;
        flags = static_cast<std::uint8_t>(flags | (1u << (i - start)));
      }
      auto c = static_cast<std::uint8_t>(inverse[target]);
      cipher.push_back(c);
      previous = c;
    }
    cipher.push_back(flags);
  }
  return cipher;
}

std::string FormatEncipheredLine(const std::vector<std::uint8_t> &cipher, bool crlf, std::uint32_t filler) {
  if (cipher.size() > 255) throw std::runtime_error("a line holds at most 255 cipher bytes");
  auto n = static_cast<unsigned>(cipher.size());
  char token[16];
  std::snprintf(token, sizeof token, "%02X%02X%02X%02X", filler & 0xFFu, (filler >> 8) & 0xFFu, n,
                (filler >> 24) & 0xFFu);
  std::string line = token;
  for (std::size_t i = 0; i < cipher.size(); i += 4) {
    unsigned b[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4 && i + k < cipher.size(); ++k) b[k] = cipher[i + k];
    std::snprintf(token, sizeof token, " %02x%02X%02x%02X", b[0], b[1], b[2], b[3]);
    line += token;
  }
  line += ' ';
  line += crlf ? "\r\n" : "\n";
  return line;
}

std::string EncipherText(const std::string &plain, std::size_t per_line, bool crlf) {
  if (per_line == 0 || per_line > 226) throw std::runtime_error("1 to 226 plain bytes a line");
  std::string file = std::string(kEncipheredFileHeader) + (crlf ? "\r\n" : "\n");
  for (std::size_t start = 0; start < plain.size(); start += per_line) {
    std::size_t end = std::min(plain.size(), start + per_line);
    std::vector<std::uint8_t> bytes(plain.begin() + static_cast<std::ptrdiff_t>(start),
                                    plain.begin() + static_cast<std::ptrdiff_t>(end));
    file += FormatEncipheredLine(EncipherBytes(bytes), crlf, static_cast<std::uint32_t>(start * 2654435761u));
  }
  return file;
}

}  // namespace mivra_test
