/*
 * Builds composite feature vectors by reading other features by name and copying, or multiplying
 * by a matrix, their values into the vector the record hands in as out. Each read may first
 * compute its input, so asking for one composite pulls the chain beneath it forward. Success gives
 * back out itself; a null result means there is no value for that frame, and out may by then be
 * partly overwritten. Nothing is remembered here between calls.
 */
#include "front-end/record/asdf_augmented.h"

#include <algorithm>
#include <cstdint>

#include "front-end/record/asdf.h"
#include "front-end/dsp/f_matrix.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/messages.h"

namespace {

constexpr const char *CEPSTRUM = "frame_cepstrum";
constexpr const char *ENERGY = "frame_cepstral_energy";
constexpr const char *SINGLE = "frame_single_feature";

// A context frame before the first one is the first one.
int edge(long long u) { return static_cast<int>(std::max(u, 0LL)); }

// Frame 0 reads frames 0, 0 and 1; frame 5 reads 4, 5 and 6. Because t + 1 is needed, there is no
// value until the following frame can be computed too.
void *three_frames(ASDF *record, int t, void *out, const char *name) {
  // Without this test t + 1 would overflow int.
  if (t == INT32_MAX) return nullptr;
  return concatenate_features(record, out, {{name, edge(t - 1LL)}, {name, t}, {name, t + 1}});
}

// The index which picks both the matrix set and the function name used in messages, so the two
// lists must keep the same order. Only the first matrix of the set is applied.
void *transformed(ASDF *record, int t, void *out, int which, const char *input) {
  static const char *const functions[] = {"frame_compute_three_frame_transformed_feature",
                                          "frame_compute_transformed_feature",
                                          "frame_compute_multi_frame_transformed_feature"};
  const VECTOR_OF_F_MATRICES *matrices = record->attributes.linear_discriminants[which];
  if (matrices == nullptr || matrices->count < 1) {
    report_nonfatal_error(functions[which], "the front-end control file gives no discriminant matrix\n");
    return nullptr;
  }
  const auto *x = static_cast<const F_VECTOR *>(gsf_read(record, input, t));
  // An input that can't be read is passed on without a message, since the frame may merely be not
  // available yet.
  if (x == nullptr) return nullptr;
  auto *v = static_cast<F_VECTOR *>(out);
  // The product gets bare pointers and dimensions, so both lengths are checked first. With 12
  // cepstra the single feature has 3 * 13 = 39 values, so its matrix needs 39 columns and as many
  // rows as out has values.
  if (x->length != matrices->columns || v->length != matrices->rows) {
    report_nonfatal_error(functions[which], "a matrix of %d x %d for %d values into %d\n", matrices->rows,
                          matrices->columns, x->length, v->length);
    return nullptr;
  }
  f_matrix_times_vector(matrices->rows, matrices->columns, matrices->matrices[0], x->values, v->values);
  return v;
}

// A value whose given flag is 0 is ignored, even if it is non-zero.
bool given_non_zero(int32_t given, int32_t value) { return given != 0 && value != 0; }

}  // namespace

// The order of the list is the layout of the result, so reordering a caller's list moves values
// that matrices and codebooks may rely on.
void *concatenate_features(ASDF *record, void *out, std::initializer_list<FeatureAtFrame> features) {
  auto *v = static_cast<F_VECTOR *>(out);
  int filled = 0;
  for (const FeatureAtFrame &feature : features) {
    if (feature.frame < 0) return nullptr;
    const auto *x = static_cast<const F_VECTOR *>(gsf_read(record, feature.name, feature.frame));
    if (x == nullptr) return nullptr;
    // Comparing with the room left keeps filled from ever passing v->length, so the copy below
    // stays inside out. With 39 values and 36 filled, a feature of 4 is refused.
    if (x->length > v->length - filled) {
      report_nonfatal_error("concatenate_features", "%s of %d values overfills %d values\n", feature.name,
                            x->length, v->length);
      return nullptr;
    }
    std::copy(x->values, x->values + x->length, v->values + filled);
    filled += x->length;
  }
  // A short fill is refused as well, as the tail would still hold whatever the vector held before.
  if (filled != v->length) {
    report_nonfatal_error("concatenate_features", "%d values for a feature of %d\n", filled, v->length);
    return nullptr;
  }
  return v;
}

