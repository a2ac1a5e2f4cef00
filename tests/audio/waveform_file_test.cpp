/*
 * Exercises the handle-level waveform calls on real files in a temporary directory: SPHERE headers
 * as written and as read, header fields, sample transfers and writes that fail part-way. Input
 * files are either built byte by byte with sphere_file and samples_in_order, or written by the
 * library and then compared as raw bytes. An opened handle is drained through read_all, so that
 * decoded samples can be compared as one vector. Where the error text matters, an OutputCapture is
 * stopped before its text is compared.
 */
#include "audio/byte_order.h"
#include "audio/waveform_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "audio/g711.h"
#include "audio/waveform_io.h"
#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::BeWriter;
using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::SplitLines;
using mivra_test::TempDir;

namespace {

// Covers both signs, both full-scale ends and values whose two bytes differ, so a wrong byte order
// shows: 4660 is 0x1234 and would come back as 0x3412. Several tests hard-code the length as 10
// samples or 20 bytes, so adding a value here means changing them too.
const std::vector<int16_t> kSamples = {0, 1, -1, 256, -256, 32767, -32768, 4660, -22136, 99};

// A SPHERE file from header lines (padded to `size` bytes) and payload bytes.
std::string sphere_file(const TempDir &dir, const std::string &name, const std::vector<std::string> &lines,
                        const std::vector<uint8_t> &payload, std::size_t size = 1024,
                        const char *eol = "\n") {
  // The second line states the header size in bytes, and the samples begin at exactly that offset.
  // With the default size it reads "   1024".
  std::string header = "NIST_1A" + std::string(eol) + std::string("   ") + std::to_string(size) + eol;
  for (const std::string &line : lines) header += line + eol;
  header += "end_head" + std::string(eol);
  // Pads with spaces up to the stated size. The same call would cut off a header longer than
  // `size`, so the lines passed in have to fit.
  header.resize(size, ' ');
  std::vector<uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  std::string path = dir.File(name);
  BeWriter().Bytes(bytes).WriteFile(path);
  return path;
}

// Splits samples into bytes with shifts instead of copying memory, so the result is the same on
// every host: 4660 gives 0x12, 0x34 with high_first and 0x34, 0x12 without.
std::vector<uint8_t> samples_in_order(const std::vector<int16_t> &samples, bool high_first) {
  std::vector<uint8_t> out;
  for (int16_t s : samples) {
    // Going through an unsigned value keeps the sign bit out of the shift: -256 becomes 0xFF00 and
    // yields 0xFF and 0x00.
    uint16_t v = static_cast<uint16_t>(s);
    out.push_back(static_cast<uint8_t>(high_first ? v >> 8 : v & 0xFF));
    out.push_back(static_cast<uint8_t>(high_first ? v & 0xFF : v >> 8));
  }
  return out;
}

// A complete header for one-channel 16-bit PCM; "10" means high byte first and "01" low byte
// first. The order of the lines matters to RefusedHeaders, which replaces them by index: 0
// channels, 1 count, 2 rate, 3 bytes per sample, 4 byte format, 5 coding.
std::vector<std::string> pcm_lines(std::size_t count, const char *byte_format) {
  return {
      "channel_count -i 1",  std::string("sample_count -i ") + std::to_string(count),           "sample_rate -i 16000",
      "sample_n_bytes -i 2", std::string("sample_byte_format -s2 ") + byte_format, "sample_coding -s3 pcm"};
}

// Requests five samples more than the file says it holds. A reader that ran past the end of the
// data would thus return a longer vector and fail the comparison, instead of being stopped by the
// size of the request.
std::vector<int16_t> read_all(WaveformFile *file) {
  // The count can be -1; without the clamp to 0 its conversion to size_t would ask for an enormous
  // vector.
  std::vector<int16_t> samples(static_cast<std::size_t>(std::max(WaveformFileNumSamples(file), 0)) + 5);
  int got = WaveformFileReadLinear(file, samples.data(), static_cast<int>(samples.size()));
  samples.resize(static_cast<std::size_t>(std::max(got, 0)));
  return samples;
}

TEST(SphereFile, WrittenHeaderAndSamples) {
  TempDir dir;
  std::vector<int16_t> samples(16000);
  // The formula stays within -10000 to 10000, so the two values set next are the only minimum and
  // maximum, and the header's sample_min and sample_max can be foretold.
  for (int i = 0; i < 16000; ++i) samples[i] = static_cast<int16_t>((i * 37) % 20001 - 10000);
  samples[5] = -12345;
  samples[6] = 23456;
  std::string path = dir.File("utt.wv1");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), samples.data(), 16000, 16000, AUDIO_ENCODING_LINEAR,
                              AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_SPHERE),
            16000);
  std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 1024u + 32000u);
  EXPECT_EQ(bytes[1023], '\n');
  std::string header = bytes.substr(0, 1024);
  std::size_t end = header.find("end_head\n");
  ASSERT_NE(end, std::string::npos);
  // The search starts just after "end_head\n", which is 9 characters long. The first character
  // that is not a space has to be the newline that closes the 1024-byte block.
  EXPECT_EQ(header.find_first_not_of(' ', end + 9), 1023u);  // spaces up to byte 1022
  std::vector<std::string> lines = SplitLines(header.substr(0, end + 9));
  std::vector<std::string> expected = {"NIST_1A",
                                       "   1024",
                                       "channel_count -i 1",
                                       "sample_count -i 16000",
                                       "sample_rate -i 16000",
                                       "sample_n_bytes -i 2",
                                       "sample_sig_bits -i 16",
                                       "sample_coding -s3 pcm",
                                       "sample_byte_format -s2 10",
                                       "recording_date -s11 ",
                                       "recording_time -s11 ",
                                       "sample_min -i -12345",
                                       "sample_max -i 23456",
                                       "end_head"};
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 9 || i == 10) {
      EXPECT_EQ(lines[i].substr(0, expected[i].size()), expected[i]);
    } else {
      EXPECT_EQ(lines[i], expected[i]);
    }
  }
  // Both patterns match 11 characters, as the type -s11 promises: two digits, a dash, three
  // letters, a dash and four digits for the date, and eight characters plus ".00" for the time.
  EXPECT_TRUE(
      std::regex_match(lines[9], std::regex("recording_date -s11 [0-3][0-9]-[A-Z][a-z][a-z]-[0-9]{4}")))
      << lines[9];
  EXPECT_TRUE(
      std::regex_match(lines[10], std::regex("recording_time -s11 [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.00")))
      << lines[10];
  // High byte first, whatever the host.
  std::vector<uint8_t> body(bytes.begin() + 1024, bytes.end());
  EXPECT_EQ(body, samples_in_order(samples, true));

  WaveformFile *file = WaveformFileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, WAVEFORM_KIND_SPHERE);
  // The file stores the high byte first, so samples need swapping just when the host does not do
  // the same.
  EXPECT_EQ(file->swap, host_is_big_endian() ? 0 : 1);
  EXPECT_EQ(file->min_sample, -12345);
  EXPECT_EQ(file->max_sample, 23456);
  EXPECT_EQ(HeaderFieldGetString(WaveformFileGetField(file, "sample_coding")), std::string("pcm"));
  EXPECT_EQ(HeaderFieldGetInt(WaveformFileGetField(file, "sample_count")), 16000);
  EXPECT_EQ(std::string(file->recording_date).size(), 11u);
  EXPECT_EQ(read_all(file), samples);
  WaveformFileClose(file);
}

