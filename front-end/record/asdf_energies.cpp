/*
 * Reduces a frame's log filterbank energies to a single value in three forms: the plain sum, a
 * high-passed version of it, and its level below a tracked peak. The RASTA form reads the plain
 * sum and its own previous output through the record's rings, while the normalised form sums the
 * log energies itself and keeps its peak in the record. A null from a source read is passed up as
 * a null result.
 */
#include "front-end/record/asdf_energies.h"

#include "front-end/record/asdf.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/messages.h"

namespace {

F_VECTOR *fast(ASDF *record, FeFastSlot slot, int frame) {
  return static_cast<F_VECTOR *>(gsf_fast_read(record, record->fast.slot[slot], frame));
}

// The log energies summed: the noise-robust ones when asked for, else the plain ones.
const F_VECTOR *log_energies(ASDF *record, int frame) {
  const FE_FAST_ATTRIB &a = record->attributes;
  const bool robust = a.noise_robust_estimation_p_given != 0 && a.noise_robust_estimation_p == 1;
  return fast(record, robust ? FAST_NOISE_ROBUST_LOG_ENERGY : FAST_FILTERBANK_LOG_ENERGY, frame);
}

bool energy_sum(ASDF *record, int frame, double *sum) {
  const F_VECTOR *x = log_energies(record, frame);
  if (x == nullptr) return false;
  double s = 0.0;
  for (int i = 0; i < x->length; ++i) s += x->values[i];
  *sum = s;
  return true;
}

F_VECTOR *one_value(void *out, const char *function) {
  auto *v = static_cast<F_VECTOR *>(out);
  if (v->length < 1) {
    report_nonfatal_error(function, "no room for the energy\n");
    return nullptr;
  }
  return v;
}

}  // namespace

void *frame_compute_unnormalized_cepstral_energy(ASDF *record, int frame, void *out) {
  F_VECTOR *v = one_value(out, "frame_compute_unnormalized_cepstral_energy");
  double sum = 0.0;
  if (v == nullptr || !energy_sum(record, frame, &sum)) return nullptr;
  v->values[0] = static_cast<float>(sum);
  return v;
}

void *frame_compute_rasta_cepstral_energy(ASDF *record, int frame, void *out) {
  F_VECTOR *v = one_value(out, "frame_compute_rasta_cepstral_energy");
  if (v == nullptr) return nullptr;
  // Ends the recursion, since the read of this same feature at frame - 1 has nothing before frame
  // 0.
  if (frame == 0) {
    v->values[0] = 0.0f;
    return v;
  }
  const F_VECTOR *y_prev = fast(record, FAST_RASTA_CEPSTRAL_ENERGY, frame - 1);
  if (y_prev == nullptr) return nullptr;
  // The number is taken out before the next ring read, so the result doesn't depend on the vector
  // staying in place.
  const float previous_output = y_prev->values[0];
  const F_VECTOR *e = fast(record, FAST_UNNORMALIZED_CEPSTRAL_ENERGY, frame);
  if (e == nullptr) return nullptr;
  const float energy = e->values[0];
  const F_VECTOR *e_prev = fast(record, FAST_UNNORMALIZED_CEPSTRAL_ENERGY, frame - 1);
  if (e_prev == nullptr) return nullptr;
  // With a time constant of 0.9, energies 100, 110, 110 give 0, 10, 9: a step passes through and
  // then fades while the level holds.
  v->values[0] = energy - e_prev->values[0] + record->attributes.rasta_time_constant * previous_output;
  return v;
}

void *frame_compute_normalized_cepstral_energy(ASDF *record, int frame, void *out) {
  F_VECTOR *v = one_value(out, "frame_compute_normalized_cepstral_energy");
  if (v == nullptr) return nullptr;
  FE_FUNC_DATA &data = record->function_data;
  if (!data.energy_peak_initialised) {
    // The starting peak grows with the channel count because the energy is a sum over channels: 20
    // channels start at 880.
    data.energy_peak = static_cast<float>(record->attributes.filterbank_channels) * 44.0f;
    data.energy_peak_initialised = 1;
  }
  double sum = 0.0;
  if (!energy_sum(record, frame, &sum)) return nullptr;
  const auto e = static_cast<float>(sum);
  float &peak = data.energy_peak;
  if (e <= peak) {
    // Both minus signs cancel, so the peak moves down towards e. A peak of 880 and an energy of
    // 280 give 879.9, and the output is -599.9. The peak is updated before the subtraction, so a
    // new maximum yields exactly 0.
    peak = peak - (e - peak) * -0.00016666666f;
  } else {
    peak = e;
  }
  v->values[0] = e - peak;
  return v;
}
