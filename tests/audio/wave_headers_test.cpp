/*
 * Checks RIFF and .snd headers in both directions: fixture files with chosen header fields are
 * opened and their samples, fields or error text compared, and files made by the writer are
 * compared byte for byte with hand-built ones. Le lays out low-byte-first data and BeWriter
 * high-byte-first data, so the expected bytes don't depend on the host. Fixtures go into a
 * temporary directory per test and are mostly opened through the general waveform calls, which
 * also exercises the choice of header reader. Expected swap flags are adjusted for the host's own
 * byte order.
 */
#include "audio/wave_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/g711.h"
#include "audio/byte_order.h"
#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::BeWriter;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

// Little-endian fixture bytes, written independently of the code under test.
class Le {
 public:
  // Appends the whole string unchecked, so it must be exactly four characters or every later
  // offset shifts.
  Le &Tag(const std::string &four) {
    bytes_.insert(bytes_.end(), four.begin(), four.end());
    return *this;
  }
  // Keeps the low 16 bits, low byte first. The sample -4321 arrives as 0xEF1F and is stored as 1F
  // EF.
  Le &U16(uint32_t v) {
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
  }
  // Shifts by 0, 8, 16 and 24, so 8000 (0x1F40) becomes 40 1F 00 00.
  Le &U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Le &Zeros(std::size_t n) {
    bytes_.insert(bytes_.end(), n, 0);
    return *this;
  }
  Le &Samples(const std::vector<int16_t> &samples) {
    for (int16_t s : samples) U16(static_cast<uint16_t>(s));
    return *this;
  }
  Le &Append(const Le &other) {
    bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
    return *this;
  }
  const std::vector<uint8_t> &bytes() const { return bytes_; }
  // The byte order is already settled in bytes_, and BeWriter serves here only to put them on
  // disk.
  std::string Write(const TempDir &dir, const std::string &name) const {
    std::string path = dir.File(name);
    BeWriter().Bytes(bytes_).WriteFile(path);
    return path;
  }

 private:
  std::vector<uint8_t> bytes_;
};

// Holds both 16-bit extremes, which the minimum and maximum checks rely on, and values whose two
// bytes differ, so a wrong byte order shows up. Its 8 samples take 16 bytes, a size that expected
// offsets and messages below count on.
const std::vector<int16_t> kSamples = {0, 1, -1, 32767, -32768, 1234, -4321, 77};

// The defaults describe a readable file, so a test changes just the field it is about. Nothing
// keeps the fields consistent with each other, which is what lets a test build contradictory
// headers.
struct RiffLayout {
  uint16_t tag = 1;
  uint16_t channels = 1;
  uint16_t bits = 16;
  // The length the chunk claims. Values above 16 add zero bytes to match, but values below 16
  // remove nothing.
  uint32_t fmt_length = 16;
  Le between;  // chunks between "fmt " and "data"
  Le before;   // chunks between "WAVE" and "fmt "
  uint32_t data_bytes = static_cast<uint32_t>(kSamples.size() * 2);
};

// The body is built first because the RIFF size counts everything after itself. For the default
// layout that is 4 for "WAVE", 24 for the format chunk and 24 for the data chunk, 52 in all in a
// file of 60 bytes. Rate, bytes per second and block alignment stay fixed even when channels or
// bits change, so those cases are refused on the changed field alone.
Le riff(const RiffLayout &layout) {
  Le body;
  body.Tag("WAVE").Append(layout.before);
  body.Tag("fmt ")
      .U32(layout.fmt_length)
      .U16(layout.tag)
      .U16(layout.channels)
      .U32(8000)
      .U32(16000)
      .U16(2)
      .U16(layout.bits);
  if (layout.fmt_length > 16) body.Zeros(layout.fmt_length - 16);
  body.Append(layout.between).Tag("data").U32(layout.data_bytes).Samples(kSamples);
  Le file;
  file.Tag("RIFF").U32(static_cast<uint32_t>(body.bytes().size())).Append(body);
  return file;
}

