// Typed vectors, the retrying opener and the text vector files.

#include "front-end/dsp/f_vector.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/sleep.h"
#include "support/capture.h"
#include "support/float_scan_cases.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
using Lines = std::vector<std::string>;

// Test-side writers of the text layouts, with the shortest text that reads back bit-identical.
std::string number(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// The length comes first, then the values: {0.5, 1} becomes "2 0.5 1" and an empty vector becomes
// "0".
std::string values_text(const std::vector<float> &values) {
  std::string text = std::to_string(values.size());
  for (float v : values) {
    text += ' ';
    text += number(v);
  }
  return text;
}

// Type 0 marks a single vector, so {0.5} is written as "0 1 0.5".
std::string f_vector_file(const std::vector<float> &values) {
  return "0 " + values_text(values) + "\n";
}

// Type 1 is followed by the number of vectors. Each vector carries its own length, so rows may
// differ in length or be empty.
std::string vector_of_f_vectors_file(const std::vector<std::vector<float>> &vectors) {
  std::string text = "1 " + std::to_string(vectors.size()) + "\n";
  for (const auto &v : vectors) text += values_text(v) + "\n";
  return text;
}

// One entry of an offset vectors file: the offset is written ahead of the length and the weights.
struct Channel {
  int offset;
  std::vector<float> weights;
};

// Type 2 is followed by the number of channels. A single channel with offset 3 and weight 1 gives
// "2 1", then "3 1 1" on the next line.
std::string offset_vectors_file(const std::vector<Channel> &channels) {
  std::string text = "2 " + std::to_string(channels.size()) + "\n";
  for (const auto &c : channels) text += std::to_string(c.offset) + " " + values_text(c.weights) + "\n";
  return text;
}

// Copies exactly length floats, so one comparison checks both the length and the values.
std::vector<float> values_of(const F_VECTOR *v) {
  return std::vector<float>(v->values, v->values + v->length);
}

std::vector<float> values_of(const OFFSET_F_VECTOR *v) {
  return std::vector<float>(v->values, v->values + v->length);
}

// Records the delays instead of sleeping.
std::vector<unsigned> recorded_sleeps;
void record_sleep(unsigned milliseconds) {
  recorded_sleeps.push_back(milliseconds);
}

// Installs the recording hook for the lifetime of the object. The destructor puts the previous
// hook back even when a failed ASSERT leaves the test early, so later tests are not affected.
class SleepRecorder {
 public:
  SleepRecorder() {
    // The record outlives each test, so it is emptied here, or the waits of an earlier test would
    // be counted again.
    recorded_sleeps.clear();
    previous_ = platform_set_sleep_hook(record_sleep);
  }
  ~SleepRecorder() { platform_set_sleep_hook(previous_); }

 private:
  PlatformSleepHook previous_;
};

TEST(FVector, ConstructorsGiveZeroedRecordsWithTheirTags) {
  F_VECTOR *plain = alloc_f_vector(4);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->type, F_VECTOR_TYPE);
  EXPECT_EQ(plain->length, 4);
  // This compares pointers, not text: unnamed vectors share the one undefined_vector_name.
  EXPECT_EQ(plain->name, undefined_vector_name);
  EXPECT_EQ(values_of(plain), std::vector<float>(4, 0.0f));

  char name[] = "frame_cepstrum";
  F_VECTOR *named = alloc_named_f_vector(2, name);
  name[0] = 'X';  // the vector keeps its own copy
  EXPECT_STREQ(named->name, "frame_cepstrum");
  EXPECT_NE(named->name, undefined_vector_name);

  I16_VECTOR *shorts = alloc_i16_vector(3, "codes");
  EXPECT_EQ(shorts->type, I16_VECTOR_TYPE);
  EXPECT_EQ(shorts->length, 3);
  EXPECT_STREQ(shorts->name, "codes");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(shorts->values[i], 0);

  I32_VECTOR *ints = alloc_i32_vector(2, "bins");
  // An i32 vector may carry either of two tags. The tag of another vector kind is refused with
  // null below.
  I32_VECTOR *second = alloc_i32_vector(2, nullptr, I32_VECTOR_SECOND_TYPE);
  EXPECT_EQ(ints->type, I32_VECTOR_TYPE);
  EXPECT_EQ(second->type, I32_VECTOR_SECOND_TYPE);
  EXPECT_EQ(second->name, undefined_vector_name);
  // The bitwise OR is 0 only when all four values are 0.
  EXPECT_EQ(ints->values[0] | ints->values[1] | second->values[0] | second->values[1], 0);
  EXPECT_EQ(alloc_i32_vector(2, "x", F_VECTOR_TYPE), nullptr);

  OFFSET_F_VECTOR *weights = alloc_offset_f_vector(3);
  EXPECT_EQ(weights->type, OFFSET_F_VECTOR_TYPE);
  EXPECT_EQ(weights->offset, 0);
  EXPECT_EQ(values_of(weights), std::vector<float>(3, 0.0f));

  VECTOR_OF_F_VECTORS *slots = alloc_vector_of_f_vectors(3);
  EXPECT_EQ(slots->type, VECTOR_OF_F_VECTORS_TYPE);
  EXPECT_EQ(slots->length, 3);
  // The slots start as null and the caller fills them. Slots 0 and 2 stay null until the free at
  // the end, which must cope with that.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(slots->vectors[i], nullptr);
  slots->vectors[1] = alloc_f_vector(5);  // the destructor frees members present

  VECTOR_OF_OFFSET_F_VECTORS *filters = alloc_vector_of_offset_f_vectors(2);
  EXPECT_EQ(filters->type, VECTOR_OF_OFFSET_F_VECTORS_TYPE);
  EXPECT_EQ(filters->vectors[0], nullptr);
  filters->vectors[0] = alloc_offset_f_vector(1);

  // Unlike the slots above, this constructor also allocates the members, each with 3 zeroed
  // floats.
  VECTOR_OF_F_VECTORS *sized = alloc_vector_of_f_vectors_of_size(2, 3);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(values_of(sized->vectors[i]), std::vector<float>(3, 0.0f));

  free_f_vector(plain);
  free_f_vector(named);
  free_i16_vector(shorts);
  // free_f_vector takes the i32 vectors too, while i16 and offset vectors go through functions of
  // their own.
  free_f_vector(ints);
  free_f_vector(second);
  free_offset_f_vector(weights);
  free_vector_of_f_vectors(slots);
  free_vector_of_offset_f_vectors(filters);
  free_vector_of_f_vectors(sized);
}

