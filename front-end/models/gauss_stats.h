#pragma once
// What Gaussian evaluation cost over one utterance and how well the best Gaussians matched. The
// mixture scorer fills one at the end of an utterance; the utterance's result owns, copies, frees
// and prints it.

#include <cstdio>

inline constexpr int kGaussStatsValid = 20311996;
// Room of the feature name, its terminator included.
inline constexpr int kGaussStatsNameSize = 30;

class GaussStats {
 public:
  // total: the sum over frames of each frame's best Gaussian score (LogProb units).
  GaussStats(float total, int frames);
  GaussStats(const GaussStats &other) = default;
  GaussStats &operator=(const GaussStats &other) = default;
  // Clears the whole record, validity word included.
  ~GaussStats();

  int IsValid() const;
  // The one feature's name (cut to 29 characters) and counts summed over the utterance; 1, or 0
  // for an invalid record or a second feature.
  int AddFeatureInfo(const char *name, int kept, int evaluated, int mixtures);
  void Print(std::FILE *stream) const;

  double total;
  int frames;
  int num_features = 0;
  char feature_name[kGaussStatsNameSize] = {};
  int gaussians_kept = 0;
  int gaussians_evaluated = 0;
  int mixtures_evaluated = 0;
  int validity = kGaussStatsValid;
};