void *frame_compute_single_feature(ASDF *record, int t, void *out) {
  return concatenate_features(record, out,
                              {{CEPSTRUM, t},
                               {"frame_delta_cepstrum", t},
                               {"frame_delta_delta_cepstrum", t},
                               {ENERGY, t},
                               {"frame_delta_cepstral_energy", t},
                               {"frame_delta_delta_cepstral_energy", t}});
}

void *frame_compute_energy_feature(ASDF *record, int t, void *out) {
  return concatenate_features(
      record, out, {{ENERGY, t}, {"frame_delta_cepstral_energy", t}, {"frame_delta_delta_cepstral_energy", t}});
}

void *frame_compute_three_frame_cepstrum(ASDF *record, int t, void *out) {
  return three_frames(record, t, out, CEPSTRUM);
}

void *frame_compute_three_frame_single_feature(ASDF *record, int t, void *out) {
  return three_frames(record, t, out, SINGLE);
}

// The number of frames is known only at run time, so this loops instead of passing a fixed list.
// With a window size of 2 and 12 cepstra, out takes 5 * 13 = 65 values; frame 0 reads frames 0, 0,
// 0, 1 and 2.
void *frame_compute_multi_frame_cepstrum(ASDF *record, int t, void *out) {
  const long long D = record->attributes.discriminant_window_size;
  auto *v = static_cast<F_VECTOR *>(out);
  // The last frame of the window must fit an int, because edge() narrows it without a check.
  if (D < 1 || static_cast<long long>(t) + D > INT32_MAX) return nullptr;
  int filled = 0;
  for (long long u = t - D; u <= t + D; ++u) {
    const int f = edge(u);
    const auto *c = static_cast<const F_VECTOR *>(gsf_read(record, CEPSTRUM, f));
    if (c == nullptr) return nullptr;
    const auto *e = static_cast<const F_VECTOR *>(gsf_read(record, ENERGY, f));
    if (e == nullptr) return nullptr;
    // The extra 1 is the place for the energy, of which only the first value is used.
    if (e->length < 1 || c->length + 1 > v->length - filled) {
      report_nonfatal_error("frame_compute_multi_frame_cepstrum", "cepstra of %d values overfill %d values\n",
                            c->length, v->length);
      return nullptr;
    }
    std::copy(c->values, c->values + c->length, v->values + filled);
    filled += c->length;
    v->values[filled++] = e->values[0];
  }
  if (filled != v->length) {
    report_nonfatal_error("frame_compute_multi_frame_cepstrum", "%d values for a feature of %d\n", filled, v->length);
    return nullptr;
  }
  return v;
}

void *frame_compute_three_frame_transformed_feature(ASDF *record, int t, void *out) {
  return transformed(record, t, out, 0, "three_frame_single_feature");
}

void *frame_compute_transformed_feature(ASDF *record, int t, void *out) {
  return transformed(record, t, out, 1, SINGLE);
}

void *frame_compute_multi_frame_transformed_feature(ASDF *record, int t, void *out) {
  return transformed(record, t, out, 2, "multi_frame_cepstrum");
}

// The energy goes first and the cepstrum after it, K + 1 values in all. The settings are looked up
// on every call.
void *frame_compute_augmented_cepstrum(ASDF *record, int t, void *out) {
  const FE_FAST_ATTRIB &a = record->attributes;
  const char *energy = a.use_norm_egy_in_augmented_cepstrum == 1 ? ENERGY : "frame_unnormalized_cepstral_energy";
  const char *cepstrum = nullptr;
  // Zero mean wins when both it and RASTA are set. Any non-zero value turns zero mean on, while
  // RASTA must be exactly 1.
  if (given_non_zero(a.use_remove_sentence_mean_given, a.use_remove_sentence_mean) ||
      given_non_zero(a.zero_mean_given, a.zero_mean)) {
    cepstrum = "frame_cepstrum_zero_mean";
  } else if (a.rasta_filt_given != 0 && a.rasta_filt == 1) {
    cepstrum = "frame_cepstrum_rasta";
  } else {
    // A package setting must not end the host process: no value, with the reason.
    report_nonfatal_error("frame_compute_augmented_cepstrum",
                          "SORRY! Augmented Cepstrum needs either RASTA or ZERO-MEAN\n");
    return nullptr;
  }
  return concatenate_features(record, out, {{energy, t}, {cepstrum, t}});
}

void *frame_compute_normalized_augmented_cepstrum(ASDF *record, int t, void *out) {
  return concatenate_features(record, out, {{"frame_normalized_cepstral_energy", t}, {CEPSTRUM, t}});
}