// For law files the extremes in the header are those of the stored codes taken as unsigned bytes,
// not of the decoded samples. The expected bounds are therefore computed from the codes, which the
// G.711 functions produce independently of the file writer.
TEST(SphereFile, LawFilesNameTheirCodingAndCodeExtremes) {
  TempDir dir;
  struct Case {
    AudioEncoding encoding;
    const char *coding;
  } cases[] = {{AUDIO_ENCODING_MULAW, "sample_coding -s4 ulaw"},
               {AUDIO_ENCODING_ALAW, "sample_coding -s4 alaw"}};
  for (const Case &c : cases) {
    std::string path = dir.File(std::string("law") + std::to_string(c.encoding) + ".wv1");
    ASSERT_EQ(WriteWaveformFile(path.c_str(), kSamples.data(), 10, 8000, AUDIO_ENCODING_LINEAR, c.encoding,
                                WAVEFORM_KIND_SPHERE),
              10);
    std::string bytes = ReadFile(path);
    // Ten one-byte codes follow the 1024-byte header.
    ASSERT_EQ(bytes.size(), 1034u);
    // Cutting at "end_head" leaves the same line numbering as in WrittenHeaderAndSamples: 5 is the
    // sample size, 7 the coding, 11 and 12 the extremes.
    std::vector<std::string> lines = SplitLines(bytes.substr(0, bytes.find("end_head")));
    std::vector<uint8_t> codes;
    for (int16_t s : kSamples)
      codes.push_back(c.encoding == AUDIO_ENCODING_MULAW ? linear_to_mulaw(s) : linear_to_alaw(s));
    int lo = *std::min_element(codes.begin(), codes.end());
    int hi = *std::max_element(codes.begin(), codes.end());
    EXPECT_EQ(lines[5], "sample_n_bytes -i 1");
    EXPECT_EQ(lines[6], "sample_sig_bits -i 8");
    EXPECT_EQ(lines[7], c.coding);
    EXPECT_EQ(lines[8], "sample_byte_format -s1 1");
    EXPECT_EQ(lines[11], std::string("sample_min -i ") + std::to_string(lo));
    EXPECT_EQ(lines[12], std::string("sample_max -i ") + std::to_string(hi));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 1024, bytes.end()), codes);
  }
}

