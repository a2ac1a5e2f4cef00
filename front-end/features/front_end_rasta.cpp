/*
 * Applies a first-order recursive filter along time, y[t] = a * y[t-1] + x[t] - x[t-1], to the log
 * energies and to the cepstral energy, which removes a constant level. Each feature finds its
 * previous output in its own ring, so those rings hold at least two frames. The filterbank version
 * can also carry its last input and output into the next utterance, and can save and restore them
 * as text; the energy version starts every utterance at 0.
 */
#include "front-end/features/front_end_rasta.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_cepstrum.h"
#include "front-end/features/state_text.h"
#include "utilities/messages.h"

namespace {
constexpr const char *FILTERBANK = "FrontEndRastaFilterBankLogEnergy";
constexpr const char *ENERGY = "FrontEndRastaCepstralEnergy";
}  // namespace

bool FrontEndRastaFilterBankLogEnergy::build(FrontEnd *front_end, int ring_capacity) {
  int span = 0;
  if (!input_span(front_end, FILTERBANK, &span)) return false;
  input = front_end->get_feature_index("frame_filterbank_log_energy", std::max(span, 2), 0);
  if (input < 0) {
    report_nonfatal_error(FILTERBANK, "can't get/create \"frame_filterbank_log_energy\"\n");
    return false;
  }
  float a = 0.0f;
  if (!front_end->get_int("fe.RastaAcrossSentences", FILTERBANK, &across_sentences) ||
      !front_end->get_float("fe.RastaTimeConstant", FILTERBANK, &a)) {
    return false;
  }
  time_constant = a;
  const int channels = front_end->length(input);
  // The filter reads its own previous frame.
  allocate(std::max(ring_capacity, 2), channels);
  // These sizes also fix how many numbers set_state expects, so a state can be restored only after
  // build.
  last_input.Resize(channels);
  last_output.Resize(channels);
  have_history = 0;
  return true;
}

void *FrontEndRastaFilterBankLogEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  const float *x = front_end->get_frame(input, frame);
  if (x == nullptr) return nullptr;
  const float *xp = nullptr;
  const float *yp = nullptr;
  float *y = static_cast<float *>(out);
  if (frame > 0) {
    xp = front_end->get_frame(input, frame - 1);
    // get_frame computes in order, so the previous output is in the ring already and this call
    // does not recurse further.
    yp = static_cast<const float *>(get_frame(front_end, frame - 1));
    if (xp == nullptr || yp == nullptr) return nullptr;
  } else if (across_sentences && have_history) {
    xp = last_input.Data();
    yp = last_output.Data();
  } else {
    // With no previous frame there is no difference to take, so the output starts at 0.
    for (int i = 0; i < dimension; ++i) y[i] = 0.0f;
    return out;
  }
  for (int i = 0; i < dimension; ++i) {
    // With a = 0.9, a previous output of 10 and an input rising from 50 to 53, the result is 9 + 3
    // = 12.
    y[i] = static_cast<float>(time_constant * yp[i] + static_cast<double>(x[i]) - xp[i]);
  }
  // The history is refreshed at each filtered frame, since nothing here marks the last one of an
  // utterance. The base reset leaves it alone; only reset_for_reuse or set_state drops it.
  if (across_sentences) {
    for (int i = 0; i < dimension; ++i) {
      last_output[i] = y[i];
      last_input[i] = x[i];
    }
    have_history = 1;
  }
  return out;
}

// Clearing the flag is enough: the old values are not read while it is 0.
void FrontEndRastaFilterBankLogEnergy::reset_for_reuse() { have_history = 0; }

String FrontEndRastaFilterBankLogEnergy::get_state() {
  // The text is the name, a colon, a flag and a semicolon; with flag 1 the inputs of all channels
  // follow, then the outputs. set_state relies on this order.
  String state(name != nullptr ? name : "");
  state += ":";
  if (!have_history) {
    state += "0;";
    return state;
  }
  state += "1;";
  for (int i = 0; i < last_input.Count(); ++i) append_state_number(&state, last_input[i]);
  for (int i = 0; i < last_output.Count(); ++i) append_state_number(&state, last_output[i]);
  return state;
}

int FrontEndRastaFilterBankLogEnergy::set_state(const String &state) {
  const char *part = find_state_part(state.c_str(), name);
  if (part == nullptr) return 0;
  const char *colon = std::strchr(part, ':');
  if (colon == nullptr) return 0;
  if (colon[1] == '0') {
    have_history = 0;
    return 1;
  }
  if (colon[1] != '1') return 0;
  const int n = last_input.Count();
  // All numbers are read aside first, so a text that breaks off returns 0 with the present history
  // untouched. Three channels need six numbers: three inputs, then three outputs.
  std::vector<float> values(static_cast<std::size_t>(2 * n));
  const char *cursor = colon + 1;
  for (float &value : values) {
    if (!read_state_number(&cursor, ';', &value)) return 0;
  }
  for (int i = 0; i < n; ++i) {
    last_input[i] = values[static_cast<std::size_t>(i)];
    last_output[i] = values[static_cast<std::size_t>(n + i)];
  }
  have_history = 1;
  return 1;
}

bool FrontEndRastaCepstralEnergy::build(FrontEnd *front_end, int ring_capacity) {
  int span = 0;
  float a = 0.0f;
  if (!input_span(front_end, ENERGY, &span)) return false;
  // One frame more than the common span, because the filter also reads the input of frame t - 1.
  input = front_end->get_feature_index("frame_unnormalized_cepstral_energy", span + 1, 0);
  if (input < 0) {
    report_nonfatal_error(ENERGY, "can't get/create \"%s\"\n", "frame_unnormalized_cepstral_energy");
    return false;
  }
  if (!front_end->get_float("fe.RastaTimeConstant", ENERGY, &a)) return false;
  time_constant = a;
  // The extra frame keeps output t - 1 out of the slot being written: a requested capacity of 1
  // becomes 2.
  allocate(std::max(ring_capacity, 1) + 1, 1);
  return true;
}

void *FrontEndRastaCepstralEnergy::compute(FrontEnd *front_end, int frame, void *out) {
  float *y = static_cast<float *>(out);
  if (frame == 0) {
    y[0] = 0.0f;
    return out;
  }
  // The newer frame comes first and computes the input forward; the one before it is then still in
  // the ring.
  const float *x = front_end->get_frame(input, frame);
  const float *xp = front_end->get_frame(input, frame - 1);
  const float *yp = static_cast<const float *>(get_frame(front_end, frame - 1));
  if (x == nullptr || xp == nullptr || yp == nullptr) return nullptr;
  y[0] = static_cast<float>(static_cast<double>(time_constant) * yp[0] + static_cast<double>(x[0]) - xp[0]);
  return out;
}
