// Gaussian quantisation files and their shared bins in the pool.

#include "front-end/models/gaussian_quantization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "model_records.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
namespace mw = model_writer;

// Every message the tests expect from the reader starts with this text, spaces around the colons
// included.
const std::string kFunction = "ObsMixt :: MixtLoadGaussianQuantization: ";

// The values are exact in binary, so they survive the text form and compare with EXPECT_EQ.
// DamagedFiles looks for the lines "0" and "4", and the truncation test relies on the last value
// being a single digit; change the numbers only together with those tests.
std::string three_bins() {
  mw::QuantizationBins bins;
  bins.means = {-1.5f, 0.0f, 2.25f};
  bins.inverse_deviations = {0.5f, 1.0f, 4.0f};
  return mw::GaussianQuantizationText(bins);
}

TEST(GaussianQuantization, ThreeBins) {
  TempDir dir;
  const std::string path = dir.Write("gq", three_bins());
  OutputCapture capture;
  GaussianBinsRes *bins = read_gaussian_quantization_file(path.c_str());
  capture.Stop();
  ASSERT_NE(bins, nullptr) << capture.err();
  ASSERT_EQ(bins->num_bins, 3);
  EXPECT_EQ(std::vector<float>(bins->means, bins->means + 3), (std::vector<float>{-1.5f, 0.0f, 2.25f}));
  EXPECT_EQ(std::vector<float>(bins->inverse_deviations, bins->inverse_deviations + 3),
            (std::vector<float>{0.5f, 1.0f, 4.0f}));
  // The whole error stream is compared, so a good file may produce this one line and nothing more.
  EXPECT_EQ(capture.err(), "INFO: " + kFunction + "3 bins\n");
  // The result of read_gaussian_quantization_file belongs to the caller.
  delete bins;
}

// One edit to the good text: the first occurrence of from becomes to, message must then appear
// among the output, and loads says whether bins still come back.
struct Damage {
  const char *name;
  std::string from;
  std::string to;
  std::string message;
  bool loads;
};

// Label lines that differ are reported and reading goes on; a count or value that cannot be read
// refuses the file.
TEST(GaussianQuantization, DamagedFiles) {
  // The newlines around "0" and "4" pin the match to a whole line, so the 0 in 0.5 is not hit.
  // Values are numbered from zero: the second mean is #1, the third inverse deviation #2. Counts
  // of 0 and 257 are refused with the same message as a count that is no number.
  const std::vector<Damage> cases = {
      {"first line", "Quantization", "Quantisation", "NON-FATAL ERROR: " + kFunction +
                                                         "Bad 1st line: 'Gaussian Quantisation Version 1'\n", true},
      {"means label", "Means:", "Mean:", "NON-FATAL ERROR: " + kFunction + "Bad 3rd line: 'Mean:'\n", true},
      {"siginvs label", "Siginvs:", "Sigs:", "NON-FATAL ERROR: " + kFunction + "Bad line: 'Sigs:'\n", true},
      {"footer", "End", "Fin", "NON-FATAL ERROR: " + kFunction + "Bad footer: 'Fin'\n", true},
      {"count", "3 bins", "three bins", "NON-FATAL ERROR: " + kFunction + "Couldn't read num bins\n", false},
      {"too many bins", "3 bins", "257 bins", "NON-FATAL ERROR: " + kFunction + "Couldn't read num bins\n", false},
      {"no bins", "3 bins", "0 bins", "NON-FATAL ERROR: " + kFunction + "Couldn't read num bins\n", false},
      {"a mean", "\n0\n", "\nzero\n", "NON-FATAL ERROR: " + kFunction + "Failure reading mean #1\n", false},
      {"a siginv", "\n4\n", "\n\n", "NON-FATAL ERROR: " + kFunction + "Failure reading siginv #2\n", false},
  };
  for (const Damage &d : cases) {
    std::string text = three_bins();
    const std::size_t at = text.find(d.from);
    // Without this check a case whose text no longer occurs in the file would have nothing to
    // replace.
    ASSERT_NE(at, std::string::npos) << d.name;
    text.replace(at, d.from.size(), d.to);
    TempDir dir;
    const std::string path = dir.Write("gq", text);
    OutputCapture capture;
    GaussianBinsRes *bins = read_gaussian_quantization_file(path.c_str());
    capture.Stop();
    EXPECT_EQ(bins != nullptr, d.loads) << d.name;
    EXPECT_NE(capture.err().find(d.message), std::string::npos) << d.name << ": " << capture.err();
    // Refused cases pass null here, which delete ignores.
    delete bins;
  }
}

TEST(GaussianQuantization, TruncatedAndCorruptedFilesNeverCrash) {
  const std::string whole = three_bins();
  TempDir dir;
  // These switches outlive the test, and other tests compare the messages they silence. Only
  // EXPECT checks stand between here and the enabling calls, so a failed check cannot return early
  // and leave them off.
  disable_nonfatal_errors();
  disable_info_messages();
  // The shortest prefix that loads ends right after the "4", even without its newline. One byte
  // less removes the only digit of the last value; with a longer number, a cut version could still
  // parse.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    GaussianBinsRes *bins = read_gaussian_quantization_file(dir.Write("gq", whole.substr(0, n)).c_str());
    // Everything up to the last inverse deviation is needed; the footer is only reported.
    EXPECT_EQ(bins != nullptr, n >= whole.find("\nEnd")) << n;
    delete bins;
  }
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::string text = whole;
    // Up to three bytes change per round. The outcome is not checked, because a changed digit can
    // still give a valid file; the point is that the call returns and its result can be deleted.
    for (int flips = 0; flips < 3; ++flips) text[random() % text.size()] = static_cast<char>(random());
    delete read_gaussian_quantization_file(dir.Write("gq", text).c_str());
  }
  enable_nonfatal_errors();
  enable_info_messages();
}

TEST(GaussianQuantization, MissingFile) {
  OutputCapture capture;
  EXPECT_EQ(read_gaussian_quantization_file("/nonexistent/gq"), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: " + kFunction + "Unable to read Gaussian quantization file '/nonexistent/gq'\n");
}

TEST(GaussianQuantization, PoolReadsAFileOnce) {
  TempDir dir;
  const std::string path = dir.Write("gq", three_bins());
  // The pool is declared before its clients, so it is destroyed after them.
  ResourcePool pool;
  ResourcePoolClient first(&pool);
  ResourcePoolClient second(&pool);
  OutputCapture capture;
  GaussianBinsRes *a = load_gaussian_quantization(first, path.c_str());
  // With the file gone, the second load can only succeed from what the pool already holds. Equal
  // pointers and a single INFO line confirm it.
  std::filesystem::remove(path);
  GaussianBinsRes *b = load_gaussian_quantization(second, path.c_str());
  capture.Stop();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // The bins are still readable through the first client's pointer. They are shared, so the test
  // does not delete them as it does those from read_gaussian_quantization_file.
  EXPECT_EQ(a->means[2], 2.25f);
  EXPECT_EQ(capture.err(), "INFO: " + kFunction + "3 bins\n");  // read once
  // A file that cannot be read gives no bins, now and later.
  disable_nonfatal_errors();
  EXPECT_EQ(load_gaussian_quantization(first, "/nonexistent/gq"), nullptr);
  EXPECT_EQ(load_gaussian_quantization(second, "/nonexistent/gq"), nullptr);
  enable_nonfatal_errors();
}

}  // namespace
