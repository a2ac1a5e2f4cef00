#pragma once
// Gaussian quantisation: a text file of bins whose means and inverse deviations replace every
// Gaussian's own by one-byte codes. The bins are a shared resource of the pool, "GB-" + file, so
// that every scorer of a client reads one file once.

#include "utilities/resource_pool.h"

// The account name ends in a line feed, as the memory table has always printed it.
inline constexpr const char *GAUSSIAN_BINS_ACCOUNT = "Gaussian Quantization\n";

class GaussianBinsRes : public SharedResource {
 public:
  explicit GaussianBinsRes(int num_bins);
  ~GaussianBinsRes() override;
  GaussianBinsRes(const GaussianBinsRes &) = delete;
  GaussianBinsRes &operator=(const GaussianBinsRes &) = delete;

  int num_bins;
  float *means;
  float *inverse_deviations;
};

// Reads the file into new bins; null on a file that cannot be opened or whose count or values
// cannot be read. A label line that differs ("Means:", "Siginvs:", "End", the first line) is
// reported and reading goes on. Messages under "ObsMixt :: MixtLoadGaussianQuantization".
GaussianBinsRes *read_gaussian_quantization_file(const char *file);

// The bins of the file from the pool, read and shared on first use. Null on failure.
GaussianBinsRes *load_gaussian_quantization(ResourcePoolClient &pool, const char *file);
