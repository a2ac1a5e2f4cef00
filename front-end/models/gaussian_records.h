#pragma once
// Big-endian binary records of Gaussians and mixtures: the compact accumulator form of the
// mixtures file, the full form of the vocal tract normalisation and verifier files, the extended
// mixture, and the labelled array of extended mixtures. Every integer and float is 32 bits.
//
// Record bytes are outside input: dimensions, counts and label lengths are checked against the
// data that is really there before anything is allocated, and a record cut short is refused (a
// NON-FATAL error and null) instead of loading as far as it was read.

#include <cstdint>
#include <cstdio>

#include "front-end/models/gaussian_mixture.h"

inline constexpr const char *LABELED_ARRAY_ACCOUNT = "labeled_array_of_ext_vector_of_cd_vectors";
// The file type on the first line of a labelled array of mixtures.
inline constexpr long kLabeledMixtureArrayFileType = 13300499;
// Labels are shorter than this.
inline constexpr int kMaxMixtureLabelLength = 10000;
// The largest dimension and mixture size that a record may declare.
inline constexpr int kMaxGaussianDimension = 4096;
inline constexpr int kMaxMixtureSize = 65536;

bool read_record_int(std::FILE *stream, std::int32_t *value);
bool read_record_float(std::FILE *stream, float *value);
// n floats into the array (a new one under "Front End" when null). A short read is the WARNING
// "Error in trying to read float array from file of length %ld, only read %ld" and the array is
// returned as far as it was filled; *complete (when given) tells whether it was filled.
float *fread_float_array(std::FILE *stream, long n, float *array, bool *complete = nullptr);
// Skips 4n bytes, or an int32 count c and then c bytes; false at the end of the data.
bool skip_floats(std::FILE *stream, long n);
bool skip_counted_block(std::FILE *stream);

// A compact mixture: the header (only the count is used), then its Gaussians in accumulator
// form, each re-estimated at once and quantised when bins are given (num_bins > 0).
CONT_DIST_VECTOR *read_compact_continuous_distribution_vector(std::FILE *stream, const float *mean_bins,
                                                              const float *inverse_deviation_bins, int num_bins);
// The same with Gaussian clustering: component k's Gaussian is unique number component_map[k]
// (the map has map_size entries); one already in the table (of table_size slots) is skipped in the
// file and shared, else it is read and entered. The mixture does not own its Gaussians: the table
// does.
CONT_DIST_VECTOR *read_tied_compact_continuous_distribution_vector(std::FILE *stream, const float *mean_bins,
                                                                   const float *inverse_deviation_bins,
                                                                   int num_bins, const std::uint16_t *component_map,
                                                                   int map_size, CONT_DIST **table, int table_size);
// Steps over a compact mixture; false when it is cut short or malformed.
bool skip_compact_continuous_distribution_vector(std::FILE *stream);

// One full Gaussian record; diagonal only (full covariance is refused).
CONT_DIST *read_continuous_distribution(std::FILE *stream);
// A mixture with its weights and log weights, then full Gaussians.
CONT_DIST_VECTOR *read_continuous_distribution_vector(std::FILE *stream);
// An extended mixture: every header field kept, then full Gaussians.
EXT_VECTOR_OF_CD_VECTORS *read_ext_vector_of_cd_vectors(std::FILE *stream);

// The labelled array of extended mixtures. Without a stream the file is opened with the retrying
// opener and closed again; with one, reading starts where it stands. The count is set as soon as
// it is read; the labels (NUL-terminated) are set only with a result.
EXT_VECTOR_OF_CD_VECTORS **read_labeled_array_of_vector_of_cont_dist_vectors(const char *path, int *count,
                                                                            char ***labels, std::FILE *stream);
void free_labeled_array_of_vector_of_cont_dist_vectors(EXT_VECTOR_OF_CD_VECTORS **mixtures, char **labels,
                                                       int count);
