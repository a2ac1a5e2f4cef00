/*
 * Checks the calls that write a whole buffer of samples to a file and read a whole file back,
 * converting between linear, mu-law and A-law on both sides. A computed signal is put into the
 * caller's encoding by make_samples, convert predicts what the file stores and what a reader gets,
 * and values_of turns returned buffers into ints for the comparison. The sox tests repeat this
 * against an independent program and are skipped where it is not installed. Buffers returned by
 * the read calls belong to the caller, who releases them with std::free.
 */
#include "audio/waveform_io.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/g711.h"
#include "audio/waveform_file.h"
#include "sox_peer.h"
#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::BeWriter;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

// A deterministic test signal: two tones, a ramp of small values and both full-scale ends.
std::vector<int16_t> signal(std::size_t n) {
  std::vector<int16_t> s(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The two tones add up to at most 29000 in size, so the clamp leaves them alone; full scale is
    // reached only through the two samples set below.
    double v = 20000.0 * std::sin(0.031 * i) + 9000.0 * std::sin(0.57 * i + 1.0);
    s[i] = static_cast<int16_t>(std::lround(std::max(-32768.0, std::min(32767.0, v))));
  }
  // Replaces the first 200 samples by a ramp from -100 to 99, the quiet range in which the law
  // codes have their finest steps and the sign changes.
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 200); ++i) s[i] = static_cast<int16_t>(i - 100);
  // Shorter signals go without the full-scale pair, so a test that relies on it needs more than
  // 202 samples.
  if (n > 202) {
    s[200] = 32767;
    s[201] = -32768;
  }
  return s;
}

const char *encoding_name(AudioEncoding e) { return AudioEncodingToString(e); }

// One value from one encoding to another, through the G.711 tables.
int convert(int value, AudioEncoding from, AudioEncoding to) {
  // Equal encodings return before any narrowing, so a value that needs no conversion passes
  // through exactly.
  if (from == to) return value;
  if (from == AUDIO_ENCODING_LINEAR) {
    int16_t s = static_cast<int16_t>(value);
    return to == AUDIO_ENCODING_MULAW ? linear_to_mulaw(s) : linear_to_alaw(s);
  }
  uint8_t c = static_cast<uint8_t>(value);
  if (to == AUDIO_ENCODING_LINEAR)
    return from == AUDIO_ENCODING_MULAW ? mulaw_to_linear(c) : alaw_to_linear(c);
  // Goes from law to law with the direct functions and not by way of linear. The round-trip test
  // thus expects the library to give the same codes as these functions.
  return from == AUDIO_ENCODING_MULAW ? mulaw_to_alaw(c) : alaw_to_mulaw(c);
}

// Samples of an encoding, held as ints, and their bytes for the writer.
struct Samples {
  AudioEncoding encoding;
  // One int for each sample whatever the encoding, so the tests can convert and compare all
  // encodings with the same code.
  std::vector<int> values;
  std::vector<uint8_t> bytes;  // host-order 16-bit values or codes
};

