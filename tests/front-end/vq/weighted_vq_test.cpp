// Weighted codebooks: the file reader, the distance table, the plain, fast and candidate searches
// against a brute-force search written here, and codebook making and k-means training.

#include "front-end/vq/weighted_vq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/front_end_files.h"
#include "support/nearest_codeword.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
using mivra_test::VectorOfVectorsFileText;
using Rows = std::vector<std::vector<float>>;

// Owns the records a test makes.
struct FVectorPtr {
  // Allocates a record of as many values as the list holds and copies them in. An empty list gives
  // a record of length 0 and the loop does not run.
  explicit FVectorPtr(const std::vector<float> &values) : v(alloc_f_vector(static_cast<int>(values.size()))) {
    for (std::size_t k = 0; k < values.size(); ++k) v->values[k] = values[k];
  }
  // Also runs on a moved-from object, whose v is null by then.
  ~FVectorPtr() { free_f_vector(v); }
  // Two copies would hold the same pointer and free the record twice, so copying is ruled out.
  FVectorPtr(const FVectorPtr &) = delete;
  FVectorPtr &operator=(const FVectorPtr &) = delete;
  // The record itself stays where it is and the source gives up its pointer, so it is freed once.
  // TrainingSet depends on this: its vector of owners moves its elements when it grows, while raw
  // pointers to the records stay in use.
  FVectorPtr(FVectorPtr &&other) noexcept : v(other.v) { other.v = nullptr; }
  F_VECTOR *v;
};

// Bundles what a search needs: the weights, a codebook whose half norms belong to those weights,
// and an optional distance table. Changing a codeword or a weight afterwards leaves the half norms
// and the table out of step.
struct Book {
  // Codewords with half norms computed by the library from the weights.
  Book(const Rows &rows, const std::vector<float> &weights) : w(weights) {
    // The first row sets the dimension, so the other rows must be at least as long. Without rows
    // the codebook has no codewords and dimension 0.
    const int d = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    cb = alloc_codebook(static_cast<int>(rows.size()), d);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      for (int k = 0; k < d; ++k) cb->codewords[i]->values[k] = rows[i][static_cast<std::size_t>(k)];
    }
    // Must follow the copying loop, since the half norms are computed from the codeword values.
    set_codebook_half_norms(cb, w.v->values);
  }
  ~Book() {
    // Still null here if make_table was not called or the table was refused.
    free_codeword_distances(table);
    free_codebook(cb);
  }
  Book(const Book &) = delete;
  Book &operator=(const Book &) = delete;
  // Kept apart from the constructor so that a test can capture the output of a refusal and check
  // for a null table. Call it at most once for each Book: a second call would overwrite the
  // pointer without freeing the first table.
  void make_table() { table = make_codeword_distances(cb, w.v); }

  FVectorPtr w;
  CODEBOOK *cb;
  CODEWORD_DISTANCES *table = nullptr;
};

// Gives the reference answer for the searches. Leaving out among is for comparison with searches
// of the whole codebook; otherwise it lists the indices that may win.
int brute_force(const std::vector<float> &x, const Rows &rows, const std::vector<float> &w,
                const std::vector<int> &among = {}) {
  return mivra_test::NearestByDefinition(x.data(), rows, w, among);
}

// Takes the generator by reference, so each call carries on its sequence. Adding or reordering
// calls in a test therefore changes the data of all later ones.
Rows random_rows(std::mt19937 &random, int m, int d, float spread) {
  std::normal_distribution<float> normal(0.0f, spread);
  Rows rows(static_cast<std::size_t>(m), std::vector<float>(static_cast<std::size_t>(d)));
  for (auto &row : rows) {
    for (float &value : row) value = normal(random);
  }
  return rows;
}

// The range stays above 0, so each dimension counts in the distance and no codewords tie merely
// because a weight vanished.
std::vector<float> random_weights(std::mt19937 &random, int d) {
  std::uniform_real_distribution<float> uniform(0.2f, 3.0f);
  std::vector<float> w(static_cast<std::size_t>(d));
  for (float &value : w) value = uniform(random);
  return w;
}

// Copying into a vector makes EXPECT_EQ compare the length as well as the values.
std::vector<float> values_of(const CODEWORD *c) { return std::vector<float>(c->values, c->values + c->length); }

