// Mutated outside input into the front end's data files and the audio readers: typed vector text
// files, matrix files, waveform files of every kind and encoding, and audio format texts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/audio_format.h"
#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "client/mivra.h"
#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/config.h"
#include "robustness/mutator.h"
#include "support/be_writer.h"
#include "support/temp_dir.h"

namespace {

using mivra_robust::Fuzz;
using mivra_robust::TerminatedWithin;
using mivra_test::BeWriter;
using mivra_test::TempDir;

// Copies through iterators rather than as a C string, so zero bytes inside binary files are kept.
std::string Bytes(const BeWriter &w) { return std::string(w.data().begin(), w.data().end()); }

// ---- Vector text files --------------------------------------------------------------------------

void CheckFVector(const F_VECTOR *v, std::size_t file_size, const std::string &where) {
  // An ASSERT in this helper leaves only the helper, so a caller's loop goes on to its next
  // vector; Fuzz sees the recorded failure once the callback is done.
  ASSERT_GE(v->length, 0) << where;
  // Each value takes a character and a separator.
  ASSERT_LE(static_cast<std::size_t>(v->length), file_size / 2 + 1) << where;
  // The 16-byte text "0 3 0.5 1.0 0.5\n" gives a limit of 16 / 2 + 1 = 9 values; the extra one
  // allows for a last value without a separator. With length zero the pointer may be null, so it
  // is checked only for a positive length.
  if (v->length > 0) {
    ASSERT_NE(v->values, nullptr) << where;
    // The volatile sum forces each element to be read, so a length larger than the allocation
    // shows up under a memory sanitizer instead of being optimised away.
    volatile float sum = 0;
    for (int i = 0; i < v->length; ++i) sum = sum + v->values[i];
  }
}

TEST(Robustness, VectorTextFiles) {
  TempDir dir;
  const std::string path = dir.File("vector.txt");
  // Each text must be accepted by exactly one of the three readers. Between them they cover signs,
  // missing leading digits, exponents, hexadecimal floats, a value too small for a normal float
  // (1e-40), one near the float maximum, tabs and CR LF line ends.
  const std::vector<std::string> valid = {
      "0 3 0.5 1.0 0.5\n",
      "0 6 -1.25e-3 +2 .5 0x1.8p1 1e-40 3.4e38\n",
      "1 3\n2 1.5 -0.25\n1 7\n0\n",
      "2 2\n10 3 0.5 1.0 0.5\n4 2 1e3 2e3\n",
      "1\r\n2\r\n\t3 +1.5 -.25 2e-1\r\n1 0x1.8p1\r\n",
  };
  // Each input overwrites the same file and goes through all three readers, whatever type it
  // started as, since a mutation may turn one type into another.
  Fuzz("vector text file", valid, [&](const std::string &input, const std::string &where) {
    dir.Write("vector.txt", input);
    int accepted = 0;
    if (F_VECTOR *v = read_f_vector_file(path.c_str())) {
      CheckFVector(v, input.size(), where);
      free_f_vector(v);
      ++accepted;
    }
    if (VECTOR_OF_F_VECTORS *vs = read_vector_of_f_vectors_file(path.c_str())) {
      ASSERT_GE(vs->length, 0) << where;
      ASSERT_LE(static_cast<std::size_t>(vs->length), input.size() / 2 + 1) << where;
      // The limit on a single vector would let each of them claim the whole file. The running
      // total makes sure that together they hold no more values than the text has room for.
      std::size_t total = 0;
      for (int i = 0; i < vs->length; ++i) {
        ASSERT_NE(vs->vectors[i], nullptr) << where;
        CheckFVector(vs->vectors[i], input.size(), where);
        total += static_cast<std::size_t>(vs->vectors[i]->length);
      }
      ASSERT_LE(total, input.size() / 2 + 1) << where;
      free_vector_of_f_vectors(vs);
      ++accepted;
    }
    if (VECTOR_OF_OFFSET_F_VECTORS *vs = read_vector_of_offset_f_vectors_file(path.c_str())) {
      ASSERT_GE(vs->length, 0) << where;
      ASSERT_LE(static_cast<std::size_t>(vs->length), input.size() / 2 + 1) << where;
      // For this type only the pointers and lengths are checked; the values themselves are not
      // read.
      for (int i = 0; i < vs->length; ++i) {
        ASSERT_NE(vs->vectors[i], nullptr) << where;
        ASSERT_GE(vs->vectors[i]->length, 0) << where;
        ASSERT_LE(static_cast<std::size_t>(vs->vectors[i]->length), input.size() / 2 + 1) << where;
      }
      free_vector_of_offset_f_vectors(vs);
      ++accepted;
    }
    // After a mutation any number of readers may accept or refuse the file, so the count is
    // checked only for the unchanged input.
    if (mivra_robust::IsValidInput()) {
      ASSERT_EQ(accepted, 1) << where;  // the reader of its own type, and only that one
    }
  });
}

TEST(Robustness, MatrixFiles) {
  TempDir dir;
  const std::string path = dir.File("matrix.bin");
  // Builds the first text line, three binary integers and then the floats of all matrices in one
  // run. The values rise by 0.25 from -3.0, so 2 matrices of 3 by 4 hold 24 floats ending at 2.75;
  // a count of 0 writes none.
  auto matrix_file = [](const std::string &first, int count, int rows, int columns) {
    BeWriter w;
    w.Bytes(first).I32(count).I32(rows).I32(columns);
    for (int i = 0; i < count * rows * columns; ++i) w.F32(0.25f * i - 3.0f);
    return Bytes(w);
  };
  // The second file holds no matrices but still has a shape of 2 by 2, which is why the checks
  // below allow a count of 0 but want at least one row and column. Its first line also has leading
  // spaces and a CR LF end.
  const std::vector<std::string> valid = {matrix_file("3622\n", 2, 3, 4), matrix_file("  3622\r\n", 0, 2, 2),
                                          matrix_file("3622\n", 1, 1, 1), matrix_file("3622\n", 3, 5, 2)};
  Fuzz("matrix file", valid, [&](const std::string &input, const std::string &where) {
    dir.Write("matrix.bin", input);
    VECTOR_OF_F_MATRICES *m = read_vector_of_f_matrices(path.c_str());
    if (mivra_robust::IsValidInput()) {
      ASSERT_NE(m, nullptr) << where;
    }
    // Refusing a mutated file is a correct outcome, so there is nothing more to check.
    if (m == nullptr) return;
    ASSERT_GE(m->count, 0) << where;
    ASSERT_GE(m->rows, 1) << where;
    ASSERT_GE(m->columns, 1) << where;
    // The floats must all have been in the file.
    ASSERT_LE(static_cast<long double>(m->count) * m->rows * m->columns * 4, static_cast<long double>(input.size()))
        << where;
    volatile float sum = 0;
    for (int k = 0; k < m->count; ++k)
      for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->columns; ++j) sum = sum + m->matrices[k][i][j];
    free_vector_of_f_matrices(m);
  });
}

