/*
 * Turns one input feature into its change over time. Building derives the half-width from the
 * configured distance and asks for an input ring that spans a whole window; computing reads six
 * frames of that ring, so a frame stays null until its input is available half + 1 frames further
 * on.
 */
#include "front-end/features/front_end_delta.h"

#include <cstdlib>

#include "front-end/features/front_end.h"
#include "utilities/messages.h"

namespace {
constexpr const char *REPORTER = "FrontEndDeltaFeature";
}

bool FrontEndDeltaFeature::build(FrontEnd *front_end, int ring_capacity) {
  int distance = 0;
  if (!front_end->get_int(distance_parameter, REPORTER, &distance)) return false;
  if (distance < 0 || distance > 10000) {
    report_nonfatal_error(REPORTER, "%s is %d; it must lie between 0 and 10000\n", distance_parameter, distance);
    return false;
  }
  half = distance / 2;
  // The window runs from t - half - 1 to t + half + 1, which is 2 * half + 3 frames, and all must
  // be in the ring together. Distances 4 and 5 both give half 2 and a ring of 7.
  input = front_end->get_feature_index(input_name, 2 * half + 3, 0);
  if (input < 0) {
    report_nonfatal_error(REPORTER, "can't get/create \"%s\"\n", input_name);
    return false;
  }
  allocate(ring_capacity, front_end->length(input));
  return true;
}

void *FrontEndDeltaFeature::compute(FrontEnd *front_end, int t, void *out) {
  const int h = half;
  // The furthest frame first: it computes the input forward, and the others are then in its ring.
  const int frames[6] = {t + h + 1, t + h, t + h - 1, t - h + 1, t - h, t - h - 1};
  const float *x[6];
  for (int i = 0; i < 6; ++i) {
    // With t = 0 and h = 2 the frames read are 3, 2, 1, 1, 2, 3, so the terms cancel and the
    // difference is 0.
    x[i] = front_end->get_frame(input, std::abs(frames[i]));
    if (x[i] == nullptr) return nullptr;
  }
  const float *ahead_next = x[0], *ahead = x[1], *ahead_before = x[2];
  const float *behind_next = x[3], *behind = x[4], *behind_before = x[5];
  float *v = static_cast<float *>(out);
  for (int i = 0; i < dimension; ++i) {
    v[i] = static_cast<float>(0.5 * (static_cast<double>(ahead[i]) - behind[i]) +
                              0.25 * (static_cast<double>(ahead_before[i]) + ahead_next[i] - behind_before[i] -
                                      behind_next[i]));
  }
  return out;
}