// Opens a file, expecting success, and reads every sample as linear.
std::vector<int16_t> read_all(const std::string &path, WaveformFile **out_file = nullptr) {
  WaveformFile *file = WaveformFileOpenRead(path.c_str());
  EXPECT_NE(file, nullptr) << path;
  // EXPECT_NE records the failure but carries on, so this return is what prevents use of a null
  // file.
  if (file == nullptr) return {};
  std::vector<int16_t> samples(static_cast<std::size_t>(WaveformFileNumSamples(file)));
  int got =
      samples.empty() ? 0 : WaveformFileReadLinear(file, samples.data(), static_cast<int>(samples.size()));
  // A short read shrinks the result, so the caller's comparison fails on length instead of
  // matching against leftover zeros.
  samples.resize(static_cast<std::size_t>(got));
  // With out_file the caller takes over the open file and has to close it. When opening fails
  // *out_file is not written, so callers start it at null and test it before use.
  if (out_file != nullptr) {
    *out_file = file;
  } else {
    WaveformFileClose(file);
  }
  return samples;
}

// The text brings its own line end, so the result can be compared with the complete captured error
// output.
std::string error_line(const char *function, const std::string &text) {
  return std::string("NON-FATAL ERROR: ") + function + ": " + text;
}

TEST(RiffHeader, ReadsPlainAndChunkedFiles) {
  TempDir dir;
  struct Case {
    const char *name;
    RiffLayout layout;
    // Where the samples start. The plain 44 is 12 bytes up to "WAVE", 24 of format chunk and 8 of
    // data chunk header. The list adds 8 + 26, the longer format chunk adds 2, and the odd chunks
    // add 8 + 3 + 1 before the format and 8 + 5 + 1 after it.
    long long data_offset;
  };
  RiffLayout plain;
  RiffLayout list;
  list.between.Tag("LIST").U32(26).Zeros(26);
  RiffLayout extended;
  extended.fmt_length = 18;
  RiffLayout odd;  // an odd-length chunk is followed by its pad byte
  odd.before.Tag("junk").U32(3).Zeros(3).Zeros(1);
  odd.between.Tag("note").U32(5).Zeros(5).Zeros(1);
  Case cases[] = {
      {"plain", plain, 44}, {"list", list, 44 + 8 + 26}, {"ext", extended, 46}, {"odd", odd, 44 + 12 + 14}};
  for (const Case &c : cases) {
    std::string path = riff(c.layout).Write(dir, std::string(c.name) + ".wav");
    // All three probes run on the same file, since a reader is chosen by content and only one may
    // claim it.
    EXPECT_EQ(IsRiffFile(path.c_str()), 1);
    EXPECT_EQ(IsSphereFile(path.c_str()), 0);
    EXPECT_EQ(IsSndFile(path.c_str()), 0);
    WaveformFile *file = nullptr;
    EXPECT_EQ(read_all(path, &file), kSamples) << c.name;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind, WAVEFORM_KIND_RIFF);
    EXPECT_EQ(file->data_offset, c.data_offset) << c.name;
    EXPECT_EQ(file->encoding, AUDIO_ENCODING_LINEAR);
    EXPECT_EQ(WaveformFileSamplingRate(file), 8000);
    // RIFF samples are low byte first, so swapping is needed only on a high-byte-first host.
    EXPECT_EQ(file->swap, host_is_big_endian());
    EXPECT_EQ(file->min_sample, -32768);  // found by a first pass over the samples
    EXPECT_EQ(file->max_sample, 32767);
    WaveformFileClose(file);
  }
}

