// Big-endian files: integers, counted strings and items read from the input, each checked
// against the bytes it came from.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/fuzz_input.h"
#include "utilities/binary_io.h"

// Walks through the input with a file handle while the same bytes in memory serve as the expected
// result. At each step one byte picks one of four readers by its value modulo 4, and the reader
// starts at the byte after it. The position is taken from the file again at each step, because the
// readers advance by different amounts, and the walk stops at the end of the input or after 256
// steps.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);
  std::FILE *file = openfile(path, "rb");
  FUZZ_CHECK(file != nullptr);
  // The input's bytes steer which read comes next; each read is checked against the bytes.
  std::size_t at = 0;
  for (int step = 0; step < 256; ++step) {
    const long before = std::ftell(file);
    FUZZ_CHECK(before >= 0);
    at = static_cast<std::size_t>(before);
    if (at >= size) break;
    const int how = data[at] % 4;
    std::fseek(file, 1, SEEK_CUR);
    ++at;
    if (how == 0) {
      const std::int32_t value = read_big_endian_int(file);
      // With fewer than 4 bytes left there is no full integer to compare, so the value is ignored.
      if (at + 4 <= size) {
        const std::uint32_t expected = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                                       (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
        FUZZ_CHECK(static_cast<std::uint32_t>(value) == expected);
      }
    } else if (how == 1) {
      char buffer[64];
      std::memset(buffer, 'z', sizeof buffer);
      if (undump_string(file, buffer, sizeof buffer) == 1 && at + 4 <= size) {
        const std::size_t length = (std::size_t{data[at]} << 24) | (std::size_t{data[at + 1]} << 16) |
                                   (std::size_t{data[at + 2]} << 8) | data[at + 3];
        if (length > 0) {
          FUZZ_CHECK(length < sizeof buffer && at + 4 + length <= size);
          FUZZ_CHECK(std::memcmp(buffer, data + at + 4, length) == 0 && buffer[length] == '\0');
        }
      }
    } else if (how == 2) {
      char buffer[256];
      if (undump_short_string(file, buffer) == 1) {
        const std::size_t length = data[at];
        FUZZ_CHECK(at + 1 + length <= size && std::memcmp(buffer, data + at + 1, length) == 0);
      }
    } else {
      // The steering byte also sets the item size: 11 gives 11 % 4 = 3 for this branch and 11 / 4
      // % 4 = 2 for items of 4 bytes.
      const std::size_t item = std::size_t{1} << (data[at - 1] / 4 % 4);  // 1, 2, 4 or 8 bytes
      std::uint8_t items[3 * 8];
      const std::size_t got = mi_fread(items, item, 3, file);
      FUZZ_CHECK(got <= 3 && at + got * item <= size);
      for (std::size_t k = 0; k < got * item; ++k) {
        const std::size_t first = k / item * item;
        // Bytes are expected in reverse order within each item. For item = 4 and k = 5, first is 4
        // and source is 4 + (3 - 1) = 6.
        const std::size_t source = item == 1 ? k : first + (item - 1 - (k - first));
        FUZZ_CHECK(items[k] == data[at + source]);
      }
    }
  }
  std::fclose(file);
  return 0;
}
