#pragma once
// The quantised features of the record-based front end, each one int per frame: energy bins,
// nearest codewords of the control file's weighted codebooks, and binary-tree codes, the latter
// optionally refined through the tree's leaf mapping to the nearest of the leaf's candidate
// codewords. A feature whose codebook, weights or tree the control file didn't load, a vector
// of the wrong dimension, or a mapping whose entry for the leaf names no codeword of the
// codebook gives a NON-FATAL error and no value.

struct ASDF;
struct F_VECTOR;

// "frame_vq_egy": "frame_normalized_cepstral_energy" / "c0_energy_bin_size", truncated, within
// 0 .. "num_c0_energy_bins" - 1.
void *frame_compute_vq_egy(ASDF *record, int frame, void *out);
// "frame_vq_degy" and "frame_vq_ddegy": floor((e - bottom) / bin size) of the delta (delta-delta)
// cepstral energy, within 0 .. bins - 1.
void *frame_compute_vq_degy(ASDF *record, int frame, void *out);
void *frame_compute_vq_ddegy(ASDF *record, int frame, void *out);

// "frame_vq_cep", "frame_vq_dcep", "frame_vq_ddcep", "frame_vq_single_feature": the nearest
// codeword of the mel, delta, delta-delta and single-feature codebooks under their weights.
void *frame_compute_vq_cep(ASDF *record, int frame, void *out);
void *frame_compute_vq_dcep(ASDF *record, int frame, void *out);
void *frame_compute_vq_ddcep(ASDF *record, int frame, void *out);
void *frame_compute_vq_single_feature(ASDF *record, int frame, void *out);

// "frame_btvq_cep", "frame_btvq_dcep", "frame_btvq_ddcep", "frame_btvq_single_feature": the leaf
// of the feature's tree, or with its mapping the nearest of the leaf's candidate codewords.
void *frame_compute_btvq_cep(ASDF *record, int frame, void *out);
void *frame_compute_btvq_dcep(ASDF *record, int frame, void *out);
void *frame_compute_btvq_ddcep(ASDF *record, int frame, void *out);
void *frame_compute_btvq_single_feature(ASDF *record, int frame, void *out);
// The code that "frame_btvq_cep" gives, of the given cepstrum (none for none).
void *quantise_with_mel_tree(ASDF *record, const F_VECTOR *x, void *out, const char *function);
