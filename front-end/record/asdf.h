#pragma once
// The record-based front end: one ASDF record per front-end instance. Samples go into a raw
// sample queue; named per-frame features are handed out for any frame the queued samples allow.
// Every feature is a COMPUTE_STRUCT: a name, a compute function and a ring caching its most
// recent frames. Compute functions read the features beneath them through the same reads, so
// asking for one feature at frame t pulls the chain below it forward exactly as far as needed,
// and every intermediate frame is computed once. The record runs on its caller's thread only.
//
// Everything the record allocates is charged to the account "Front End" (the queue's holder to
// "Raw Sample Queue").

#include <cstdint>

#include "front-end/record/fe_control_file.h"

struct ASDF;
struct FeRawSampleQueue;
struct HASH_TABLE;
struct LIST;
struct F_VECTOR;

// Fills the output vector for the frame and gives it, or none when the frame can't be computed
// (yet).
using ComputeFunction = void *(*)(ASDF *record, int frame, void *out);

// Value types of the rings: F_VECTOR, I16_VECTOR, or I32_VECTOR (two tags).
enum : int {
  CS_FLOAT_VALUES = 0,
  CS_I16_VALUES = 4,
  CS_I32_VALUES = 5,
  CS_I32_SECOND_VALUES = 10,
};

struct COMPUTE_STRUCT {
  int value_type;
  char *name;  // own copy
  int ring_size;  // S
  ComputeFunction compute;
  // Ring counters: the ring holds frames first + offset .. first + offset + count - 1, frame f in
  // slot (f - first) mod S; first is a multiple of S, 0 <= offset < S, 0 <= count <= S.
  int first;
  int count;
  int offset;
  int length;   // of every value vector
  void **ring;  // S value vectors named after the structure; none for an unknown value type
};

// The structures that compute functions read directly.
enum FeFastSlot : int {
  FAST_CEPSTRUM = 0,
  FAST_DELTA_CEPSTRAL_ENERGY = 1,
  FAST_DELTA_DELTA_CEPSTRAL_ENERGY = 2,
  FAST_DELTA_CEPSTRUM = 3,
  FAST_DELTA_DELTA_CEPSTRUM = 4,
  FAST_FILTERBANK_ENERGY = 5,
  FAST_FILTERBANK_LOG_ENERGY = 6,
  FAST_NOISE_ROBUST_LOG_ENERGY = 7,  // no structure is ever made for it
  FAST_NORMALIZED_CEPSTRAL_ENERGY = 8,
  FAST_RASTA_CEPSTRAL_ENERGY = 9,
  FAST_RASTA_FILTERBANK_LOG_ENERGY = 10,
  FAST_SINGLE_FEATURE = 11,
  FAST_UNNORMALIZED_CEPSTRAL_ENERGY = 12,
  FAST_WAVEFORM_PORTION = 13,
  FAST_SPECTRUM = 14,
  FAST_SLOT_COUNT = 15,
};

struct FE_FAST_CS {
  COMPUTE_STRUCT *slot[FAST_SLOT_COUNT];
};

// Private state of the compute functions; it lives as long as the record (a reset leaves it).
struct FE_FUNC_DATA {
  int waveform_started;
  int waveform_last_frame;
  float spectrum_sum_of_means;
  float spectrum_frames_summed;
  int spectrum_scratch_made;
  F_VECTOR *spectrum_scratch;
  int rasta_first_call_done;
  int rasta_saved_state_valid;
  int delta_cepstrum_made;
  F_VECTOR *delta_cepstrum_scratch[2];
  int delta_delta_cepstrum_made;
  F_VECTOR *delta_delta_cepstrum_scratch[2];
  int delta_energy_made;
  F_VECTOR *delta_energy_scratch[2];
  int delta_delta_energy_made;
  F_VECTOR *delta_delta_energy_scratch[2];
  int energy_peak_initialised;
  float energy_peak;
};

// The lookahead, VTN and multi-pass VTN records hang on the record when their parts are set up.
struct LOOKAHEAD;
struct VTN;
struct MPVTN;

// How the record resets and frees the state a part hangs on it, installed by the part when it
// sets itself up, so that the record knows nothing of the parts built on it. Either may be null.
struct AsdfPartHooks {
  void (*reset)(ASDF *record);
  void (*release)(ASDF *record);
};

struct ASDF {
  FE_FAST_ATTRIB attributes;
  HASH_TABLE *names;            // "asdf compted": feature name to its COMPUTE_STRUCT
  LIST *name_list;              // feature names in creation order
  COMPUTE_STRUCT *last_created;
  FE_FAST_CS fast;
  FeRawSampleQueue *queue;
  FE_FUNC_DATA function_data;
  LOOKAHEAD *lookahead;
  VTN *vtn;
  MPVTN *mpvtn;
  float filterbank_offset;  // added to every filterbank energy
  AsdfPartHooks lookahead_hooks;
  AsdfPartHooks vtn_hooks;  // released first: VTN binds names to structures the record frees
  AsdfPartHooks mpvtn_hooks;
};

void init_fe_fast_cs(FE_FAST_CS *fast);
void init_fe_func_data(FE_FUNC_DATA *data);

// An empty record (no structures, nothing loaded). When the queue can't be made: WARNING and the
// record without one.
ASDF *create_asdf();
// Frees the record, its structures (each once), tables, queue, function data and loaded
// objects; null is allowed.
void free_asdf(ASDF *record);
// Per-utterance reset: every structure's ring counters go back to 0. The queue is emptied
// separately (AsdfResetRawSampleQueue, first).
void reset_asdf(ASDF *record);

// A new structure entered in the name table and list and made the last created; none after a
// message on standard error when memory can't be had. A value type other than 0, 4, 5 or 10
// leaves the ring without vectors. ring_size and length must be at least 1 and 0.
COMPUTE_STRUCT *new_compute_struct(ASDF *record, ComputeFunction compute, int ring_size, const char *name,
                                   int value_type, int length);
void free_compute_struct(COMPUTE_STRUCT *cs);

// The feature's value vector at frame t, or none.
void *gsf_read(ASDF *record, const char *name, int frame);
COMPUTE_STRUCT *find_compute_structure(ASDF *record, const char *name);
void *gsf_fast_read(ASDF *record, COMPUTE_STRUCT *cs, int frame);
void *compute_the_frames_within_a_circular_buffer(ASDF *record, COMPUTE_STRUCT *cs, int from, int to);

// The control file's sampling rate; *valid is 1 when it is above 0.
int AsdfGetSamplingRate(ASDF *record, int *valid);
// 1 with the single-feature tree's file checksum for "single_feature_binary_tree"; 0 otherwise.
int AsdfGetChecksumForFeature(ASDF *record, const char *feature, int *checksum);
// 1 with the leaf count of "single_feature_binary_tree" or the codeword count of
// "single_feature_codebook", when the control file loaded that object; 0 otherwise.
int AsdfGetNumLeavesForFeature(ASDF *record, const char *feature, int *count);

int AsdfResetRawSampleQueue(ASDF *record);
int AsdfAddSamples(ASDF *record, const short *samples, int count);
