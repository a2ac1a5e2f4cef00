#pragma once
// The per-frame caches of mixture evaluation. A mixture record holds what one mixture gave at one
// frame (its kept Gaussians with their adjusted scores), so that every distribution sharing the
// mixture reuses it; CF records per mixture (CF a power of two) keep the last CF frames, frame t
// in record t AND (CF - 1). The unique-Gaussian cache does the same for Gaussians that clustering
// shares between mixtures: one entry per unique Gaussian and cache frame.
//
// Storage is allocated once, when the cache is built; evaluation never allocates.

#include <vector>

inline constexpr const char *GAUSSIAN_CACHE_ACCOUNT = "GaussianCache";

struct MixturePair {
  int component;  // within the mixture
  int score;      // adjusted score, LogProb units
};

struct MixtureRecord {
  int frame;  // -1 when empty
  int count;  // kept Gaussians
  int best;   // the best Gaussian's adjusted score
  MixturePair *pairs;
};

class GaussianCacheForFeature {
 public:
  // Records for the needed mixtures of the list (entries of -1 are not needed), cache_frames a
  // power of two, room for most_gaussians pairs in each record.
  GaussianCacheForFeature(const std::vector<int> &mixture_list, int cache_frames, int most_gaussians);
  GaussianCacheForFeature(const GaussianCacheForFeature &) = delete;
  GaussianCacheForFeature &operator=(const GaussianCacheForFeature &) = delete;

  // The record of mixture m for frame t; null for a mixture without records.
  MixtureRecord *Record(int m, int t) {
    if (m < 0 || m >= static_cast<int>(first_.size()) || first_[static_cast<std::size_t>(m)] < 0) return nullptr;
    return &records_[static_cast<std::size_t>(first_[static_cast<std::size_t>(m)] + (t & (cache_frames_ - 1)))];
  }
  // Every record empty.
  void Reset();
  int most_gaussians() const { return most_gaussians_; }

 private:
  int cache_frames_;
  int most_gaussians_;
  std::vector<int> first_;  // per mixture number: its first record, -1 without
  std::vector<MixtureRecord> records_;
  std::vector<MixturePair> pairs_;
};

struct UniqueGaussianEntry {
  // t: the exact score of frame t; -t (t > 0): cut off at frame t, value its bound.
  int stamp;
  float value;
};

inline constexpr int kUniqueGaussianStale = -100000;

class UniqueGaussianCache {
 public:
  UniqueGaussianCache(int cache_frames, int unique_count);
  UniqueGaussianEntry *Row(int t) {
    return entries_.data() + static_cast<std::size_t>(t & (cache_frames_ - 1)) * static_cast<std::size_t>(unique_count_);
  }
  void Reset();
  int unique_count() const { return unique_count_; }

 private:
  int cache_frames_;
  int unique_count_;
  std::vector<UniqueGaussianEntry> entries_;
};
