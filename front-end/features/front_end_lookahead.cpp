/*
 * Normalises cepstra and energies with statistics that run ahead of the frame being output. The
 * average feature takes input frames in sequence into a running sum, a peak and a count of
 * high-energy frames, and decides for each output frame how far ahead to read before it writes the
 * normalisers. The two other features subtract these from the same inputs. Because the average
 * pulls the shared inputs ahead of its readers, each of them asks for rings of the common span.
 */
#include "front-end/features/front_end_lookahead.h"

#include <algorithm>

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_cepstrum.h"
#include "utilities/messages.h"

namespace {

constexpr const char *AVERAGE = "FrontEndLookaheadAverageCepstrum";
constexpr const char *CEPSTRUM = "FrontEndLookaheadCepstrum";
constexpr const char *ENERGY = "FrontEndLookaheadCepstralEnergy";

int input(FrontEnd *front_end, const char *reporter, const char *name, int capacity) {
  const int index = front_end->get_feature_index(name, capacity, 0);
  if (index < 0) report_nonfatal_error(reporter, "can't get/create \"%s\"\n", name);
  return index;
}

}  // namespace

bool FrontEndLookaheadAverageCepstrum::build(FrontEnd *front_end, int ring_capacity) {
  front_end->try_get_int("fe.la.C0", &use_c0);
  front_end->try_get_int("fe.la.Cep", &use_cepstrum);
  front_end->try_get_int("fe.la.HighEgy", &high_energy);
  front_end->try_get_int("fe.la.MaxLa", &max_lookahead);
  front_end->try_get_int("fe.la.MinLa", &min_lookahead);
  front_end->try_get_int("fe.la.RecommendedLa", &recommended_lookahead);
  front_end->try_get_int("fe.la.HighStart", &high_start_count);
  front_end->try_get_int("fe.la.Sufficient", &sufficient);
  front_end->try_get_int("fe.la.Bias", &bias);
  front_end->try_get_int("fe.la.Fail", &fail);
  front_end->try_get_int("fe.la.AsMuch", &as_much);
  // Frame t itself is always taken: a lookahead of 0 would leave the statistics empty.
  if (max_lookahead < 1) max_lookahead = 1;
  int span = 0;
  if (!input_span(front_end, AVERAGE, &span)) return false;
  cepstrum = input(front_end, AVERAGE, "frame_unnormalized_cepstrum", span);
  if (cepstrum < 0) return false;
  energy = input(front_end, AVERAGE, "frame_unnormalized_cepstral_energy", span);
  if (energy < 0) return false;
  const int n = front_end->length(cepstrum);
  sum.Resize(n);
  // Element 0 holds the energy normaliser and the means start at element 1; the two features below
  // read them at those places.
  allocate(ring_capacity, front_end->length(energy) + n);
  // allocate leaves the ring counters alone and Resize only sets the length, so the statistics and
  // counters get their starting values here.
  reset();
  return true;
}

void FrontEndLookaheadAverageCepstrum::reset() {
  FrontEndFeature::reset();
  prepared = -1;
  next = 0;
  high_count = 0;
  high_start = -1;
  max_energy = -1000000.0f;
  for (int i = 0; i < sum.Count(); ++i) sum[i] = 0.0f;
}

int FrontEndLookaheadAverageCepstrum::process_frame(FrontEnd *front_end, int k) {
  if (k != next) {
    report_nonfatal_error("FrontEndLookaheadAverageCepstrum::process_frame", "Out of sequence\n");
    // A frame already taken counts as success and must not be added twice.
    if (k < next) return 1;
  }
  // Both inputs first, so that a frame missing one of them changes nothing.
  const float *e = front_end->get_frame(energy, k);
  if (e == nullptr) return 0;
  const float *c = nullptr;
  // Without the cepstrum setting the sum stays 0, so the means are 0 and the cepstrum passes
  // through unchanged.
  if (use_cepstrum) {
    c = front_end->get_frame(cepstrum, k);
    if (c == nullptr) return 0;
  }
  if (e[0] > max_energy) max_energy = e[0];
  if (e[0] > high_energy) {
    high_count += 1;
    // The count only grows until the reset, so equality holds once and high_start keeps the frame
    // where the count was first reached. A setting of 0 is never met, as the count is at least 1
    // here.
    if (high_count == high_start_count) high_start = k;
  }
  if (c != nullptr) {
    for (int i = 0; i < sum.Count(); ++i) sum[i] += c[i];
  }
  next = k + 1;
  return 1;
}

