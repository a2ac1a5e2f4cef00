/*
 * Loads quantisation bins from a text file and shares them through the resource pool. Reading is
 * lenient about labels, which are reported and passed over, but strict about the count and the
 * values, where a failure discards the bins. The pool loader asks for the entry first, and reads
 * the file just when told to create it; it must then share the result to release the entry.
 * Finally it forgets its own hold and hands out the pointer.
 */
#include "front-end/models/gaussian_quantization.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "utilities/c_locale.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kFunction = "ObsMixt :: MixtLoadGaussianQuantization";
constexpr int kLineSize = 1000;
// Codes are bytes.
constexpr int kMaxBins = 256;

bool next_line(std::FILE *file, char *line) {
  if (std::fgets(line, kLineSize, file) == nullptr) {
    // expect_label ignores the result, so at the end of the file it must find an empty string
    // here, not an unset buffer.
    line[0] = '\0';
    return false;
  }
  return true;
}

// A label line: compared without its line end; a different one is reported and reading goes on.
void expect_label(std::FILE *file, const char *label, const char *message) {
  char line[kLineSize + 1];
  next_line(file, line);
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // The message is a format with one %s for the text found.
  if (text != label) report_nonfatal_error(kFunction, message, text.c_str());
}

bool read_values(std::FILE *file, float *values, int n, const char *message) {
  char line[kLineSize + 1];
  for (int i = 0; i < n; ++i) {
    // One value per line. The message is a format with one %d, the index counted from 0.
    if (!next_line(file, line) || !ScanFloatC(line, &values[i])) {
      report_nonfatal_error(kFunction, message, i);
      return false;
    }
  }
  return true;
}

}  // namespace

GaussianBinsRes::GaussianBinsRes(int n) : num_bins(n) {
  // At least one float is allocated even for n of 0 or less, while num_bins keeps n as it was
  // given.
  const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 1;
  means = static_cast<float *>(CALLOC(count, sizeof(float), GAUSSIAN_BINS_ACCOUNT));
  inverse_deviations = static_cast<float *>(CALLOC(count, sizeof(float), GAUSSIAN_BINS_ACCOUNT));
}

GaussianBinsRes::~GaussianBinsRes() {
  FREE(means);
  FREE(inverse_deviations);
}

GaussianBinsRes *read_gaussian_quantization_file(const char *path) {
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error(kFunction, "Unable to read Gaussian quantization file '%s'\n", path != nullptr ? path : "");
    return nullptr;
  }
  expect_label(file, "Gaussian Quantization Version 1", "Bad 1st line: '%s'\n");
  char line[kLineSize + 1];
  // The line is read just to move past it; a file that ends here is caught by the count test
  // below.
  next_line(file, line);  // free text
  int n = 0;
  // The count sizes the bins, and codes are bytes: 1 to 256 bins.
  const bool counted = next_line(file, line) && ScanIntC(line, &n) && std::strstr(line, "bins") != nullptr &&
                       n >= 1 && n <= kMaxBins;
  if (!counted) {
    report_nonfatal_error(kFunction, "Couldn't read num bins\n");
    std::fclose(file);
    return nullptr;
  }
  report_info(kFunction, "%d bins\n", n);
  GaussianBinsRes *bins = new GaussianBinsRes(n);
  expect_label(file, "Means:", "Bad 3rd line: '%s'\n");
  bool ok = read_values(file, bins->means, n, "Failure reading mean #%d\n");
  if (ok) {
    expect_label(file, "Siginvs:", "Bad line: '%s'\n");
    ok = read_values(file, bins->inverse_deviations, n, "Failure reading siginv #%d\n");
  }
  // The footer is looked at after both arrays are complete, so a wrong one is reported and the
  // bins are still returned.
  if (ok) expect_label(file, "End", "Bad footer: '%s'\n");
  std::fclose(file);
  if (!ok) {
    delete bins;
    return nullptr;
  }
  return bins;
}

GaussianBinsRes *load_gaussian_quantization(ResourcePoolClient &pool, const char *file) {
  const std::string identifier = std::string("GB-") + (file != nullptr ? file : "");
  GaussianBinsRes *bins = nullptr;
  // The holder works through the address of bins, so bins has to outlive it and is what
  // ShareAndUnlock publishes.
  ResourceType<GaussianBinsRes> holder(&bins);
  const int got = pool.GetOrLock(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kFunction, "Couldn't GetOrLock GaussianBinsRes");
    return nullptr;
  }
  // This caller now has to supply the bins, and must reach ShareAndUnlock even when reading fails.
  if (got == RESOURCE_POOL_CREATE) {
    bins = read_gaussian_quantization_file(file);
    // Shared even when null: that releases the entry, and the pool, which never re-reads a file,
    // refuses the same file from then on.
    if (pool.ShareAndUnlock(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kFunction, "Couldn't ShareAndUnlock GaussianBinsRes");
      // Sharing failed, so the bins are still this function's to delete.
      delete bins;
      return nullptr;
    }
    if (bins == nullptr) return nullptr;
  }
  // Copied before Forget, which is given the holder of bins, so the result does not depend on what
  // is left in bins afterwards.
  GaussianBinsRes *taken = bins;
  // A failure here is reported, yet the bins are still returned.
  if (pool.Forget(holder) != RESOURCE_POOL_OK) report_nonfatal_error(kFunction, "Couldn't Forget GaussianBinsRes");
  return taken;
}
