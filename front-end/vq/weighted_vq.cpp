/*
 * Finds the codeword nearest to a vector under per-dimension weights, and reads, builds and trains
 * the codebooks it searches. The plain search sums weighted squared differences; the fast one
 * works with half distances, assembled from half norms stored in the codewords, and skips
 * candidates by a table of distances between codewords. The half norms and the table therefore
 * have to be computed from the same values and weights as the search uses, and again after either
 * changes. Training alternates between assigning vectors to cells and moving codewords, with the
 * plain search, and leaves the half norms alone.
 */
#include "front-end/vq/weighted_vq.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "front-end/dsp/f_array.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *READER_NAME = "99.9";
constexpr const char *SHUFFLE_ACCOUNT = "compute-codebook";
// The starting best of the plain search and of the candidate loop without a table: a distance of
// 1e20 or more never replaces it, and index 0 is then returned.
constexpr float NO_DISTANCE = 1e20f;
// The triangle inequality bounds the full squared distance between the best codeword and one
// that could beat it by 8 times the best half distance; the excess covers rounding.
constexpr float BOUND_FACTOR = 8.00001f;
// The size of the stack arrays for the weighted input; it must not be less than the largest
// dimension that fast_dimension accepts.
constexpr int FAST_MAX_DIMENSION = 12;

bool fast_dimension(int d) { return d == 12 || d == 8; }

template <typename T>
T *alloc_record() {
  return static_cast<T *>(CALLOC(1, sizeof(T), FRONT_END_ACCOUNT));
}

float *alloc_floats(int n) {
  if (n <= 0) return nullptr;
  return static_cast<float *>(CALLOC(static_cast<std::size_t>(n), sizeof(float), FRONT_END_ACCOUNT));
}

CODEWORD *alloc_codeword(int n) {
  auto *codeword = alloc_record<CODEWORD>();
  codeword->type = CODEWORD_TYPE;
  codeword->length = n;
  codeword->values = alloc_floats(n);
  return codeword;
}

void free_codeword(CODEWORD *codeword) {
  if (codeword == nullptr) return;
  if (codeword->values != nullptr) FREE(codeword->values);
  FREE(codeword);
}

// Takes codeword 0 to speak for all, so callers need codewords of one length; an empty codebook
// has dimension 0.
int codebook_dimension(const CODEBOOK *codebook) { return codebook->length > 0 ? codebook->codewords[0]->length : 0; }

// Searched vectors and weights come from the callers, who check them against the codebook when
// they load it; a shorter one here is a broken program state.
void require_values(const char *function, const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights) {
  const int d = codebook_dimension(codebook);
  if (x->length < d || weights->length < d) {
    report_fatal_error(function, "vector of %d values and %d weights for codewords of %d values\n", x->length,
                       weights->length, d);
  }
}

// wx[k] = w[k] * x[k] and the half norms of x over both halves.
void weigh_input(const float *x, int d, const float *w, float *wx, float *hx1, float *hx2) {
  // The split must be the one set_codeword_half_norms uses, since FastSearch adds the first half
  // norm of x to that of the codeword.
  const int h = d / 2;
  float low = 0.0f;
  float high = 0.0f;
  for (int k = 0; k < d; ++k) {
    wx[k] = w[k] * x[k];
    if (k < h) {
      low += wx[k] * x[k];
    } else {
      high += wx[k] * x[k];
    }
  }
  *hx1 = 0.5f * low;
  *hx2 = 0.5f * high;
}

// The half distance of a codeword, all dimensions.
float full_half_distance(const CODEWORD *c, int d, const float *wx, float hx1, float hx2) {
  // Expands half the squared distance: half of w(x - c)^2 is half of wx^2 plus half of wc^2 minus
  // wxc. In one dimension with w = 1, x = 3 and c = 1 that is 4.5 + 0.5 - 3 = 2, half of 4. Only
  // the last term has to be computed per codeword.
  float s = (c->half_norm_1 + hx1) + c->half_norm_2 + hx2;
  for (int k = 0; k < d; ++k) s -= wx[k] * c->values[k];
  return s;
}