// ---- Waveform files -----------------------------------------------------------------------------

// Valid files of each kind and encoding, written by the library, and a few made by hand with
// the optional parts the writer leaves out.
std::vector<std::string> ValidWaveforms(const TempDir &dir) {
  std::vector<std::string> out;
  std::vector<int16_t> samples(300);
  // Spreads the samples over the 16-bit range without a random source, so the valid files, and
  // with them the replayed mutations, are the same in each run. For i = 1 the product shifted
  // right by 16 is 0x9e37, which becomes -25033.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i * 2654435761u) >> 16);
  const std::string path = dir.File("valid.wav");
  for (int kind : {WAVEFORM_KIND_SPHERE, WAVEFORM_KIND_RIFF, WAVEFORM_KIND_SND}) {
    for (AudioEncoding encoding : {AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_MULAW, AUDIO_ENCODING_ALAW}) {
      int written = WriteWaveformFile(path.c_str(), samples.data(), static_cast<int>(samples.size()), 8000,
                                      AUDIO_ENCODING_LINEAR, encoding, kind);
      // A pairing of kind and encoding that the library does not write in full is skipped. Seven
      // of the nine are expected to remain, and the caller's check of the total notices if more
      // drop out.
      if (written != static_cast<int>(samples.size())) continue;
      // The bytes are taken now because the next pass writes to the same path.
      out.push_back(mivra_test::ReadFile(path));
    }
  }
  // A SPHERE file with extra fields of both types.
  if (WaveformFile *f = WaveformFileCreate(path.c_str(), 16000, AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_SPHERE)) {
    WaveformFileSetStringField(f, "database_id", "robust test corpus");
    WaveformFileSetIntField(f, "channel_count", 1);
    WaveformFileSetStringField(f, "recording_date", "18-Dec-2026");
    WaveformFileSetStringField(f, "recording_time", "23:59:59.99");
    WaveformFileWriteLinear(f, samples.data(), 50);
    // Closed before the file is read back, so that the bytes taken are those of the finished file.
    WaveformFileClose(f);
    out.push_back(mivra_test::ReadFile(path));
  }
  // RIFF with a list chunk of odd size before the data and a fact chunk.
  BeWriter riff;
  riff.Bytes("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for "WAVE", 24 for the format chunk, 14 for
  // the list chunk with its padding, 12 for the fact chunk and 48 for the data chunk, 102 in all.
  // A chunk that changes size must be changed here too.
  riff.U32Le(4 + 8 + 16 + 8 + 5 + 1 + 8 + 4 + 8 + 40);
  riff.Bytes("WAVEfmt ");
  riff.U32Le(16);
  // The format fields are PCM (1), one channel, 8000 samples a second, 16000 bytes a second, 2
  // bytes a frame and 16 bits a sample. The byte rate follows from 8000 * 2.
  riff.U16Le(1);
  riff.U16Le(1);
  riff.U32Le(8000);
  riff.U32Le(16000);
  riff.U16Le(2);
  riff.U16Le(16);
  riff.Bytes("LIST");
  // The stated size is 5, and the zero byte written after the text is padding that the size does
  // not count. A reader that fails to skip it looks for the next chunk one byte early.
  riff.U32Le(5);
  riff.Bytes("INFOx").U8(0);
  riff.Bytes("fact");
  riff.U32Le(4);
  // The fact chunk gives the number of samples, which must match the 40 data bytes: 40 / 2 = 20.
  riff.U32Le(20);
  riff.Bytes("data");
  riff.U32Le(40);
  for (int i = 0; i < 20; ++i) riff.U16Le(static_cast<std::uint16_t>(i * 1000));
  out.push_back(Bytes(riff));
  // .snd with an annotation, mu-law.
  BeWriter snd;
  snd.Bytes(".snd").U32(32).U32(16).U32(1).U32(8000).U32(1).Bytes("annotation");
  snd.U8(0).U8(0);
  for (int i = 0; i < 16; ++i) snd.U8(static_cast<std::uint8_t>(i * 15));
  out.push_back(Bytes(snd));
  return out;
}

void CheckOpenWaveform(WaveformFile *f, std::size_t file_size, const std::string &where) {
  // A count of -1 passes as well; the check of the file size below then amounts to little more
  // than a limit on the data offset.
  ASSERT_GE(f->num_samples, -1) << where;
  ASSERT_TRUE(f->bytes_per_sample == 1 || f->bytes_per_sample == 2) << where << " bytes " << f->bytes_per_sample;
  ASSERT_GE(f->data_offset, 0) << where;
  // Widened to long long before multiplying, so a huge sample count cannot wrap and pass. Twenty
  // 2-byte samples at offset 70 need a file of at least 110 bytes.
  ASSERT_LE(static_cast<long long>(f->num_samples) * f->bytes_per_sample + f->data_offset,
            static_cast<long long>(file_size))
      << where;
  ASSERT_LE(f->fields.size(), static_cast<std::size_t>(kWaveformMaxHeaderFields)) << where;
  for (const HeaderField &field : f->fields) {
    ASSERT_LE(field.name.size(), file_size) << where;
    ASSERT_LE(field.string_value.size(), file_size) << where;
    // Looking a field up by its own name must find something. With duplicate names it is enough
    // that one of them is found, as the result is not compared with this field.
    ASSERT_EQ(WaveformFileGetField(f, field.name.c_str()) != nullptr, true) << where;
  }
  // sizeof gives the size of the member itself, so the search for the terminator stays inside it.
  ASSERT_TRUE(TerminatedWithin(f->recording_date, sizeof f->recording_date)) << where;
  ASSERT_TRUE(TerminatedWithin(f->recording_time, sizeof f->recording_time)) << where;
}

TEST(Robustness, WaveformFiles) {
  TempDir dir;
  const std::vector<std::string> valid = ValidWaveforms(dir);
  // Seven files from the loop and three with optional parts. Without this check, a kind that the
  // library stopped writing would drop out of the fuzzing silently.
  ASSERT_EQ(valid.size(), 10u);  // RIFF files hold linear samples only
  const std::string path = dir.File("fuzz.wav");
  Fuzz("waveform file", valid, [&](const std::string &input, const std::string &where) {
    dir.Write("fuzz.wav", input);
    // The results are ignored, as a mutated file may be of any kind or none; the calls only have
    // to survive the input.
    IsSphereFile(path.c_str());
    IsRiffFile(path.c_str());
    IsSndFile(path.c_str());
    // The value 77 is not one of the named encodings. The reader must still return a buffer for a
    // valid file when asked for it, as the check inside the loop covers all four requests.
    for (AudioEncoding wanted : {AudioEncoding{AUDIO_ENCODING_LINEAR}, AudioEncoding{AUDIO_ENCODING_MULAW}, AudioEncoding{AUDIO_ENCODING_ALAW}, AudioEncoding{77}}) {
      // Starting at -1 makes a count or channel number that the reader forgot to set fail the
      // checks below.
      int rate = -1, count = -1, channels = -1;
      void *buffer = ReadWaveformFile(path.c_str(), &rate, &count, &channels, wanted);
      if (mivra_robust::IsValidInput()) {
        ASSERT_NE(buffer, nullptr) << where;
      }
      if (buffer == nullptr) continue;
      ASSERT_GE(count, 1) << where;
      // Each sample came from at least one byte of the file.
      ASSERT_LE(static_cast<std::size_t>(count), input.size()) << where;
      ASSERT_EQ(channels, 1) << where;
      // The caller owns the returned buffer and releases it with free, once for each encoding.
      std::free(buffer);
    }
    WaveformFile *f = WaveformFileOpenRead(path.c_str());
    if (f == nullptr) return;
    CheckOpenWaveform(f, input.size(), where);
    // A failed ASSERT inside the helper returns only from the helper, so the failure has to be
    // looked up here, and the file closed, before reading on with a bad state.
    if (::testing::Test::HasFatalFailure()) {
      WaveformFileClose(f);
      return;
    }
    // Reads in pieces of every encoding until the end.
    std::vector<int16_t> linear(97);
    std::vector<uint8_t> codes(61);
    long long total = 0;
    // The limit on steps ends the loop even if a damaged file keeps a reader from ever reporting
    // the end.
    for (int steps = 0; steps < 100000; ++steps) {
      int got;
      switch (steps % 3) {
        case 0: got = WaveformFileReadLinear(f, linear.data(), static_cast<int>(linear.size())); break;
        case 1: got = WaveformFileReadMulaw(f, codes.data(), static_cast<int>(codes.size())); break;
        default: got = WaveformFileReadAlaw(f, codes.data(), static_cast<int>(codes.size())); break;
      }
      ASSERT_GE(got, 0) << where;
      ASSERT_LE(got, static_cast<int>(linear.size())) << where;
      if (got == 0) break;
      total += got;
      // Checks the sum of all pieces against the file, in stored bytes: 300 linear samples stand
      // for 600 bytes.
      ASSERT_LE(total * f->bytes_per_sample, static_cast<long long>(input.size())) << where;
    }
    WaveformFileClose(f);
  }, 250);
}

// ---- Audio format texts -------------------------------------------------------------------------

TEST(Robustness, AudioFormatTexts) {
  const std::vector<std::string> valid = {"8K-16bit-linear", "16K-8bit-mulaw", "11025-8bit-alaw", "8K", "44100-16bit-linear16"};
  Fuzz("audio format text", valid, [&](const std::string &input, const std::string &where) {
    // Cuts the input at its first zero byte, where the parser stops too. Otherwise text.size()
    // would count bytes the parser cannot see, and the limit on the used length would be too
    // loose.
    const std::string text = input.c_str();
    // The first pass calls the internal functions and the second the exported wrappers, with the
    // same expectations for both.
    for (int exported = 0; exported < 2; ++exported) {
      AudioFormat format = {0, 0, 0};
      int used = exported ? AudioFormatSetFromStringPublicWrapper(&format, text.c_str())
                          : AudioFormatSetFromString(&format, text.c_str());
      ASSERT_GE(used, 0) << where;
      if (mivra_robust::IsValidInput()) {
        ASSERT_GT(used, 0) << where;
      }
      ASSERT_LE(static_cast<std::size_t>(used), text.size()) << where;
      // Most inputs are not encoding names; only the range of the result is checked, not which
      // encoding comes out.
      AudioEncoding encoding = exported ? AudioEncodingFromStringPublicWrapper(text.c_str())
                                        : AudioEncodingFromString(text.c_str());
      ASSERT_GE(encoding, 0) << where;
      ASSERT_LE(encoding, 3) << where;
      // Zero characters used means the text was refused, so the format is not used any further.
      if (used == 0) continue;
      for (int size : {1, 4, 12, 64}) {
        // The function is told of size bytes but the buffer has 8 more, filled with 'x'. A write
        // past the stated size lands there and is found by the comparison below, even without a
        // sanitizer.
        std::vector<char> buffer(static_cast<std::size_t>(size) + 8, 'x');
        char *written = exported ? AudioFormatConvertToStringPublicWrapper(&format, buffer.data(), size)
                                 : AudioFormatConvertToString(&format, buffer.data(), size);
        // Null is allowed, for instance when the text does not fit into 1 byte; the guard bytes
        // are checked in that case too.
        if (written != nullptr) {
          ASSERT_TRUE(TerminatedWithin(buffer.data(), static_cast<std::size_t>(size))) << where;
        }
        for (std::size_t i = static_cast<std::size_t>(size); i < buffer.size(); ++i) {
          ASSERT_EQ(buffer[i], 'x') << where;
        }
      }
      AudioFormat list[3] = {format, {8000, 16, 3}, {0, 0, 0}};
      AudioFormat out[4];
      int n = AudioFormatsIntersection(list, 3, &format, 1, out, 4);
      ASSERT_GE(n, 0) << where;
      ASSERT_LE(n, 4) << where;
      // Room for 2 results is less than the 3 formats in the list, so the union has to respect its
      // limit rather than the size of its input.
      n = AudioFormatsUnion(list, 3, &format, 1, out, 2);
      ASSERT_GE(n, 0) << where;
      ASSERT_LE(n, 2) << where;
    }
  });
}

}  // namespace

