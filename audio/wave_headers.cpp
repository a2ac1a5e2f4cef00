/*
 * Reads and writes RIFF/WAVE and .snd headers through WaveHeaderFields. The RIFF functions move
 * little-endian fields one at a time, while the .snd functions move 24 bytes at once and convert
 * them as a SndHeader between file and host order. Both readers clear every field but the stream
 * before they parse, so a refused header can leave fields unset or partly set. Both writers seek
 * to the start and write a header of fixed size, so calling them again replaces the header without
 * touching the samples. Readers and writers set swap to 1 when samples in the file have the other
 * byte order than the host.
 */
#include "audio/wave_headers.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "audio/byte_order.h"
#include "audio/stream_size.h"
#include "utilities/binary_io.h"
#include "utilities/messages.h"

namespace {

const char *const kRiffRead = "riff_read_header";
const char *const kRiffWrite = "riff_write_header";

// With an item size of 1, fread returns bytes, so a read cut short by the end of the file counts
// as a failure.
bool read_bytes(FILE *f, void *out, size_t n) { return std::fread(out, 1, n, f) == n; }

// Builds the value by shifts, which gives the same result on hosts of either byte order: the bytes
// 44 AC 00 00 become 44100. On a short read the value is left unchanged.
bool read_le32(FILE *f, uint32_t *value) {
  unsigned char b[4];
  if (!read_bytes(f, b, 4)) return false;
  *value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

bool read_le16(FILE *f, uint16_t *value) {
  unsigned char b[2];
  if (!read_bytes(f, b, 2)) return false;
  *value = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

// Each field goes out on its own and is flushed, so that a refused write is seen at that field.
bool write_bytes(FILE *f, const void *data, size_t n) {
  return std::fwrite(data, 1, n, f) == n && std::fflush(f) == 0;
}

// Sends the low byte first whatever the host's order: 36 goes out as 24 00 00 00.
bool write_le32(FILE *f, uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return write_bytes(f, b, 4);
}

bool write_le16(FILE *f, uint16_t v) {
  unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
  return write_bytes(f, b, 2);
}

// Skips a chunk's body and, as RIFF requires, the pad byte after an odd length.
bool skip_chunk(FILE *f, uint32_t length) {
  // The sum is made in 64 bits, so the largest odd length does not wrap to 0 when its pad byte is
  // added. A length of 5 skips 6 bytes.
  long long skip = static_cast<long long>(length) + (length & 1u);
  return fseeko(f, static_cast<off_t>(skip), SEEK_CUR) == 0;
}

// Returns 0 so that a caller can report and refuse in one statement. The text goes through "%s",
// so a percent sign in it would not be taken as a format.
int refuse(const char *function, const char *text) {
  report_nonfatal_error(function, "%s", text);
  return 0;
}

}  // namespace

// Walks the chunks in file order: 'fmt ' has to come before 'data', and other chunks around them
// are skipped. Channel count and sample width are judged only after 'data' was found, so
// structural problems are reported first.
int riff_read_header(WaveHeaderFields *file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  FILE *f = file->stream;
  *file = WaveHeaderFields{file->stream};
  if (fseeko(f, 0, SEEK_SET) != 0) return refuse(kRiffRead, "Problem reading 'RIFF' magic cookie!\n");

  char id[4];
  uint32_t length = 0;
  if (!read_bytes(f, id, 4) || std::memcmp(id, "RIFF", 4) != 0)
    return refuse(kRiffRead, "Problem reading 'RIFF' magic cookie!\n");
  // The overall size is read only to move past it; the same variable then takes the length of each
  // chunk.
  if (!read_le32(f, &length)) return refuse(kRiffRead, "Problem reading 'RIFF' chunk size!\n");
  if (!read_bytes(f, id, 4) || std::memcmp(id, "WAVE", 4) != 0)
    return refuse(kRiffRead, "Couldn't find 'WAVE' FourCC!\n");

  // Ends at 'fmt ' or when the file runs out, since a failed read returns.
  for (;;) {
    if (!read_bytes(f, id, 4)) return refuse(kRiffRead, "Problem reading next FourCC!\n");
    if (!read_le32(f, &length)) return refuse(kRiffRead, "Problem reading FourCC length!\n");
    if (std::memcmp(id, "fmt ", 4) == 0) break;
    if (!skip_chunk(f, length)) return refuse(kRiffRead, "Problem reading next FourCC!\n");
  }

  // The fields below take 16 bytes. A smaller length would also make the unsigned length - 16
  // further down wrap to a huge skip.
  if (length < 16) return refuse(kRiffRead, "Problem reading 'fmt ' chunk padding!\n");
  uint16_t tag = 0, channels = 0, block_align = 0, bits = 0;
  uint32_t rate = 0, bytes_per_second = 0;
  if (!read_le16(f, &tag)) return refuse(kRiffRead, "Problem reading format tag!\n");
  if (tag == 0) return refuse(kRiffRead, "Wave format is WAVE_FORMAT_UNKNOWN!\n");
  // Tag 1 is uncompressed PCM.
  if (tag != 1) return refuse(kRiffRead, "Don't understand the file audio format!\n");
  if (!read_le16(f, &channels)) return refuse(kRiffRead, "Problem reading number of channels!\n");
  if (!read_le32(f, &rate)) return refuse(kRiffRead, "Problem reading samples per second!\n");
  // This value and the block alignment are read to keep the position right, but not compared with
  // the other fields.
  if (!read_le32(f, &bytes_per_second))
    return refuse(kRiffRead, "Problem reading average bytes per second!\n");
  if (!read_le16(f, &block_align)) return refuse(kRiffRead, "Problem reading block alignment!\n");
  if (!read_le16(f, &bits)) return refuse(kRiffRead, "Problem reading bits per sample!\n");
  // Rounds up to whole bytes: 8 bits give 1, while 12 and 16 bits both give 2.
  int bytes_per_sample = (bits + 7) / 8;
  // Passes over any extra format bytes: a chunk of 18 leaves 2 to skip, one of 16 leaves none.
  if (!skip_chunk(f, length - 16)) return refuse(kRiffRead, "Problem looking for 'data' chunk!\n");

  // When this loop ends, length holds the size of the sample data in bytes and the stream stands
  // at the first sample.
  for (;;) {
    if (!read_bytes(f, id, 4)) return refuse(kRiffRead, "Problem looking for 'data' chunk!\n");
    if (!read_le32(f, &length)) return refuse(kRiffRead, "Problem reading 'data' chunk size!\n");
    if (std::memcmp(id, "data", 4) == 0) break;
    if (!skip_chunk(f, length)) return refuse(kRiffRead, "Problem looking for 'data' chunk!\n");
  }

  // A file without channels is no more readable than a multi-channel one.
  if (channels != 1) {
    report_nonfatal_error(
        kRiffRead, "Can't read audio data, multi-channel (channels = %d) files are not supported yet!\n",
        channels);
    return 0;
  }
  if (bytes_per_sample != 2) {
    report_nonfatal_error(kRiffRead,
                          "Can't read audio data because it is not 16-bit! (bytespersample = %d)\n",
                          bytes_per_sample);
    return 0;
  }
  off_t position = ftello(f);
  if (position < 0) return refuse(kRiffRead, "Problem reading 'data' chunk size!\n");
  // Half of the largest 32-bit length is 2147483647, so the count always fits an int. An odd last
  // byte is dropped.
  file->num_samples = static_cast<int>(length / 2);
  file->encoding = AUDIO_ENCODING_LINEAR;
  file->bytes_per_sample = 2;
  // A rate beyond the int range becomes -1 and the header is still accepted here;
  // WaveformFileOpenRead refuses rates that are not positive.
  file->sampling_rate = rate > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(rate);
  file->data_offset = position;
  // RIFF samples are little-endian, so only a big-endian host has to swap them.
  file->swap = host_is_big_endian() ? 1 : 0;
  return 1;
}

// Writes the 44 bytes of a mono 16-bit header and leaves the stream just after them. Encoding and
// sample width are checked before the first byte is written.
int riff_write_header(WaveHeaderFields *file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  if (file->encoding != AUDIO_ENCODING_LINEAR)
    return refuse(kRiffWrite, "Can only write linear audio files!\n");
  if (file->bytes_per_sample != 2) return refuse(kRiffWrite, "Data must be 16-bits!\n");
  FILE *f = file->stream;
  // A count that is unset or negative is written as an empty file.
  uint32_t count = file->num_samples > 0 ? static_cast<uint32_t>(file->num_samples) : 0;
  uint32_t data_bytes = count * 2u;
  uint32_t rate = static_cast<uint32_t>(file->sampling_rate);
  if (fseeko(f, 0, SEEK_SET) != 0) return refuse(kRiffWrite, "Problem writing RIFF magic cookie!\n");
  if (!write_bytes(f, "RIFF", 4)) return refuse(kRiffWrite, "Problem writing RIFF magic cookie!\n");
  // The size covers all that follows this field: 4 bytes for 'WAVE', 24 for the 'fmt ' chunk and 8
  // for the 'data' id and length make 36. With 1000 samples the value is 2036.
  if (!write_le32(f, 36u + data_bytes)) return refuse(kRiffWrite, "Problem writing waveform chunk size!\n");
  if (!write_bytes(f, "WAVE", 4)) return refuse(kRiffWrite, "Problem writing 'WAVE' chunk!\n");
  if (!write_bytes(f, "fmt ", 4)) return refuse(kRiffWrite, "Problem writing 'fmt ' chunk!\n");
  if (!write_le32(f, 16)) return refuse(kRiffWrite, "Problem writing 'fmt ' chunk size!\n");
  if (!write_le16(f, 1)) return refuse(kRiffWrite, "Problem writing format tag!\n");
  if (!write_le16(f, 1)) return refuse(kRiffWrite, "Problem writing number of channels!\n");
  if (!write_le32(f, rate)) return refuse(kRiffWrite, "Problem writing samples per second!\n");
  // One channel of 2 bytes per sample: a rate of 8000 gives 16000 bytes per second.
  if (!write_le32(f, rate * 2u)) return refuse(kRiffWrite, "Problem writing average bytes per second!\n");
  if (!write_le16(f, 2)) return refuse(kRiffWrite, "Problem writing block alignment!\n");
  if (!write_le16(f, 16)) return refuse(kRiffWrite, "Problem writing bits per sample!\n");
  if (!write_bytes(f, "data", 4)) return refuse(kRiffWrite, "Problem writing 'data' chunk!\n");
  if (!write_le32(f, data_bytes)) return refuse(kRiffWrite, "Problem writing data length!\n");
  // 12 bytes up to 'WAVE', 24 for the 'fmt ' chunk and 8 for the start of 'data'.
  file->data_offset = 44;
  file->swap = host_is_big_endian() ? 1 : 0;
  return 1;
}

void snd_init_header(SndHeader *header) {
  header->magic = kSndMagic;
  header->data_offset = kSndHeaderBytes;
  header->data_size = 0;
  header->encoding = 0;
  header->sampling_rate = 0;
  header->channels = 0;
}

void snd_header_from_bytes(const unsigned char bytes[kSndHeaderBytes], SndHeader *header) {
  uint32_t words[6];
  // memcpy puts no alignment demand on the byte array. The words stay in file order until
  // snd_header_to_host is applied.
  for (int i = 0; i < 6; ++i) std::memcpy(&words[i], bytes + 4 * i, 4);
  header->magic = words[0];
  header->data_offset = words[1];
  header->data_size = words[2];
  header->encoding = words[3];
  header->sampling_rate = words[4];
  header->channels = words[5];
}

// Copies the words as they lie in memory, so snd_header_to_file has to run first to get a
// big-endian header.
void snd_header_to_bytes(const SndHeader &header, unsigned char bytes[kSndHeaderBytes]) {
  const uint32_t words[6] = {header.magic,    header.data_offset,   header.data_size,
                             header.encoding, header.sampling_rate, header.channels};
  for (int i = 0; i < 6; ++i) std::memcpy(bytes + 4 * i, &words[i], 4);
}

namespace {
// Swaps all six words, the magic included; a second call restores them.
void swap_header(SndHeader *h) {
  uint32_t *const fields[] = {&h->magic,    &h->data_offset,   &h->data_size,
                              &h->encoding, &h->sampling_rate, &h->channels};
  for (uint32_t *field : fields) swap_bytes_4(field, 1);
}
}  // namespace

int snd_header_to_host(SndHeader *header) {
  if (header->magic == kSndMagic) return 0;
  // The swapped magic is tried on a copy, so a header that matches in neither order is left
  // unchanged.
  uint32_t swapped_magic = header->magic;
  swap_bytes_4(&swapped_magic, 1);
  if (swapped_magic != kSndMagic) return -1;
  swap_header(header);
  return 1;
}

// Call this after the last field is set: on a little-endian host the fields no longer hold usable
// numbers afterwards. The result also serves as the swap flag, since the samples are written
// big-endian too.
int snd_header_to_file(SndHeader *header) {
  if (host_is_big_endian()) return 0;
  swap_header(header);
  return 1;
}

int snd_stream_has_header(FILE *stream) {
  unsigned char bytes[kSndHeaderBytes];
  if (stream == nullptr || fseeko(stream, 0, SEEK_SET) != 0) return 0;
  if (!read_bytes(stream, bytes, kSndHeaderBytes)) return 0;
  SndHeader header;
  snd_header_from_bytes(bytes, &header);
  return snd_header_to_host(&header) != -1 ? 1 : 0;
}

// Requires one channel and one of three encodings. A count, rate or offset that cannot be
// represented turns into a value the final test refuses.
int snd_read_header(WaveHeaderFields *file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  FILE *f = file->stream;
  *file = WaveHeaderFields{file->stream};
  unsigned char bytes[kSndHeaderBytes];
  if (fseeko(f, 0, SEEK_SET) != 0 || !read_bytes(f, bytes, kSndHeaderBytes)) return 0;
  SndHeader header;
  snd_header_from_bytes(bytes, &header);
  // The samples are taken to have the header's byte order, so this result becomes the file's swap
  // flag.
  int swapped = snd_header_to_host(&header);
  if (swapped < 0 || header.channels != 1) return 0;
  switch (header.encoding) {
    case kSndEncodingMulaw:
      file->encoding = AUDIO_ENCODING_MULAW;
      file->bytes_per_sample = 1;
      break;
    case kSndEncodingLinear16:
      file->encoding = AUDIO_ENCODING_LINEAR;
      file->bytes_per_sample = 2;
      break;
    case kSndEncodingAlaw:
      file->encoding = AUDIO_ENCODING_ALAW;
      file->bytes_per_sample = 1;
      break;
    default:
      return 0;
  }
  // The samples cannot begin inside the header.
  if (header.data_offset < static_cast<uint32_t>(kSndHeaderBytes)) return 0;
  // A size of 0 is treated like the mark for an unknown length, and the count is then worked out
  // from the file size.
  uint32_t data_size = header.data_size == 0 ? kSndUnknownSize : header.data_size;
  uint32_t bps = static_cast<uint32_t>(file->bytes_per_sample);
  if (data_size == kSndUnknownSize) {
    // A stream written without knowing its length: the samples run to the end of the file.
    long long size = waveform_stream_size(f);
    // An unknown file size is -1, which makes this negative and the count 0, so the header is
    // refused below. A file of 1024 bytes with offset 24 and 2-byte samples gives 500.
    long long available = size - static_cast<long long>(header.data_offset);
    long long count = available > 0 ? available / bps : 0;
    file->num_samples = count > INT_MAX ? INT_MAX : static_cast<int>(count);
  } else {
    // A trailing part of a sample is dropped. A count above the int range is stored as -1 and
    // refused at the end.
    uint32_t count = data_size / bps;
    file->num_samples =
        static_cast<int>(count > static_cast<uint32_t>(INT_MAX) ? -1 : static_cast<int>(count));
  }
  file->swap = swapped;
  // Rates above the signed range come out negative and fail the test below.
  file->sampling_rate = static_cast<int32_t>(header.sampling_rate);
  file->data_offset = header.data_offset;
  // The offset may be larger than 24, so the bytes between header and samples are passed over by
  // seeking.
  if (fseeko(f, static_cast<off_t>(file->data_offset), SEEK_SET) != 0) return 0;
  return file->num_samples > 0 && file->sampling_rate > 0 && file->bytes_per_sample > 0 &&
                 file->data_offset > 0 && file->swap >= 0
             ? 1
             : 0;
}

// An unsupported encoding is refused before the stream is touched. On success the stream stands at
// byte 24, where the samples begin.
int snd_write_header(WaveHeaderFields *file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  SndHeader header;
  snd_init_header(&header);
  switch (file->encoding) {
    case AUDIO_ENCODING_MULAW:
      header.encoding = kSndEncodingMulaw;
      break;
    case AUDIO_ENCODING_ALAW:
      header.encoding = kSndEncodingAlaw;
      break;
    case AUDIO_ENCODING_LINEAR:
      header.encoding = kSndEncodingLinear16;
      break;
    default:
      return 0;
  }
  uint32_t count = file->num_samples > 0 ? static_cast<uint32_t>(file->num_samples) : 0;
  // The size is in bytes: 500 linear samples give 1000, 500 codes give 500.
  header.data_size = static_cast<uint32_t>(file->bytes_per_sample) * count;
  header.sampling_rate = static_cast<uint32_t>(file->sampling_rate);
  header.channels = 1;
  // The conversion comes last, because every field above is set in host order.
  file->swap = snd_header_to_file(&header);
  file->data_offset = kSndHeaderBytes;
  unsigned char bytes[kSndHeaderBytes];
  snd_header_to_bytes(header, bytes);
  if (fseeko(file->stream, 0, SEEK_SET) != 0) return 0;
  return write_bytes(file->stream, bytes, kSndHeaderBytes) ? 1 : 0;
}