TEST(RiffHeader, RefusesWithItsMessages) {
  TempDir dir;
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  auto spec_with = [](auto change) {
    RiffLayout s;
    change(s);
    return riff(s).bytes();
  };
  std::vector<uint8_t> good = riff(RiffLayout()).bytes();
  // Truncates the good file inside or just before a chosen field, so the read of that field fails
  // first. The rate, for example, sits at offsets 24 to 27, and cut(26) leaves only half of it.
  auto cut = [&](std::size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> not_wave = good;
  // Offset 8 is the W of "WAVE", after the 4-byte tag and the 4-byte size.
  not_wave[8] = 'A';
  Case cases[] = {
      {"tag3", spec_with([](RiffLayout &s) { s.tag = 3; }), "Don't understand the file audio format!\n"},
      {"tag0", spec_with([](RiffLayout &s) { s.tag = 0; }), "Wave format is WAVE_FORMAT_UNKNOWN!\n"},
      {"stereo", spec_with([](RiffLayout &s) { s.channels = 2; }),
       "Can't read audio data, multi-channel (channels = 2) files are not supported yet!\n"},
      {"8bit", spec_with([](RiffLayout &s) { s.bits = 8; }),
       "Can't read audio data because it is not 16-bit! (bytespersample = 1)\n"},
      {"shortfmt", spec_with([](RiffLayout &s) { s.fmt_length = 14; }),
       "Problem reading 'fmt ' chunk padding!\n"},
      {"nowave", not_wave, "Couldn't find 'WAVE' FourCC!\n"},
      {"nosize", cut(6), "Problem reading 'RIFF' chunk size!\n"},
      {"nofmt", cut(12), "Problem reading next FourCC!\n"},
      {"fmtlen", cut(18), "Problem reading FourCC length!\n"},
      {"channels", cut(22), "Problem reading number of channels!\n"},
      {"rate", cut(26), "Problem reading samples per second!\n"},
      {"average", cut(30), "Problem reading average bytes per second!\n"},
      {"align", cut(33), "Problem reading block alignment!\n"},
      {"bits", cut(35), "Problem reading bits per sample!\n"},
      {"nodata", cut(36), "Problem looking for 'data' chunk!\n"},
      {"datalen", cut(42), "Problem reading 'data' chunk size!\n"},
  };
  for (const Case &c : cases) {
    std::string path = dir.File(std::string(c.name) + ".wav");
    BeWriter().Bytes(c.bytes).WriteFile(path);
    OutputCapture capture;
    WaveformFile *file = WaveformFileOpenRead(path.c_str());
    capture.Stop();
    EXPECT_EQ(file, nullptr) << c.name;
    // Reached only when a case wrongly succeeds; closing keeps the remaining cases from running
    // with a leaked file.
    if (file != nullptr) WaveformFileClose(file);
    // Compares the entire error output, so a second message from a higher layer would fail the
    // case too.
    EXPECT_EQ(capture.err(), error_line("riff_read_header", c.message)) << c.name;
  }
}

TEST(RiffHeader, WrittenByteForByte) {
  TempDir dir;
  std::vector<int16_t> samples(100);
  // A ramp from -15000 to 14700, covering both signs and many byte values.
  for (int i = 0; i < 100; ++i) samples[i] = static_cast<int16_t>(i * 300 - 15000);
  std::string path = dir.File("out.wav");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), samples.data(), 100, 8000, AUDIO_ENCODING_LINEAR,
                              AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_RIFF),
            100);
  std::string bytes = ReadFile(path);
  // 44 header bytes plus 100 samples of 2 bytes. The RIFF size expected below is 8 less, 236,
  // because it leaves out its own tag and size word.
  ASSERT_EQ(bytes.size(), 244u);
  Le expected;
  expected.Tag("RIFF").U32(236).Tag("WAVE").Tag("fmt ").U32(16).U16(1).U16(1).U32(8000).U32(16000).U16(2).U16(
      16);
  expected.Tag("data").U32(200).Samples(samples);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.bytes());
}

