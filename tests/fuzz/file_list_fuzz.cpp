// File lists of waveform files and pauses. Whatever the text, reading it never overruns, the
// container ends with as many samples as it reports, and only an over-long list or item is refused.
#include <cstdint>
#include <cstring>
#include <string>

#include "audio/audio_container.h"
#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/file_list.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const std::string text = mivra_fuzz::AsText(data, size);
  RecClient client;
  // A low rate keeps the longest pause (an hour) small.
  client.sampling_rate = 100;
  client.record_container = AudioContainer_New(1.0f, client.sampling_rate);
  client.playback_container = AudioContainer_New(1.0f, client.sampling_rate);
  int samples = -1;
  int ok = RtRec_ReadFileToFIFO(&client, text.c_str(), static_cast<int>(size % 2), &samples);
  if (std::strlen(text.c_str()) <= static_cast<std::size_t>(kFileListMaxLength) && ok == 0) {
    // Only an item over the limit refuses a list of acceptable length.
    bool long_item = false;
    std::size_t run = 0;
    for (const char *p = text.c_str(); *p != '\0'; ++p) {
      run = (*p == ' ' || *p == '\t') ? 0 : run + 1;
      if (run > static_cast<std::size_t>(kFileListMaxItem)) long_item = true;
    }
    FUZZ_CHECK(long_item);
  }
  if (ok == 1) {
    int held = 0;
    AudioContainer_GetNumSamples(size % 2 ? client.playback_container : client.record_container, &held);
    FUZZ_CHECK(held == samples);
  }
  AudioContainer_Delete(client.record_container);
  AudioContainer_Delete(client.playback_container);
  return 0;
}
