// Inputs generated field by field rather than byte by byte: waveform headers made of random
// fields and chunks, and token streams made of random tokens whose declared lengths disagree
// with their text. Byte mutations rarely keep enough of a header intact to reach these paths.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "robustness/mutator.h"
#include "support/be_writer.h"
#include "support/temp_dir.h"
#include "utilities/token_stream.h"

namespace {

using mivra_robust::BeginCase;
using mivra_robust::EndCase;
using mivra_robust::Mutation;
using mivra_robust::TerminatedWithin;
using mivra_test::BeWriter;
using mivra_test::TempDir;

// Builds SPHERE, RIFF and .snd files and token-stream texts from a seeded Generator, reads them
// back and checks the results against the size of the input. The three waveform tests supply only
// a function that makes bytes; RunGeneratedWaveforms writes them to a file, passes it to
// CheckWaveform and counts how many files opened. The token-stream test runs a similar loop of its
// own. A case's Generator is seeded from the base seed, an offset and the case number, so one case
// can be made again without running those before it. Both loops stop at the first failing case and
// print its input.
constexpr int kCases = 600;

class Generator {
 public:
  explicit Generator(std::uint32_t seed) : rng_(seed) {}
  // The result lies in 0..n-1. An n of 0 gives 0 without drawing a number, so callers may pass an
  // empty range.
  std::uint32_t Below(std::uint32_t n) { return n == 0 ? 0 : rng_() % n; }
  // True about once in n draws, and without exception for n of 0 or 1.
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  // A number that is usually small and sometimes extreme.
  long long Number() {
    // The values sit on the edges of 8, 16 and 32 bits, and 2^40 lies beyond them. Callers that
    // cast to 32 bits get wrapped values: -1 becomes 4294967295 and 2^40 becomes 0.
    static const long long kExtremes[] = {0, 1, 2, -1, 255, 256, 65535, 65536, 2147483647LL, -2147483647LL - 1,
                                          4294967295LL, 1LL << 40, -(1LL << 40)};
    if (OneIn(3)) return kExtremes[Below(sizeof kExtremes / sizeof kExtremes[0])];
    return static_cast<long long>(Below(20000));
  }
  std::string Text(std::size_t max) {
    std::string s(Below(static_cast<std::uint32_t>(max) + 1), ' ');
    // About one character in four is an arbitrary byte, NUL and line ends included, so the text
    // can break a line or end a C string early. The others are lower-case letters.
    for (char &c : s) c = static_cast<char>(OneIn(4) ? rng_() : 'a' + Below(26));
    return s;
  }
  std::mt19937 &rng() { return rng_; }

 private:
  std::mt19937 rng_;
};

std::string ToString(const BeWriter &w) { return std::string(w.data().begin(), w.data().end()); }

// True when the file opened (so that a generator can show it reaches past the headers).
bool CheckWaveform(const std::string &path, std::size_t file_size, const std::string &where) {
  for (AudioEncoding wanted : {AudioEncoding{AUDIO_ENCODING_LINEAR}, AudioEncoding{AUDIO_ENCODING_MULAW},
                               AudioEncoding{AUDIO_ENCODING_ALAW}}) {
    // Starting at -1 makes the check below fail if samples come back without a count.
    int count = -1;
    void *samples = ReadWaveformFile(path.c_str(), nullptr, &count, nullptr, wanted);
    if (samples != nullptr) {
      EXPECT_GE(count, 1) << where;
      // A stored sample takes at least one byte, so a count above the file size could only come
      // from a header that was believed.
      EXPECT_LE(static_cast<std::size_t>(count), file_size) << where;
    }
    std::free(samples);
  }
  WaveformFile *f = WaveformFileOpenRead(path.c_str());
  if (f == nullptr) return false;
  EXPECT_TRUE(f->bytes_per_sample == 1 || f->bytes_per_sample == 2) << where;
  // The product is widened to 64 bits first; 2147483647 samples of 2 bytes would overflow a 32-bit
  // int and could slip under the file size.
  EXPECT_LE(static_cast<long long>(f->num_samples) * f->bytes_per_sample + f->data_offset,
            static_cast<long long>(file_size))
      << where;
  EXPECT_LE(f->fields.size(), static_cast<std::size_t>(kWaveformMaxHeaderFields)) << where;
  EXPECT_TRUE(TerminatedWithin(f->recording_date, sizeof f->recording_date)) << where;
  EXPECT_TRUE(TerminatedWithin(f->recording_time, sizeof f->recording_time)) << where;
  // The buffer is smaller than many of the generated files, so reading takes several calls: 1500
  // samples come as four blocks of 333 and one of 168.
  std::vector<int16_t> samples(333);
  long long total = 0;
  for (int got; (got = WaveformFileReadLinear(f, samples.data(), static_cast<int>(samples.size()))) > 0;) {
    total += got;
    // Ends the loop if the reader hands out more than it declared; the check after the loop then
    // reports it.
    if (total > f->num_samples) break;
  }
  EXPECT_LE(total, static_cast<long long>(f->num_samples)) << where;
  WaveformFileClose(f);
  return true;
}

// Writes each generated file and reads it back; enough of them must get past their headers for
// the reads to be exercised.
template <typename Make>
void RunGeneratedWaveforms(const char *label, std::uint32_t seed_offset, const char *file_name, Make make) {
  mivra_robust::InstallHarness();
  TempDir dir;
  const std::string path = dir.File(file_name);
  int opened = 0;
  const int cases = mivra_robust::IterationsFor(kCases);
  for (int i = 0; i < cases; ++i) {
    // The tests' offsets lie far enough apart that, at 600 cases, their seeds do not overlap: 1000
    // to 1599, 5000 to 5599, 9000 to 9599.
    const std::uint32_t seed = mivra_robust::kBaseSeed + seed_offset + static_cast<std::uint32_t>(i);
    Generator g(seed);
    std::string where = BeginCase(label, i, seed, Mutation::kNone);
    // The make function must draw only from g, or the reported seed would not rebuild the same
    // bytes.
    std::string bytes = make(g);
    dir.Write(file_name, bytes);
    opened += CheckWaveform(path, bytes.size(), where);
    EndCase();
    // HasFailure stays true for the rest of the test, so going on would blame the later cases too.
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "first failing case: " << where << "\ninput: " << mivra_robust::Escaped(bytes);
      return;
    }
  }
  // With 600 cases at least 20 files must open. This catches a generator whose files are nearly
  // all refused at the header, which would leave the sample reads untested.
  EXPECT_GE(opened, cases / 30);
}