// Feeds the reader hand-built headers that differ from the library's own in field order, line
// ends, header size and missing fields. Every case goes through the same checks, so a new variant
// needs only a new row.
TEST(SphereFile, ReadsHeadersOfOtherWriters) {
  TempDir dir;
  // Includes 0x00 and 0xFF, the extremes expected below for law files whose headers state none.
  std::vector<uint8_t> codes = {0x00, 0x7F, 0x80, 0xFF, 0xD5, 0x55};
  std::vector<int16_t> mu, al;
  for (uint8_t c : codes) {
    mu.push_back(mulaw_to_linear(c));
    al.push_back(alaw_to_linear(c));
  }
  // The stated range of -5 to 5 is far narrower than the real one of -32768 to 32767, so a reader
  // that scanned the samples in spite of the header would be noticed.
  std::vector<std::string> extremes = pcm_lines(kSamples.size(), "01");
  extremes.push_back("sample_min -i -5");
  extremes.push_back("sample_max -i 5");
  // The offset is the header size that the file itself states, hence 2048 for "big.sph". The
  // extremes are sample values for PCM and unsigned codes for the two laws.
  struct Case {
    std::string path;
    std::vector<int16_t> expected;
    AudioEncoding encoding;
    long long offset;
    int min, max;
  } cases[] = {
      {sphere_file(dir, "be.sph", pcm_lines(kSamples.size(), "10"), samples_in_order(kSamples, true)),
       kSamples, AUDIO_ENCODING_LINEAR, 1024, -32768, 32767},
      {sphere_file(dir, "le.sph", pcm_lines(kSamples.size(), "01"), samples_in_order(kSamples, false)),
       kSamples, AUDIO_ENCODING_LINEAR, 1024, -32768, 32767},
      {sphere_file(dir, "big.sph", pcm_lines(kSamples.size(), "01"), samples_in_order(kSamples, false), 2048),
       kSamples, AUDIO_ENCODING_LINEAR, 2048, -32768, 32767},
      {sphere_file(dir, "crlf.sph", pcm_lines(kSamples.size(), "10"), samples_in_order(kSamples, true), 1024,
                   "\r\n"),
       kSamples, AUDIO_ENCODING_LINEAR, 1024, -32768, 32767},
      // Extremes from the header are taken as they stand.
      {sphere_file(dir, "ext.sph", extremes, samples_in_order(kSamples, false)), kSamples,
       AUDIO_ENCODING_LINEAR, 1024, -5, 5},
      {sphere_file(dir, "ulaw.sph",
                   {"sample_count -i 6", "sample_n_bytes -i 1", "channel_count -i 1",
                    "sample_byte_format -s1 1", "sample_rate -i 8000", "sample_coding -s4 ulaw"},
                   codes),
       mu, AUDIO_ENCODING_MULAW, 1024, 0x00, 0xFF},
      {sphere_file(
           dir, "alaw.sph",
           {"sample_coding -s4 alaw", "sample_n_bytes -i 1", "sample_count -i 6", "sample_rate -i 8000"},
           codes),
       al, AUDIO_ENCODING_ALAW, 1024, 0x00, 0xFF},
      // Old-style: the law in the byte format, the rate as a real number, a field of no known type.
      {sphere_file(dir, "old.sph",
                   {"sample_count -i 6", "sample_n_bytes -i 1", "sample_byte_format -s5 a-law",
                    "sample_rate -r 8000.0", "database_id -s7 db one", "bare_name"},
                   codes),
       al, AUDIO_ENCODING_ALAW, 1024, 0x00, 0xFF},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(IsSphereFile(c.path.c_str()), 1);
    WaveformFile *file = WaveformFileOpenRead(c.path.c_str());
    ASSERT_NE(file, nullptr) << c.path;
    EXPECT_EQ(file->encoding, c.encoding) << c.path;
    EXPECT_EQ(file->data_offset, c.offset) << c.path;
    EXPECT_EQ(file->min_sample, c.min) << c.path;
    EXPECT_EQ(file->max_sample, c.max) << c.path;
    // The rates differ between the cases, so this only asks for a usable one; the real-number rate
    // of "old.sph" is checked exactly after the loop.
    EXPECT_GT(WaveformFileSamplingRate(file), 0);
    EXPECT_EQ(read_all(file), c.expected) << c.path;
    WaveformFileClose(file);
  }
  WaveformFile *old = WaveformFileOpenRead(dir.File("old.sph").c_str());
  ASSERT_NE(old, nullptr);
  // The rate is understood from "-r 8000.0" although no field is kept for it, so callers should
  // ask for the rate through WaveformFileSamplingRate and not look for the field.
  EXPECT_EQ(WaveformFileSamplingRate(old), 8000);
  EXPECT_EQ(HeaderFieldGetString(WaveformFileGetField(old, "database_id")), std::string("db one"));
  EXPECT_EQ(WaveformFileGetField(old, "sample_rate"), nullptr);  // "-r" is not stored
  EXPECT_EQ(WaveformFileGetField(old, "bare_name"), nullptr);
  // Asking a field for the wrong type gives -1 for an integer and null for a string, with no
  // conversion. A field that really holds -1 therefore looks the same as a mismatch.
  EXPECT_EQ(HeaderFieldGetInt(WaveformFileGetField(old, "database_id")), -1);
  EXPECT_EQ(HeaderFieldGetString(WaveformFileGetField(old, "sample_count")), nullptr);
  WaveformFileClose(old);
}