TEST(FVector, EmptyAndNegativeLengths) {
  // Length 0 is valid and yields a real record that can be copied and freed. Negative lengths
  // yield null.
  F_VECTOR *empty = alloc_f_vector(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 0);
  F_VECTOR *copy = copy_f_vector(empty);
  EXPECT_EQ(copy->length, 0);
  free_f_vector(copy);
  free_f_vector(empty);
  EXPECT_EQ(alloc_f_vector(-1), nullptr);
  EXPECT_EQ(alloc_vector_of_f_vectors(-2), nullptr);
  EXPECT_EQ(alloc_offset_f_vector(-3), nullptr);
  // Freeing null is accepted. The cast is needed because the function also takes other vector
  // types and a bare nullptr does not say which is meant.
  free_f_vector(static_cast<F_VECTOR *>(nullptr));
}

TEST(FVector, CopyIsUndefinedNamedWithTheSameValues) {
  F_VECTOR *original = alloc_named_f_vector(3, "window");
  original->values[0] = 1.5f;
  original->values[2] = -2.0f;
  F_VECTOR *copy = copy_f_vector(original);
  // The name "window" is not carried over: the copy points to the shared undefined name.
  EXPECT_EQ(copy->name, undefined_vector_name);
  // The copy has its own storage, so both vectors are freed separately.
  EXPECT_NE(copy->values, original->values);
  EXPECT_EQ(values_of(copy), values_of(original));
  free_f_vector(original);
  free_f_vector(copy);
}

TEST(FVector, FreeingAnUndefinedVectorKeepsTheSharedName) {
  // The first vector is freed before the second is made. If the free also released the shared
  // name, the second vector would point to released memory.
  F_VECTOR *first = alloc_f_vector(2);
  free_f_vector(first);
  F_VECTOR *second = alloc_f_vector(2);
  EXPECT_STREQ(second->name, "undefined");
  EXPECT_STREQ(undefined_vector_name, "undefined");
  free_f_vector(second);
}

