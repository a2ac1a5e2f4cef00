// The loopback's list text. Every entry it accepts is a non-empty file name without blanks at its
// ends, or a pause within an hour.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_port.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  std::vector<AudioLoopbackItem> items;
  std::string bad;
  if (!platform_parse_loopback_list(mivra_fuzz::AsText(data, size), &items, &bad)) {
    FUZZ_CHECK(bad.rfind("-pause:", 0) == 0);
    return 0;
  }
  for (const AudioLoopbackItem &item : items) {
    if (item.file.empty()) {
      FUZZ_CHECK(item.pause_ms >= 0 && item.pause_ms <= 3600 * 1000);
    } else {
      FUZZ_CHECK(item.file.find('\n') == std::string::npos);
      FUZZ_CHECK(item.file.front() != ' ' && item.file.back() != ' ');
    }
  }
  return 0;
}
