/*
 * Computes deltas and delta-deltas of the cepstrum and of the cepstral energy with one shared
 * routine, driven by a small rule that names the source slot, the distance attribute and the
 * scratch storage. The entry points pick a rule; the routine then pulls six source frames through
 * the record's ring reads and combines them into the output. A delta-delta has a delta slot as its
 * source, so its reach forward adds to that of the delta beneath it. The scratch vectors live in
 * the record and are reused from call to call.
 */
#include "front-end/record/asdf_deltas.h"

#include <climits>
#include <cstdlib>

#include "front-end/record/asdf.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/messages.h"

namespace {

// One delta feature's source, distance and scratch pair in the record's function data.
struct DeltaRule {
  const char *function;
  FeFastSlot source;
  // Full distance in frames between the two smoothed points. The integer halving in delta() makes
  // an odd value act as the even one below it, so 5 behaves as 4.
  int32_t FE_FAST_ATTRIB::*distance;
  // Set once the pair has been requested, even if an allocation gave null, so the null check in
  // delta() decides whether the pair is usable, not this flag.
  int FE_FUNC_DATA::*made;
  F_VECTOR *(FE_FUNC_DATA::*scratch)[2];
};

void *delta(ASDF *record, int t, void *out, const DeltaRule &rule) {
  auto *v = static_cast<F_VECTOR *>(out);
  FE_FUNC_DATA &data = record->function_data;
  F_VECTOR **scratch = data.*rule.scratch;
  // The first output fixes the pair's length for the record's lifetime. Each feature has its own
  // pair, so a one-value energy and a longer cepstrum don't clash.
  if (!(data.*rule.made)) {
    scratch[0] = alloc_f_vector(v->length);
    scratch[1] = alloc_f_vector(v->length);
    data.*rule.made = 1;
  }
  if (scratch[0] == nullptr || scratch[1] == nullptr || scratch[0]->length != v->length) {
    report_nonfatal_error(rule.function, "output of %d values after outputs of another length\n", v->length);
    return nullptr;
  }
  // 64-bit arithmetic keeps t + h + 1 from overflowing before the INT_MAX check. With a distance
  // of 5 and t = 1, h is 2 and the frames are 4, 3, 2, 0, -1 and -2, the last two read as 1 and 2.
  const long long h = record->attributes.*rule.distance / 2;
  const long long frames[6] = {t + h + 1, t + h, t + h - 1, t - h + 1, t - h, t - h - 1};
  const F_VECTOR *x[6];
  for (int i = 0; i < 6; ++i) {
    const long long f = frames[i] < 0 ? -frames[i] : frames[i];
    if (f > INT_MAX) return nullptr;  // a distance no utterance reaches
    // The furthest frame comes first: it computes the source forward, and the others are then in
    // its ring.
    x[i] = static_cast<const F_VECTOR *>(gsf_fast_read(record, record->fast.slot[rule.source], static_cast<int>(f)));
    if (x[i] == nullptr) return nullptr;
    if (x[i]->length < v->length) {
      report_nonfatal_error(rule.function, "source of %d values for a delta of %d\n", x[i]->length, v->length);
      return nullptr;
    }
  }
  float *ahead = scratch[0]->values;
  float *behind = scratch[1]->values;
  for (int i = 0; i < v->length; ++i) {
    // The nested halves give weights 1/4, 1/2, 1/4: source values 2, 4, 6 smooth to 4. The
    // difference isn't divided by the distance, so a source rising by 1 per frame gives 4 when h
    // is 2.
    ahead[i] = (x[0]->values[i] * 0.5f + (x[2]->values[i] * 0.5f + x[1]->values[i])) * 0.5f;
    behind[i] = (x[3]->values[i] * 0.5f + (x[5]->values[i] * 0.5f + x[4]->values[i])) * 0.5f;
    v->values[i] = ahead[i] - behind[i];
  }
  return v;
}

bool rasta_energy_source(const ASDF *record) {
  const FE_FAST_ATTRIB &a = record->attributes;
  return a.rasta_filt_given != 0 && a.rasta_filt == 1 && record->lookahead == nullptr;
}

}  // namespace

void *frame_compute_delta_cepstrum(ASDF *record, int frame, void *out) {
  static const DeltaRule rule{"frame_compute_delta_cepstrum", FAST_CEPSTRUM,
                              &FE_FAST_ATTRIB::delta_cepstrum_frame_difference, &FE_FUNC_DATA::delta_cepstrum_made,
                              &FE_FUNC_DATA::delta_cepstrum_scratch};
  return delta(record, frame, out, rule);
}

void *frame_compute_delta_delta_cepstrum(ASDF *record, int frame, void *out) {
  static const DeltaRule rule{"frame_compute_delta_delta_cepstrum", FAST_DELTA_CEPSTRUM,
                              &FE_FAST_ATTRIB::delta_delta_cepstrum_frame_difference,
                              &FE_FUNC_DATA::delta_delta_cepstrum_made, &FE_FUNC_DATA::delta_delta_cepstrum_scratch};
  return delta(record, frame, out, rule);
}

void *frame_compute_delta_cepstral_energy(ASDF *record, int frame, void *out) {
  static const DeltaRule rasta{"frame_compute_delta_cepstral_energy", FAST_RASTA_CEPSTRAL_ENERGY,
                               &FE_FAST_ATTRIB::delta_cepstrum_frame_difference, &FE_FUNC_DATA::delta_energy_made,
                               &FE_FUNC_DATA::delta_energy_scratch};
  static const DeltaRule plain{"frame_compute_delta_cepstral_energy", FAST_UNNORMALIZED_CEPSTRAL_ENERGY,
                               &FE_FAST_ATTRIB::delta_cepstrum_frame_difference, &FE_FUNC_DATA::delta_energy_made,
                               &FE_FUNC_DATA::delta_energy_scratch};
  // Both rules share one flag and scratch pair, which works because they fill the same output.
  return delta(record, frame, out, rasta_energy_source(record) ? rasta : plain);
}

void *frame_compute_delta_delta_cepstral_energy(ASDF *record, int frame, void *out) {
  static const DeltaRule rule{"frame_compute_delta_delta_cepstral_energy", FAST_DELTA_CEPSTRAL_ENERGY,
                              &FE_FAST_ATTRIB::delta_delta_cepstrum_frame_difference,
                              &FE_FUNC_DATA::delta_delta_energy_made, &FE_FUNC_DATA::delta_delta_energy_scratch};
  return delta(record, frame, out, rule);
}