TEST(RobustnessStructured, SphereHeadersOfRandomFields) {
  static const char *const kNames[] = {"channel_count",  "sample_count",      "sample_rate",    "sample_n_bytes",
                                       "sample_coding",  "sample_byte_format", "sample_min",     "sample_max",
                                       "recording_date", "recording_time",     "sample_sig_bits", "database_id"};
  static const char *const kWords[] = {"pcm", "ulaw", "alaw", "mu-law", "a-law", "01", "10", "1", "",
                                       "0123456789012345678901234567890123456789012345678901234567890"};
  RunGeneratedWaveforms("random SPHERE header", 1000u, "random.sph", [](Generator &g) {
    long long header_size = g.OneIn(3) ? g.Number() : 1024;
    std::string text = g.OneIn(10) ? "NIST_1A\r\n" : "NIST_1A\n";
    text += "   " + std::to_string(header_size) + "\n";
    if (!g.OneIn(4)) {
      // A core that a reader accepts, so that the random fields after it decide.
      const bool linear = g.OneIn(2);
      text += "channel_count -i 1\nsample_count -i " + std::to_string(1 + g.Below(1000)) +
              "\nsample_rate -i 8000\nsample_n_bytes -i " + (linear ? "2" : "1") + "\n";
      // The 4 after -s is the length of the value, the four letters of alaw.
      if (!linear && g.OneIn(2)) text += "sample_coding -s4 alaw\n";
    }
    // Usually 0 to 5 fields, but one file in ten draws from 0 to 399, to try the
    // kWaveformMaxHeaderFields limit that CheckWaveform tests.
    int fields = static_cast<int>(g.Below(g.OneIn(10) ? 400 : 6));
    for (int k = 0; k < fields; ++k) {
      std::string name = g.OneIn(8) ? g.Text(12) : kNames[g.Below(sizeof kNames / sizeof kNames[0])];
      if (g.OneIn(2)) {
        text += name + " -i " + std::to_string(g.Number()) + "\n";
      } else {
        std::string value = g.OneIn(3) ? g.Text(80) : kWords[g.Below(sizeof kWords / sizeof kWords[0])];
        text += name + " -s" + std::to_string(value.size()) + " " + value + "\n";
      }
      if (g.OneIn(30)) text += std::string(g.Below(1200), 'x') + "\n";  // a line longer than a line buffer
    }
    if (!g.OneIn(5)) text += "end_head\n";
    // Padding to 1024 bytes matches the header size declared in most files, so the samples start
    // where the header says. One short header in four stays unpadded and its data follows at once.
    // The size test keeps resize from cutting a longer text.
    if (text.size() < 1024 && !g.OneIn(4)) text.resize(1024, ' ');
    std::string data = g.Text(g.OneIn(2) ? 64 : 3000);
    return text + data;
  });
}

