/*
 * Prepares the data that warp-factor estimation runs on and does its arithmetic for each frame.
 * The number of scales ties the pieces together: that many factors are parsed, and the mixture
 * file must hold one mixture or one per scale. The loader and the filterbank warp hand back a
 * complete result or none, freeing what they had built. Frame scoring relies on the limits the
 * loader enforces, and the one value that runs on between frames, the energy peak, belongs to the
 * caller.
 */
#include "front-end/record/vtn_setup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "front-end/record/asdf_frames.h"
#include "front-end/dsp/f_vector.h"
#include "front-end/models/gaussian.h"
#include "front-end/models/gaussian_mixture.h"
#include "front-end/models/gaussian_records.h"
#include "utilities/binary_io.h"
#include "utilities/c_locale.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *VTN_ACCOUNT = "VTN_ACCOUNT";
constexpr int HEADER_LINE = 1024;
constexpr int CHANNEL_ROOM = 500;
constexpr int MAX_WARP_BINS = 256;
constexpr int MAX_LISTED_GAUSSIANS = 256;
constexpr float PEAK_DECAY = 0.00016666666f;

}  // namespace

// Each turn reads one value and steps over the underscore behind it. With "0.9_1.0" and three
// scales the second value ends at the terminator, so the third turn finds nothing left and fails.
// Values read before a failure stay written in scales.
int VTNParseScales(const char *text, int num_scales, float *scales) {
  static const char *const REPORTER = "VTNParseScales";
  if (num_scales < 1) {
    report_nonfatal_error(REPORTER, "fe.vtn.NumScales must be at least 1 (is %d)\n", num_scales);
    return 0;
  }
  if (text == nullptr) {
    report_nonfatal_error(REPORTER, "No vocal tract scales given\n");
    return 0;
  }
  const char *at = text;
  for (int s = 0; s < num_scales; ++s) {
    const char *end = nullptr;
    float value = 0.0f;
    // The negated comparison also refuses NaN, and the finite test refuses infinity, which is
    // above 0. A number must run up to an underscore or the end, so "1.0x" fails.
    if (*at == '\0' || !ScanFloatC(at, &value, &end) || !(value > 0.0f) || !std::isfinite(value) ||
        (*end != '_' && *end != '\0')) {
      report_nonfatal_error(REPORTER, "Bad or missing vocal tract scale %d in \"%s\"\n", s, text);
      return 0;
    }
    scales[s] = value;
    at = *end == '_' ? end + 1 : end;
  }
  return 1;
}

void VTNFreeGmm(CONT_DIST_VECTOR **mixtures, int count) {
  if (mixtures == nullptr) return;
  for (int i = 0; i < count; ++i) free_cont_dist_vector(mixtures[i]);
  FREE(mixtures);
}

namespace {

// 1 when every Gaussian of the mixture is diagonal with the given dimension.
bool gaussians_fit(const CONT_DIST_VECTOR *mixture, int dimension) {
  for (int g = 0; g < mixture->m; ++g) {
    const CONT_DIST *gaussian = mixture->gaussians[g];
    if (gaussian == nullptr || gaussian->n != dimension || gaussian->inverse_deviations == nullptr) return false;
  }
  return true;
}

}  // namespace

CONT_DIST_VECTOR **VTNLoadGmm(const char *path, int num_scales, int dimension, int *count, std::FILE *stream) {
  static const char *const REPORTER = "VTNLoadGmm";
  // A stream passed in stays open for the caller; only a file opened here is closed below.
  std::FILE *file = stream != nullptr ? stream : open_data_file(path);
  if (file == nullptr) return nullptr;
  const char *name = path != nullptr ? path : "(stream)";
  CONT_DIST_VECTOR **mixtures = nullptr;
  std::int32_t c = 0;
  bool ok = true;
  char line[HEADER_LINE + 1];
  long number = 0;
  char *number_end = nullptr;
  // strtol leaves number_end at the start of the line when it finds no digits, which tells a
  // header without a number from one that holds 0.
  if (std::fgets(line, sizeof line, file) == nullptr ||
      (number = std::strtol(line, &number_end, 10), number_end == line)) {
    report_nonfatal_error(REPORTER, "error reading the header line of %s\n", name);
    ok = false;
  } else if (mi_fread(&c, 4, 1, file) != 1) {
    report_nonfatal_error(REPORTER, "error reading number of mixtures\n");
    ok = false;
  } else if (c != 1 && c != num_scales) {
    report_nonfatal_error(REPORTER, "Number of mixtures don't match number of vtn scores");
    ok = false;
  }
  (void)number;  // recorded by the writer, not used
  if (ok) {
    // The count is checked before this point, so a damaged file can't ask for an arbitrary
    // allocation.
    mixtures = static_cast<CONT_DIST_VECTOR **>(CALLOC(static_cast<std::size_t>(c), sizeof(*mixtures), VTN_ACCOUNT));
    for (int i = 0; ok && i < c; ++i) {
      std::int32_t length = 0;
      // Taken before the length is read, so it still includes those 4 bytes: with 10 left, a label
      // of 7 is refused because only 6 follow. The check is needed because fseek can move past the
      // end of a file without failing; a negative value skips it.
      const long left = bytes_left_in_file(file);
      if (mi_fread(&length, 4, 1, file) != 1 || length < 0 || length >= kMaxMixtureLabelLength ||
          (left >= 0 && length > left - 4) || std::fseek(file, length, SEEK_CUR) != 0) {
        report_nonfatal_error(REPORTER, "bad label of mixture %d in %s\n", i, name);
        ok = false;
        break;
      }
      mixtures[i] = read_continuous_distribution_vector(file);
      if (mixtures[i] == nullptr) {
        report_nonfatal_error(REPORTER, "could not read mixture %d of %s\n", i, name);
        // VTNFrameScore reads log_weights without a null test, so a mixture lacking them must not
        // get through.
        ok = false;
      } else if (mixtures[i]->m > MAX_LISTED_GAUSSIANS || mixtures[i]->log_weights == nullptr) {
        report_nonfatal_error(REPORTER, "mixture %d of %s has %d Gaussians; at most %d can be scored\n", i, name,
                              mixtures[i]->m, MAX_LISTED_GAUSSIANS);
        ok = false;
      } else if (!gaussians_fit(mixtures[i], dimension)) {
        report_nonfatal_error(REPORTER, "mixture %d of %s does not hold diagonal Gaussians of dimension %d\n", i,
                              name, dimension);
        ok = false;
      }
    }
  }
  if (stream == nullptr) std::fclose(file);
  if (!ok) {
    VTNFreeGmm(mixtures, c);
    return nullptr;
  }
  *count = c;
  return mixtures;
}