int FrontEndLookaheadAverageCepstrum::prepare(FrontEnd *front_end, int t) {
  if (prepared > t) return 1;
  // Frames taken before a failure stay in the statistics, and a later call resumes from next.
  for (int k = next; k < t; ++k) {
    if (!process_frame(front_end, k)) return 0;
  }
  for (int la = 0; la < max_lookahead; ++la) {
    int f = t + la;
    // Earlier outputs may have read past t already. With t = 10 and next = 15 this jumps to f = 14
    // and la = 4, tests the stopping rules there, and takes frame 15 on the next pass.
    if (f < next) {
      f = next - 1;
      la = f - t;
    } else if (!process_frame(front_end, f)) {
      // Frame t itself is required. A missing later frame makes t wait only while fail is set and
      // more data may come; otherwise the lookahead ends with what has been taken.
      if (f == t) return 0;
      if (!fail || front_end->end_of_data()) break;
      return 0;
    }
    if (la >= min_lookahead) {
      if (high_count >= sufficient) break;
      // If high_start is 30 and the recommended lookahead 20, reading may stop from frame 50 on,
      // however far t lies behind.
      if (high_start >= 0 && f >= high_start + recommended_lookahead) break;
    }
  }
  if (as_much) {
    // This reaches frame t + max_lookahead, one further than the loop above, and a frame that is
    // missing here does not hold up t.
    for (int k = next; k <= t + max_lookahead; ++k) {
      if (!process_frame(front_end, k)) break;
    }
  }
  prepared = t;
  return 1;
}

float FrontEndLookaheadAverageCepstrum::energy_bias() const {
  if (!bias) return 0.0f;
  if (high_count < 5) return 250.0f;
  if (high_count < 10) return 200.0f;
  if (high_count < 20) return 100.0f;
  if (high_count < 30) return 50.0f;
  return 0.0f;
}

void *FrontEndLookaheadAverageCepstrum::compute(FrontEnd *front_end, int frame, void *out) {
  if (!prepare(front_end, frame)) return nullptr;
  float *v = static_cast<float *>(out);
  v[0] = energy_bias() + max_energy;
  // prepare has taken frame t, so next is at least 1. The mean covers all frames from 0 to next -
  // 1, not a window around t.
  const double scale = 1.0 / next;
  for (int i = 0; i < sum.Count(); ++i) v[1 + i] = static_cast<float>(sum[i] * scale);
  return out;
}

bool FrontEndLookaheadCepstrum::build(FrontEnd *front_end, int ring_capacity) {
  int span = 0;
  if (!input_span(front_end, CEPSTRUM, &span)) return false;
  average = input(front_end, CEPSTRUM, "frame_lookahead_average_cepstrum", span);
  if (average < 0) return false;
  cepstrum = input(front_end, CEPSTRUM, "frame_unnormalized_cepstrum", span);
  if (cepstrum < 0) return false;
  allocate(ring_capacity, front_end->length(cepstrum));
  return true;
}

void *FrontEndLookaheadCepstrum::compute(FrontEnd *front_end, int frame, void *out) {
  // The cepstrum frame is fetched before the average pulls the same input ahead, so the pointer
  // stays good only because the ring spans that reach.
  const float *c = front_end->get_frame(cepstrum, frame);
  const float *a = front_end->get_frame(average, frame);
  if (c == nullptr || a == nullptr) return nullptr;
  float *v = static_cast<float *>(out);
  for (int i = 0; i < dimension; ++i) v[i] = c[i] - a[1 + i];
  return out;
}

bool FrontEndLookaheadCepstralEnergy::build(FrontEnd *front_end, int ring_capacity) {
  int span = 0;
  if (!input_span(front_end, ENERGY, &span)) return false;
  average = input(front_end, ENERGY, "frame_lookahead_average_cepstrum", span);
  if (average < 0) return false;
  energy = input(front_end, ENERGY, "frame_unnormalized_cepstral_energy", span);
  if (energy < 0) return false;
  allocate(ring_capacity, 1);
  return true;
}

void *FrontEndLookaheadCepstralEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *e = front_end->get_frame(energy, frame);
  const float *a = front_end->get_frame(average, frame);
  if (e == nullptr || a == nullptr) return nullptr;
  // The peak already includes this frame and the bias is not negative, so the result is 0 or
  // below. With a peak of 600 and 12 high frames the normaliser is 700, and an energy of 650
  // becomes -50.
  static_cast<float *>(out)[0] = e[0] - a[0];
  return out;
}
