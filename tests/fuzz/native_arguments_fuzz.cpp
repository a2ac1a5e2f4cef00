// The native provider's settings as configuration gives them: (name, value) pairs split from the
// input at NUL bytes. Whatever they hold, the settings come out within their ranges, and no
// device name but a plain one is chosen.
#include <cstdint>
#include <string>
#include <vector>

#include "audio/audio_provider_native.h"
#include "audio/native_arguments.h"
#include "platform/audio_port.h"
#include "support/fuzz_input.h"
#include "utilities/voxira_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  std::vector<std::string> texts;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      texts.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  texts.push_back(current);
  std::vector<char *> arguments;
  for (std::string &text : texts) arguments.push_back(text.data());
  arguments.push_back(nullptr);

  NativeArguments settings;
  if (ParseNativeArguments(arguments.data(), &settings) == VOXIRA_OK) {
    FUZZ_CHECK(settings.number_of_buffers >= kNativeMinBuffers && settings.number_of_buffers <= kNativeMaxBuffers);
    FUZZ_CHECK(settings.chunk_ms >= 1 && settings.chunk_ms <= 1000);
    FUZZ_CHECK(settings.input_volume >= 0 && settings.input_volume <= 255);
    FUZZ_CHECK(settings.output_volume >= 0 && settings.output_volume <= 255);
    FUZZ_CHECK(!settings.microphone.empty());
  }
  for (const std::string &text : texts) {
    std::string device = NativeDeviceToOpen(text.c_str());
    FUZZ_CHECK(device == "default" || (device == text && platform_audio_device_name_allowed(device.c_str())));
  }
  return 0;
}