// Builds both views of the same signal: `values` for predicting results and `bytes` as the buffer
// handed to WriteWaveformFile, two bytes a sample for linear and one for a law.
Samples make_samples(AudioEncoding encoding, const std::vector<int16_t> &linear) {
  Samples out{encoding, {}, {}};
  for (int16_t s : linear) out.values.push_back(convert(s, AUDIO_ENCODING_LINEAR, encoding));
  if (encoding == AUDIO_ENCODING_LINEAR) {
    out.bytes.resize(linear.size() * 2);
    // The writer takes linear samples as 16-bit values in memory, so they are copied as they lie
    // and not put into a fixed byte order.
    std::memcpy(out.bytes.data(), linear.data(), out.bytes.size());
  } else {
    for (int v : out.values) out.bytes.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// The encoding decides how the untyped buffer is read, so it must be the one the buffer was
// requested in. Codes are read as unsigned and come out as 0 to 255, which matches what convert
// returns.
std::vector<int> values_of(const void *buffer, int count, AudioEncoding encoding) {
  std::vector<int> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(encoding == AUDIO_ENCODING_LINEAR ? static_cast<const int16_t *>(buffer)[i]
                                                    : static_cast<const uint8_t *>(buffer)[i]);
  }
  return out;
}

const AudioEncoding kEncodings[] = {AUDIO_ENCODING_MULAW, AUDIO_ENCODING_ALAW, AUDIO_ENCODING_LINEAR};
const int kKinds[] = {WAVEFORM_KIND_SPHERE, WAVEFORM_KIND_RIFF, WAVEFORM_KIND_SND};

// Every kind, file encoding and sample encoding, written and read back in every encoding.
TEST(WaveformIo, EveryKindAndEncodingRoundTrips) {
  // Tries 27 combinations of kind, file encoding and sample encoding. Six of them, RIFF with a
  // law, are refused; each of the other 21 files is read back in all three encodings.
  TempDir dir;
  std::vector<int16_t> linear = signal(3000);
  for (int kind : kKinds) {
    for (AudioEncoding file_encoding : kEncodings) {
      for (AudioEncoding sample_encoding : kEncodings) {
        Samples in = make_samples(sample_encoding, linear);
        std::string label = std::string("kind ") + std::to_string(kind) + " file " + encoding_name(file_encoding) +
                            " samples " + encoding_name(sample_encoding);
        // The three numbers make each name unique, so no combination reads a file left by another.
        std::string path = dir.File(std::string("f") + std::to_string(kind) + std::to_string(file_encoding) +
                                    std::to_string(sample_encoding));
        OutputCapture quiet;
        int written = WriteWaveformFile(path.c_str(), in.bytes.data(), 3000, 16000, sample_encoding,
                                        file_encoding, kind);
        // Ends the capture before the checks, so that their own failure messages are not caught in
        // it.
        quiet.Stop();
        // RIFF files are written only as linear PCM. A law encoding must give -1 whatever the
        // encoding of the samples, and there is then nothing to read back.
        if (kind == WAVEFORM_KIND_RIFF && file_encoding != AUDIO_ENCODING_LINEAR) {
          EXPECT_EQ(written, -1) << label;
          continue;
        }
        ASSERT_EQ(written, 3000) << label;
        // Header sizes are 1024 bytes for SPHERE, 44 for RIFF and 24 for SND. A linear RIFF file
        // of 3000 samples is thus 44 + 6000 = 6044 bytes long.
        std::size_t header = kind == WAVEFORM_KIND_SPHERE ? 1024 : kind == WAVEFORM_KIND_RIFF ? 44 : 24;
        EXPECT_EQ(ReadFile(path).size(), header + 3000u * (file_encoding == AUDIO_ENCODING_LINEAR ? 2 : 1))
            << label;
        std::vector<int> stored;
        // The prediction takes two steps, as the data does: first into the file's encoding, then
        // into the wanted one. Precision lost in the first step stays lost, so linear samples
        // stored as mu-law are expected back as decoded codes and not as the original values.
        for (int v : in.values) stored.push_back(convert(v, sample_encoding, file_encoding));
        for (AudioEncoding wanted : kEncodings) {
          int rate = 0, count = 0, channels = 0;
          void *buffer = ReadWaveformFile(path.c_str(), &rate, &count, &channels, wanted);
          ASSERT_NE(buffer, nullptr) << label;
          EXPECT_EQ(rate, 16000);
          EXPECT_EQ(count, 3000);
          EXPECT_EQ(channels, 1);
          std::vector<int> expected;
          for (int v : stored) expected.push_back(convert(v, file_encoding, wanted));
          EXPECT_EQ(values_of(buffer, count, wanted), expected)
              << label << " read as " << encoding_name(wanted);
          std::free(buffer);
        }
      }
    }
  }
}

TEST(WaveformIo, ReadsWholeRiffFile) {
  TempDir dir;
  std::vector<int16_t> samples = signal(8000);
  std::string path = dir.File("a.wav");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), samples.data(), 8000, 16000, AUDIO_ENCODING_LINEAR,
                              AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_RIFF),
            8000);
  int rate = 0, count = 0, channels = 0;
  int16_t *read = ReadLinearWaveformFile(path.c_str(), &rate, &count, &channels);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(rate, 16000);
  EXPECT_EQ(count, 8000);
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(std::vector<int16_t>(read, read + count), samples);
  std::free(read);
  // Every out argument may be missing.
  read = ReadLinearWaveformFile(path.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(read, nullptr);
  std::free(read);
}