namespace {

// Paths that name no regular file, or nothing at all: every reader refuses them (the retrying
// opener returns at once through the sleep hook).
TEST(Robustness, PathsThatAreNotRegularFiles) {
  // Fuzz normally does this, but this test does not go through it. Without the sleep hook the
  // retries on a missing file would really wait.
  mivra_robust::InstallHarness();
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "sub");
  const std::string sub = dir.File("sub");
  const std::string missing = dir.File("missing");
  for (const std::string &path : {sub, missing, std::string("/dev/null"), std::string("")}) {
    // The same checks run for each path, so a failure has to name the path it came from.
    SCOPED_TRACE(path);
    EXPECT_EQ(read_f_vector_file(path.c_str()), nullptr);
    EXPECT_EQ(read_vector_of_f_vectors_file(path.c_str()), nullptr);
    EXPECT_EQ(read_vector_of_offset_f_vectors_file(path.c_str()), nullptr);
    EXPECT_EQ(read_vector_of_f_matrices(path.c_str()), nullptr);
    EXPECT_EQ(WaveformFileOpenRead(path.c_str()), nullptr);
    // The output pointers are null as well, so refusing a file must not write through them.
    EXPECT_EQ(ReadWaveformFile(path.c_str(), nullptr, nullptr, nullptr, AUDIO_ENCODING_LINEAR), nullptr);
    EXPECT_EQ(IsSphereFile(path.c_str()) + IsRiffFile(path.c_str()) + IsSndFile(path.c_str()), 0);
    EXPECT_EQ(TokenStreamNewFromFilePublicWrapper(path.c_str()), nullptr);
    int status = -1;
    // A device that reads as empty is an empty configuration file.
    VoxiraConfig *config = VoxiraConfigFromFilenamePublicWrapper(nullptr, path.c_str(), "x", 1, 1, &status);
    EXPECT_TRUE(config == nullptr || (path == "/dev/null" && config->count == 0));
    // Called without a check, so it also has to cope with the null that a refused path gives.
    VoxiraConfigFreePublicWrapper(config);
  }
  // Null names are tried outside the loop because a std::string cannot hold one.
  EXPECT_EQ(read_f_vector_file(nullptr), nullptr);
  EXPECT_EQ(read_vector_of_f_matrices(nullptr), nullptr);
  EXPECT_EQ(WaveformFileOpenRead(nullptr), nullptr);
  EXPECT_EQ(ReadLinearWaveformFile(nullptr, nullptr, nullptr, nullptr), nullptr);
}

}  // namespace