// Keeps the best codeword so far and skips those that can't beat it: first by the table row of
// the best one, then after the first half of the dimensions.
struct FastSearch {
  const float *wx;
  float hx1;
  float hx2;
  int d;
  int m;
  const float *table;
  int index;
  float best;
  // The table distance from which a codeword is no longer worth a look. With best 2 the squared
  // distance is 4 and the distance 2; a codeword 4 or more away from the best one is at least 2
  // away from x, and 4 squared is 16, or 8 times best.
  float bound;
  const float *row;

  // Has to run before consider, which needs a best codeword and its row; the first codeword is
  // measured in full, as there is nothing to beat yet.
  void start(const CODEWORD *c, int i) {
    index = i;
    best = full_half_distance(c, d, wx, hx1, hx2);
    bound = best * BOUND_FACTOR;
    row = table + static_cast<long>(i) * m;
  }

  void consider(const CODEWORD *c, int j) {
    // A best of 0 makes the bound 0, so with weights that aren't negative no later codeword gets
    // past this line.
    if (!(row[j] < bound)) return;
    const int h = d / 2;
    float p = c->half_norm_1 + hx1;
    for (int k = 0; k < h; ++k) p -= wx[k] * c->values[k];
    // The second half can only add to the distance when no weight is negative, so a first half
    // that already reaches best settles it.
    if (!(p < best)) return;
    float s = p + (c->half_norm_2 + hx2);
    for (int k = h; k < d; ++k) s -= wx[k] * c->values[k];
    // Strictly less, so the codeword seen first wins a tie.
    if (s < best) start_from(s, j);
  }

  // Index, best, bound and row change together: a row left behind would compare distances from the
  // wrong codeword.
  void start_from(float s, int j) {
    index = j;
    best = s;
    bound = best * BOUND_FACTOR;
    row = table + static_cast<long>(j) * m;
  }
};

// The candidate's codeword index, or -1 when the value names none of m codewords.
int candidate_index(float value, int m) {
  // The open lower limit follows truncation toward zero: -0.5 becomes 0, while -1 is refused. With
  // m = 4, 3.9 becomes 3 and 4.0 is refused, and so is a value that is not a number.
  if (!(value > -1.0f && value < static_cast<float>(m))) return -1;
  return static_cast<int>(value);
}

}  // namespace

CODEBOOK *alloc_codebook(int m, int d) {
  if (m < 0 || d < 0) return nullptr;
  auto *codebook = alloc_record<CODEBOOK>();
  codebook->type = CODEBOOK_TYPE;
  codebook->length = m;
  if (m > 0) {
    codebook->codewords =
        static_cast<CODEWORD **>(CALLOC(static_cast<std::size_t>(m), sizeof(CODEWORD *), FRONT_END_ACCOUNT));
  }
  for (int i = 0; i < m; ++i) codebook->codewords[i] = alloc_codeword(d);
  return codebook;
}

void free_codebook(CODEBOOK *codebook) {
  if (codebook == nullptr) return;
  for (int i = 0; i < codebook->length; ++i) free_codeword(codebook->codewords[i]);
  if (codebook->codewords != nullptr) FREE(codebook->codewords);
  FREE(codebook);
}

void set_codeword_half_norms(CODEWORD *codeword, const float *w) {
  const int d = codeword->length;
  // An odd length puts the extra dimension in the second half: 5 values split into 2 and 3.
  const int h = d / 2;
  float low = 0.0f;
  float high = 0.0f;
  for (int k = 0; k < d; ++k) {
    const float term = w[k] * codeword->values[k] * codeword->values[k];
    if (k < h) {
      low += term;
    } else {
      high += term;
    }
  }
  codeword->half_norm_1 = 0.5f * low;
  codeword->half_norm_2 = 0.5f * high;
}

void set_codebook_half_norms(CODEBOOK *codebook, const float *weights) {
  for (int i = 0; i < codebook->length; ++i) set_codeword_half_norms(codebook->codewords[i], weights);
}

