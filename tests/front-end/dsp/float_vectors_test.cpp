// The float-vector objects of the feature classes and their text files.

#include "front-end/dsp/float_vectors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sleep.h"
#include "support/capture.h"
#include "support/front_end_files.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::OffsetVector;
using mivra_test::OffsetVectorsFileText;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
using mivra_test::VectorFileText;
using mivra_test::VectorOfVectorsFileText;
using Lines = std::vector<std::string>;

// Copies the values out, so the result outlives the object it came from. A count of zero gives an
// empty vector.
std::vector<float> values_of(const FloatValues &v) { return std::vector<float>(v.Data(), v.Data() + v.Count()); }

TEST(FloatVectors, EachTypeReadsBackWhatWasWritten) {
  TempDir dir;
  // The values are compared exactly, so the text must carry enough digits to restore each float.
  // The tiny negative value and 123456.789 would expose a writer or reader that drops digits.
  const std::vector<float> window = {0.08f, 0.5f, 1.0f, -3.25e-7f, 123456.789f};
  FVector *vector = FVector::read(dir.Write("w.txt", VectorFileText(window)).c_str());
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(values_of(*vector), window);
  // The object returned by read belongs to the caller, who deletes it.
  delete vector;

  // Rows may differ in length, and an empty one still counts as a row: the count below is 3.
  const std::vector<std::vector<float>> rows = {{1, 2, 3}, {}, {-0.5f}};
  VectorOfFVector *matrix = VectorOfFVector::read(dir.Write("dct.txt", VectorOfVectorsFileText(rows)).c_str());
  ASSERT_NE(matrix, nullptr);
  ASSERT_EQ(matrix->Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(values_of((*matrix)[i]), rows[static_cast<std::size_t>(i)]);
  delete matrix;

  // A negative offset and a channel with no weights are both accepted when reading. Whether a
  // channel fits a spectrum is checked later, by filterbank_integration.
  const std::vector<OffsetVector> bank = {{3, {0.5f, 1, 0.5f}}, {-2, {}}, {100, {0.25f}}};
  VectorOfOffsetFVector *channels =
      VectorOfOffsetFVector::read(dir.Write("fb.txt", OffsetVectorsFileText(bank)).c_str());
  ASSERT_NE(channels, nullptr);
  ASSERT_EQ(channels->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*channels)[i].offset, bank[static_cast<std::size_t>(i)].offset);
    EXPECT_EQ(values_of((*channels)[i]), bank[static_cast<std::size_t>(i)].values);
  }
  delete channels;
}

TEST(FloatVectors, AnyWhitespaceSeparatesNumbers) {
  TempDir dir;
  // The first number is the type, 0 for a single vector, and the second is the count. Three values
  // follow, split by CRLF, a tab, spaces and a blank line.
  FVector *vector = FVector::read(dir.Write("crlf.txt", "0\r\n3\t0.5\r\n  1e0\n\n-2.5\r\n").c_str());
  ASSERT_NE(vector, nullptr);
  EXPECT_EQ(values_of(*vector), (std::vector<float>{0.5f, 1.0f, -2.5f}));
  delete vector;
  // Type 2 is a list of vectors with offsets: one entry here, with offset 10, length 3 and three
  // weights.
  VectorOfOffsetFVector *bank = VectorOfOffsetFVector::read(dir.Write("one.txt", "2 1 10 3 0.5 1.0 0.5").c_str());
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ((*bank)[0].offset, 10);
  EXPECT_EQ(values_of((*bank)[0]), (std::vector<float>{0.5f, 1.0f, 0.5f}));
  delete bank;
}

// Reads a file that must be refused and returns the error text. If there is not exactly one line,
// the whole captured output is returned, so the caller's comparison fails and shows everything
// that was printed. The delete matters only if the read succeeded against expectation. On a null
// pointer it does nothing.
template <typename T>
std::string read_error(const std::string &path) {
  OutputCapture capture;
  T *object = T::read(path.c_str());
  capture.Stop();
  EXPECT_EQ(object, nullptr) << path;
  delete object;
  const Lines lines = capture.ErrLines();
  return lines.size() == 1 ? lines[0] : capture.err();
}

TEST(FloatVectors, AFileOfAnotherTypeIsRefused) {
  TempDir dir;
  const std::string type0 = dir.Write("t0.txt", VectorFileText({1, 2}));
  const std::string type1 = dir.Write("t1.txt", VectorOfVectorsFileText({{1, 2}}));
  const std::string type2 = dir.Write("t2.txt", OffsetVectorsFileText({{0, {1}}}));
  // The header is a word here, which is reported in the same way as a wrong type number.
  const std::string words = dir.Write("w.txt", "zero 1 2");
  const std::string tail = " error in header: trying to read vector with wrong file type";
  for (const std::string &path : {type1, type2, words}) {
    EXPECT_EQ(read_error<FVector>(path), "NON-FATAL ERROR: FVector::FVector: File: \"" + path + "\"" + tail);
  }
  for (const std::string &path : {type0, type2}) {
    EXPECT_EQ(read_error<VectorOfFVector>(path),
              "NON-FATAL ERROR: VectorOfFVector::VectorOfFVector: File: \"" + path + "\"" + tail);
  }
  for (const std::string &path : {type0, type1}) {
    EXPECT_EQ(read_error<VectorOfOffsetFVector>(path),
              "NON-FATAL ERROR: VectorOfOffsetFVector::VectorOfOffsetFVector: File: \"" + path + "\"" + tail);
  }
}

