// Record file-name patterns from hosts. An accepted pattern formats any counter within the buffer
// to a plain name (no '/', not "." or ".."); the bytes past the given size are never touched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/saving/record_pattern.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  if (size < 5) return 0;
  // The first bytes pick the counter and the buffer size, the rest is the pattern.
  int counter = 0;
  std::memcpy(&counter, data, sizeof counter);
  int buffer_size = data[4] % 64 + 1;
  const std::string pattern = mivra_fuzz::AsText(data + 5, size - 5);
  char buffer[64 + 16];
  std::memset(buffer, '#', sizeof buffer);
  bool accepted = RecordPatternIsSafe(pattern.c_str());
  bool formatted = FormatRecordName(pattern.c_str(), counter, buffer, buffer_size);
  for (std::size_t i = static_cast<std::size_t>(buffer_size); i < sizeof buffer; ++i)
    if (buffer[i] != '#') std::abort();
  if (formatted) {
    if (!accepted) std::abort();
    std::size_t length = strnlen(buffer, static_cast<std::size_t>(buffer_size));
    if (length == 0 || length >= static_cast<std::size_t>(buffer_size)) std::abort();
    if (std::strchr(buffer, '/') != nullptr) std::abort();
    if (std::strcmp(buffer, ".") == 0 || std::strcmp(buffer, "..") == 0) std::abort();
  } else if (buffer[0] != '\0') {
    std::abort();  // a refused name leaves an empty buffer
  }
  return 0;
}
