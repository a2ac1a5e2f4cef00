/*
 * Builds the dictionary image in one string, front to back: header, phone table, then entries,
 * with one helper writing integers in the byte order asked for.
 */
#include "support/dictionary_writer.h"

#include <cstdint>

namespace mivra_test {

namespace {
void put_int(std::string &out, std::int32_t value, bool little_endian) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int k = 0; k < 4; ++k) {
    // For 0x01020304 the big-endian shifts are 24, 16, 8, 0, giving 01 02 03 04; little-endian
    // reverses them.
    const int shift = little_endian ? 8 * k : 8 * (3 - k);
    out.push_back(static_cast<char>((v >> shift) & 0xFF));
  }
}
}  // namespace

std::string BinaryDictionaryBytes(const std::vector<std::string> &phones,
                                  const std::vector<BinaryDictionaryEntry> &entries, bool little_endian,
                                  const std::string &version_line) {
  std::string out = version_line + "\n";
  put_int(out, static_cast<std::int32_t>(phones.size()), little_endian);
  for (const std::string &phone : phones) {
    out += phone;
    out.push_back('\0');
  }
  for (const BinaryDictionaryEntry &entry : entries) {
    out += entry.word;
    out.push_back('\0');
    for (int phone : entry.phones) {
      // 0 ends an entry and 255 announces a wide number, so neither can be a one-byte code. Phone
      // 300 becomes FF 00 00 01 2C in big-endian order.
      if (phone >= 1 && phone <= 254) {
        out.push_back(static_cast<char>(phone));
      } else {
        out.push_back(static_cast<char>(0xFF));
        put_int(out, phone, little_endian);
      }
    }
    out.push_back('\0');
  }
  return out;
}

}  // namespace mivra_test