// Goes through headers that the reader must turn down, first those refused silently, then those
// reported on the error stream, and finally files that are not SPHERE or whose fields lie outside
// the header.
TEST(SphereFile, RefusedHeaders) {
  TempDir dir;
  std::vector<uint8_t> payload = samples_in_order(kSamples, true);
  // Gives a braced list the type of a vector, so rows with their own set of lines read like those
  // made by `replaced`.
  auto with = [](std::vector<std::string> lines) { return lines; };
  std::vector<std::string> base = pcm_lines(kSamples.size(), "10");
  // Copies a header that is valid for this payload and changes a single line, so a refusal can be
  // traced to that line.
  auto replaced = [&](std::size_t index, const std::string &line) {
    std::vector<std::string> lines = base;
    lines[index] = line;
    return lines;
  };
  // The "pcm8" and "ulaw16" rows describe 10 bytes of samples, which the 20-byte payload holds.
  // What is wrong with them is the pairing of coding and sample size, not the length of the file.
  struct Case {
    const char *name;
    std::vector<std::string> lines;
  } cases[] = {
      {"stereo", replaced(0, "channel_count -i 2")},
      {"nocount", replaced(1, "comment -s2 no")},
      {"zerorate", replaced(2, "sample_rate -i 0")},
      {"threebytes", replaced(3, "sample_n_bytes -i 3")},
      {"coding", replaced(5, "sample_coding -s3 foo")},
      {"shorten", replaced(5, "sample_coding -s26 pcm,embedded-shorten-v2.00")},
      {"pcm8",
       with({"sample_count -i 10", "sample_rate -i 8000", "sample_coding -s3 pcm", "sample_n_bytes -i 1"})},
      {"ulaw16",
       with({"sample_count -i 5", "sample_rate -i 8000", "sample_n_bytes -i 2", "sample_coding -s4 ulaw"})},
      {"nobytes", with({"sample_count -i 20", "sample_rate -i 8000", "sample_coding -s3 pcm"})},
  };
  for (const Case &c : cases) {
    std::string path = sphere_file(dir, std::string(c.name) + ".sph", c.lines, payload);
    // A fresh capture for each case keeps the output of one refusal from being counted against
    // another.
    OutputCapture capture;
    EXPECT_EQ(WaveformFileOpenRead(path.c_str()), nullptr) << c.name;
    capture.Stop();
    EXPECT_EQ(capture.err(), "") << c.name;  // SPHERE problems are not put into words
  }
  // A header larger than the file, or a count the file cannot hold, is refused and said so.
  std::string big = sphere_file(dir, "big.sph", base, {}, 1024);
  // Here "big.sph" has its full 1024-byte header but nothing after it, so the 10 samples it claims
  // have 0 bytes to come from.
  OutputCapture capture;
  EXPECT_EQ(WaveformFileOpenRead(big.c_str()), nullptr);
  // At two bytes each this count needs 4000000000 bytes, more than a signed 32-bit int holds.
  // Wrapped, it would become -294967296 and seem to fit, so the size check needs wider arithmetic.
  std::string lying = sphere_file(dir, "lying.sph", replaced(1, "sample_count -i 2000000000"), payload);
  // The whole-file reader opens files through WaveformFileOpenRead, which is why that name appears
  // in the message expected below.
  EXPECT_EQ(ReadLinearWaveformFile(lying.c_str(), nullptr, nullptr, nullptr), nullptr);
  capture.Stop();
  std::vector<std::string> errors = capture.ErrLines();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "NON-FATAL ERROR: WaveformFileOpenRead: Header of '" + big +
                           "' claims 10 samples but the file holds only 0 bytes of samples!");
  EXPECT_EQ(errors[1], "NON-FATAL ERROR: WaveformFileOpenRead: Header of '" + lying +
                           "' claims 2000000000 samples but the file holds only 20 bytes of samples!");

  // Not SPHERE at all: the mark must be the whole first line.
  std::string almost = dir.File("almost.sph");
  // The first line starts with the right mark but has one letter more, so comparing only the first
  // seven characters would wrongly accept it.
  BeWriter().Bytes("NIST_1AB\n   1024\n").WriteFile(almost);
  EXPECT_EQ(IsSphereFile(almost.c_str()), 0);
  EXPECT_EQ(WaveformFileOpenRead(almost.c_str()), nullptr);
  EXPECT_EQ(WaveformFileOpenRead(dir.File("missing.sph").c_str()), nullptr);
  EXPECT_EQ(WaveformFileOpenRead(nullptr), nullptr);
  EXPECT_EQ(IsSphereFile(nullptr), 0);
  // Lines past the stated header size are sample bytes, never fields.
  std::string header = "NIST_1A\n   64\n";
  // The first 64 bytes hold the two opening lines (14 bytes), the channel count (to 33), the
  // sample count (to 52) and only "sample_rate " of the next line. The rate value, the sample size
  // and the coding lie beyond the stated header, so the file cannot be opened.
  for (const std::string &l : base) header += l + "\n";
  std::string trick = dir.File("trick.sph");
  BeWriter().Bytes(header).WriteFile(trick);
  EXPECT_EQ(WaveformFileOpenRead(trick.c_str()), nullptr);
}

