// Audio format texts. A format read from a text and written back must read back the same (a
// format with no field set, such as a rate below 1 Hz, writes the empty text, which reads as none).
#include <cstdint>
#include <string>

#include "audio/audio_format.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const std::string text = mivra_fuzz::AsText(data, size);
  (void)AudioEncodingFromString(text.c_str());
  AudioFormat format{};
  if (!AudioFormatSetFromString(&format, text.c_str())) return 0;
  char written[256];
  if (AudioFormatConvertToString(&format, written, sizeof written) == nullptr || written[0] == '\0') return 0;
  AudioFormat again{};
  FUZZ_CHECK(AudioFormatSetFromString(&again, written));
  FUZZ_CHECK(AudioFormatsAreIdentical(&format, &again));
  return 0;
}