TEST(WaveformIo, MulawSphereReadAsCodesOrLinear) {
  TempDir dir;
  std::vector<uint8_t> codes(256);
  // Runs through all 256 codes in falling order. No code equals its own position, so a mix-up of
  // index and value would show.
  for (int c = 0; c < 256; ++c) codes[c] = static_cast<uint8_t>(255 - c);
  std::string path = dir.File("mu.wv1");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), codes.data(), 256, 8000, AUDIO_ENCODING_MULAW,
                              AUDIO_ENCODING_MULAW, WAVEFORM_KIND_SPHERE),
            256);
  // With the same encoding in the file and in the request, codes must come through untouched. A
  // detour through linear would merge 0x7F and 0xFF, which both decode to zero.
  uint8_t *as_codes =
      static_cast<uint8_t *>(ReadWaveformFile(path.c_str(), nullptr, nullptr, nullptr, AUDIO_ENCODING_MULAW));
  ASSERT_NE(as_codes, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(as_codes, as_codes + 256), codes);
  std::free(as_codes);
  int16_t *as_linear = ReadLinearWaveformFile(path.c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(as_linear, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(as_linear[i], mulaw_to_linear(codes[i])) << i;
  std::free(as_linear);
}

// Covers inputs for which reading gives null: bytes without a known header, a valid file with no
// samples, a file of no bytes and a missing one. Writing is then refused for a null path and for
// an unusable kind.
TEST(WaveformIo, FilesThatAreNotRead) {
  TempDir dir;
  // Starts the results at 7, a value that none of these files would give, so any write to them on
  // a failed read can be seen.
  int rate = 7, count = 7, channels = 7;
  std::string raw = dir.File("raw.pcm");
  BeWriter().I16(1).I16(2).I16(3).I16(4).I16(5).I16(6).I16(7).I16(8).I16(9).I16(10).I16(11).I16(12).WriteFile(
      raw);
  std::string empty = dir.File("empty.wav");
  // Writing zero samples succeeds, even from a null buffer, and returns 0; failure is -1. Reading
  // such a file gives null all the same, so a null result does not prove that a file is damaged.
  ASSERT_EQ(WriteWaveformFile(empty.c_str(), nullptr, 0, 8000, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR,
                              WAVEFORM_KIND_RIFF),
            0);
  EXPECT_EQ(ReadFile(empty).size(), 44u);
  std::string nothing = dir.File("nothing");
  BeWriter().WriteFile(nothing);
  for (const std::string &path : {raw, empty, nothing, dir.File("missing.wav")}) {
    OutputCapture quiet;
    EXPECT_EQ(ReadWaveformFile(path.c_str(), &rate, &count, &channels, AUDIO_ENCODING_LINEAR), nullptr)
        << path;
  }
  EXPECT_EQ(rate, 7);  // nothing is set on failure
  EXPECT_EQ(count, 7);
  EXPECT_EQ(channels, 7);
  EXPECT_EQ(ReadLinearWaveformFile(nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(WriteWaveformFile(nullptr, nullptr, 0, 8000, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, 1),
            -1);
  // Apart from the path, this differs from the successful empty write above only in the kind, so 0
  // as a kind is what causes the refusal.
  EXPECT_EQ(WriteWaveformFile(dir.File("x").c_str(), nullptr, 0, 8000, AUDIO_ENCODING_LINEAR,
                              AUDIO_ENCODING_LINEAR, 0),
            -1);
}

TEST(WaveformIo, SndAlawFromLinearSamples) {
  TempDir dir;
  std::vector<int16_t> samples = signal(500);
  std::string path = dir.File("a.snd");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), samples.data(), 500, 8000, AUDIO_ENCODING_LINEAR,
                              AUDIO_ENCODING_ALAW, WAVEFORM_KIND_SND),
            500);
  std::string bytes = ReadFile(path);
  // The 24-byte header is followed by one byte for each of the 500 samples.
  ASSERT_EQ(bytes.size(), 524u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[15]), 27);  // encoding word, big-endian
  // Bytes 8 to 11 hold the data size with the high byte first: 500 is 0x01F4, so byte 10 is 0x01
  // and byte 11 is 0xF4. The cast is needed because a signed char would turn 0xF4 into -12.
  EXPECT_EQ(static_cast<uint8_t>(bytes[11]), 500 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[10]), 500 >> 8);
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(static_cast<uint8_t>(bytes[24 + i]), linear_to_alaw(samples[i])) << i;
}

// --- Interoperability with sox, in both directions ---

struct SoxFormat {
  // Serves both as the argument of -t and as the extension of the file, so it has to be a name
  // that sox accepts.
  const char *type;      // sox file type
  const char *encoding;  // sox encoding
  int bits;
  // The encoding in which the codes are read back unchanged; a linear entry skips that second
  // read.
  AudioEncoding ours;
};