TEST(VectorFiles, ReadTheExampleLayouts) {
  TempDir dir;
  // The text reads as type 0, length 3, then three values.
  F_VECTOR *window = read_f_vector_file(dir.Write("w.txt", "0 3 0.5 1.0 0.5").c_str());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->name, undefined_vector_name);
  EXPECT_EQ(values_of(window), (std::vector<float>{0.5f, 1.0f, 0.5f}));
  free_f_vector(window);

  // The text reads as type 2, one vector, offset 10, length 3, then three weights.
  VECTOR_OF_OFFSET_F_VECTORS *filters =
      read_vector_of_offset_f_vectors_file(dir.Write("f.txt", "2 1 10 3 0.5 1.0 0.5").c_str());
  ASSERT_NE(filters, nullptr);
  ASSERT_EQ(filters->length, 1);
  EXPECT_EQ(filters->vectors[0]->offset, 10);
  EXPECT_EQ(values_of(filters->vectors[0]), (std::vector<float>{0.5f, 1.0f, 0.5f}));
  free_vector_of_offset_f_vectors(filters);

  // Any white space separates numbers, CRLF line ends and the forms "%f" reads included.
  VECTOR_OF_F_VECTORS *rows = read_vector_of_f_vectors_file(
      dir.Write("t.txt", "1\r\n2\r\n\t3 +1.5 -.25 2e-1\r\n1 0x1.8p1\r\n").c_str());
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->length, 2);
  EXPECT_EQ(values_of(rows->vectors[0]), (std::vector<float>{1.5f, -0.25f, 0.2f}));
  // 0x1.8p1 is hexadecimal notation for 1.5 * 2 = 3.
  EXPECT_EQ(values_of(rows->vectors[1]), (std::vector<float>{3.0f}));
  free_vector_of_f_vectors(rows);

  // Values below the float range read as "%f" reads them: zero keeping the sign, or the
  // smallest subnormal when they round to it.
  F_VECTOR *tiny = read_f_vector_file(dir.Write("tiny.txt", "0 5 1e-50 -1e-60 0x1p-300 8e-46 1e-40").c_str());
  ASSERT_NE(tiny, nullptr);
  ASSERT_EQ(tiny->length, 5);
  EXPECT_EQ(tiny->values[0], 0.0f);
  // Negative zero equals zero in a comparison, so the sign has to be checked with signbit.
  EXPECT_FALSE(std::signbit(tiny->values[0]));
  EXPECT_EQ(tiny->values[1], 0.0f);
  EXPECT_TRUE(std::signbit(tiny->values[1]));
  EXPECT_EQ(tiny->values[2], 0.0f);
  // The smallest subnormal is about 1.4e-45. 8e-46 is more than half of that, so it rounds up to
  // it and not down to zero.
  EXPECT_EQ(tiny->values[3], std::numeric_limits<float>::denorm_min());
  EXPECT_EQ(tiny->values[4], std::strtof("1e-40", nullptr));
  free_f_vector(tiny);

  // Numbers of any length: the exact decimal of the smallest subnormal, padded digits.
  char exact[256];
  // The smallest subnormal is 2^-149, which has 149 decimals, so 160 decimals print it exactly.
  // The text takes 162 characters and fits the buffer.
  std::snprintf(exact, sizeof exact, "%.160f", static_cast<double>(std::numeric_limits<float>::denorm_min()));
  const std::string zeros(80, '0');
  // Eighty zeros before the 2 still give a length of 2, and eighty zeros after 0.5 leave its value
  // unchanged.
  F_VECTOR *longer = read_f_vector_file(dir.Write("long.txt", "0 " + zeros + "2 " + exact + " 0.5" + zeros).c_str());
  ASSERT_NE(longer, nullptr);
  EXPECT_EQ(values_of(longer), (std::vector<float>{std::numeric_limits<float>::denorm_min(), 0.5f}));
  free_f_vector(longer);
}

