/*
 * Computes cepstra and frame energies from the filterbank features. Each build finds or creates
 * its input through the front end, with room for the frames that input_span counts, and then
 * allocates its own ring; compute fetches the input frame by the stored index and gives null when
 * there is none. The normalized energy also carries a running peak from frame to frame, so its
 * values depend on the order in which frames are computed, and that peak is what its state text
 * saves and restores.
 */
#include "front-end/features/front_end_cepstrum.h"

#include <algorithm>
#include <cstring>

#include "front-end/dsp/double_sums.h"
#include "front-end/features/front_end.h"
#include "front-end/features/state_text.h"
#include "utilities/messages.h"

namespace {

constexpr const char *CEPSTRUM = "FrontEndCepstrum";
constexpr const char *ENERGY = "FrontEndCepstralEnergy";
constexpr const char *NORMALIZED = "FrontEndNormalizedCepstralEnergy";
// The input of both energies; the cepstrum uses its input_name instead.
constexpr const char *LOG_ENERGY = "frame_filterbank_log_energy";

int input_for(FrontEnd *front_end, const char *reporter, const char *input_name) {
  int span = 0;
  if (!input_span(front_end, reporter, &span)) return -1;
  // The fixed arg 0 lets features with the same input name share one instance, which
  // get_feature_index enlarges if its capacity is too small.
  const int index = front_end->get_feature_index(input_name, span, 0);
  if (index < 0) report_nonfatal_error(reporter, "can't get/create \"%s\"\n", input_name);
  return index;
}

double sum_of(const float *values, int n) { return double_sum(values, n); }

}  // namespace

bool input_span(FrontEnd *front_end, const char *reporter, int *span) {
  // 75 remains the look-ahead when fe.la.MaxLa is absent.
  int d = 0, dd = 0, lookahead = 75;
  if (!front_end->get_int("fe.DeltaCepstrumFrameDifference", reporter, &d) ||
      !front_end->get_int("fe.DeltaDeltaCepstrumFrameDifference", reporter, &dd)) {
    return false;
  }
  front_end->try_get_int("fe.la.MaxLa", &lookahead);
  // Settings beyond these bounds are refused by the features that use them.
  d = std::clamp(d, 0, 10000);
  dd = std::clamp(dd, 0, 10000);
  // With the three values clamped, the span is at most 120006. Differences of 2 and 4 with a
  // look-ahead of 75 give 4 + 6 + 75 + 2 = 87 frames.
  lookahead = std::clamp(lookahead, 1, 100000);
  *span = 2 * (d / 2 + 1) + 2 * (dd / 2 + 1) + lookahead + 2;
  return true;
}

bool FrontEndCepstrum::build(FrontEnd *front_end, int ring_capacity) {
  input = input_for(front_end, CEPSTRUM, input_name);
  if (input < 0) return false;
  String path;
  if (!front_end->get_string("fe.MelCepstraCosineTransformFilename", CEPSTRUM, &path)) return false;
  transform.open(front_end, path.c_str(), CEPSTRUM);
  const VectorOfFVector *rows = transform.get();
  // A transform that could not be opened shows up here as null rows.
  if (rows == nullptr) return false;
  // Every row is applied to a whole frame of the input: each must be exactly that long.
  const int channels = front_end->length(input);
  bool fits = rows->Count() > 0;
  // compute takes its count from the row, so a longer row would read past the input frame and a
  // shorter one would leave channels out.
  for (int r = 0; r < rows->Count(); ++r) fits = fits && (*rows)[r].Count() == channels;
  if (!fits) {
    report_nonfatal_error(CEPSTRUM, "Cosine transform dimension does not match number of log_energies\n");
    return false;
  }
  // One output value per row; a refused build never gets this far.
  allocate(ring_capacity, rows->Count());
  return true;
}

void *FrontEndCepstrum::compute(FrontEnd *front_end, int frame, void *out) {
  const float *energies = front_end->get_frame(input, frame);
  if (energies == nullptr) return nullptr;
  const VectorOfFVector &rows = *transform.get();
  float *cepstrum = static_cast<float *>(out);
  for (int r = 0; r < rows.Count(); ++r) {
    cepstrum[r] = static_cast<float>(double_dot(energies, rows[r].Data(), rows[r].Count()));
  }
  return out;
}

bool FrontEndCepstralEnergy::build(FrontEnd *front_end, int ring_capacity) {
  input = input_for(front_end, ENERGY, LOG_ENERGY);
  if (input < 0) return false;
  allocate(ring_capacity, 1);
  return true;
}

void *FrontEndCepstralEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *energies = front_end->get_frame(input, frame);
  if (energies == nullptr) return nullptr;
  static_cast<float *>(out)[0] = static_cast<float>(sum_of(energies, front_end->length(input)));
  return out;
}

bool FrontEndNormalizedCepstralEnergy::build(FrontEnd *front_end, int ring_capacity) {
  input = input_for(front_end, NORMALIZED, LOG_ENERGY);
  if (input < 0) return false;
  channels = front_end->length(input);
  // channels must be set first, because the starting peak is derived from it: 24 channels give
  // 1056.
  reset_for_reuse();
  allocate(ring_capacity, 1);
  return true;
}

void *FrontEndNormalizedCepstralEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *energies = front_end->get_frame(input, frame);
  if (energies == nullptr) return nullptr;
  const double e = sum_of(energies, channels);
  // The peak rises to a louder frame at once but falls by only 1/6000 of the gap per frame. From a
  // peak of 1056, an energy of 996 lowers it by 0.01 and the output is about -59.99; a new loudest
  // frame gives about 0.
  if (e > peak) {
    peak = static_cast<float>(e);
  } else {
    peak = static_cast<float>(peak + (e - peak) * 0.00016666666666666666);
  }
  static_cast<float *>(out)[0] = static_cast<float>(e - peak);
  return out;
}

void FrontEndNormalizedCepstralEnergy::reset_for_reuse() { peak = static_cast<float>(44.0 * channels); }

String FrontEndNormalizedCepstralEnergy::get_state() {
  String state(name != nullptr ? name : "");
  state += ":";
  append_state_number(&state, peak);
  return state;
}

int FrontEndNormalizedCepstralEnergy::set_state(const String &state) {
  // The text may hold the states of other features too, so this feature's part is looked up by
  // name.
  const char *cursor = find_state_part(state.c_str(), name);
  if (cursor == nullptr) return 0;
  // Reading into a local keeps the current peak when the number cannot be read.
  float value = 0.0f;
  if (!read_state_number(&cursor, ':', &value)) return 0;
  peak = value;
  return 1;
}