const SoxFormat kSoxFormats[] = {
    {"wav", "signed-integer", 16, AUDIO_ENCODING_LINEAR},
    {"sph", "signed-integer", 16, AUDIO_ENCODING_LINEAR},
    {"sph", "u-law", 8, AUDIO_ENCODING_MULAW},
    {"au", "signed-integer", 16, AUDIO_ENCODING_LINEAR},
    {"au", "u-law", 8, AUDIO_ENCODING_MULAW},
    {"au", "a-law", 8, AUDIO_ENCODING_ALAW},
};

// Builds the command that decodes a file to bare 16-bit signed samples, low byte first, the layout
// that read_le16 expects. Both directions of the sox tests use it, so they compare the same form.
std::string sox_to_raw(const std::string &path, const std::string &type, const std::string &raw) {
  return std::string(sox_peer::kSox) + " -t " + type + std::string(" ") + sox_peer::quote(path) +
         std::string(" -t raw -e signed-integer -b 16 -L ") + sox_peer::quote(raw);
}

// Files that sox writes are read into the samples that sox itself decodes them to.
TEST(WaveformIoSox, ReadsWhatSoxWrites) {
  if (!sox_peer::available()) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  std::vector<int16_t> input = signal(4000);
  std::string in = dir.File("in.raw");
  // Raw data carries no header, so each sox command that reads this file has to state its rate,
  // sample size, channel count and byte order.
  sox_peer::write_le16(in, input);
  for (int rate : {8000, 16000}) {
    for (const SoxFormat &f : kSoxFormats) {
      std::string label = std::string(f.type) + " " + f.encoding + std::string(" ") + std::to_string(rate);
      std::string path = dir.File(std::string("sox") + std::to_string(rate) + f.encoding + "." + f.type);
      // In a sox command the options before a file name describe that file: the first group tells
      // how to read the raw input, the second what to write.
      ASSERT_TRUE(sox_peer::run(std::string(sox_peer::kSox) + std::string(" -t raw -r ") + std::to_string(rate) +
                                std::string(" -e signed-integer -b 16 -c 1 -L ") + sox_peer::quote(in) + " -t " + f.type +
                                " -e " + f.encoding + std::string(" -b ") + std::to_string(f.bits) + " " +
                                sox_peer::quote(path)))
          << label;
      std::string raw = path + ".raw";
      // Lets sox decode its own file. Law files have lost precision by then, so the right answer
      // is this decoded signal and not the original input.
      ASSERT_TRUE(sox_peer::run(sox_to_raw(path, f.type, raw))) << label;
      std::vector<int16_t> decoded = sox_peer::read_le16(raw);
      ASSERT_EQ(decoded.size(), input.size()) << label;

      int got_rate = 0, count = 0, channels = 0;
      int16_t *ours = ReadLinearWaveformFile(path.c_str(), &got_rate, &count, &channels);
      ASSERT_NE(ours, nullptr) << label;
      EXPECT_EQ(got_rate, rate) << label;
      EXPECT_EQ(count, static_cast<int>(input.size())) << label;
      EXPECT_EQ(channels, 1);
      EXPECT_EQ(std::vector<int16_t>(ours, ours + count), decoded) << label;
      std::free(ours);

      // The codes of a law file come through unchanged, and equal our own encoding of the input.
      if (f.ours != AUDIO_ENCODING_LINEAR) {
        uint8_t *codes =
            static_cast<uint8_t *>(ReadWaveformFile(path.c_str(), nullptr, nullptr, nullptr, f.ours));
        ASSERT_NE(codes, nullptr) << label;
        // Two things are shown at once: the reader does not alter the codes, and sox and the G.711
        // functions here choose the same code for every sample of the signal.
        for (std::size_t i = 0; i < input.size(); ++i)
          ASSERT_EQ(codes[i], convert(input[i], AUDIO_ENCODING_LINEAR, f.ours)) << label << " sample " << i;
        std::free(codes);
      }
    }
  }
  // Law-coded WAVE files are not 16-bit PCM and are refused in words.
  for (const char *law : {"u-law", "a-law"}) {
    std::string path = dir.File(std::string("law-") + law + ".wav");
    ASSERT_TRUE(sox_peer::run(std::string(sox_peer::kSox) +
                              std::string(" -t raw -r 8000 -e signed-integer -b 16 -c 1 -L ") + sox_peer::quote(in) +
                              " -t wav -e " + law + std::string(" ") + sox_peer::quote(path)));
    // Starts only after sox has finished, so the text compared below comes from the reader alone.
    // The comparison is exact, so a second message or a changed word would fail it.
    OutputCapture capture;
    EXPECT_EQ(ReadLinearWaveformFile(path.c_str(), nullptr, nullptr, nullptr), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: riff_read_header: Don't understand the file audio format!\n");
  }
}

// Files that we write are read by sox with the same header fields and samples.
TEST(WaveformIoSox, SoxReadsWhatWeWrite) {
  if (!sox_peer::available()) GTEST_SKIP() << "sox is not installed";
  TempDir dir;
  std::vector<int16_t> input = signal(4000);
  // RIFF appears only with linear samples because the writer refuses it with a law. The last
  // member is the exact wording that soxi prints for the encoding.
  struct Ours {
    int kind;
    const char *sox_type;
    AudioEncoding encoding;
    const char *soxi_encoding;
  } cases[] = {
      {WAVEFORM_KIND_RIFF, "wav", AUDIO_ENCODING_LINEAR, "Signed Integer PCM"},
      {WAVEFORM_KIND_SPHERE, "sph", AUDIO_ENCODING_LINEAR, "Signed Integer PCM"},
      {WAVEFORM_KIND_SPHERE, "sph", AUDIO_ENCODING_MULAW, "u-law"},
      {WAVEFORM_KIND_SND, "au", AUDIO_ENCODING_LINEAR, "Signed Integer PCM"},
      {WAVEFORM_KIND_SND, "au", AUDIO_ENCODING_MULAW, "u-law"},
      {WAVEFORM_KIND_SND, "au", AUDIO_ENCODING_ALAW, "A-law"},
  };
  for (int rate : {8000, 16000}) {
    for (const Ours &c : cases) {
      std::string label =
          std::string(c.sox_type) + " " + encoding_name(c.encoding) + std::string(" ") + std::to_string(rate);
      // Rate, encoding and extension together keep the names apart: "sph" and "au" both occur with
      // linear and mu-law.
      std::string path =
          dir.File(std::string("ours") + std::to_string(rate) + encoding_name(c.encoding) + "." + c.sox_type);
      ASSERT_EQ(WriteWaveformFile(path.c_str(), input.data(), static_cast<int>(input.size()), rate,
                                  AUDIO_ENCODING_LINEAR, c.encoding, c.kind),
                static_cast<int>(input.size()))
          << label;
      std::string q = std::string(" ") + sox_peer::quote(path);  // soxi knows the type by the extension
      // The answers are compared as whole strings, so sox_peer::output has to return the text
      // without a line end. Rate, channels, length, encoding and sample size are asked one at a
      // time, which shows at once which header field is wrong.
      EXPECT_EQ(sox_peer::output(std::string("soxi -r") + q), std::to_string(rate)) << label;
      EXPECT_EQ(sox_peer::output(std::string("soxi -c") + q), "1") << label;
      EXPECT_EQ(sox_peer::output(std::string("soxi -s") + q), std::to_string(input.size())) << label;
      EXPECT_EQ(sox_peer::output(std::string("soxi -e") + q), c.soxi_encoding) << label;
      // Sample size follows from the file's encoding: 16 bits for linear and 8 for a law code,
      // although the input handed to the writer was 16-bit in each case.
      EXPECT_EQ(sox_peer::output(std::string("soxi -b") + q), c.encoding == AUDIO_ENCODING_LINEAR ? "16" : "8") << label;

      std::string raw = path + ".raw";
      ASSERT_TRUE(sox_peer::run(sox_to_raw(path, c.sox_type, raw))) << label;
      std::vector<int16_t> decoded = sox_peer::read_le16(raw);
      ASSERT_EQ(decoded.size(), input.size()) << label;
      for (std::size_t i = 0; i < input.size(); ++i) {
        // Encodes and decodes each input sample with our own functions to get the value sox should
        // find. For linear files both steps return the value unchanged, so sox must give back the
        // input itself.
        int expected =
            convert(convert(input[i], AUDIO_ENCODING_LINEAR, c.encoding), c.encoding, AUDIO_ENCODING_LINEAR);
        ASSERT_EQ(decoded[i], expected) << label << " sample " << i;
      }
    }
  }
}

}  // namespace