CODEBOOK *read_weighted_codebook(const char *path, const F_VECTOR *weights) {
  VECTOR_OF_F_VECTORS *vectors = read_vector_of_f_vectors_file(path);
  if (vectors == nullptr) return nullptr;
  const int m = vectors->length;
  const int d = m > 0 ? vectors->vectors[0]->length : 0;
  for (int i = 0; i < m; ++i) {
    const int n = vectors->vectors[i]->length;
    // The half norms and every search read one weight per value.
    if (n != d || n > weights->length) {
      report_warning(READER_NAME, "codeword %d of %s has %d values, codeword 0 %d, and there are %d weights\n", i, path,
                     n, d, weights->length);
      free_vector_of_f_vectors(vectors);
      return nullptr;
    }
  }
  CODEBOOK *codebook = alloc_codebook(m, d);
  for (int i = 0; i < m; ++i) {
    CODEWORD *codeword = codebook->codewords[i];
    // With d = 0 the codeword has no array to copy into.
    if (d > 0) std::memcpy(codeword->values, vectors->vectors[i]->values, sizeof(float) * static_cast<std::size_t>(d));
    set_codeword_half_norms(codeword, weights->values);
  }
  free_vector_of_f_vectors(vectors);
  return codebook;
}

void fill_codeword_distances(const CODEWORD *const *codewords, int m, int d, const float *w, float *table) {
  // Both triangles are filled although the table is symmetric, so that a search can read the
  // distances from its best codeword as one row.
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) {
      float s = 0.0f;
      for (int k = 0; k < d; ++k) {
        const float diff = codewords[i]->values[k] - codewords[j]->values[k];
        s += w[k] * diff * diff;
      }
      table[static_cast<long>(i) * m + j] = s;
    }
  }
}

CODEWORD_DISTANCES *make_codeword_distances(const CODEBOOK *codebook, const F_VECTOR *weights) {
  const int m = codebook->length;
  const int d = codebook_dimension(codebook);
  for (int i = 1; i < m; ++i) {
    if (codebook->codewords[i]->length != d) {
      std::fflush(stderr);
      std::printf("Error in distance_between. Dimensions don't match!!\n");
      std::printf("Dimensions are: %ld and %ld\n", static_cast<long>(d),
                  static_cast<long>(codebook->codewords[i]->length));
      std::fflush(stdout);
      return nullptr;
    }
  }
  if (weights->length < d) {
    report_nonfatal_error("make_codeword_distances", "%d weights for codewords of %d values\n", weights->length, d);
    return nullptr;
  }
  if (m > CODEWORD_DISTANCES_MAX_COUNT) {
    report_nonfatal_error("make_codeword_distances", "no distance table for %d codewords (at most %d)\n", m,
                          CODEWORD_DISTANCES_MAX_COUNT);
    return nullptr;
  }
  auto *table = alloc_record<CODEWORD_DISTANCES>();
  // nearest_codeword and nearest_candidate compare this count with the codebook's length, since it
  // is also the row width.
  table->count = m;
  table->squared_count = m * m;
  table->distances = alloc_floats(m * m);
  fill_codeword_distances(codebook->codewords, m, d, weights->values, table->distances);
  return table;
}

void free_codeword_distances(CODEWORD_DISTANCES *table) {
  if (table == nullptr) return;
  if (table->distances != nullptr) FREE(table->distances);
  FREE(table);
}

int plain_nearest_index(const float *x, int d, const CODEWORD *const *codewords, int m, const float *w) {
  const int h = d / 2;
  float best = NO_DISTANCE;
  int index = 0;
  for (int i = 0; i < m; ++i) {
    const float *c = codewords[i]->values;
    float s = 0.0f;
    for (int k = 0; k < h; ++k) {
      const float diff = x[k] - c[k];
      s += w[k] * diff * diff;
    }
    // The sum can't fall again with weights that aren't negative, so a codeword that has reached
    // best is dropped without its second half.
    if (!(s < best)) continue;
    for (int k = h; k < d; ++k) {
      const float diff = x[k] - c[k];
      s += w[k] * diff * diff;
    }
    if (s < best) {
      best = s;
      index = i;
    }
  }
  return index;
}