TEST(WeightedCodebookFile, ReadsCodewordsAndComputesHalfNorms) {
  TempDir dir;
  const Rows rows = {{1, 2, 3, 4, 5}, {-1, 0.5f, 0, 2, -3}};
  const std::vector<float> weights = {1, 2, 0.5f, 4, 1};
  FVectorPtr w(weights);
  CODEBOOK *cb = read_weighted_codebook(dir.Write("cb.txt", VectorOfVectorsFileText(rows)).c_str(), w.v);
  ASSERT_NE(cb, nullptr);
  EXPECT_EQ(cb->type, CODEBOOK_TYPE);
  // An assertion, not an expectation, because the loop below indexes two codewords.
  ASSERT_EQ(cb->length, 2);
  for (int i = 0; i < 2; ++i) {
    const CODEWORD *c = cb->codewords[i];
    EXPECT_EQ(c->type, CODEWORD_TYPE);
    EXPECT_EQ(values_of(c), rows[static_cast<std::size_t>(i)]);
    // Five values: the first half is dimensions 0 and 1.
    double low = 0.0;
    double high = 0.0;
    for (int k = 0; k < 5; ++k) {
      const double term = weights[static_cast<std::size_t>(k)] * c->values[k] * c->values[k];
      (k < 2 ? low : high) += term;
    }
    // For the first codeword low is 1*1 + 2*4 = 9, so this half norm is 4.5; high is 0.5*9 + 4*16
    // + 1*25 = 93.5, so the other is 46.75. The weights go inside the sum and the factor 0.5 is
    // applied once.
    EXPECT_FLOAT_EQ(c->half_norm_1, static_cast<float>(0.5 * low));
    EXPECT_FLOAT_EQ(c->half_norm_2, static_cast<float>(0.5 * high));
  }
  free_codebook(cb);
}

TEST(WeightedCodebookFile, RefusesBadFilesWithAWarning) {
  struct Case {
    const char *what;
    std::string text;
    const char *message;
  };
  // The texts give a file type, the number of codewords, then for each codeword its own length and
  // its values. "1 2 3 1 2 3 2 1 2" is thus type 1 with two codewords, (1, 2, 3) and (1, 2).
  const std::vector<Case> cases = {
      {"wrong file type", "0 2 1 2", "error in header: trying to read vector with wrong file type"},
      {"value that is no number", "1 1 3 1 x 2", "error in reading in vector from file"},
      {"fewer codewords than counted", "1 3 3 1 2 3", "error in reading in vector from file"},
      {"codewords of two dimensions", "1 2 3 1 2 3 2 1 2", "codeword 1 of"},
      {"more values than weights", "1 1 4 1 2 3 4", "codeword 0 of"},
  };
  TempDir dir;
  FVectorPtr w({1, 1, 1});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.Write("cb.txt", c.text);
    OutputCapture capture;
    CODEBOOK *cb = read_weighted_codebook(path.c_str(), w.v);
    // Stopped before the checks, so that the captured text is complete when it is searched.
    capture.Stop();
    EXPECT_EQ(cb, nullptr);
    // Matters when the check above fails: a codebook returned by mistake is still released and the
    // loop goes on to the next case.
    free_codebook(cb);
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << capture.err();
    EXPECT_NE(capture.err().find("99.9"), std::string::npos);
  }
  // Codewords shorter than the weights only use the first weights.
  CODEBOOK *cb = read_weighted_codebook(dir.Write("short.txt", "1 1 2 3 4").c_str(), w.v);
  ASSERT_NE(cb, nullptr);
  // The file holds one codeword (3, 4). With weights of 1 each half has one value: 0.5 * 9 = 4.5
  // and 0.5 * 16 = 8. The third weight has no part in it.
  EXPECT_FLOAT_EQ(cb->codewords[0]->half_norm_1, 4.5f);
  EXPECT_FLOAT_EQ(cb->codewords[0]->half_norm_2, 8.0f);
  free_codebook(cb);
}

