#pragma once
// The front-end control file of the record-based front end: a text file of entries
// "key type value" that sets the record's constants and names its data files (window,
// filterbank, cosine transform, trees, leaf mappings, codebook weights, discriminant matrices).
// The window, the filterbank, the cosine transform and the single-feature tree are shared
// read-only through the resource pool between all records of a client that name the same file;
// everything else is loaded for the one record and freed with it.
//
// Syntax:
//   - a key token beginning with "#" makes the rest of its line a comment;
//   - the type is the next token ("int", "float" or "string"), possibly on a later line;
//   - the value is the rest of the type's line, with $NAME and ${NAME} expanded by the
//     configuration's variable expansion; its first item is converted, the rest is ignored.
//
// A control file is a package file: every fault in it (syntax, a bad value, an order rule, a
// data file that can't be opened or read, a pool failure) is reported NON-FATAL and fails the
// whole load, so that the record is never built on empty objects.

#include <cstdint>

struct BINARY_TREE;
struct F_VECTOR;
struct VECTOR_OF_F_VECTORS;
struct VECTOR_OF_OFFSET_F_VECTORS;
struct VECTOR_OF_F_MATRICES;
struct CODEBOOK;
struct CODEWORD_DISTANCES;
class ResourcePoolClient;

// One codebook's objects: its tree, its leaf-to-candidates mapping (with whether the key was
// given), the weighted codebook with its table of distances between codewords (none for the
// single feature's, or when the codebook is too large for one: it is then searched plainly) and
// its weights.
struct FE_CODEBOOK_OBJECTS {
  BINARY_TREE *tree;
  VECTOR_OF_F_VECTORS *mapping;
  int32_t mapping_given;
  CODEBOOK *codebook;
  CODEWORD_DISTANCES *distances;
  F_VECTOR *weights;
};

// Every value and object that a control file sets; all start at zero or none. "given" fields
// record that their key was present. A switch is on only when given and 1.
struct FE_FAST_ATTRIB {
  float c0_energy_bin_size;
  float dc0_denergy_bottom_value;
  float dc0_denergy_bin_size;
  float ddc0_denergy_bottom_value;
  float ddc0_denergy_bin_size;
  int32_t delta_cepstrum_frame_difference;
  int32_t delta_delta_cepstrum_frame_difference;
  FE_CODEBOOK_OBJECTS mel;
  FE_CODEBOOK_OBJECTS delta;
  FE_CODEBOOK_OBJECTS delta_delta;
  FE_CODEBOOK_OBJECTS single_feature;  // its tree is the pooled one below, not `tree`
  F_VECTOR *power_spectrum;             // N/2 floats
  int32_t discriminant_window_size;
  VECTOR_OF_OFFSET_F_VECTORS *filterbank;              // pooled
  VECTOR_OF_OFFSET_F_VECTORS *first_pass_filterbank;   // owned, or none
  int32_t frame_advance_num_samples;
  F_VECTOR *rasta_saved_input;   // F floats, with rasta_across_sentences
  F_VECTOR *rasta_saved_output;  // F floats, with rasta_across_sentences
  F_VECTOR *fft_work;            // N floats
  VECTOR_OF_F_MATRICES *linear_discriminants[3];
  int32_t linear_discriminant_rows[3];
  VECTOR_OF_F_VECTORS *cosine_transform;  // pooled
  int32_t noise_robust_estimation_p;
  int32_t noise_robust_estimation_p_given;
  int32_t num_c0_energy_bins;
  int32_t num_dc0_denergy_bins;
  int32_t num_ddc0_denergy_bins;
  int32_t filterbank_channels;  // F
  int32_t cepstra;              // K
  int32_t fft_size;             // N
  float preemphasis;
  int32_t preemphasis_delay;
  int32_t rasta_across_sentences;
  int32_t rasta_across_sentences_given;
  int32_t rasta_filt;
  int32_t rasta_filt_given;
  float rasta_time_constant;
  int32_t sampling_rate;
  BINARY_TREE *single_feature_tree;  // pooled
  int32_t single_feature_tree_checksum;
  int32_t use_norm_egy_in_augmented_cepstrum;
  int32_t use_remove_sentence_mean;
  int32_t use_remove_sentence_mean_given;
  F_VECTOR *window;  // pooled
  int32_t window_size;
  int32_t zero_mean;
  int32_t zero_mean_given;
};

// All zero.
void init_fe_fast_attrib(FE_FAST_ATTRIB *attributes);
// Frees what the record loaded for itself; the pooled objects stay with the pool. The
// attributes are all zero afterwards.
void free_fe_fast_attrib(FE_FAST_ATTRIB *attributes);

// Reads the control file and applies its entries in file order. 1 when every entry was applied;
// 0 after a NON-FATAL error (the entries before the fault stay applied, and the caller frees
// them). The end of the file inside a value ends the reading with a NON-FATAL error but keeps
// what was read, as do a variable that can't be resolved (WARNING, literal used) and an unknown
// key (WARNING, ignored).
int ReadControlFileAndLoadAllObjects(FE_FAST_ATTRIB *attributes, const char *path, ResourcePoolClient *pool_client);

// Apply one entry; 1 when applied or ignored with a WARNING (unknown key, or a known key of
// another type), 0 when refused.
int LoadIntFEObj(FE_FAST_ATTRIB *attributes, const char *key, int value);
int LoadFloatFEObj(FE_FAST_ATTRIB *attributes, const char *key, float value);
int LoadStringFEObj(FE_FAST_ATTRIB *attributes, const char *key, const char *value,
                    ResourcePoolClient *pool_client);