int fast_nearest_index(const float *x, int d, const CODEWORD *const *codewords, int m, const float *w,
                       const float *table) {
  if (m == 0) return 0;
  // Holds up to 12 values, so the caller has to keep d within that: nearest_codeword does it by
  // fast_dimension, WeightedCodebook by building a table for 8 weights only.
  float wx[FAST_MAX_DIMENSION];
  FastSearch search{wx, 0.0f, 0.0f, d, m, table, 0, 0.0f, 0.0f, nullptr};
  weigh_input(x, d, w, wx, &search.hx1, &search.hx2);
  search.start(codewords[0], 0);
  for (int j = 1; j < m; ++j) search.consider(codewords[j], j);
  return search.index;
}

int nearest_codeword(const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights,
                     const CODEWORD_DISTANCES *table) {
  require_values("nearest_codeword", x, codebook, weights);
  const int d = codebook_dimension(codebook);
  if (fast_dimension(d) && table != nullptr && table->count == codebook->length) {
    return fast_nearest_index(x->values, d, codebook->codewords, codebook->length, weights->values, table->distances);
  }
  return plain_nearest_index(x->values, d, codebook->codewords, codebook->length, weights->values);
}

int plain_nearest_codeword(const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights) {
  require_values("plain_nearest_codeword", x, codebook, weights);
  return plain_nearest_index(x->values, codebook_dimension(codebook), codebook->codewords, codebook->length,
                             weights->values);
}

int nearest_candidate(const F_VECTOR *x, const CODEBOOK *codebook, const F_VECTOR *weights,
                      const CODEWORD_DISTANCES *table, int candidate_count, const float *candidates) {
  require_values("nearest_candidate", x, codebook, weights);
  const int m = codebook->length;
  const int d = codebook_dimension(codebook);
  if (fast_dimension(d) && table != nullptr && table->count == m) {
    float wx[FAST_MAX_DIMENSION];
    FastSearch search{wx, 0.0f, 0.0f, d, m, table->distances, 0, 0.0f, 0.0f, nullptr};
    weigh_input(x->values, d, weights->values, wx, &search.hx1, &search.hx2);
    // The first usable candidate seeds the search; entries that name no codeword are passed over.
    // If none is usable, index is still 0, which can't be told from a hit on codeword 0.
    bool started = false;
    for (int i = 0; i < candidate_count; ++i) {
      const int j = candidate_index(candidates[i], m);
      if (j < 0) continue;
      if (started) {
        search.consider(codebook->codewords[j], j);
      } else {
        search.start(codebook->codewords[j], j);
        started = true;
      }
    }
    return search.index;
  }
  double best = NO_DISTANCE;
  int index = 0;
  for (int i = 0; i < candidate_count; ++i) {
    const int j = candidate_index(candidates[i], m);
    if (j < 0) continue;
    const double distance = f_array_weighted_distance(d, x->values, codebook->codewords[j]->values, weights->values);
    // Ties go to the candidate listed first, not to the lowest index.
    if (distance < best) {
      best = distance;
      index = j;
    }
  }
  return index;
}

F_VECTOR_ACCUMULATOR *alloc_f_vector_accumulator(int n) {
  if (n < 0) return nullptr;
  auto *accumulator = alloc_record<F_VECTOR_ACCUMULATOR>();
  accumulator->type = F_VECTOR_ACCUMULATOR_TYPE;
  accumulator->length = n;
  accumulator->sum = alloc_floats(n);
  accumulator->sum_of_squares = alloc_floats(n);
  return accumulator;
}