TEST(VectorFiles, WrittenFilesReadBackExactly) {
  TempDir dir;
  // Exact comparison is possible because number() writes text that reads back to the same bits.
  const std::vector<float> window = {0.08f, 0.0801f, -1e-7f, 3.4e38f, 0.0f, 123456.789f};
  F_VECTOR *v = read_f_vector_file(dir.Write("w.txt", f_vector_file(window)).c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(values_of(v), window);
  free_f_vector(v);

  // The empty vector in the middle is written as a lone "0". The reader must go on to the third
  // vector from there.
  const std::vector<std::vector<float>> transform = {{1.0f, -0.5f}, {}, {0.333333f, 2.0f, 7.25f}};
  VECTOR_OF_F_VECTORS *rows = read_vector_of_f_vectors_file(dir.Write("t.txt", vector_of_f_vectors_file(transform)).c_str());
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->length, 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(values_of(rows->vectors[i]), transform[i]) << i;
  free_vector_of_f_vectors(rows);

  const std::vector<Channel> channels = {{3, {0.2f, 0.6f, 1.0f, 0.6f, 0.2f}}, {6, {1.0f}}, {0, {}}};
  VECTOR_OF_OFFSET_F_VECTORS *filters =
      read_vector_of_offset_f_vectors_file(dir.Write("f.txt", offset_vectors_file(channels)).c_str());
  ASSERT_NE(filters, nullptr);
  ASSERT_EQ(filters->length, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(filters->vectors[i]->offset, channels[i].offset) << i;
    EXPECT_EQ(values_of(filters->vectors[i]), channels[i].weights) << i;
  }
  free_vector_of_offset_f_vectors(filters);
}

TEST(VectorFiles, NumbersDoNotDependOnTheLocale) {
  // A comma-decimal locale, when the machine has one, must not change what is read.
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the string that the query
  // returned.
  const std::string saved = previous != nullptr ? previous : "C";
  // The second locale is tried only when the first is not installed.
  const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr ||
                        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
  TempDir dir;
  // The last value lies below the float range and takes the reader's other path.
  F_VECTOR *v = read_f_vector_file(dir.Write("w.txt", "0 3 0.5 2.25 1.5e-50").c_str());
  // The locale is restored before the checks, so a failed ASSERT cannot leave it switched for the
  // tests that follow.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(values_of(v), (std::vector<float>{0.5f, 2.25f, 0.0f}));
  free_f_vector(v);
  // The skip comes last, so the values have been checked even on a machine without such a locale.
  if (!switched) GTEST_SKIP() << "no comma-decimal locale installed; read checked in the C locale only";
}

// A value token is read only when "%f" takes the whole of it.
TEST(VectorFiles, ValuesAreReadAsPercentFReadsThem) {
  TempDir dir;
  for (const mivra_test::FloatScanCase &c : mivra_test::kFloatScanCases) {
    std::string token = c.text;
    const std::size_t start = token.find_first_not_of(" \t");
    // A text made of blanks alone leaves no token to put in the file, so it is passed over.
    if (start == std::string::npos) continue;
    const int blanks = static_cast<int>(start);
    token.erase(0, start);
    SCOPED_TRACE("\"" + token + '"');
    // The table counts leading blanks in consumed, but the token has lost them. Two blanks and
    // "1.5" with consumed = 5 give 5 - 2 = 3, the size of the token, so it counts as whole.
    const bool whole = c.number && c.consumed - blanks == static_cast<int>(token.size());
    OutputCapture capture;
    // A second value follows the token, which shows that the reader goes on at the right place
    // after it.
    F_VECTOR *v = read_f_vector_file(dir.Write("v.txt", "0 2 " + token + " 0.5\n").c_str());
    capture.Stop();
    if (!whole) {
      EXPECT_EQ(v, nullptr);
      EXPECT_EQ(capture.ErrLines(), Lines{"WARNING: 99.9: error in reading in vector from file "});
      continue;
    }
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(mivra_test::SameFloat(v->values[0], c.value)) << v->values[0];
    EXPECT_EQ(v->values[1], 0.5f);
    free_f_vector(v);
  }
}

// A token past the reader's limit is refused without reading the rest of it.
TEST(VectorFiles, ATokenPastTheLimitEndsTheReading) {
  TempDir dir;
  // A digit, a letter and a null byte: the limit must hold whether or not the characters could
  // belong to a number.
  for (char filler : {'1', 'x', '\0'}) {
    SCOPED_TRACE(static_cast<int>(filler));
    const std::string path = dir.Write("long.txt", "0 1 " + std::string(4096, filler) + " 2 3");
    FILE *file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    VectorTextReader reader(file);
    long type = -1;
    // The two reads take the type and the length, which brings the reader to the long token. Their
    // values are not needed, so one variable serves both.
    ASSERT_TRUE(reader.read_long(&type));
    ASSERT_TRUE(reader.read_long(&type));
    float value = 0.0f;
    EXPECT_FALSE(reader.read_float(&value));
    // The 4 bytes are "0 1 " ahead of the token. At most 1024 more may be consumed, though the
    // token has 4096.
    EXPECT_LE(std::ftell(file), 4 + 1024);
    EXPECT_FALSE(reader.read_float(&value));  // the next token is never taken for a value
    std::fclose(file);
  }
  OutputCapture capture;
  // 1020 zeros and "1.5" make a token of 1023 characters, which still fits the limit and reads as
  // 1.5.
  const std::string fits = dir.Write("fits.txt", "0 1 " + std::string(1020, '0') + "1.5");
  F_VECTOR *v = read_f_vector_file(fits.c_str());
  capture.Stop();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->values[0], 1.5f);
  free_f_vector(v);
}

