/*
 * Turns plain text into an enciphered file: the text is cut into pieces, each piece goes through
 * the library's table, and the result is printed as one line of hexadecimal tokens after the
 * header line. Empty text gives the header alone.
 */
#include "support/encipher.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "node-array-writer/symbol_cipher.h"
#include "utilities/cfile.h"

namespace mivra_test {

std::vector<std::uint8_t> EncipherBytes(const std::vector<std::uint8_t> &plain, int row) {
  return nawriter::EncipherBytes(plain, row);
}

std::string FormatEncipheredLine(const std::vector<std::uint8_t> &cipher, bool crlf, std::uint32_t filler) {
  // The count has a single byte, two hexadecimal digits, in the token.
  if (cipher.size() > 255) throw std::runtime_error("a line holds at most 255 cipher bytes");
  auto n = static_cast<unsigned>(cipher.size());
  char token[16];
  std::snprintf(token, sizeof token, "%02X%02X%02X%02X", filler & 0xFFu, (filler >> 8) & 0xFFu, n,
                (filler >> 24) & 0xFFu);
  std::string line = token;
  // Nine cipher bytes take three tokens, the last padded with three zero bytes; the count tells
  // how many are real.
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
  // 226 plain bytes are 28 groups of eight and a rest of two: 28 * 9 + 3 = 255 cipher bytes. One
  // more would overflow the count.
  if (per_line == 0 || per_line > 226) throw std::runtime_error("1 to 226 plain bytes a line");
  std::string file = std::string(kEncipheredFileHeader) + (crlf ? "\r\n" : "\n");
  for (std::size_t start = 0; start < plain.size(); start += per_line) {
    std::size_t end = std::min(plain.size(), start + per_line);
    std::vector<std::uint8_t> bytes(plain.begin() + static_cast<std::ptrdiff_t>(start),
                                    plain.begin() + static_cast<std::ptrdiff_t>(end));
    // The filler depends on the line's offset, so it differs between lines yet stays the same from
    // run to run.
    file += FormatEncipheredLine(EncipherBytes(bytes), crlf, static_cast<std::uint32_t>(start * 2654435761u));
  }
  return file;
}

}  // namespace mivra_test