TEST(FloatVectors, UnreadableValuesAndCountsAreRefusedWhereTheyAre) {
  TempDir dir;
  struct Case {
    const char *text;
    int element;
  };
  // For a single vector the reported element is the index of the first value that could not be
  // read. A count that is missing, negative or larger than the file can hold is reported as
  // element 0.
  const Case vector_cases[] = {
      {"0 4 1.0 2.0 x 4.0", 2},  // a word among the values
      {"0 4 1.0 2.0", 2},        // the file ends early
      {"0 2 1.0 1e60", 1},       // beyond the float range
      {"0 -1", 0},               // a negative count
      {"0 1000000 1.0", 0},      // a count the file cannot hold
      {"0", 0},                  // no count at all
  };
  for (const Case &c : vector_cases) {
    const std::string path = dir.Write("bad.txt", c.text);
    EXPECT_EQ(read_error<FVector>(path), "NON-FATAL ERROR: FVector::FVector: error in reading in vector from file \"" +
                                             path + "\" at element " + std::to_string(c.element))
        << c.text;
  }
  // The element is counted within the failing vector, not across the list. In the first case the
  // second vector has 3 values and its third is a word, hence 2, although the vector's own index
  // is 1. In the second case the next vector's count is missing, hence 0.
  const Case matrix_cases[] = {{"1 2 2 1 2 3 1 2 y", 2}, {"1 3 1 1.0", 0}, {"1 99999999", 0}};
  for (const Case &c : matrix_cases) {
    const std::string path = dir.Write("bad1.txt", c.text);
    EXPECT_EQ(read_error<VectorOfFVector>(path),
              "NON-FATAL ERROR: VectorOfFVector::VectorOfFVector: error in reading in vector from file \"" + path +
                  "\" at element " + std::to_string(c.element))
        << c.text;
  }
  // An offset that is not whole, a missing length and an offset beyond the int range all fail
  // before any value of that entry is read, so each is reported as element 0.
  const Case bank_cases[] = {{"2 1 1.5 2 1 1", 0}, {"2 2 0 1 1.0 4", 0}, {"2 1 99999999999 1 1", 0}};
  for (const Case &c : bank_cases) {
    const std::string path = dir.Write("bad2.txt", c.text);
    EXPECT_EQ(read_error<VectorOfOffsetFVector>(path),
              "NON-FATAL ERROR: VectorOfOffsetFVector::VectorOfOffsetFVector: error in reading in vector from file \"" +
                  path + "\" at element " + std::to_string(c.element))
        << c.text;
  }
}

// The hook receives nothing but the duration, so the count is kept outside it. The test resets it
// before use.
int sleeps = 0;
void count_sleep(unsigned) { ++sleeps; }

TEST(FloatVectors, AMissingFileIsTriedTenTimesThenRefused) {
  TempDir dir;
  const std::string path = dir.File("none.txt");
  // With the counting hook in place the retries do not really wait.
  PlatformSleepHook previous = platform_set_sleep_hook(count_sleep);
  sleeps = 0;
  OutputCapture capture;
  EXPECT_EQ(VectorOfFVector::read(path.c_str()), nullptr);
  capture.Stop();
  // The earlier hook is put back before the ASSERT below, which would leave the test early on
  // failure and keep the counting hook for later tests.
  platform_set_sleep_hook(previous);
  EXPECT_EQ(sleeps, 10);
  const Lines lines = capture.ErrLines();
  // The retries account for the first ten lines, and the warning and the refusal follow. This must
  // be an ASSERT, because lines[10] and lines[11] are read next.
  ASSERT_EQ(lines.size(), 12u) << capture.err();
  EXPECT_EQ(lines[10], "***WARNING***: Can't open " + path + "...aborting and skipping file");
  EXPECT_EQ(lines[11], "NON-FATAL ERROR: VectorOfFVector::VectorOfFVector: can't open file \"" + path + "\" to construct");
}

TEST(FloatVectors, SharedThroughThePoolUnderTheFileName) {
  TempDir dir;
  const std::string path = dir.Write("w.txt", VectorFileText({1, 2, 3}));
  ResourcePool pool;
  // The clients are declared after the pool they point to, so they are destroyed before it.
  ResourcePoolClient one(&pool), two(&pool);
  FVector *first = nullptr, *second = nullptr;
  // The holders refer to the pointer variables themselves. That is how the pool sees the object
  // assigned to first after the holder was made, and how it fills in second.
  ResourceType<FVector> first_holder(&first), second_holder(&second);
  // RESOURCE_POOL_CREATE tells the first client that nothing is stored under this name and that it
  // has to build the object. It must then call ShareAndUnlock, after which the second client gets
  // the same pointer with RESOURCE_POOL_OK and reads no file.
  ASSERT_EQ(one.GetOrLock(first_holder, path.c_str()), RESOURCE_POOL_CREATE);
  first = FVector::read(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(one.ShareAndUnlock(first_holder, path.c_str()), RESOURCE_POOL_OK);
  ASSERT_EQ(two.GetOrLock(second_holder, path.c_str()), RESOURCE_POOL_OK);
  EXPECT_EQ(second, first);
  EXPECT_EQ(values_of(*second), (std::vector<float>{1, 2, 3}));
}

}  // namespace