VECTOR_OF_F_VECTOR_ACCUMULATORS *alloc_vector_of_f_vector_accumulators(int m, int n) {
  if (m < 0 || n < 0) return nullptr;
  auto *accumulators = alloc_record<VECTOR_OF_F_VECTOR_ACCUMULATORS>();
  accumulators->type = VECTOR_OF_F_VECTOR_ACCUMULATORS_TYPE;
  accumulators->length = m;
  if (m > 0) {
    accumulators->accumulators = static_cast<F_VECTOR_ACCUMULATOR **>(
        CALLOC(static_cast<std::size_t>(m), sizeof(F_VECTOR_ACCUMULATOR *), FRONT_END_ACCOUNT));
  }
  for (int i = 0; i < m; ++i) accumulators->accumulators[i] = alloc_f_vector_accumulator(n);
  return accumulators;
}

void clear_f_vector_accumulator(F_VECTOR_ACCUMULATOR *accumulator) {
  accumulator->weight = 0.0f;
  f_array_zero(accumulator->length, accumulator->sum);
  f_array_zero(accumulator->length, accumulator->sum_of_squares);
}

void accumulate_f_vector(F_VECTOR_ACCUMULATOR *accumulator, const float *x, float v) {
  for (int k = 0; k < accumulator->length; ++k) {
    const float wx = x[k] * v;
    accumulator->sum[k] += wx;
    // Adds v * x^2: a value 3 with weight 2 adds 6 to the sum and 18 here.
    accumulator->sum_of_squares[k] += x[k] * wx;
  }
  accumulator->weight += v;
}

void f_vector_accumulator_mean_and_deviation(const F_VECTOR_ACCUMULATOR *accumulator, float *mean, float *deviation) {
  // An empty accumulator would divide by 0; with scale 1 its zero sums give mean 0.
  const float scale = accumulator->weight != 0.0f ? 1.0f / accumulator->weight : 1.0f;
  for (int k = 0; k < accumulator->length; ++k) {
    const float m = accumulator->sum[k] * scale;
    // Mean of the squares less the square of the mean: 1 and 3, each of weight 1, give 10 / 2 - 2
    // * 2 = 1.
    float variance = accumulator->sum_of_squares[k] * scale - m * m;
    // Rounding can push the difference below 0, which has no real root; the floor also keeps the
    // inverse variances of training finite.
    if (variance <= 1e-20f) variance = 1e-20f;
    if (mean != nullptr) mean[k] = m;
    if (deviation != nullptr) deviation[k] = std::sqrt(variance);
  }
}

void free_f_vector_accumulator(F_VECTOR_ACCUMULATOR *accumulator) {
  if (accumulator == nullptr) return;
  if (accumulator->sum != nullptr) FREE(accumulator->sum);
  if (accumulator->sum_of_squares != nullptr) FREE(accumulator->sum_of_squares);
  FREE(accumulator);
}

void free_vector_of_f_vector_accumulators(VECTOR_OF_F_VECTOR_ACCUMULATORS *accumulators) {
  if (accumulators == nullptr) return;
  for (int i = 0; i < accumulators->length; ++i) free_f_vector_accumulator(accumulators->accumulators[i]);
  if (accumulators->accumulators != nullptr) FREE(accumulators->accumulators);
  FREE(accumulators);
}

CODEBOOK *create_random_codebook(const F_VECTOR *const *vectors, int count, int k, int d) {
  return create_random_codebook(vectors, count, k, d, [](void *) { return random_fraction(); }, nullptr);
}