TEST(RiffHeader, WriterTakesOnlyLinearSixteenBit) {
  TempDir dir;
  for (AudioEncoding e : std::vector<AudioEncoding>{AUDIO_ENCODING_MULAW, AUDIO_ENCODING_ALAW, AUDIO_ENCODING_UNKNOWN, 9}) {
    std::string path = dir.File(std::string("law") + std::to_string(e) + ".wav");
    int16_t samples[4] = {1, 2, 3, 4};
    OutputCapture capture;
    EXPECT_EQ(WriteWaveformFile(path.c_str(), samples, 4, 8000, AUDIO_ENCODING_LINEAR, e, WAVEFORM_KIND_RIFF),
              -1);
    capture.Stop();
    EXPECT_EQ(capture.err(), error_line("riff_write_header", "Can only write linear audio files!\n"));
    // The file is created before the header is refused, so an empty one stays behind.
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
  }
  // The second guard, reached only by a file whose sample size does not match linear.
  WaveformFile *file =
      WaveformFileCreate(dir.File("x.wav").c_str(), 8000, AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_RIFF);
  ASSERT_NE(file, nullptr);
  // Built by hand because the ordinary write path would supply a matching sample size. Linear
  // encoding passes the first guard and the size of 1 meets the second. The stream still belongs
  // to the open file, which is closed only after the header call.
  WaveHeaderFields fields{file->stream, 0, 8000, 1, -1, -1, AUDIO_ENCODING_LINEAR};
  OutputCapture capture;
  EXPECT_EQ(riff_write_header(&fields), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), error_line("riff_write_header", "Data must be 16-bits!\n"));
  EXPECT_EQ(WaveformFileClose(file), 1);
}

// The same six words are laid out in both byte orders. Loading from bytes leaves them as stored,
// and snd_header_to_host then returns 1 if it swapped them, 0 if they already suited the host, and
// -1 if the magic number fits neither order.
TEST(SndHeader, ConversionsBetweenByteOrders) {
  unsigned char big[24], little[24];
  BeWriter be;
  be.U32(kSndMagic).U32(28).U32(10).U32(1).U32(8000).U32(1);
  std::copy(be.data().begin(), be.data().end(), big);
  Le le;
  le.U32(kSndMagic).U32(28).U32(10).U32(1).U32(8000).U32(1);
  std::copy(le.bytes().begin(), le.bytes().end(), little);
  SndHeader from_big, from_little;
  snd_header_from_bytes(big, &from_big);
  snd_header_from_bytes(little, &from_little);
  EXPECT_EQ(snd_header_to_host(&from_big), host_is_big_endian() ? 0 : 1);
  EXPECT_EQ(snd_header_to_host(&from_little), host_is_big_endian() ? 1 : 0);
  for (const SndHeader &h : {from_big, from_little}) {
    EXPECT_EQ(h.magic, kSndMagic);
    EXPECT_EQ(h.data_offset, 28u);
    EXPECT_EQ(h.data_size, 10u);
    EXPECT_EQ(h.encoding, 1u);
    EXPECT_EQ(h.sampling_rate, 8000u);
    EXPECT_EQ(h.channels, 1u);
  }
  SndHeader bad;
  unsigned char junk[24] = {'R', 'I', 'F', 'F'};
  snd_header_from_bytes(junk, &bad);
  EXPECT_EQ(snd_header_to_host(&bad), -1);

  SndHeader init;
  snd_init_header(&init);
  EXPECT_EQ(init.magic, kSndMagic);
  // Six words of 4 bytes, the smallest header, with no annotation.
  EXPECT_EQ(init.data_offset, 24u);
  // The fields are unsigned, so a sum of 0 stands in for four separate checks on a fresh header.
  EXPECT_EQ(init.data_size + init.encoding + init.sampling_rate + init.channels, 0u);
  // Converts the header in place, so the checks on host-order values have to come before it.
  EXPECT_EQ(snd_header_to_file(&init), host_is_big_endian() ? 0 : 1);
  unsigned char out[24];
  snd_header_to_bytes(init, out);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out), 4), ".snd");
  // The offset word fills bytes 4 to 7 with its high byte first, which puts 24 in the last of
  // them.
  EXPECT_EQ(out[7], 24);
}

