#pragma once
// Weighted vector quantisation: codebooks of codewords with precomputed half norms, the nearest
// codeword under a diagonally weighted squared distance (a plain search with partial distances,
// and a fast one for 8 and 12 dimensions that also skips codewords by a table of distances
// between codewords), searches restricted to a list of candidates, the text file of weighted
// codebooks, and the making of codebooks by random choice and k-means training.
//
// The search distance is half the weighted squared distance, 0.5 * sum w[k] * (x[k] - c[k])^2.
// Every codeword of a codebook has the same dimension d, and a searched vector and the weights
// have at least d values. All records are charged to the account "Front End".

#include "front-end/dsp/f_vector.h"

enum : int {
  F_VECTOR_ACCUMULATOR_TYPE = 9,
  VECTOR_OF_F_VECTOR_ACCUMULATORS_TYPE = 11,
  CODEWORD_TYPE = 80,
  CODEBOOK_TYPE = 81,
};

struct CODEWORD {
  int type;
  int length;
  float *values;  // null when the length is 0
  // 0.5 * sum w[k] * c[k]^2 over k < d/2 and over k >= d/2; 0 until computed with weights.
  float half_norm_1;
  float half_norm_2;
};

struct CODEBOOK {
  int type;
  int length;
  CODEWORD **codewords;
};

// D[i][j] = sum w[k] * (c_i[k] - c_j[k])^2, row-major.
struct CODEWORD_DISTANCES {
  int count;
  int squared_count;
  float *distances;
};

struct F_VECTOR_ACCUMULATOR {
  int type;
  int length;
  float weight;
  float *sum;
  float *sum_of_squares;
};

struct VECTOR_OF_F_VECTOR_ACCUMULATORS {
  int type;
  int length;
  F_VECTOR_ACCUMULATOR **accumulators;
};

// The most codewords a distance table is made for: the table holds the square of the count.
inline constexpr int CODEWORD_DISTANCES_MAX_COUNT = 4096;

// m zeroed codewords of dimension d; null when m or d is negative.
CODEBOOK *alloc_codebook(int m, int d);
void free_codebook(CODEBOOK *codebook);
// Computes both half norms of every codeword with the weights (at least d of them).
void set_codebook_half_norms(CODEBOOK *codebook, const float *weights);

// Reads a text file of type 1 (the count, then each codeword as its dimension and values) through
// the retrying opener, and computes the half norms with the weights. Null, after a WARNING under
// "99.9", when the file can't be opened or read, or when its codewords differ in dimension or have
// more values than there are weights.
CODEBOOK *read_weighted_codebook(const char *path, const F_VECTOR *weights);

// The distance table, or null (the codebook is then searched plainly): after the lines "Error in
// distance_between. Dimensions don't match!!" and "Dimensions are: <a> and <b>" on standard output
// when two codewords differ in dimension, or a NON-FATAL error when there are fewer weights than
// dimensions or more codewords than CODEWORD_DISTANCES_MAX_COUNT.
CODEWORD_DISTANCES *make_codeword_distances(const CODEBOOK *codebook, const F_VECTOR *weights);
void free_codeword_distances(CODEWORD_DISTANCES *table);

// The index of the nearest codeword; ties keep the lower index and an empty codebook gives 0.
// The fast search serves dimensions 12 and 8 when a table (over this codebook) is given, and
// relies on the half norms of the weighted read.
int nearest_codeword(const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights,
                     const CODEWORD_DISTANCES *table);
int plain_nearest_codeword(const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights);

// The nearest of the listed candidates (codeword indices stored as floats, truncated); a value
// that names no codeword of the book is passed over, and no candidate at all gives 0.
int nearest_candidate(const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights,
                      const CODEWORD_DISTANCES *table, int candidate_count, const float *candidates);

// The search kernels over bare arrays, shared with the codebooks of the feature classes: m
// codewords of d values, weights w (and wx[k] = w[k] * x[k] with the half norms hx1, hx2 of x
// for the fast one), table of m * m distances.
int plain_nearest_index(const float *x, int d, const CODEWORD *const *codewords, int m, const float *w);
int fast_nearest_index(const float *x, int d, const CODEWORD *const *codewords, int m, const float *w,
                       const float *table);
// Fills table[i * m + j] for the m codewords of d values (table holds m * m floats).
void fill_codeword_distances(const CODEWORD *const *codewords, int m, int d, const float *w, float *table);
void set_codeword_half_norms(CODEWORD *codeword, const float *w);

// Accumulators of weighted sums and sums of squares.
F_VECTOR_ACCUMULATOR *alloc_f_vector_accumulator(int n);
VECTOR_OF_F_VECTOR_ACCUMULATORS *alloc_vector_of_f_vector_accumulators(int m, int n);
void clear_f_vector_accumulator(F_VECTOR_ACCUMULATOR *accumulator);
// sum[k] += x[k] * v, sum of squares[k] += x[k] * (x[k] * v), weight += v (x has length values).
void accumulate_f_vector(F_VECTOR_ACCUMULATOR *accumulator, const float *x, float v);
// mean = sum / weight (a weight of 0 divides by 1); deviation = sqrt(sum of squares / weight -
// mean^2), the variance raised to at least 1e-20. Either output may be null.
void f_vector_accumulator_mean_and_deviation(const F_VECTOR_ACCUMULATOR *accumulator, float *mean, float *deviation);
void free_f_vector_accumulator(F_VECTOR_ACCUMULATOR *accumulator);
void free_vector_of_f_vector_accumulators(VECTOR_OF_F_VECTOR_ACCUMULATORS *accumulators);

// k codewords of dimension d copied from the first d values of k training vectors chosen by a
// shuffle (random_fraction). Null after a NON-FATAL error when k or d is below 1, there are fewer
// vectors than k, or a chosen vector has fewer than d values.
CODEBOOK *create_random_codebook(const F_VECTOR *const *vectors, int count, int k, int d);
// The same with the shuffle's fractions in [0, 1] drawn from fraction(state), so that a trainer can
// hand in a generator of its own (a seeded one, private to its thread).
CODEBOOK *create_random_codebook(const F_VECTOR *const *vectors, int count, int k, int d,
                                 double (*fraction)(void *state), void *state);

// k-means training of the codebook over the training vectors: `iterations` passes, each moving
// every codeword to the mean of the vectors nearest to it and moving a codeword that gets fewer
// than min_fraction * count / k vectors next to the most populated codeword paired with it; with
// update_weights 1 the weights become the inverse pooled variances. *average_distortion is the
// mean weighted distance of the last pass (0 for no pass). VOXIRA_OK, or, after a NON-FATAL error
// and with nothing changed, VOXIRA_ARGUMENT_OUT_OF_RANGE when the codebook is empty, there are no
// training vectors, the iteration count is negative, or a training vector or the weights have
// fewer values than the codewords. The half norms are not updated.
int train_vq_codebook(CODEBOOK *codebook, const F_VECTOR *const *vectors, int count, int iterations,
                      float min_fraction, F_VECTOR *weights, int update_weights, float *average_distortion);