// Follows the field list of a file being written: a name occurs once, setting it again keeps its
// position, and the list stops growing at 256. The last part shows that the list can hold more
// than the header has room for.
TEST(WaveformFileFields, SetReplacesInPlaceAndIsBounded) {
  TempDir dir;
  WaveformFile *file =
      WaveformFileCreate(dir.File("f.wv1").c_str(), 8000, AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_SPHERE);
  ASSERT_NE(file, nullptr);
  std::size_t fixed = file->fields.size();
  // Nine is also the number of lines from channel_count to recording_time in
  // WrittenHeaderAndSamples.
  EXPECT_EQ(fixed, 9u);
  EXPECT_EQ(WaveformFileSetStringField(file, "speaker", "anna"), 1);
  // Setting a field that is already there succeeds without adding one, so the count below grows
  // only by "speaker".
  EXPECT_EQ(WaveformFileSetIntField(file, "sample_rate", 8000), 1);
  // The replacement may also change the type: the string "anna" becomes the integer 7.
  EXPECT_EQ(WaveformFileSetIntField(file, "speaker", 7), 1);  // replaced where it stands
  ASSERT_EQ(file->fields.size(), fixed + 1);
  EXPECT_EQ(file->fields[fixed].name, "speaker");
  EXPECT_EQ(HeaderFieldGetInt(&file->fields[fixed]), 7);
  EXPECT_EQ(WaveformFileSetStringField(file, "x", nullptr), 0);
  EXPECT_EQ(WaveformFileSetStringField(nullptr, "x", "y"), 0);
  // Nothing may add lines of its own to the header.
  EXPECT_EQ(WaveformFileSetStringField(file, "note", "a\nsample_count -i 9"), 0);
  // A header line separates name, type and value by spaces, so a name that is empty or contains a
  // space could not be read back as the same field.
  EXPECT_EQ(WaveformFileSetIntField(file, "two words", 1), 0);
  EXPECT_EQ(WaveformFileSetIntField(file, "", 1), 0);
  EXPECT_EQ(file->fields.size(), fixed + 1);
  // Each name is new, so every call adds one field. Starting from 10 fields, it takes f0 to f245
  // to reach 256.
  for (int i = 0; file->fields.size() < 256; ++i)
    ASSERT_EQ(WaveformFileSetIntField(file, (std::string("f") + std::to_string(i)).c_str(), i), 1);
  EXPECT_EQ(WaveformFileSetIntField(file, "one_too_many", 1), 0);
  EXPECT_EQ(WaveformFileSetIntField(file, "speaker", 8), 1);  // replacing still works

  // So many fields no longer fit the 1024-byte header: closing says so and fails.
  OutputCapture capture;
  // Even the shortest of these lines, "f0 -i 0" and its newline, takes 8 bytes, so the 246 added
  // fields alone need at least 1968 bytes.
  EXPECT_EQ(WaveformFileClose(file), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: WaveformFileClose: Couldn't rewrite the SPHERE header of '" +
                               dir.File("f.wv1") + "'!\n");
}