// A .snd file: header words in the given byte order, then the payload.
std::string snd_file(const TempDir &dir, const std::string &name, bool big_endian, uint32_t offset,
                     uint32_t size, uint32_t encoding, uint32_t channels,
                     const std::vector<uint8_t> &payload) {
  std::vector<uint8_t> bytes;
  const uint32_t words[6] = {kSndMagic, offset, size, encoding, 16000, channels};
  for (uint32_t w : words) {
    // High byte first shifts by 24, 16, 8 and 0, low byte first by the reverse. An offset of 24
    // gives 00 00 00 18 or 18 00 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (big_endian ? 24 - 8 * i : 8 * i)));
  }
  // Taking the larger size keeps all 24 header bytes when the offset is smaller, so an offset of
  // 20 really points inside the header. An offset of 32 adds 8 filler bytes.
  bytes.resize(std::max<std::size_t>(offset, bytes.size()),
               'a');  // an annotation fills any room up to the data offset
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  std::string path = dir.File(name);
  BeWriter().Bytes(bytes).WriteFile(path);
  return path;
}

std::vector<uint8_t> be16(const std::vector<int16_t> &samples) {
  BeWriter w;
  for (int16_t s : samples) w.I16(s);
  return w.data();
}

TEST(SndHeader, ReadsEncodingsAndByteOrders) {
  TempDir dir;
  // Includes the first and last code of each half of the range, where the top bit changes. The
  // expected values come from the G.711 decoders themselves, so this test shows that the right
  // decoder is picked, not that its results are correct.
  std::vector<uint8_t> codes = {0x00, 0x7F, 0x80, 0xFF, 0xD5, 0x55, 0x12, 0xAB};
  std::vector<int16_t> mulaw_linear, alaw_linear;
  for (uint8_t c : codes) {
    mulaw_linear.push_back(mulaw_to_linear(c));
    alaw_linear.push_back(alaw_to_linear(c));
  }
  std::vector<uint8_t> le_samples = Le().Samples(kSamples).bytes();
  // The header's size field counts bytes: n for one-byte codes but 2 * n for linear samples. That
  // works because kSamples also has 8 entries.
  uint32_t n = static_cast<uint32_t>(codes.size());
  struct Case {
    std::string path;
    std::vector<int16_t> expected;
    AudioEncoding encoding;
    // As expected on a low-byte-first host; the check below inverts it on the other kind. It
    // follows the header's byte order, so it is 1 even for one-byte codes, where there is nothing
    // to swap.
    int swap;
    long long offset;
  } cases[] = {
      {snd_file(dir, "mu.snd", true, 24, n, 1, 1, codes), mulaw_linear, AUDIO_ENCODING_MULAW, 1, 24},
      {snd_file(dir, "a.snd", true, 32, n, 27, 1, codes), alaw_linear, AUDIO_ENCODING_ALAW, 1, 32},
      {snd_file(dir, "lin.snd", true, 24, 2 * n, 3, 1, be16(kSamples)), kSamples, AUDIO_ENCODING_LINEAR, 1,
       24},
      // A header in low-byte-first order ("dns.") carries samples in that order too.
      {snd_file(dir, "le.snd", false, 24, 2 * n, 3, 1, le_samples), kSamples, AUDIO_ENCODING_LINEAR, 0, 24},
      // An unknown size (0 or all ones) means the samples run to the end of the file.
      {snd_file(dir, "zero.snd", true, 24, 0, 3, 1, be16(kSamples)), kSamples, AUDIO_ENCODING_LINEAR, 1, 24},
      {snd_file(dir, "ones.snd", true, 40, 0xFFFFFFFF, 1, 1, codes), mulaw_linear, AUDIO_ENCODING_MULAW, 1,
       40},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsSndFile(c.path.c_str()), 1) << c.path;
    WaveformFile *file = nullptr;
    EXPECT_EQ(read_all(c.path, &file), c.expected) << c.path;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind, WAVEFORM_KIND_SND);
    EXPECT_EQ(file->encoding, c.encoding) << c.path;
    EXPECT_EQ(file->swap, host_is_big_endian() ? 1 - c.swap : c.swap) << c.path;
    EXPECT_EQ(file->data_offset, c.offset);
    EXPECT_EQ(WaveformFileSamplingRate(file), 16000);
    // Also covers the files of unknown size, whose count has to be worked out from the file's
    // length less the data offset.
    EXPECT_EQ(WaveformFileNumSamples(file), static_cast<int>(c.expected.size()));
    WaveformFileClose(file);
  }
}

