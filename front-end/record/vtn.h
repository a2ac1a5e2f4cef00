#pragma once
// Vocal tract normalisation of the record-based front end. Every warp factor ("scale") has its
// own chain of features, named with "_<scale>" appended and computed from the filterbank warped
// to that factor; an un-warped chain ("frame_notvtn_*") runs beside them. The ordinary feature
// names ("frame_cepstrum", ...) are bound to the chain of one scale at a time, so that readers
// see warped features without knowing it. The engine binds each scale in turn while its frames
// are computed, then the estimate scores every scale against the mixtures and binds the best.
//
// Per-scale compute functions work on the bound scale: a scale's chain is computed only while
// that scale is bound.

struct ASDF;
struct COMPUTE_STRUCT;
struct CONT_DIST_VECTOR;
struct F_VECTOR;
struct LBUF;
struct LOOKAHEAD;
struct SHORTLIST;
struct VECTOR_OF_OFFSET_F_VECTORS;
struct VoxiraConfig;

// The features that have a slot per scale, in slot order.
enum VtnSlot : int {
  VTN_SLOT_CEPSTRUM = 0,
  VTN_SLOT_DELTA_CEPSTRAL_ENERGY,
  VTN_SLOT_DELTA_DELTA_CEPSTRAL_ENERGY,
  VTN_SLOT_DELTA_CEPSTRUM,
  VTN_SLOT_DELTA_DELTA_CEPSTRUM,
  VTN_SLOT_FILTERBANK_ENERGY,
  VTN_SLOT_FILTERBANK_LOG_ENERGY,
  VTN_SLOT_SINGLE_FEATURE,
  VTN_SLOT_UNNORMALIZED_CEPSTRAL_ENERGY,
  VTN_SLOT_RASTA_CEPSTRAL_ENERGY,
  VTN_SLOT_COUNT,
};

struct VTN {
  LOOKAHEAD **lookaheads;          // one per scale
  LOOKAHEAD *unwarped_lookahead;   // only with one mixture per scale
  char *feature_name;
  int num_scales;
  float *scales;
  float *scores;
  float estimated_scale;
  float best_score;
  float current_scale;
  int bound_index;
  int num_mixtures;
  CONT_DIST_VECTOR **mixtures;
  char *shortlist_name;  // "fe.vtn.Shortlist", or none
  SHORTLIST *shortlist;  // its leaf lists, one codebook per scale's mixture; or none
  float *peaks;
  float score_threshold;
  float recognize_threshold;
  float warp_threshold;
  int frames_scored;
  int cepstrum_size;
  int frames_available;
  int frames_done;
  float gauss_threshold;
  int estimated;
  int use_max;
  int continuous_update;
  VECTOR_OF_OFFSET_F_VECTORS **warped_filterbanks;  // one per scale
  F_VECTOR *buffer;
  COMPUTE_STRUCT **slots[VTN_SLOT_COUNT];  // num_scales each
  LBUF *names;
};

// Sets the record's VTN up from "fe.vtn" and "fe.vtn.*". 0 when set up or left off ("fe.vtn"
// off, or no lookahead of both kinds: NON-FATAL); 1 with a NON-FATAL error without a
// configuration; -1 after a NON-FATAL error for settings or files that can't be served.
int VTNInitializeConfiguration(ASDF *record, VoxiraConfig *config, int cepstrum_size);
int VTNIsActive(const ASDF *record);
int VTNGetNumScales(const ASDF *record);
// The maximum lookahead of the scales' lookahead records, or 0.
int VTNGetMaxLookahead(const ASDF *record);
// Binds scale s (0 .. num_scales - 1; others are a broken caller: FATAL).
void VTNSetScale(ASDF *record, int s);
void VTNBindScale(ASDF *record);
// Binds the ordinary names to nothing and clears their fast entries.
void VTNUnbindScales(ASDF *record);
LBUF *VTNGetNameBuffer(VTN *vtn);
// Keeps the structure in the slot of its base name for scale s; other names have no slot.
void VTNAssignScaleStructure(VTN *vtn, COMPUTE_STRUCT *cs, const char *base_name, int s);
// Marks the end of the utterance on every lookahead record of the VTN; 0 when VTN is off.
int VTNSetLookAheadEndOfData(ASDF *record);

// 1 when the frames that scale s needs for frame t are there (or VTN is off), else 0.
int FeDataAvailableForVTN(ASDF *record, int frame, int s);
// Scores the frames made available and binds the best scale (ties to the lower index).
void FeEstimateAndSetVocalTract(ASDF *record, int frame);
float VTNGetLikelihoodScore(ASDF *record, VTN *vtn, int frame, int s);

void ResetVTN(VTN *vtn);
// Unbinds the names and frees the record's VTN, if any.
void FreeVTN(ASDF *record);

// Compute functions of the per-scale chains.
void *vtn_compute_filterbank_energy(ASDF *record, int frame, void *out);
void *vtn_compute_lookahead_average_cepstrum(ASDF *record, int frame, void *out);
void *vtn_compute_lookahead_max_cepstral_energy(ASDF *record, int frame, void *out);
// Compute functions of the un-warped chain.
void *frame_notvtn_compute_filterbank_log_energy(ASDF *record, int frame, void *out);
void *frame_notvtn_compute_unnormalized_cepstral_energy(ASDF *record, int frame, void *out);
void *frame_notvtn_compute_unnormalized_cepstrum(ASDF *record, int frame, void *out);
void *frame_notvtn_compute_lookahead_average_cepstrum(ASDF *record, int frame, void *out);
void *frame_notvtn_compute_normalized_cepstrum_with_lookahead(ASDF *record, int frame, void *out);
void *frame_notvtn_compute_btvq_cep(ASDF *record, int frame, void *out);