TEST(RobustnessStructured, RiffFilesOfRandomChunks) {
  RunGeneratedWaveforms("random RIFF chunks", 5000u, "random.wav", [](Generator &g) {
    BeWriter w;
    w.Bytes("RIFF");
    w.U32Le(static_cast<std::uint32_t>(g.Number()));
    w.Bytes("WAVE");
    int chunks = 1 + static_cast<int>(g.Below(6));
    // Half of the files have a plausible fmt chunk and a data chunk in their sequence.
    const bool plausible = g.OneIn(2);
    // fmt_at falls in the first chunks positions and the forced data chunk takes the last one, so
    // the format precedes it. With chunks = 3 the loop runs k = 0 to 4, fmt_at is 0 to 2 and the
    // data chunk is at 4.
    const int fmt_at = static_cast<int>(g.Below(static_cast<std::uint32_t>(chunks)));
    for (int k = 0; k < chunks + (plausible ? 2 : 0); ++k) {
      std::uint32_t kind = g.Below(4);
      if (plausible) {
        if (k == fmt_at) {
          w.Bytes("fmt ");
          w.U32Le(16);
          // Linear PCM, one channel, 8000 samples a second: 8000 * 2 = 16000 bytes a second, 2
          // bytes a frame, 16 bits a sample.
          w.U16Le(1);
          w.U16Le(1);
          w.U32Le(8000);
          w.U32Le(16000);
          w.U16Le(2);
          w.U16Le(16);
          continue;
        }
        if (k == chunks + 1) kind = 1;
      }
      switch (kind) {
        case 0: {  // fmt with random or plausible fields
          w.Bytes("fmt ");
          std::uint32_t length = g.OneIn(3) ? static_cast<std::uint32_t>(g.Number()) : 16 + 2 * g.Below(3);
          w.U32Le(length);
          w.U16Le(g.OneIn(4) ? static_cast<std::uint16_t>(g.Number()) : 1);
          w.U16Le(g.OneIn(4) ? static_cast<std::uint16_t>(g.Number()) : 1);
          w.U32Le(static_cast<std::uint32_t>(g.OneIn(3) ? g.Number() : 8000));
          w.U32Le(static_cast<std::uint32_t>(g.Number()));
          w.U16Le(static_cast<std::uint16_t>(g.Number()));
          w.U16Le(g.OneIn(4) ? static_cast<std::uint16_t>(g.Number()) : 16);
          // The fields above fill the first 16 bytes. The rest of the declared length is zeros up
          // to 40, so a claim of 4294967295 adds 24 bytes, not gigabytes.
          for (std::uint32_t extra = 16; extra < length && extra < 40; ++extra) w.U8(0);
          break;
        }
        case 1: {  // data with a length that may disagree with what follows
          w.Bytes("data");
          std::uint32_t length = static_cast<std::uint32_t>(g.OneIn(2) ? g.Number() : 2 * g.Below(500));
          w.U32Le(length);
          // Drawn apart from the declared length, so the chunk may hold less or more than it
          // claims.
          std::size_t bytes = g.Below(1200);
          for (std::size_t b = 0; b < bytes; ++b) w.U8(static_cast<std::uint8_t>(g.rng()()));
          break;
        }
        default: {  // another chunk, maybe of odd length
          // Appending four blanks and cutting to four keeps the chunk name exactly four bytes,
          // even for a shorter or empty random text.
          w.Bytes(g.OneIn(2) ? "LIST" : g.Text(4).append(4, ' ').substr(0, 4));
          std::uint32_t length = static_cast<std::uint32_t>(g.OneIn(3) ? g.Number() : g.Below(20));
          w.U32Le(length);
          // The body stops at 64 bytes whatever the length claims. No pad byte follows an odd
          // length, so a reader that skips one lands a byte inside the next chunk.
          for (std::uint32_t b = 0; b < length && b < 64; ++b) w.U8(static_cast<std::uint8_t>(g.rng()()));
          break;
        }
      }
    }
    std::string bytes = ToString(w);
    // A quarter of the files are cut at a random point, from empty to whole.
    if (g.OneIn(4)) bytes.resize(g.Below(static_cast<std::uint32_t>(bytes.size()) + 1));
    return bytes;
  });
}

TEST(RobustnessStructured, SndHeadersOfRandomWords) {
  RunGeneratedWaveforms("random .snd header", 9000u, "random.snd", [](Generator &g) {
    BeWriter w;
    bool swapped = g.OneIn(2);
    auto word = [&](std::uint32_t v) {
      if (swapped) {
        w.U32Le(v);
      } else {
        w.U32(v);
      }
    };
    word(0x2e736e64u);
    // Half of the offsets are 24 to 63; 24 is the size of the six header words, so those point at
    // or shortly after the end of the header.
    word(static_cast<std::uint32_t>(g.OneIn(2) ? 24 + g.Below(40) : g.Number()));
    // In this format 0xffffffff means that the data size is unknown, so the reader has to take it
    // from the file.
    word(static_cast<std::uint32_t>(g.OneIn(3) ? 0xffffffffu : g.Number()));
    // The usual branch gives 1, 3, 27 or 29: 1 or 3, plus 26 in a third of those cases.
    word(static_cast<std::uint32_t>(g.OneIn(2) ? 1 + 2 * g.Below(2) + (g.OneIn(3) ? 26 : 0) : g.Number()));
    word(static_cast<std::uint32_t>(g.OneIn(2) ? 8000 : g.Number()));
    word(static_cast<std::uint32_t>(g.OneIn(2) ? 1 : g.Number()));
    std::string bytes = ToString(w) + g.Text(g.OneIn(2) ? 100 : 3000);
    return bytes;
  });
}

