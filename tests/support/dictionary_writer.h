#pragma once
// Writes binary pronunciation dictionaries for tests, written here independently of the
// library's reader: the version line, the phone count, the NUL-ended phone names, then per entry
// the word, a NUL, one code per phone (a byte 1..254, or 255 and the number as a 32-bit integer)
// and a 0 byte.

#include <string>
#include <vector>

namespace mivra_test {

struct BinaryDictionaryEntry {
  std::string word;
  std::vector<int> phones;  // numbers into the phone table, 1-based
};

// The bytes of the file. Its integers are big-endian, or little-endian for a file that is to be
// enciphered (EncipherText), as the reader takes them from such a file.
std::string BinaryDictionaryBytes(const std::vector<std::string> &phones,
                                  const std::vector<BinaryDictionaryEntry> &entries, bool little_endian = false,
                                  const std::string &version_line = "BinaryDictionary3.0");

}  // namespace mivra_test