TEST(SndHeader, RefusesUnknownAndLyingHeaders) {
  TempDir dir;
  std::vector<uint8_t> codes(8, 0x55);
  const std::string refused[] = {
      snd_file(dir, "enc2.snd", true, 24, 8, 2, 1, codes),    // 8-bit linear
      snd_file(dir, "enc5.snd", true, 24, 8, 5, 1, codes),    // unknown encoding
      snd_file(dir, "stereo.snd", true, 24, 8, 1, 2, codes),  // two channels
      snd_file(dir, "inside.snd", true, 20, 8, 1, 1, codes),  // data inside the header
      snd_file(dir, "empty.snd", true, 24, 0, 1, 1, {}),      // nothing to read
  };
  for (const std::string &path : refused) {
    // Here the capture only keeps the refusals' messages out of the test output; their text is not
    // compared.
    OutputCapture capture;
    EXPECT_EQ(WaveformFileOpenRead(path.c_str()), nullptr) << path;
  }
  // A size beyond the file is refused before anything is allocated for it, and said so.
  std::string lying = snd_file(dir, "lying.snd", true, 24, 2000000000, 3, 1, be16(kSamples));
  OutputCapture capture;
  // The header claims 2000000000 bytes, which at 2 bytes a sample is the 1000000000 in the
  // message, against the 16 bytes that kSamples really occupies.
  EXPECT_EQ(ReadLinearWaveformFile(lying.c_str(), nullptr, nullptr, nullptr), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            error_line("WaveformFileOpenRead", "Header of '" + lying +
                                                   "' claims 1000000000 samples but the file holds "
                                                   "only 16 bytes of samples!\n"));
  // Too short to be a header at all.
  std::string stub = dir.File("stub.snd");
  // Just two of the six words. The magic number is right, so it is the length alone that must make
  // the probe say no.
  BeWriter().U32(kSndMagic).U32(24).WriteFile(stub);
  EXPECT_EQ(IsSndFile(stub.c_str()), 0);
  EXPECT_EQ(WaveformFileOpenRead(stub.c_str()), nullptr);
}

TEST(SndHeader, WrittenByteForByte) {
  TempDir dir;
  int16_t samples[5] = {0, 1000, -1000, 32767, -32768};
  std::string path = dir.File("a.au");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), samples, 5, 8000, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_ALAW,
                              WAVEFORM_KIND_SND),
            5);
  BeWriter expected;
  // The size is 5 because A-law takes one byte a sample, and 27 is the format's code for A-law.
  expected.U32(kSndMagic).U32(24).U32(5).U32(27).U32(8000).U32(1);
  for (int16_t s : samples) expected.U8(linear_to_alaw(s));
  std::string bytes = ReadFile(path);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.data());

  std::string linear = dir.File("l.snd");
  ASSERT_EQ(WriteWaveformFile(linear.c_str(), samples, 5, 16000, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR,
                              WAVEFORM_KIND_SND),
            5);
  BeWriter expected_linear;
  // The same 5 samples now take 10 bytes under code 3, 16-bit linear. Header and samples are both
  // expected high byte first, whatever the host's order.
  expected_linear.U32(kSndMagic).U32(24).U32(10).U32(3).U32(16000).U32(1);
  for (int16_t s : samples) expected_linear.I16(s);
  bytes = ReadFile(linear);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected_linear.data());
}

}  // namespace