TEST(RobustnessStructured, TokenStreamsOfRandomTokens) {
  mivra_robust::InstallHarness();
  const int cases = mivra_robust::IterationsFor(4 * kCases);
  for (int i = 0; i < cases; ++i) {
    Generator g(mivra_robust::kBaseSeed + 20000u + static_cast<std::uint32_t>(i));
    std::string where = BeginCase("random token stream", i, mivra_robust::kBaseSeed + 20000u + i, Mutation::kNone);
    static const char kDelimiters[] = "|#/~";
    const char d = kDelimiters[g.Below(4)];
    std::string text = std::string("TokenStream") + d;
    static const char *const kIllegal[] = {"", "09", "090a", "0d0a09", "7c", "00", "zz", "0"};
    const char *illegal = kIllegal[g.Below(sizeof kIllegal / sizeof kIllegal[0])];
    // Two hex digits stand for one character, so "0d0a09" declares 3. One stream in four declares
    // an unrelated number instead.
    long long declared = g.OneIn(4) ? g.Number() : static_cast<long long>(std::strlen(illegal) / 2);
    text += std::to_string(declared) + d + illegal + d;
    int tokens = static_cast<int>(g.Below(12));
    for (int k = 0; k < tokens; ++k) {
      switch (g.Below(4)) {
        case 0: text += std::string("i") + d + std::to_string(g.Number()) + d; break;
        // 1e999 is beyond the range of a double, so its conversion overflows.
        case 1: text += std::string("d") + d + (g.OneIn(3) ? "1e999" : std::to_string(g.Below(1000)) + ".5") + d; break;
        case 2: {
          std::string body = g.Text(20);
          for (char &c : body) {
            // The stream is passed on as a C string, and a NUL here would cut off the tokens that
            // follow.
            if (c == '\0') c = 'z';
          }
          long long length = g.OneIn(3) ? g.Number() : static_cast<long long>(body.size());
          text += std::string("s") + d + std::to_string(length) + d + body + d;
          break;
        }
        default: text += g.Text(6); break;
      }
    }
    if (g.OneIn(4)) text.resize(g.Below(static_cast<std::uint32_t>(text.size()) + 1));
    TokenStream *s = TokenStreamNewFromString(text.c_str());
    if (s != nullptr) {
      const int length = static_cast<int>(std::strlen(s->text));
      for (int steps = 0; steps <= length && !TokenStreamIsAtEOF(s); ++steps) {
        const int before = s->cursor;
        if (TokenStreamNextTokenIsString(s)) {
          int claimed = TokenStreamGetNextStringLength(s);
          // One byte more than the claim leaves room for the terminator. Negative or very large
          // claims get 16 bytes, so 2147483647 neither overflows in the addition nor is allocated.
          int size = claimed >= 0 && claimed < 4096 ? claimed + 1 : 16;
          // The 8 bytes past size are a guard: they must still hold x after the grab.
          std::vector<char> buffer(static_cast<std::size_t>(size) + 8, 'x');
          int got = TokenStreamGrabString(s, buffer.data(), size);
          EXPECT_TRUE(TerminatedWithin(buffer.data(), static_cast<std::size_t>(size))) << where;
          for (std::size_t b = static_cast<std::size_t>(size); b < buffer.size(); ++b) EXPECT_EQ(buffer[b], 'x') << where;
          EXPECT_LE(got, length) << where;
        } else if (TokenStreamNextTokenIsInt(s)) {
          TokenStreamGrabInt(s);
        } else if (TokenStreamNextTokenIsDouble(s)) {
          TokenStreamGrabDouble(s);
        }
        EXPECT_LE(s->cursor, s->length) << where;
        // A token of no known kind, or a refused grab, leaves the cursor in place; further steps
        // would meet the same token.
        if (s->cursor == before) break;
      }
      TokenStreamDelete(s);
    }
    EndCase();
    if (::testing::Test::HasFailure()) {
      ADD_FAILURE() << "first failing case: " << where << "\ninput: " << mivra_robust::Escaped(text);
      return;
    }
  }
}

}  // namespace