TEST(VectorFiles, MalformedFilesAreRefusedWithAWarning) {
  // A wrong or unreadable type gives this warning, which ends with the path. Faults after the type
  // give the one in body, which ends without it.
  const std::string header = "WARNING: 99.9: error in header: trying to read vector with wrong file type ";
  const std::string body = "WARNING: 99.9: error in reading in vector from file ";
  enum Reader { kVector, kVectors, kOffsets };
  struct Case {
    const char *what;
    Reader reader;
    const char *content;
    bool header_fault;
  };
  // In the case that ends inside a later vector, the first vector is complete with length 1 and
  // 0.5, while the second promises 3 values and has 2. One incomplete member refuses the whole
  // file. 1e999 is refused too, although values too small for a float are read as zero.
  const Case cases[] = {
      {"vector file to the vectors reader", kVectors, "0 3 0.5 1.0 0.5", true},
      {"vectors file to the vector reader", kVector, "1 1 1 0.5", true},
      {"empty file", kVector, "", true},
      {"text for a type", kOffsets, "two 1 0 1 1.0", true},
      {"ends inside the floats", kVector, "0 3 0.5 1.0", false},
      {"ends inside a later vector", kVectors, "1 2 1 0.5 3 1 2", false},
      {"ends before an offset vector's length", kOffsets, "2 2 0 1 1.0 4", false},
      {"a float that is not a number", kVector, "0 2 0.5 abc", false},
      {"a float with trailing text", kVector, "0 2 0.5 1.0x", false},
      {"a length that is not an integer", kVector, "0 2.5 1 2 3", false},
      {"a negative length", kVector, "0 -3 1 2 3", false},
      {"a negative count", kVectors, "1 -1 1 1", false},
      {"a count the file cannot hold", kVectors, "1 2000000000 1 1", false},
      {"a length beyond an int", kVector, "0 99999999999999999999 1", false},
      {"a length the file cannot hold", kOffsets, "2 1 0 1000000 1 2 3", false},
      {"a negative offset", kOffsets, "2 1 -4 1 1.0", false},
      {"a float out of range", kVector, "0 1 1e999", false},
  };
  TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("bad.txt", c.content);
    OutputCapture capture;
    bool refused = false;
    // The three readers return different pointer types, so each result is reduced to whether it
    // was null.
    switch (c.reader) {
      case kVector:
        refused = read_f_vector_file(path.c_str()) == nullptr;
        break;
      case kVectors:
        refused = read_vector_of_f_vectors_file(path.c_str()) == nullptr;
        break;
      case kOffsets:
        refused = read_vector_of_offset_f_vectors_file(path.c_str()) == nullptr;
        break;
    }
    capture.Stop();
    EXPECT_TRUE(refused);
    EXPECT_EQ(capture.ErrLines(), Lines{c.header_fault ? header + path : body});
  }
}

