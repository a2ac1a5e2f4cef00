#pragma once
// RIFF/WAVE (mono 16-bit PCM only) and .snd headers of a WaveformFile.

#include <cstdint>
#include <cstdio>

#include "audio/audio_format_types.h"

// What a header reader fills and a writer takes: the waveform file's own fields, given apart so
// that the headers know nothing of the file object.
struct WaveHeaderFields {
  std::FILE *stream = nullptr;
  int num_samples = -1;
  int sampling_rate = -1;
  int bytes_per_sample = -1;
  long long data_offset = -1;
  int swap = -1;
  AudioEncoding encoding = AUDIO_ENCODING_UNKNOWN;
};

constexpr uint32_t kSndMagic = 0x2E736E64;  // ".snd"
constexpr uint32_t kSndUnknownSize = 0xFFFFFFFFu;
constexpr int kSndHeaderBytes = 24;
constexpr uint32_t kSndEncodingMulaw = 1;
constexpr uint32_t kSndEncodingLinear16 = 3;
constexpr uint32_t kSndEncodingAlaw = 27;

// Six 32-bit words; in memory in host order once converted.
struct SndHeader {
  uint32_t magic;
  uint32_t data_offset;
  uint32_t data_size;
  uint32_t encoding;
  uint32_t sampling_rate;
  uint32_t channels;
};

// Each reader starts at offset 0; 1 with the count, rate, encoding, bytes per sample, data offset
// and swap flag set and the stream at the first sample, 0 when the header is refused.
int riff_read_header(WaveHeaderFields *file);
int riff_write_header(WaveHeaderFields *file);
int snd_read_header(WaveHeaderFields *file);
// 1 when the 24 bytes were written.
int snd_write_header(WaveHeaderFields *file);

// Magic, data offset 24, the rest 0.
void snd_init_header(SndHeader *header);
// The words of 24 bytes as they lie in the file, each taken in host order.
void snd_header_from_bytes(const unsigned char bytes[kSndHeaderBytes], SndHeader *header);
void snd_header_to_bytes(const SndHeader &header, unsigned char bytes[kSndHeaderBytes]);
// -1 when the magic matches in neither byte order; otherwise converts the header to host order and
// answers 1 when it had to be swapped, 0 otherwise.
int snd_header_to_host(SndHeader *header);
// On a host that stores the low byte first, converts the header to big-endian and answers 1; else 0.
int snd_header_to_file(SndHeader *header);

// Whether 24 bytes at the start of the stream form a .snd header in either byte order. The stream
// position is left where the read ended.
int snd_stream_has_header(std::FILE *stream);