TEST(CodewordDistances, HoldsTheFullWeightedSquaredDistances) {
  const Rows rows = {{0, 0}, {1, 2}, {-3, 1}};
  Book book(rows, {2, 0.5f});
  book.make_table();
  ASSERT_NE(book.table, nullptr);
  EXPECT_EQ(book.table->count, 3);
  // The table is a full square of 3 * 3 entries, not just one triangle.
  EXPECT_EQ(book.table->squared_count, 9);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const auto &a = rows[static_cast<std::size_t>(i)];
      const auto &b = rows[static_cast<std::size_t>(j)];
      // Neither halved nor rooted, unlike the half norms. Codewords 1 and 2 give 2 * 16 + 0.5 * 1
      // = 32.5.
      const float expected = 2 * (a[0] - b[0]) * (a[0] - b[0]) + 0.5f * (a[1] - b[1]) * (a[1] - b[1]);
      // Entry (i, j) is at i * count + j. Running both indices over the whole range also checks
      // the zero diagonal and that (i, j) equals (j, i).
      EXPECT_FLOAT_EQ(book.table->distances[i * 3 + j], expected) << i << "," << j;
    }
  }
}

TEST(CodewordDistances, RefusesCodewordsOfDifferentDimensions) {
  CODEBOOK *cb = alloc_codebook(2, 8);
  CODEBOOK *wide = alloc_codebook(1, 12);
  // Codeword 1 of the book becomes one of 12 values.
  std::swap(cb->codewords[1], wide->codewords[0]);
  // Twelve weights are enough for either length, so the refusal can come from nothing but the
  // mismatch between the codewords.
  FVectorPtr w(std::vector<float>(12, 1.0f));
  OutputCapture capture;
  CODEWORD_DISTANCES *table = make_codeword_distances(cb, w.v);
  capture.Stop();
  EXPECT_EQ(table, nullptr);
  // This message is expected on standard output, whereas the refusals in the next test are looked
  // for on standard error.
  EXPECT_EQ(capture.OutLines(), (std::vector<std::string>{"Error in distance_between. Dimensions don't match!!",
                                                          "Dimensions are: 8 and 12"}));
  // After the swap each codebook holds a codeword allocated with the other. Freeing both releases
  // each codeword once.
  free_codebook(wide);
  free_codebook(cb);
}

TEST(CodewordDistances, RefusesTooFewWeightsAndTooManyCodewords) {
  Book narrow({{1, 2, 3}, {4, 5, 6}}, {1, 1, 1});
  FVectorPtr two({1, 1});
  OutputCapture capture;
  // The codewords have three values and there are two weights.
  EXPECT_EQ(make_codeword_distances(narrow.cb, two.v), nullptr);
  // One codeword above the limit of 4096. One value per codeword keeps the input small; the table
  // would need 4097 * 4097 entries.
  Book many(Rows(CODEWORD_DISTANCES_MAX_COUNT + 1, std::vector<float>{1.0f}), {1});
  many.make_table();
  capture.Stop();
  EXPECT_EQ(many.table, nullptr);
  EXPECT_NE(capture.err().find("3 values"), std::string::npos) << capture.err();
  EXPECT_NE(capture.err().find("4097 codewords"), std::string::npos) << capture.err();
}

// Every search equals the definition on seeded random data; with a table the fast search runs.
TEST(NearestCodeword, FastAndPlainSearchesEqualBruteForce) {
  // A fixed seed makes a failure repeatable. The engine's sequence is set by the C++ standard but
  // the distributions' results are not, so the data may differ between standard libraries.
  std::mt19937 random(20261219);
  // The odd dimension 5 has halves of unequal size, two values and three.
  for (int d : {8, 12, 5}) {
    // With m = 1 there is no rival codeword; 17 is a count that is no multiple of 2, 4 or 8.
    for (int m : {1, 2, 17, 64}) {
      SCOPED_TRACE("d " + std::to_string(d) + ", m " + std::to_string(m));
      const Rows rows = random_rows(random, m, d, 2.0f);
      const std::vector<float> weights = random_weights(random, d);
      Book book(rows, weights);
      book.make_table();
      ASSERT_NE(book.table, nullptr);
      int mismatches = 0;
      for (int q = 0; q < 1500; ++q) {
        // Queries near codewords and far from all of them.
        std::vector<float> x = random_rows(random, 1, d, q % 3 == 0 ? 6.0f : 2.0f)[0];
        FVectorPtr xv(x);
        const int expected = brute_force(x, rows, weights);
        // Each comparison adds 1 when it is true. Counting gives one report per codebook instead
        // of up to 4500 failure messages, three for each of 1500 queries.
        mismatches += nearest_codeword(xv.v, book.cb, book.w.v, book.table) != expected;
        mismatches += plain_nearest_codeword(xv.v, book.cb, book.w.v) != expected;
        // A null table is a permitted argument and must not change the answer.
        mismatches += nearest_codeword(xv.v, book.cb, book.w.v, nullptr) != expected;
      }
      EXPECT_EQ(mismatches, 0);
    }
  }
}

