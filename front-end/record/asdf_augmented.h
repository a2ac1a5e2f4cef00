#pragma once
// Features of the record-based front end assembled from others, all read by name: the single
// feature (cepstrum, its deltas and the energies), the energy feature, context windows of
// several frames, their products with the control file's discriminant matrices, and the
// cepstra with the energy in front.
//
// The record computes a feature's frames in order from frame 0, so a context window that reaches
// before frame 0 takes frame 0 in place of the missing frames: the context features have a value
// from the first frame on.

#include <initializer_list>

struct ASDF;

struct FeatureAtFrame {
  const char *name;
  int frame;
};

// Appends the values of each named feature at its frame, in order, to out (an F_VECTOR); none
// for a frame below 0 or a feature that can't be read, and a NON-FATAL error and none when the
// values don't fill out exactly.
void *concatenate_features(ASDF *record, void *out, std::initializer_list<FeatureAtFrame> features);

// "frame_single_feature": cepstrum, delta, delta-delta cepstrum, then the cepstral energy and its
// delta and delta-delta, 3 (K + 1) values.
void *frame_compute_single_feature(ASDF *record, int frame, void *out);
// "frame_energy_feature": the cepstral energy, its delta and delta-delta.
void *frame_compute_energy_feature(ASDF *record, int frame, void *out);
// "three_frame_cepstrum": "frame_cepstrum" at t - 1, t, t + 1.
void *frame_compute_three_frame_cepstrum(ASDF *record, int frame, void *out);
// "three_frame_single_feature": "frame_single_feature" at t - 1, t, t + 1.
void *frame_compute_three_frame_single_feature(ASDF *record, int frame, void *out);
// "multi_frame_cepstrum": for u = t - D .. t + D ("discriminant_window_size"), the cepstrum at u
// followed by the cepstral energy at u.
void *frame_compute_multi_frame_cepstrum(ASDF *record, int frame, void *out);
// "three_frame_transformed_feature", "frame_transformed_feature",
// "multi_frame_transformed_feature": the first, second and third discriminant matrix times
// "three_frame_single_feature", "frame_single_feature" and "multi_frame_cepstrum".
void *frame_compute_three_frame_transformed_feature(ASDF *record, int frame, void *out);
void *frame_compute_transformed_feature(ASDF *record, int frame, void *out);
void *frame_compute_multi_frame_transformed_feature(ASDF *record, int frame, void *out);

// "frame_augmented_cepstrum": the cepstral energy ("use_norm_egy_in_augmented_cepstrum" 1) or
// the unnormalised one, then "frame_cepstrum_zero_mean" (with "use_remove_sentence_mean" or
// "zero_mean") or "frame_cepstrum_rasta" (with "rasta_filt"); with neither, a NON-FATAL error
// and no value.
void *frame_compute_augmented_cepstrum(ASDF *record, int frame, void *out);
// "frame_normalized_augmented_cepstrum": "frame_normalized_cepstral_energy", then
// "frame_cepstrum".
void *frame_compute_normalized_augmented_cepstrum(ASDF *record, int frame, void *out);