CODEBOOK *create_random_codebook(const F_VECTOR *const *vectors, int count, int k, int d,
                                 double (*fraction)(void *state), void *state) {
  constexpr const char *NAME = "create_random_codebook";
  if (k < 1 || d < 1 || count < k) {
    report_nonfatal_error(NAME, "can't choose %d codewords of %d values from %d training vectors\n", k, d, count);
    return nullptr;
  }
  auto **order =
      static_cast<const F_VECTOR **>(CALLOC(static_cast<std::size_t>(count), sizeof(F_VECTOR *), SHUFFLE_ACCOUNT));
  if (order == nullptr) {
    report_nonfatal_error(NAME, "Couldn't alloc enough space to randomize data.\n");
    return nullptr;
  }
  for (int i = 0; i < count; ++i) order[i] = vectors[i];
  // Each position is swapped with a drawn one, so the order stays a permutation and the first k
  // entries are k different entries of the training set. With count 5 a fraction of 0.5 picks
  // entry 2.
  for (int i = 0; i < count; ++i) {
    // A random fraction may be exactly 1, which would name the entry past the end.
    int j = static_cast<int>(std::floor(fraction(state) * count));
    if (j >= count) j = count - 1;
    const F_VECTOR *swap = order[i];
    order[i] = order[j];
    order[j] = swap;
  }
  // Only the chosen vectors have to be long enough; values beyond d are ignored.
  for (int i = 0; i < k; ++i) {
    if (order[i]->length < d) {
      report_nonfatal_error(NAME, "a training vector has %d values where the codewords have %d\n", order[i]->length, d);
      FREE(order);
      return nullptr;
    }
  }
  CODEBOOK *codebook = alloc_codebook(k, d);
  for (int i = 0; i < k; ++i) {
    std::memcpy(codebook->codewords[i]->values, order[i]->values, sizeof(float) * static_cast<std::size_t>(d));
  }
  FREE(order);
  return codebook;
}

namespace {

// Moves every populated codeword to its cell's mean and gives the pooled variance per dimension.
void move_to_means(CODEBOOK *codebook, const VECTOR_OF_F_VECTOR_ACCUMULATORS *cells, float *deviation,
                   float *pooled_variance) {
  const int d = codebook_dimension(codebook);
  f_array_zero(d, pooled_variance);
  float total_weight = 0.0f;
  for (int i = 0; i < codebook->length; ++i) {
    const F_VECTOR_ACCUMULATOR *cell = cells->accumulators[i];
    // An empty cell has no mean, so its codeword stays where it is.
    if (!(cell->weight > 0.0f)) continue;
    f_vector_accumulator_mean_and_deviation(cell, codebook->codewords[i]->values, deviation);
    // Weights each cell's variance by its size: variances 2 and 6 in cells of 3 and 1 vectors pool
    // to (6 + 6) / 4 = 3.
    for (int k = 0; k < d; ++k) pooled_variance[k] += deviation[k] * deviation[k] * cell->weight;
    total_weight += cell->weight;
  }
  f_array_divide_by_scalar(d, pooled_variance, total_weight, pooled_variance);
}

// Pairs the emptiest cells with the fullest and puts a codeword whose cell is below the minimum
// count next to the mean of its partner.
void move_thin_cells(CODEBOOK *codebook, const VECTOR_OF_F_VECTOR_ACCUMULATORS *cells, float minimum_count,
                     float *weights_sorted, float *order, float *mean, float *deviation) {
  const int k = codebook->length;
  const int d = codebook_dimension(codebook);
  for (int i = 0; i < k; ++i) {
    weights_sorted[i] = cells->accumulators[i]->weight;
    order[i] = static_cast<float>(i);
  }
  f_array_sort_with_index(k, weights_sorted, order, 1);
  // Stops at the middle, so no cell is its own partner: with 5 cells in sorted order the pairs are
  // 0 and 4, 1 and 3, and the middle one stays.
  for (int i = 0; i < k / 2; ++i) {
    const int lo = static_cast<int>(order[i]);
    const int hi = static_cast<int>(order[k - 1 - i]);
    if (!(cells->accumulators[lo]->weight < minimum_count)) continue;
    f_vector_accumulator_mean_and_deviation(cells->accumulators[hi], mean, deviation);
    float *codeword = codebook->codewords[lo]->values;
    for (int j = 0; j < d; ++j) {
      // Shifts by at most 0.05 deviations either way, for a fraction from 0 to 1: deviation 2 and
      // fraction 0.75 give +0.05. The small difference lets the next iteration divide the
      // partner's cell between the two codewords.
      codeword[j] = mean[j] + deviation[j] * static_cast<float>(random_fraction() - 0.5) * 0.1f;
    }
  }
}

}  // namespace