TEST(NearestCodeword, TiesKeepTheLowerIndex) {
  for (int d : {8, 12, 3}) {
    SCOPED_TRACE(d);
    // Codewords 1 and 3 are mirror images about x = 0; codewords 0 and 2 lie farther away.
    std::vector<float> a(static_cast<std::size_t>(d), 0.0f);
    std::vector<float> b = a;
    std::vector<float> far = a;
    // In the last dimension, so that the first half does not tell them apart.
    a[static_cast<std::size_t>(d - 1)] = 1.0f;
    b[static_cast<std::size_t>(d - 1)] = -1.0f;
    far[0] = 5.0f;
    // The squared distances from x are 25, 1, 25 and 1. A search that replaces its best on
    // equality would return 3, and the nearer pair sits behind a farther codeword, so returning
    // the starting index 0 fails too.
    Book book({far, a, far, b}, std::vector<float>(static_cast<std::size_t>(d), 1.0f));
    book.make_table();
    // At the origin both mirror images give exactly the same float result, so the tie is real and
    // not decided by rounding.
    FVectorPtr x(std::vector<float>(static_cast<std::size_t>(d), 0.0f));
    EXPECT_EQ(nearest_codeword(x.v, book.cb, book.w.v, book.table), 1);
    EXPECT_EQ(plain_nearest_codeword(x.v, book.cb, book.w.v), 1);
  }
}

TEST(NearestCodeword, OneCodewordAndNoCodewordGiveZero) {
  Book one({std::vector<float>(8, 3.0f)}, std::vector<float>(8, 1.0f));
  one.make_table();
  // Far from the codeword on purpose: a large distance must not keep the sole codeword from being
  // returned.
  FVectorPtr x(std::vector<float>(8, -100.0f));
  EXPECT_EQ(nearest_codeword(x.v, one.cb, one.w.v, one.table), 0);
  EXPECT_EQ(plain_nearest_codeword(x.v, one.cb, one.w.v), 0);
  // An empty codebook has dimension 0 while x has 8 values, and the search must still return. The
  // 0 it gives names no codeword, so a caller has to look at the codebook's length.
  Book none({}, std::vector<float>(8, 1.0f));
  none.make_table();
  // An empty codebook is no error when the table is made: the result is a table, not null.
  ASSERT_NE(none.table, nullptr);
  EXPECT_EQ(nearest_codeword(x.v, none.cb, none.w.v, none.table), 0);
  EXPECT_EQ(plain_nearest_codeword(x.v, none.cb, none.w.v), 0);
}

// Codewords 0 and 10 in 8 dimensions, x = 1: D = 800 reaches 8.00001 * 4, so codeword 1 is not
// looked at. Its half norm is spoilt to show that: were it evaluated it would win.
TEST(NearestCodeword, TheTableBoundSkipsACodewordThatCannotWin) {
  // Half the squared distance from x to codeword 0 is 0.5 * 8 = 4. By the triangle inequality, a
  // codeword at least twice as far from codeword 0 as x is cannot be nearer to x. Squared, that is
  // D >= 4 * 8 = 32, or 8 times the half distance, with a little added in the factor.
  Book book({std::vector<float>(8, 0.0f), std::vector<float>(8, 10.0f)}, std::vector<float>(8, 1.0f));
  book.make_table();
  ASSERT_NE(book.table, nullptr);
  EXPECT_FLOAT_EQ(book.table->distances[1], 800.0f);
  FVectorPtr x(std::vector<float>(8, 1.0f));
  EXPECT_EQ(nearest_codeword(x.v, book.cb, book.w.v, book.table), 0);
  // A half norm this low makes the codeword's score beat the others, so the answer changes as soon
  // as it is evaluated.
  book.cb->codewords[1]->half_norm_1 = -1e9f;
  EXPECT_EQ(nearest_codeword(x.v, book.cb, book.w.v, book.table), 0);
  // Without the table the plain search finds the true nearest whatever the half norms say.
  EXPECT_EQ(nearest_codeword(x.v, book.cb, book.w.v, nullptr), 0);
  // A codeword nearer than the bound is looked at: the spoilt one now wins, as it should not.
  book.table->distances[1] = 31.0f;
  // Entry 1 is the distance from codeword 0 to codeword 1. With 31, just under the bound of about
  // 32, the codeword is no longer skipped.
  EXPECT_EQ(nearest_codeword(x.v, book.cb, book.w.v, book.table), 1);
}