TEST(DataFileOpener, OpensAtOnceWhenTheFileIsThere) {
  TempDir dir;
  const std::string path = dir.Write("present.txt", "0 0");
  SleepRecorder sleeps;
  OutputCapture capture;
  FILE *file = open_data_file(path.c_str());
  capture.Stop();
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  // A file that can be opened costs no wait and prints nothing.
  EXPECT_TRUE(recorded_sleeps.empty());
  EXPECT_EQ(capture.err(), "");
}

TEST(DataFileOpener, AMissingFileCostsTenWaitsOfOneSecond) {
  TempDir dir;
  const std::string path = dir.File("missing.txt");
  // The recorder replaces the real waits, which would otherwise hold the test for ten seconds.
  SleepRecorder sleeps;
  OutputCapture capture;
  EXPECT_EQ(read_f_vector_file(path.c_str()), nullptr);
  capture.Stop();
  EXPECT_EQ(recorded_sleeps, std::vector<unsigned>(10, 1000u));
  // Each of the ten waits goes with one "abort" line, and a final warning follows, eleven lines
  // altogether.
  Lines expected(10, "Can't open " + path + "...abort");
  expected.push_back("***WARNING***: Can't open " + path + "...aborting and skipping file");
  EXPECT_EQ(capture.ErrLines(), expected);
}

// A file that appears while the opener waits is taken on the next attempt.
std::string late_path;
// Stands in for the wait and creates the file during the third one, so three attempts fail and the
// fourth finds it. The path comes from late_path because the hook has no other way to receive it.
void create_on_third_sleep(unsigned milliseconds) {
  recorded_sleeps.push_back(milliseconds);
  if (recorded_sleeps.size() == 3) {
    FILE *f = std::fopen(late_path.c_str(), "w");
    std::fputs("0 1 4.5", f);
    // Closing writes the buffered text out before the opener makes its next attempt.
    std::fclose(f);
  }
}

// A name that is there but neither a file nor a pipe will not become one by waiting.
TEST(DataFileOpener, ADirectoryOrADeviceIsRefusedWithoutWaiting) {
  TempDir dir;
  const std::string directory = dir.File("sub");
  ASSERT_TRUE(std::filesystem::create_directory(directory));
  for (const std::string &path : {directory, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    SleepRecorder sleeps;
    OutputCapture capture;
    EXPECT_EQ(open_data_file(path.c_str()), nullptr);
    capture.Stop();
    EXPECT_TRUE(recorded_sleeps.empty());
    // Just the final warning appears, without the "abort" line that goes with each wait.
    EXPECT_EQ(capture.ErrLines(), Lines{"***WARNING***: Can't open " + path + "...aborting and skipping file"});
  }
}

TEST(DataFileOpener, AFileThatAppearsIsReadOnTheNextAttempt) {
  TempDir dir;
  late_path = dir.File("late.txt");
  // This test installs its own hook without a SleepRecorder, so it must clear the record itself.
  // The hook counts entries up to 3, and leftovers from an earlier test would keep the file from
  // being created at the right time.
  recorded_sleeps.clear();
  PlatformSleepHook previous = platform_set_sleep_hook(create_on_third_sleep);
  OutputCapture capture;
  F_VECTOR *v = read_f_vector_file(late_path.c_str());
  capture.Stop();
  // The previous hook is restored before the first ASSERT, which could otherwise leave the test
  // with this one still installed.
  platform_set_sleep_hook(previous);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(values_of(v), std::vector<float>{4.5f});
  free_f_vector(v);
  EXPECT_EQ(recorded_sleeps.size(), 3u);
  // Three failed attempts leave three lines, and the final warning is absent because the file was
  // opened in the end.
  EXPECT_EQ(capture.ErrLines(), Lines(3, "Can't open " + late_path + "...abort"));
}

TEST(DataFileOpener, NoPathIsRefusedAtOnce) {
  SleepRecorder sleeps;
  OutputCapture capture;
  EXPECT_EQ(open_data_file(nullptr), nullptr);
  EXPECT_EQ(read_vector_of_f_vectors_file(nullptr), nullptr);
  capture.Stop();
  EXPECT_TRUE(recorded_sleeps.empty());
  // Each of the two calls prints one line. A null path is not retried, and the vectors reader adds
  // no warning of its own.
  EXPECT_EQ(capture.ErrLines(), Lines(2, "Filename = NULL...abort"));
}

}  // namespace
