// Vocal tract normalisation's mixture file and scales text from arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "front-end/record/vtn_setup.h"
#include "utilities/messages.h"

// Loads the bytes as a mixture stream, for one scale and for three, then parses them as scales
// text with limits of ten and two.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  if (size == 0) return 0;
  std::FILE *stream = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
  if (stream == nullptr) return 0;
  for (int scales : {1, 3}) {
    // The first load moves the stream position, so the second needs it back at the start.
    std::rewind(stream);
    int count = 0;
    CONT_DIST_VECTOR **mixtures = VTNLoadGmm(nullptr, scales, 2, &count, stream);
    VTNFreeGmm(mixtures, count);
  }
  std::fclose(stream);
  const std::string text(reinterpret_cast<const char *>(data), size);
  float scales[10];
  VTNParseScales(text.c_str(), 10, scales);
  VTNParseScales(text.c_str(), 2, scales);
  return 0;
}
