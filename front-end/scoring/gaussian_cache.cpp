/*
 * Lays out the storage of both score caches in flat arrays and marks it empty. Mixture records and
 * their pairs are sized together from the needed mixtures, and each record points at its own
 * stretch of the pair array. Clearing touches only the frame stamps of the mixture records, but
 * rewrites whole unique-Gaussian entries.
 */
#include "front-end/scoring/gaussian_cache.h"

#include "utilities/messages.h"

GaussianCacheForFeature::GaussianCacheForFeature(const std::vector<int> &mixture_list, int cache_frames,
                                                 int most_gaussians)
    : cache_frames_(cache_frames), most_gaussians_(most_gaussians > 0 ? most_gaussians : 1),
      first_(mixture_list.size(), -1) {
  // A power of two shares no bit with the number below it: 8 AND 7 is 0, while 6 AND 5 is 4 and is
  // refused.
  if (cache_frames < 1 || (cache_frames & (cache_frames - 1)) != 0)
    report_fatal_error("GaussianCacheForFeature::GaussianCacheForFeature", "%d cache frames is no power of two\n",
                       cache_frames);
  int needed = 0;
  // With the list 4, -1, 7 and 2 cache frames, first_ becomes 0, -1, 2 and needed ends at 2,
  // giving 4 records.
  for (std::size_t m = 0; m < mixture_list.size(); ++m)
    if (mixture_list[m] != -1) first_[m] = cache_frames * needed++;
  records_.resize(static_cast<std::size_t>(needed) * static_cast<std::size_t>(cache_frames));
  pairs_.resize(records_.size() * static_cast<std::size_t>(most_gaussians_));
  // These pointers hold only while pairs_ keeps its storage, so it must not be resized after this
  // loop.
  for (std::size_t r = 0; r < records_.size(); ++r)
    records_[r] = {-1, 0, 0, pairs_.data() + r * static_cast<std::size_t>(most_gaussians_)};
  report_info("GaussianCacheForFeature::GaussianCacheForFeature", "mixt_cache size = %d, sf mixt_cache = %d\n",
              needed * most_gaussians_ * cache_frames * 8, needed * cache_frames * 16);
}

void GaussianCacheForFeature::Reset() {
  for (MixtureRecord &r : records_) r.frame = -1;
}

UniqueGaussianCache::UniqueGaussianCache(int cache_frames, int unique_count)
    : cache_frames_(cache_frames), unique_count_(unique_count),
      entries_(static_cast<std::size_t>(cache_frames) * static_cast<std::size_t>(unique_count > 0 ? unique_count : 0)) {
  if (cache_frames < 1 || (cache_frames & (cache_frames - 1)) != 0)
    report_fatal_error("UniqueGaussianCache", "%d cache frames is no power of two\n", cache_frames);
  Reset();
}

void UniqueGaussianCache::Reset() {
  for (UniqueGaussianEntry &e : entries_) e = {kUniqueGaussianStale, 0.0f};
}
