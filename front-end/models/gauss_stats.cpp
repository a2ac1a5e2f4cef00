#include "front-end/models/gauss_stats.h"

#include <locale.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "utilities/c_locale.h"
#include "utilities/messages.h"

GaussStats::GaussStats(float total_score, int num_frames)
    : total(total_score), frames(num_frames > 0 ? num_frames : 1) {}

// The destructor clears the record byte by byte, which needs a plain layout.
static_assert(std::is_standard_layout_v<GaussStats>);

GaussStats::~GaussStats() {
  // Through volatile stores, so that the clearing is not dropped as writes to a dying object: a
  // stale pointer to a freed record then finds no validity word.
  volatile unsigned char *bytes = reinterpret_cast<volatile unsigned char *>(this);
  for (std::size_t i = 0; i < sizeof(GaussStats); ++i) bytes[i] = 0;
}

int GaussStats::IsValid() const {
  return validity == kGaussStatsValid ? 1 : 0;
}

int GaussStats::AddFeatureInfo(const char *name, int kept, int evaluated, int mixtures) {
  constexpr const char *kFunction = "GaussStats::AddFeatureInfo";
  if (!IsValid()) {
    report_nonfatal_error(kFunction, "Invalid object\n");
    return 0;
  }
  if (num_features != 0) {
    report_nonfatal_error(kFunction, "Unable to add another feature; already have %d\n", num_features);
    return 0;
  }
  std::strncpy(feature_name, name != nullptr ? name : "", kGaussStatsNameSize);
  feature_name[kGaussStatsNameSize - 1] = '\0';
  gaussians_kept = kept;
  gaussians_evaluated = evaluated;
  mixtures_evaluated = mixtures;
  num_features = 1;
  return 1;
}

void GaussStats::Print(std::FILE *stream) const {
  if (!IsValid()) {
    report_nonfatal_error("GaussStats::Print", "Invalid object\n");
    return;
  }
  if (stream == nullptr) return;
  locale_t c_locale = CLocale();
  locale_t previous = c_locale != static_cast<locale_t>(0) ? uselocale(c_locale) : static_cast<locale_t>(0);
  // The frame count is public: a zero stored after construction is not divided by.
  const double per = frames > 0 ? static_cast<double>(frames) : 1.0;
  std::fprintf(stream, "GAUSS: %g\n", total);
  std::fprintf(stream, "GAUSS_PER_FRAME: %g\n", total / per);
  std::fprintf(stream, "NUM_FRAMES: %d\n", frames);
  if (num_features > 0) {
    std::fprintf(stream, "ACTIVE_GAUSSIANS: %s %.1f \n", feature_name, gaussians_kept / per);
    std::fprintf(stream, "GAUSSIANS_STARTED: %s %.1f \n", feature_name, gaussians_evaluated / per);
    std::fprintf(stream, "GENONES_PER_FRAME: %s %.1f \n", feature_name, mixtures_evaluated / per);
  }
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
}