// Transfers return the number of samples moved, and a call with a null handle, a null buffer, a
// count that is not positive or the wrong direction returns 0. The refused calls also must not
// disturb the handle, as the counts and samples checked afterwards show.
TEST(WaveformFileTransfers, GuardsAndCounts) {
  TempDir dir;
  int16_t samples[4] = {1, 2, 3, 4};
  uint8_t codes[4] = {0};
  WaveformFile *out =
      WaveformFileCreate(dir.File("g.wav").c_str(), 8000, AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_RIFF);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(WaveformFileReadLinear(out, samples, 4), 0);  // not readable
  EXPECT_EQ(WaveformFileWriteLinear(out, nullptr, 4), 0);
  EXPECT_EQ(WaveformFileWriteLinear(out, samples, 0), 0);
  EXPECT_EQ(WaveformFileWriteLinear(nullptr, samples, 4), 0);
  EXPECT_EQ(WaveformFileWriteLinear(out, samples, 4), 4);
  // Samples of different encodings may go into one file: the codes are converted to the file's
  // linear encoding, and the count is in samples, 4 + 4 = 8.
  EXPECT_EQ(WaveformFileWriteMulaw(out, codes, 4), 4);
  EXPECT_EQ(WaveformFileNumSamples(out), 8);
  EXPECT_EQ(WaveformFileClose(out), 1);
  EXPECT_EQ(WaveformFileNumSamples(nullptr), -1);
  EXPECT_EQ(WaveformFileSamplingRate(nullptr), 0);
  EXPECT_EQ(WaveformFileClose(nullptr), 0);

  WaveformFile *in = WaveformFileOpenRead(dir.File("g.wav").c_str());
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(WaveformFileWriteLinear(in, samples, 4), 0);  // not writable
  EXPECT_EQ(WaveformFileReadAlaw(in, nullptr, 4), 0);
  EXPECT_EQ(WaveformFileReadLinear(in, samples, -1), 0);
  int16_t back[10];
  // Successive reads continue where the last one ended: 3 samples, then the remaining 5 of the 10
  // asked for, then 0.
  EXPECT_EQ(WaveformFileReadLinear(in, back, 3), 3);
  EXPECT_EQ(WaveformFileReadLinear(in, back + 3, 10), 5);  // stops at the end of the data
  EXPECT_EQ(WaveformFileReadLinear(in, back, 10), 0);
  EXPECT_EQ(back[0], 1);
  EXPECT_EQ(back[3], 4);
  // The fifth sample is the first of those written as mu-law code 0, so it comes back as the
  // linear value of that code.
  EXPECT_EQ(back[4], mulaw_to_linear(0));
  WaveformFileClose(in);

  // Create refuses what it cannot write.
  EXPECT_EQ(WaveformFileCreate(dir.File("k.wv1").c_str(), 8000, AUDIO_ENCODING_LINEAR, 4), nullptr);
  // An unknown encoding, a rate of zero and a directory that does not exist each give null, so
  // callers have to check the result before writing.
  EXPECT_EQ(WaveformFileCreate(dir.File("k.wv1").c_str(), 8000, AUDIO_ENCODING_UNKNOWN, 1), nullptr);
  EXPECT_EQ(WaveformFileCreate(dir.File("k.wv1").c_str(), 0, AUDIO_ENCODING_LINEAR, 1), nullptr);
  EXPECT_EQ(WaveformFileCreate(dir.File("no/such/dir.wv1").c_str(), 8000, AUDIO_ENCODING_LINEAR, 1), nullptr);
}