TEST(NearestCandidate, SearchesTheListedCodewordsOnly) {
  std::mt19937 random(7);
  for (int d : {8, 12, 6}) {
    SCOPED_TRACE(d);
    const Rows rows = random_rows(random, 40, d, 2.0f);
    const std::vector<float> weights = random_weights(random, d);
    Book book(rows, weights);
    book.make_table();
    int mismatches = 0;
    for (int q = 0; q < 1000; ++q) {
      std::vector<int> among;
      std::vector<float> listed;
      // List lengths run from 1 to 7.
      const int n = 1 + q % 7;
      for (int i = 0; i < n; ++i) {
        // The same codeword may be drawn twice, so repeated candidates are covered as well.
        const int c = static_cast<int>(random() % 40);
        among.push_back(c);
        // Stored as floats; a fraction is truncated.
        listed.push_back(static_cast<float>(c) + (i % 2 == 0 ? 0.0f : 0.75f));
      }
      const std::vector<float> x = random_rows(random, 1, d, 2.0f)[0];
      FVectorPtr xv(x);
      // The reference search gets the whole indices, while the library gets the floats, some with
      // 0.75 added: 12.75 must count as codeword 12.
      const int expected = brute_force(x, rows, weights, among);
      mismatches += nearest_candidate(xv.v, book.cb, book.w.v, book.table, n, listed.data()) != expected;
      mismatches += nearest_candidate(xv.v, book.cb, book.w.v, nullptr, n, listed.data()) != expected;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(NearestCandidate, PassesOverValuesThatNameNoCodeword) {
  const Rows rows = {std::vector<float>(8, 0.0f), std::vector<float>(8, 1.0f), std::vector<float>(8, 2.0f)};
  Book book(rows, std::vector<float>(8, 1.0f));
  book.make_table();
  FVectorPtr x(std::vector<float>(8, 2.1f));
  // NaN fails every ordered comparison, and converting NaN or 1e30 to int is undefined in C++.
  // Such values have to be rejected while they are still floats.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The value 3 is one past the last index. The valid candidates 1 and 2 stand between values to
  // pass over, so the search has to go on after a bad one.
  const std::vector<float> listed = {3.0f, -1.0f, nan, 1e30f, 1.0f, 2.0f, 1e9f};
  for (const CODEWORD_DISTANCES *table : std::vector<const CODEWORD_DISTANCES *>{book.table, nullptr}) {
    // The result is the index in the codebook, not the position in the list: codeword 2 is the
    // sixth entry.
    EXPECT_EQ(nearest_candidate(x.v, book.cb, book.w.v, table, 7, listed.data()), 2);
    // The first four entries are all invalid, and the result is 0, as it is for an empty list
    // below. A caller cannot tell this from codeword 0 having won.
    EXPECT_EQ(nearest_candidate(x.v, book.cb, book.w.v, table, 4, listed.data()), 0);
    EXPECT_EQ(nearest_candidate(x.v, book.cb, book.w.v, table, 0, listed.data()), 0);
    // The first valid candidate starts the fast search.
    EXPECT_EQ(nearest_candidate(x.v, book.cb, book.w.v, table, 5, listed.data()), 1);
  }
}

TEST(Accumulator, MeanAndDeviationOfWeightedVectors) {
  F_VECTOR_ACCUMULATOR *a = alloc_f_vector_accumulator(2);
  EXPECT_EQ(a->type, F_VECTOR_ACCUMULATOR_TYPE);
  const float x1[] = {1.0f, 5.0f};
  const float x2[] = {3.0f, 5.0f};
  // The arguments are the vector and then its weight, which scales what the vector adds to the
  // sums.
  accumulate_f_vector(a, x1, 1.0f);
  accumulate_f_vector(a, x2, 3.0f);
  EXPECT_FLOAT_EQ(a->weight, 4.0f);
  float mean[2];
  float deviation[2];
  f_vector_accumulator_mean_and_deviation(a, mean, deviation);
  // (1 * 1 + 3 * 3) / 4 = 2.5, where 4 is the total weight and not the number of vectors.
  EXPECT_FLOAT_EQ(mean[0], 2.5f);
  EXPECT_FLOAT_EQ(mean[1], 5.0f);
  // Variance (1 + 27) / 4 - 6.25 = 0.75; a constant dimension is raised to 1e-20.
  EXPECT_FLOAT_EQ(deviation[0], std::sqrt(0.75f));
  EXPECT_FLOAT_EQ(deviation[1], 1e-10f);
  clear_f_vector_accumulator(a);
  EXPECT_EQ(a->weight, 0.0f);
  // A weight of 0 leaves the sums as they are.
  a->sum[0] = 7.0f;
  // The deviation may be left out by passing null. Dividing by the weight of 0 would give infinity
  // here instead of 7.
  f_vector_accumulator_mean_and_deviation(a, mean, nullptr);
  EXPECT_EQ(mean[0], 7.0f);
  free_f_vector_accumulator(a);
  // The number of accumulators comes first, then the dimension of each.
  VECTOR_OF_F_VECTOR_ACCUMULATORS *v = alloc_vector_of_f_vector_accumulators(3, 4);
  EXPECT_EQ(v->type, VECTOR_OF_F_VECTOR_ACCUMULATORS_TYPE);
  EXPECT_EQ(v->accumulators[2]->length, 4);
  free_vector_of_f_vector_accumulators(v);
}

// Holds training vectors in the form the library takes, an array of pointers. The two lists run in
// parallel: owned frees the records, vectors only refers to them, so the set must outlive any use
// of vectors.data().
struct TrainingSet {
  std::vector<FVectorPtr> owned;
  std::vector<const F_VECTOR *> vectors;
  void add(const std::vector<float> &x) {
    owned.emplace_back(x);
    // Points to the record itself and not into owned, so it stays valid when owned grows.
    vectors.push_back(owned.back().v);
  }
};

TEST(RandomCodebook, CopiesDistinctTrainingVectors) {
  TrainingSet set;
  // Vector i is (i, -i, 99). The first value tells which vector was copied, the second that both
  // values come from the same one, and 99 would show up if more than the two requested dimensions
  // were used.
  for (int i = 0; i < 30; ++i) set.add({static_cast<float>(i), static_cast<float>(-i), 99.0f});
  for (unsigned seed : {1u, 2u, 3u}) {
    std::srand(seed);
    CODEBOOK *cb = create_random_codebook(set.vectors.data(), 30, 10, 2);
    ASSERT_NE(cb, nullptr);
    ASSERT_EQ(cb->length, 10);
    std::vector<bool> seen(30, false);
    for (int i = 0; i < 10; ++i) {
      const CODEWORD *c = cb->codewords[i];
      ASSERT_EQ(c->length, 2);
      const int n = static_cast<int>(c->values[0]);
      // Asserted because n indexes seen below.
      ASSERT_TRUE(n >= 0 && n < 30);
      EXPECT_EQ(c->values[1], static_cast<float>(-n));
      // Drawing one training vector twice would give two equal codewords, and the second would
      // never win a search, as ties go to the lower index.
      EXPECT_FALSE(seen[static_cast<std::size_t>(n)]);
      seen[static_cast<std::size_t>(n)] = true;
    }
    free_codebook(cb);
  }
}

TEST(RandomCodebook, RefusesTooFewOrTooShortVectors) {
  TrainingSet set;
  for (int i = 0; i < 4; ++i) set.add({1.0f, 2.0f});
  OutputCapture capture;
  // Five codewords from four vectors, then three dimensions from vectors of two values, then no
  // vectors at all even though no codewords are asked for.
  EXPECT_EQ(create_random_codebook(set.vectors.data(), 4, 5, 2), nullptr);
  EXPECT_EQ(create_random_codebook(set.vectors.data(), 4, 2, 3), nullptr);
  EXPECT_EQ(create_random_codebook(set.vectors.data(), 0, 0, 2), nullptr);
  capture.Stop();
  // One line on standard error for each refusal.
  EXPECT_EQ(capture.ErrLines().size(), 3u) << capture.err();
}

// Three planted clouds; codebooks start from random training vectors.
TEST(TrainCodebook, RecoversPlantedClusters) {
  // The centres are at least 17 apart and the noise has a deviation of 0.5, so the clouds do not
  // overlap.
  const Rows centres = {{0, 0, 0, 0}, {10, 10, -10, 0}, {-10, 20, 5, 5}};
  for (unsigned seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.5f);
    TrainingSet set;
    for (int n = 0; n < 600; ++n) {
      std::vector<float> x = centres[static_cast<std::size_t>(n % 3)];
      for (float &v : x) v += noise(random);
      set.add(x);
    }
    std::srand(seed);
    // The starting vectors may come from the same cloud, so training has to be able to pull the
    // codewords apart again.
    CODEBOOK *cb = create_random_codebook(set.vectors.data(), 600, 3, 4);
    ASSERT_NE(cb, nullptr);
    FVectorPtr w(std::vector<float>(4, 1.0f));
    // No average distance can be negative, so the value shows whether the result was written.
    float distortion = -1.0f;
    OutputCapture capture;
    EXPECT_EQ(train_vq_codebook(cb, set.vectors.data(), 600, 8, 0.5f, w.v, 0, &distortion), VOXIRA_OK);
    capture.Stop();
    // One line per iteration, counted from 0.
    EXPECT_EQ(capture.OutLines().size(), 8u);
    EXPECT_EQ(capture.OutLines()[0], "Starting VQ Iteration 0 ");
    for (const auto &centre : centres) {
      int found = 0;
      for (int i = 0; i < 3; ++i) {
        double squared = 0.0;
        for (int k = 0; k < 4; ++k) {
          const double diff = cb->codewords[i]->values[k] - centre[static_cast<std::size_t>(k)];
          squared += diff * diff;
        }
        // The mean of 200 vectors is off by about 0.5 / sqrt(200) = 0.035 in each dimension, some
        // 0.07 in all, so 0.2 leaves room.
        found += std::sqrt(squared) < 0.2;
      }
      // Exactly one: 0 means a missed cloud, 2 means codewords sharing one.
      EXPECT_EQ(found, 1);
    }
    // Each vector lies some 0.5 * sqrt(4) from its centre.
    EXPECT_NEAR(distortion, 0.94, 0.1);
    free_codebook(cb);
  }
}

TEST(TrainCodebook, UpdatedWeightsAreInversePooledVariances) {
  std::mt19937 random(5);
  std::normal_distribution<float> narrow(0.0f, 0.5f);
  std::normal_distribution<float> wide(0.0f, 2.0f);
  TrainingSet set;
  // Odd vectors lie around +50 and even ones around -50. The variance of the first dimension over
  // all the data is about 2500, but within each cluster it is 0.25; the weights must come from the
  // latter.
  for (int n = 0; n < 4000; ++n) set.add({(n % 2 ? 50.0f : -50.0f) + narrow(random), wide(random)});
  CODEBOOK *cb = alloc_codebook(2, 2);
  // The codewords start at (0, 0) and (1, 0). The border at 0.5 sends each cluster to its own
  // codeword from the first iteration, so no random start is needed.
  cb->codewords[1]->values[0] = 1.0f;
  FVectorPtr w({1.0f, 1.0f});
  float distortion = 0.0f;
  OutputCapture capture;
  // The 1 after the weights turns on their update, so w is both input and output here. The other
  // training tests that run iterations pass 0 and keep their weights.
  ASSERT_EQ(train_vq_codebook(cb, set.vectors.data(), 4000, 3, 0.1f, w.v, 1, &distortion), VOXIRA_OK);
  capture.Stop();
  EXPECT_NEAR(w.v->values[0], 1 / 0.25, 0.3);
  EXPECT_NEAR(w.v->values[1], 1 / 4.0, 0.02);
  free_codebook(cb);
}

// Codeword 1 starts far from every vector, gets none, and is moved next to codeword 0.
TEST(TrainCodebook, AThinCellMovesNextToItsFullPartner) {
  TrainingSet set;
  // The first value is 0 to 4, twenty times each, which makes the mean exactly 2 and the variance
  // 2.
  for (int n = 0; n < 100; ++n) set.add({static_cast<float>(n % 5), 1.0f});
  CODEBOOK *cb = alloc_codebook(2, 2);
  cb->codewords[1]->values[0] = 1000.0f;
  FVectorPtr w({1.0f, 1.0f});
  float distortion = 0.0f;
  OutputCapture capture;
  ASSERT_EQ(train_vq_codebook(cb, set.vectors.data(), 100, 1, 0.2f, w.v, 0, &distortion), VOXIRA_OK);
  capture.Stop();
  // The full cell still gets its plain mean; moving the thin cell must not disturb it.
  EXPECT_FLOAT_EQ(cb->codewords[0]->values[0], 2.0f);
  EXPECT_FLOAT_EQ(cb->codewords[0]->values[1], 1.0f);
  // Mean 2, deviation sqrt(2): within 0.05 deviations of the mean; the constant dimension too.
  EXPECT_NEAR(cb->codewords[1]->values[0], 2.0f, 0.05 * std::sqrt(2.0) + 1e-6);
  // The constant dimension has a deviation of just 1e-10, so the shift there is far below this
  // tolerance.
  EXPECT_NEAR(cb->codewords[1]->values[1], 1.0f, 1e-9);
  // Distance sqrt(x^2 + 1) to codeword 0 at (0, 0) for x = 0..4, averaged.
  const double expected = (1 + std::sqrt(2.0) + std::sqrt(5.0) + std::sqrt(10.0) + std::sqrt(17.0)) / 5;
  // About 2.387. The distances are rooted and belong to the codewords as they stood before the
  // update: measured against the new mean (2, 1) the average would be 1.2.
  EXPECT_NEAR(distortion, expected, 1e-5);
  free_codebook(cb);
}

TEST(TrainCodebook, RefusesDataThatDoesNotFit) {
  TrainingSet set;
  for (int n = 0; n < 4; ++n) set.add({1.0f, 2.0f, 3.0f});
  TrainingSet short_set;
  // The first vector fits and the second does not, so a check of the first one alone would miss
  // it.
  short_set.add({1.0f, 2.0f, 3.0f});
  short_set.add({1.0f});
  CODEBOOK *cb = alloc_codebook(2, 3);
  CODEBOOK *empty = alloc_codebook(0, 3);
  FVectorPtr w({1.0f, 1.0f, 1.0f});
  FVectorPtr short_w({1.0f});
  struct Case {
    const char *what;
    CODEBOOK *codebook;
    const F_VECTOR *const *vectors;
    int count;
    int iterations;
    F_VECTOR *weights;
  };
  // Each case has one thing wrong and is valid otherwise, so it is that one thing that causes the
  // refusal.
  const std::vector<Case> cases = {
      {"no codewords", empty, set.vectors.data(), 4, 2, w.v},
      {"no training vectors", cb, set.vectors.data(), 0, 2, w.v},
      {"negative iterations", cb, set.vectors.data(), 4, -1, w.v},
      {"a short training vector", cb, short_set.vectors.data(), 2, 2, w.v},
      {"too few weights", cb, set.vectors.data(), 4, 2, short_w.v},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    float distortion = 5.0f;
    OutputCapture capture;
    EXPECT_EQ(train_vq_codebook(c.codebook, c.vectors, c.count, c.iterations, 0.1f, c.weights, 1, &distortion),
              VOXIRA_ARGUMENT_OUT_OF_RANGE);
    capture.Stop();
    // A refusal resets the distortion; it does not leave the caller's 5 in place.
    EXPECT_EQ(distortion, 0.0f);
    // No iteration line has been printed, so the arguments are refused before training starts.
    EXPECT_TRUE(capture.out().empty());
    EXPECT_NE(capture.err().find("train_vq_codebook"), std::string::npos);
    // The codebook still holds the zeros it was allocated with: a refused call changes nothing in
    // it.
    EXPECT_EQ(values_of(cb->codewords[0]), (std::vector<float>{0, 0, 0}));
  }
  float distortion = 5.0f;
  // Zero iterations is accepted, unlike -1 above, and reports a distortion of 0, since no
  // distances were averaged.
  EXPECT_EQ(train_vq_codebook(cb, set.vectors.data(), 4, 0, 0.1f, w.v, 1, &distortion), VOXIRA_OK);
  EXPECT_EQ(distortion, 0.0f);
  free_codebook(empty);
  free_codebook(cb);
}

}  // namespace
