// Waveform files (SPHERE, RIFF/WAVE, .snd) read by name, whole and in pieces.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "support/fuzz_input.h"

// Takes one in-memory file through both ways of reading: whole, once for each wanted encoding, and
// in pieces through an open handle. Sample counts are held against the input size, and the format
// probes run last on the same path.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);

  const AudioEncoding wanted[] = {AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_MULAW, AUDIO_ENCODING_ALAW};
  for (AudioEncoding encoding : wanted) {
    // Starting at -1 makes a sample or channel count that the reader left unset fail the check
    // below.
    int rate = -1, samples = -1, channels = -1;
    void *whole = ReadWaveformFile(path, &rate, &samples, &channels, encoding);
    if (whole != nullptr) {
      // Every sample comes from the file's bytes: at least one byte each.
      FUZZ_CHECK(samples > 0 && static_cast<std::size_t>(samples) <= size && channels == 1);
      std::free(whole);
    }
  }

  WaveformFile *file = WaveformFileOpenRead(path);
  if (file != nullptr) {
    const int total = WaveformFileNumSamples(file);
    FUZZ_CHECK(total >= 0 && static_cast<std::size_t>(total) <= size);
    std::vector<int16_t> samples(97);
    long read = 0;
    for (int got; (got = WaveformFileReadLinear(file, samples.data(), static_cast<int>(samples.size()))) > 0;) {
      read += got;
      // Checked after each piece, so a reader that never reports the end is stopped once it passes
      // the total.
      FUZZ_CHECK(read <= total);
    }
    WaveformFileClose(file);
  }
  (void)IsSphereFile(path);
  (void)IsRiffFile(path);
  (void)IsSndFile(path);
  return 0;
}
