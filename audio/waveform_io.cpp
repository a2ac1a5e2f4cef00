/*
 * Loads a whole waveform file into one heap buffer, or writes one sample array out as a whole
 * file. Both directions open a WaveformFile, make a single transfer in the caller's encoding and
 * close it before returning. The transfer function chosen by that encoding converts to or from the
 * encoding of the file.
 */
#include "audio/waveform_io.h"

#include <cstdlib>

#include "audio/waveform_file.h"

// The caller owns the returned buffer and releases it with free(). On NULL the output arguments
// are left untouched, and each of them may be null.
void *ReadWaveformFile(const char *file_name, int *sampling_rate, int *num_samples, int *num_channels,
                       AudioEncoding wanted) {
  WaveformFile *file = WaveformFileOpenRead(file_name);
  if (file == nullptr) return nullptr;
  int count = WaveformFileNumSamples(file);
  if (count < 1) {
    WaveformFileClose(file);
    return nullptr;
  }
  // The count has been checked against the file's size on opening.
  std::size_t bytes_per_sample = wanted == AUDIO_ENCODING_MULAW || wanted == AUDIO_ENCODING_ALAW ? 1 : 2;
  // Widening before the multiplication keeps the size out of int range limits: 8000 samples take
  // 16000 bytes as linear, 8000 as mu-law.
  void *buffer = std::malloc(static_cast<std::size_t>(count) * bytes_per_sample);
  if (buffer == nullptr) {
    WaveformFileClose(file);
    return nullptr;
  }
  int got;
  if (wanted == AUDIO_ENCODING_MULAW) {
    got = WaveformFileReadMulaw(file, static_cast<uint8_t *>(buffer), count);
  } else if (wanted == AUDIO_ENCODING_ALAW) {
    got = WaveformFileReadAlaw(file, static_cast<uint8_t *>(buffer), count);
  } else {
    got = WaveformFileReadLinear(file, static_cast<int16_t *>(buffer), count);
  }
  // A short read fails the whole call, since the tail of the buffer would be uninitialized.
  if (got < count) {
    std::free(buffer);
    WaveformFileClose(file);
    return nullptr;
  }
  if (sampling_rate != nullptr) *sampling_rate = WaveformFileSamplingRate(file);
  if (num_samples != nullptr) *num_samples = count;
  if (num_channels != nullptr) *num_channels = 1;
  WaveformFileClose(file);
  return buffer;
}

int16_t *ReadLinearWaveformFile(const char *file_name, int *sampling_rate, int *num_samples,
                                int *num_channels) {
  return static_cast<int16_t *>(
      ReadWaveformFile(file_name, sampling_rate, num_samples, num_channels, AUDIO_ENCODING_LINEAR));
}

// Returns the samples written, which can be below num_samples, or -1 when creating or closing
// fails. Null or empty input still creates a file and returns 0.
int WriteWaveformFile(const char *file_name, const void *samples, int num_samples, int sampling_rate,
                      AudioEncoding sample_encoding, AudioEncoding file_encoding, int kind) {
  WaveformFile *file = WaveformFileCreate(file_name, sampling_rate, file_encoding, kind);
  if (file == nullptr) return -1;
  int written = 0;
  if (samples != nullptr && num_samples > 0) {
    if (sample_encoding == AUDIO_ENCODING_MULAW) {
      written = WaveformFileWriteMulaw(file, static_cast<const uint8_t *>(samples), num_samples);
    } else if (sample_encoding == AUDIO_ENCODING_ALAW) {
      written = WaveformFileWriteAlaw(file, static_cast<const uint8_t *>(samples), num_samples);
    } else {
      written = WaveformFileWriteLinear(file, static_cast<const int16_t *>(samples), num_samples);
    }
  }
  // The final header carries the count; without it the file does not hold what was written.
  if (!WaveformFileClose(file)) return -1;
  return written;
}