VECTOR_OF_OFFSET_F_VECTORS *VTNWarpFilterbank(const VECTOR_OF_OFFSET_F_VECTORS *filterbank, float scale, int bins) {
  static const char *const REPORTER = "VTNWarpFilterbank";
  if (filterbank == nullptr) {
    report_nonfatal_error(REPORTER, "No filterbank to warp\n");
    return nullptr;
  }
  if (bins < 1 || bins > MAX_WARP_BINS) {
    report_nonfatal_error(REPORTER, "Vocal tract normalization warps at most %d spectrum bins, not %d\n",
                          MAX_WARP_BINS, bins);
    return nullptr;
  }
  VECTOR_OF_OFFSET_F_VECTORS *warped = alloc_vector_of_offset_f_vectors(filterbank->length);
  for (int c = 0; c < filterbank->length; ++c) {
    warped->vectors[c] = alloc_offset_f_vector(CHANNEL_ROOM);
    if (ConvertFilterWeights(filterbank->vectors[c], warped->vectors[c], scale, 0.0f, bins) == 0) {
      report_nonfatal_error(REPORTER, "Can't warp filterbank channel %d to scale %f\n", c, static_cast<double>(scale));
      free_vector_of_offset_f_vectors(warped);
      return nullptr;
    }
  }
  return warped;
}

// With a peak of 10 and e of 4 the peak falls by 6/6000 to 9.999 and the frame lies 5.999 below
// it, so a threshold of 6 gives 1 and a threshold of 5 gives 0. The distance is taken from the
// updated peak, so a frame that raises the peak has distance 0.
int VTNFrameEnergyGate(float *peak, float e, float warp_threshold) {
  float p = *peak;
  if (e > p) {
    p = e;
  } else {
    p = p + (e - p) * PEAK_DECAY;
  }
  *peak = p;
  return p - e < warp_threshold ? 1 : 0;
}

float VTNFrameScore(const CONT_DIST_VECTOR *mixture, const float *x, const unsigned char *list, int n,
                    float gauss_threshold) {
  if (n <= 0) return -1e30f;
  if (n > MAX_LISTED_GAUSSIANS) report_fatal_error("VTNFrameScore", "list of %d Gaussians\n", n);
  for (int i = 0; i < n; ++i) {
    if (list[i] >= mixture->m) report_fatal_error("VTNFrameScore", "Gaussian %d outside the mixture\n", list[i]);
  }
  float scores[MAX_LISTED_GAUSSIANS];
  float best = -1e30f;
  int best_position = -1;
  evaluate_gaussian_list(mixture->gaussians, x, gauss_threshold, list, n, scores, &best, &best_position);
  // The maximum is searched here because the log weights count too: scores of -10 and -11 with log
  // weights of -3 and -1 give -13 and -12, so the second Gaussian wins.
  float total = -1e30f;
  for (int i = 0; i < n; ++i) {
    const float value = mixture->log_weights[list[i]] + scores[i];
    if (value > total) total = value;
  }
  return total;
}

int VTNBestScale(const float *scores, int num_scales) {
  int best = 0;
  for (int s = 1; s < num_scales; ++s) {
    // The strict comparison keeps the earlier index on a tie: scores 2, 5, 5 give 1.
    if (scores[s] > scores[best]) best = s;
  }
  return best;
}