TEST(WaveformFileTransfers, TrailingChunksAreNotSamples) {
  TempDir dir;
  std::string path = dir.File("t.wav");
  ASSERT_EQ(WriteWaveformFile(path.c_str(), kSamples.data(), 10, 8000, AUDIO_ENCODING_LINEAR,
                              AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_RIFF),
            10);
  // Appends a chunk of 12 bytes: a tag, the little-endian size 4 and four bytes of content. Taken
  // as samples, they would add six values. The explicit length 8 is needed because the literal
  // contains zero bytes.
  std::string bytes = ReadFile(path) + "LIST" + std::string("\x04\0\0\0abcd", 8);
  BeWriter().Bytes(bytes).WriteFile(path);
  WaveformFile *file = WaveformFileOpenRead(path.c_str());
  ASSERT_NE(file, nullptr);
  // The extremes have to come from the ten real samples, so the appended bytes must be left out of
  // them as well as out of the reads.
  EXPECT_EQ(file->min_sample, -32768);
  EXPECT_EQ(file->max_sample, 32767);
  EXPECT_EQ(read_all(file), kSamples);
  WaveformFileClose(file);
}

// A disk that refuses part of the data: the write comes up short, and the file is not reported as
// saved.
TEST(WaveformFileTransfers, ShortWritesAreFailures) {
  TempDir dir;
  // Comes to 100000 bytes of samples, five times the file size limit set below.
  std::vector<int16_t> samples(50000, 123);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // fails with an error instead, which is the case under test.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = 20000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string path = dir.File("full.wav");
  WaveformFile *file = WaveformFileCreate(path.c_str(), 8000, AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_RIFF);
  // Results are stored and not yet asserted, because an assertion that returned here would leave
  // the lowered limit in force for later tests. The value -2 stands for a file that could not be
  // created and is none of the results expected below.
  int written = file == nullptr ? -2 : WaveformFileWriteLinear(file, samples.data(), 50000);
  int closed = file == nullptr ? -2 : WaveformFileClose(file);
  int whole = WriteWaveformFile(dir.File("full2.wv1").c_str(), samples.data(), 50000, 8000,
                                AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, WAVEFORM_KIND_SPHERE);
  // The limit and the signal handler are put back before the first check of the results.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_NE(file, nullptr);
  // The write is cut short but not empty, so a caller must compare the returned count with the one
  // it asked for; a positive result alone does not mean success.
  EXPECT_LT(written, 50000);
  EXPECT_GT(written, 0);
  EXPECT_EQ(closed, 0);  // the buffered rest could not be written
  EXPECT_EQ(whole, -1);
}

// Finds the host's order from memory: if the first byte of the 16-bit value 1 is 1, the low byte
// comes first and the text is "01", the same notation that SPHERE headers use for
// sample_byte_format.
TEST(WaveformFileHost, ByteOrderText) {
  uint16_t probe = 1;
  unsigned char first;
  std::memcpy(&first, &probe, 1);
  EXPECT_STREQ(host_byte_order(), first == 1 ? "01" : "10");
  EXPECT_EQ(host_is_big_endian(), first == 1 ? 0 : 1);
}

}  // namespace