// Repeats assignment and update for a fixed number of iterations, changing codebook in place, and
// weights too when update_weights is 1. The arguments are checked before anything is allocated, so
// those returns have nothing to free. Zero iterations succeed with the codebook unchanged and a
// distortion of 0.
int train_vq_codebook(CODEBOOK *codebook, const F_VECTOR *const *vectors, int count, int iterations, float min_fraction,
                      F_VECTOR *weights, int update_weights, float *average_distortion) {
  constexpr const char *NAME = "train_vq_codebook";
  *average_distortion = 0.0f;
  const int k = codebook->length;
  const int d = codebook_dimension(codebook);
  if (k < 1 || count < 1 || iterations < 0) {
    report_nonfatal_error(NAME, "can't train %d codewords on %d training vectors in %d iterations\n", k, count,
                          iterations);
    return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  }
  for (int i = 0; i < k; ++i) {
    if (codebook->codewords[i]->length != d) {
      report_nonfatal_error(NAME, "codeword %d has %d values, codeword 0 %d\n", i, codebook->codewords[i]->length, d);
      return VOXIRA_ARGUMENT_OUT_OF_RANGE;
    }
  }
  if (weights->length < d) {
    report_nonfatal_error(NAME, "%d weights for codewords of %d values\n", weights->length, d);
    return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  }
  for (int n = 0; n < count; ++n) {
    if (vectors[n]->length < d) {
      report_nonfatal_error(NAME, "training vector %d has %d values, the codewords %d\n", n, vectors[n]->length, d);
      return VOXIRA_ARGUMENT_OUT_OF_RANGE;
    }
  }

  VECTOR_OF_F_VECTOR_ACCUMULATORS *cells = alloc_vector_of_f_vector_accumulators(k, d);
  // A share of the average cell size: 0.1 with 1000 vectors and 50 codewords, 20 vectors per cell,
  // gives a minimum of 2.
  const float minimum_count = min_fraction * static_cast<float>(count) / static_cast<float>(k);
  float *mean = f_array_alloc(d);
  float *deviation = f_array_alloc(d);
  float *pooled_variance = f_array_alloc(d);
  float *weights_sorted = f_array_alloc(k);
  float *order = f_array_alloc(k);
  for (int it = 0; it < iterations; ++it) {
    std::printf("Starting VQ Iteration %ld \n", static_cast<long>(it));
    std::fflush(stdout);
    std::fflush(stderr);
    for (int i = 0; i < k; ++i) clear_f_vector_accumulator(cells->accumulators[i]);
    double distortion = 0.0;
    for (int n = 0; n < count; ++n) {
      const float *x = vectors[n]->values;
      // The plain search needs neither half norms nor a table, both of which would be out of date
      // once the codewords move.
      const int c = plain_nearest_index(x, d, codebook->codewords, k, weights->values);
      accumulate_f_vector(cells->accumulators[c], x, 1.0f);
      // Measured before the codewords move, so the reported average belongs to the codebook and
      // weights this iteration began with.
      distortion += f_array_weighted_distance(d, x, codebook->codewords[c]->values, weights->values);
    }
    move_to_means(codebook, cells, deviation, pooled_variance);
    if (update_weights == 1) {
      // A dimension that spreads widely within the cells counts for less: variance 4 gives weight
      // 0.25. The new weights apply from the next assignment on.
      for (int j = 0; j < d; ++j) weights->values[j] = 1.0f / pooled_variance[j];
    }
    // Comes after move_to_means, which would otherwise pull a thin but populated cell's codeword
    // back to its own mean.
    move_thin_cells(codebook, cells, minimum_count, weights_sorted, order, mean, deviation);
    *average_distortion = static_cast<float>(distortion / count);
  }
  FREE(order);
  FREE(weights_sorted);
  FREE(pooled_variance);
  FREE(deviation);
  FREE(mean);
  free_vector_of_f_vector_accumulators(cells);
  return VOXIRA_OK;
}
