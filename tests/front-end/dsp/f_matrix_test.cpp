// Float matrices, their lower-triangle operations, the Cholesky constant and the matrix file.

#include "front-end/dsp/f_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/be_writer.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/memory.h"

namespace {

using mivra_test::BeWriter;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
using Lines = std::vector<std::string>;
using Rows = std::vector<std::vector<float>>;

// The column count is taken from the first row, so rows must not be empty and no later row may be
// longer than the first, or the copy would run past its row. The caller releases the result with
// free_f_matrix.
float **matrix_of(const Rows &rows) {
  float **m = alloc_f_matrix(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows[i].size(); ++j) m[i][j] = rows[i][j];
  }
  return m;
}

// Copies row by row through the row pointers, so a whole matrix can be compared by value with one
// EXPECT_EQ and stays valid after the matrix is freed.
Rows rows_of(float *const *m, int rows, int columns) {
  Rows out(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i) out[i].assign(m[i], m[i] + columns);
  return out;
}

TEST(FMatrix, OneBlockWithContiguousRows) {
  float **m = alloc_f_matrix(3, 5);
  ASSERT_NE(m, nullptr);
  // With 5 columns, row 1 starts 5 floats after m[0] and row 2 starts 10 after it, so there is no
  // padding between rows.
  for (int i = 1; i < 3; ++i) EXPECT_EQ(m[i], m[0] + 5 * i);
  // The floats follow the row pointers in the same block.
  EXPECT_EQ(reinterpret_cast<char *>(m[0]), reinterpret_cast<char *>(m) + 3 * sizeof(float *));
  free_f_matrix(m);
  // A zero or negative dimension gives a null pointer, not an empty matrix.
  EXPECT_EQ(alloc_f_matrix(0, 3), nullptr);
  EXPECT_EQ(alloc_f_matrix(3, -1), nullptr);
}

TEST(FMatrix, SquareOperationsIntoNewAndExistingMatrices) {
  // The 9s here and the 7s in b mark the entries above the diagonal. An operation that carried
  // them over would put a nonzero value where the expected fresh output has 0.
  const Rows a = {{1, 9, 9}, {2, 3, 9}, {4, 5, 6}};
  const Rows b = {{0.5f, 7, 7}, {1, -1, 7}, {2, 0, 3}};
  const float s = 2.0f;
  struct Case {
    const char *name;
    // The arguments are first input, second input and output. Operations with fewer inputs ignore
    // the rest, so one loop can drive them all.
    std::function<float **(float **, float **, float **)> op;
    Rows expected;  // upper entries are what a fresh output (zeroed) keeps
  };
  // The factor applies to the first input alone in scale_and_add_lower_triangle. With s = 2 its
  // last row is 2 * 4 + 2 = 10, 2 * 5 + 0 = 10 and 2 * 6 + 3 = 15.
  const Case cases[] = {
      {"identity", [](float **, float **, float **out) { return identity_f_matrix(3, out); },
       {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {"copy_lower_triangle", [](float **x, float **, float **out) { return copy_lower_triangle(3, x, out); },
       {{1, 0, 0}, {2, 3, 0}, {4, 5, 6}}},
      {"scale_lower_triangle", [s](float **x, float **, float **out) { return scale_lower_triangle(3, x, out, s); },
       {{2, 0, 0}, {4, 6, 0}, {8, 10, 12}}},
      {"scale_and_add_lower_triangle",
       [s](float **x, float **y, float **out) { return scale_and_add_lower_triangle(3, x, s, y, out); },
       {{2.5f, 0, 0}, {5, 5, 0}, {10, 10, 15}}},
      {"add_lower_triangles", [](float **x, float **y, float **out) { return add_lower_triangles(3, x, y, out); },
       {{1.5f, 0, 0}, {3, 2, 0}, {6, 5, 9}}},
      {"subtract_lower_triangles", [](float **x, float **y, float **out) { return subtract_lower_triangles(3, x, y, out); },
       {{0.5f, 0, 0}, {1, 4, 0}, {2, 5, 3}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The inputs are rebuilt for each case because the second call below overwrites ma.
    float **ma = matrix_of(a);
    float **mb = matrix_of(b);
    float **fresh = c.op(ma, mb, nullptr);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(rows_of(fresh, 3, 3), c.expected);
    // Into an existing matrix, aliasing the first input: the lower triangle is replaced.
    float **same = c.op(ma, mb, ma);
    // The operation returns the matrix it was given, so same is not freed separately: that would
    // free ma twice.
    EXPECT_EQ(same, ma);
    for (int i = 0; i < 3; ++i) {
      // The check stops at the diagonal because ma began with 9s above it, where a fresh output
      // has zeros.
      for (int j = 0; j <= i; ++j) EXPECT_EQ(ma[i][j], c.expected[i][j]) << i << "," << j;
    }
    free_f_matrix(fresh);
    free_f_matrix(ma);
    free_f_matrix(mb);
  }
}

TEST(FMatrix, CopyLowerTriangleLeavesTheUpperPartOfItsOutput) {
  float **in = matrix_of({{1, 2}, {3, 4}});
  float **out = matrix_of({{-1, -2}, {-3, -4}});
  copy_lower_triangle(2, in, out);
  // The -2 above the diagonal survives and the input's 2 is not copied, while the entries on and
  // below the diagonal are replaced.
  EXPECT_EQ(rows_of(out, 2, 2), (Rows{{1, -2}, {3, 4}}));
  free_f_matrix(in);
  free_f_matrix(out);
}

TEST(FMatrix, DiagonalsScalingAndProducts) {
  float **m = matrix_of({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  // A null output makes the function allocate the result. Vectors obtained this way are released
  // with FREE below, matrices with free_f_matrix.
  float *diagonal = f_matrix_diagonal(3, m, nullptr);
  EXPECT_EQ(std::vector<float>(diagonal, diagonal + 3), (std::vector<float>{1, 5, 9}));
  float **d = diagonal_f_matrix(3, diagonal, nullptr);
  EXPECT_EQ(rows_of(d, 3, 3), (Rows{{1, 0, 0}, {0, 5, 0}, {0, 0, 9}}));

  // The matrix is 2 x 3, not square, so swapping rows and columns would change the result.
  float **rect = matrix_of({{1, -2, 3}, {0.5f, 0, -1}});
  float **scaled = scale_f_matrix(2, 3, rect, nullptr, -2.0f);
  EXPECT_EQ(rows_of(scaled, 2, 3), (Rows{{-2, 4, -6}, {-1, 0, 2}}));

  const float v[3] = {1, 0.5f, -1};
  float *product = f_matrix_times_vector(2, 3, rect, v, nullptr);
  // Row 0 gives 1 * 1 - 2 * 0.5 + 3 * -1 = -3 and row 1 gives 0.5 * 1 + 0 * 0.5 - 1 * -1 = 1.5.
  // These values are exact in binary, so an exact comparison holds.
  EXPECT_EQ(std::vector<float>(product, product + 2), (std::vector<float>{1 - 1 - 3, 0.5f + 1}));

  float **outer = outer_product_lower_triangle(3, v, nullptr);
  // Entry (i, j) is v[i] * v[j] for j <= i, for example -1 * 0.5 = -0.5 at (2, 1). Entries above
  // the diagonal keep the zeros of the new matrix.
  EXPECT_EQ(rows_of(outer, 3, 3), (Rows{{1, 0, 0}, {0.5f, 0.25f, 0}, {-1, -0.5f, 1}}));

  FREE(diagonal);
  FREE(product);
  for (float **x : {m, d, rect, scaled, outer}) free_f_matrix(x);
}

TEST(FMatrix, TimesVectorAccumulatesInSinglePrecision) {
  // 1e8 + 1 rounds back to 1e8 in single precision, so the row sums to 0, not 1.
  float **m = matrix_of({{1e8f, 1, -1e8f}});
  const float v[3] = {1, 1, 1};
  // The start value is neither 0 nor 1, so a product that was added to the output instead of
  // replacing it would show.
  float out = -5.0f;
  f_matrix_times_vector(1, 3, m, v, &out);
  // Floats near 1e8 are 8 apart, which is why the added 1 is lost. A double accumulator would keep
  // it and fail here.
  EXPECT_EQ(out, 0.0f);
  free_f_matrix(m);
}

// L^-1 * C * L^-T, with L^-1 the lower triangle that the factorisation leaves in work.
Rows whitened(const Rows &c, float *const *work) {
  const std::size_t n = c.size();
  Rows out(n, std::vector<float>(n));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      double sum = 0;
      // The sums stop at k = i and l = j because the factor is lower triangular, so whatever work
      // holds above its diagonal is not read. The covariance is read on both sides of the diagonal
      // and must be given in full.
      for (std::size_t k = 0; k <= i; ++k) {
        for (std::size_t l = 0; l <= j; ++l) sum += work[i][k] * static_cast<double>(c[k][l]) * work[j][l];
      }
      out[i][j] = static_cast<float>(sum);
    }
  }
  return out;
}

TEST(Cholesky, ConstantsOfKnownMatrices) {
  const double ln_2pi = std::log(2.0 * M_PI);
  struct Case {
    const char *what;
    Rows covariance;
    // Kept in double and worked out by hand. The 3 x 3 case expands along its first row: 4 * 14 -
    // 2 * 5.6 + 0.4 * 0 = 44.8.
    double determinant;
  };
  const Case cases[] = {
      {"identity", {{1, 0}, {0, 1}}, 1.0},
      {"diagonal 4, 9", {{4, 0}, {0, 9}}, 36.0},
      {"full 3 x 3", {{4, 2, 0.4f}, {2, 5, 1}, {0.4f, 1, 3}}, 4 * (15 - 1) - 2 * (6 - 0.4) + 0.4 * (2 - 0.4 * 5)},
      {"small variances", {{1e-4f, 0}, {0, 2e-5f}}, 1e-4 * 2e-5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.covariance.size());
    float **cov = matrix_of(c.covariance);
    float **work = alloc_f_matrix(n, n);
    float constant = 0;
    ASSERT_EQ(cholesky_gaussian_constant(n, cov, work, &constant), 0);
    // The constant is the log of the Gaussian's normalising factor. For the diagonal 4, 9 case it
    // is -1.8379 - 0.5 * ln 36 = -3.6296.
    EXPECT_NEAR(constant, -0.5 * n * ln_2pi - 0.5 * std::log(c.determinant), 2e-5);
    // work holds the inverse factor: it whitens the covariance.
    const Rows w = whitened(c.covariance, work);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) EXPECT_NEAR(w[i][j], i == j ? 1.0 : 0.0, 1e-5) << i << "," << j;
    }
    free_f_matrix(cov);
    free_f_matrix(work);
  }
}

TEST(Cholesky, TheDeterminantNeitherOverflowsNorVanishesAtLargeOrders) {
  // The determinants would be 1e800 and 1e-800, which a running product in double turns into
  // infinity or zero. Summing logarithms of the pivots keeps the constant finite: about -1104.8
  // for the first variance and 737.3 for the second.
  for (float variance : {1e4f, 1e-4f}) {
    const int n = 200;  // det = variance^200 lies far outside the range of a double
    float **cov = alloc_f_matrix(n, n);
    float **work = alloc_f_matrix(n, n);
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) cov[i][j] = i == j ? variance : 0.0f;
    }
    float constant = 0;
    ASSERT_EQ(cholesky_gaussian_constant(n, cov, work, &constant), 0);
    const double expected = -0.5 * n * std::log(2.0 * M_PI) - 0.5 * n * std::log(static_cast<double>(variance));
    // The tolerance is relative because floats near 1100 are already about 1.2e-4 apart, more than
    // the fixed 2e-5 used for the small matrices.
    EXPECT_NEAR(constant, expected, 1e-5 * std::fabs(expected));
    free_f_matrix(cov);
    free_f_matrix(work);
  }
}

TEST(Cholesky, MatricesThatAreNotPositiveDefinite) {
  // NaN compares false with everything, so a plain test for a pivot <= 0 would let it through.
  // Infinity is positive and must be refused as well.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char *what;
    Rows covariance;
    // The first number is the index of the row whose pivot failed, the second the order of the
    // matrix.
    const char *line;
  };
  // The indefinite case has its 2 only below the diagonal. The second pivot is 1 - 2 * 2 = -3, so
  // the factorisation must read the lower triangle; the upper one alone would look like the
  // identity.
  const Case cases[] = {
      {"zero first variance", {{0, 0}, {0, 1}}, "Non positive definite matrix, 0 - 2"},
      {"negative variance", {{1, 0, 0}, {0, 1, 0}, {0, 0, -2}}, "Non positive definite matrix, 2 - 3"},
      {"indefinite", {{1, 0}, {2, 1}}, "Non positive definite matrix, 1 - 2"},
      {"not a number", {{1, 0}, {0, nan}}, "Non positive definite matrix, 1 - 2"},
      {"infinite variance", {{inf, 0}, {0, 1}}, "Non positive definite matrix, 0 - 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.covariance.size());
    float **cov = matrix_of(c.covariance);
    float **work = alloc_f_matrix(n, n);
    // A marker value: a failed call must return 1 and leave the caller's constant as it was.
    float constant = 123.0f;
    OutputCapture capture;
    EXPECT_EQ(cholesky_gaussian_constant(n, cov, work, &constant), 1);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), Lines{c.line});
    EXPECT_EQ(constant, 123.0f);
    free_f_matrix(cov);
    free_f_matrix(work);
  }
}

// The matrix file: a text line, then big-endian count, rows, columns and the floats.
BeWriter matrix_file(const std::string &first_line, int count, int rows, int columns, const std::vector<float> &values) {
  BeWriter w;
  // The sizes are written as given and not checked against the number of values, so a test can
  // build a header that disagrees with its data.
  w.Bytes(first_line).I32(count).I32(rows).I32(columns);
  for (float v : values) w.F32(v);
  return w;
}

TEST(MatrixFile, ReadsStackedMatrices) {
  std::vector<float> values(24);
  // Multiples of 0.25 are exact in a float, so the values can be compared with EXPECT_EQ after the
  // round trip.
  for (int i = 0; i < 24; ++i) values[i] = 0.25f * i - 3.0f;
  // Indices 5 and 17 are row 1, column 1 of the first and second matrix. They carry a tiny
  // negative value and one close to the largest float.
  values[5] = -1e-30f;
  values[17] = 3.4e38f;
  TempDir dir;
  const std::string path = dir.File("lda.bin");
  matrix_file("3622\n", 2, 3, 4, values).WriteFile(path);

  VECTOR_OF_F_MATRICES *m = read_vector_of_f_matrices(path.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->count, 2);
  EXPECT_EQ(m->rows, 3);
  EXPECT_EQ(m->columns, 4);
  for (int k = 0; k < 2; ++k) {
    for (int i = 0; i < 3; ++i) {
      // Matrices follow each other in the file, row by row. The last element, k = 1, i = 2, j = 3,
      // is values[12 + 8 + 3] = values[23].
      for (int j = 0; j < 4; ++j) EXPECT_EQ(m->matrices[k][i][j], values[12 * k + 4 * i + j]) << k << i << j;
    }
  }
  free_vector_of_f_matrices(m);

  // The number may carry blanks and a CRLF line end; no matrices at all is a valid file.
  matrix_file("  3622\r\n", 0, 2, 2, {}).WriteFile(path);
  m = read_vector_of_f_matrices(path.c_str());
  ASSERT_NE(m, nullptr);
  // A count of 0 is accepted here with positive dimensions, whereas zero rows are refused in the
  // fault cases below.
  EXPECT_EQ(m->count, 0);
  free_vector_of_f_matrices(m);
}

TEST(MatrixFile, FaultsAreRefusedWithTheirLines) {
  TempDir dir;
  const std::string path = dir.File("m.bin");
  const std::string opened = "ERROR: reading file (" + path + ")";
  // A fault in the floats prints two lines, the second of which names the file. Faults in the
  // three sizes print just the line in opened.
  const Lines short_data = {"ERROR: reading matrix", "ERROR: reading matrices from file (" + path + ")"};
  const Lines magic = {"NON-FATAL ERROR: read_vector_of_f_matrices: error reading mixture magic number"};
  struct Case {
    const char *what;
    BeWriter file;
    Lines lines;
  };
  // The cut data holds 7 of the 2 * 2 * 2 = 8 floats promised. The last case multiplies to about
  // 2^93 elements, beyond 64 bits, and must still end as short data.
  const Case cases[] = {
      {"wrong type", matrix_file("3621\n", 1, 1, 1, {1}), {"ERROR: file (" + path + ") has wrong type 3621"}},
      {"no number", matrix_file("matrices\n", 1, 1, 1, {1}), magic},
      {"empty file", BeWriter(), magic},
      {"header cut short", BeWriter().Bytes("3622\n").I32(1).I32(2), {opened}},
      {"negative count", matrix_file("3622\n", -1, 1, 1, {1}), {opened}},
      {"zero rows", matrix_file("3622\n", 1, 0, 1, {1}), {opened}},
      {"negative columns", matrix_file("3622\n", 1, 1, -4, {1}), {opened}},
      {"data cut short", matrix_file("3622\n", 2, 2, 2, {1, 2, 3, 4, 5, 6, 7}), short_data},
      {"sizes far beyond the file", matrix_file("3622\n", 2147483647, 2147483647, 2147483647, {1}), short_data},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.file.WriteFile(path);
    OutputCapture capture;
    EXPECT_EQ(read_vector_of_f_matrices(path.c_str()), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), c.lines);
  }
}

TEST(MatrixFile, AMissingFileIsReportedOnce) {
  TempDir dir;
  const std::string path = dir.File("none.bin");
  OutputCapture capture;
  EXPECT_EQ(read_vector_of_f_matrices(path.c_str()), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), Lines{"ERROR: could not open (" + path + ")"});
}

TEST(MatrixFile, RecordsAreMadeZeroed) {
  VECTOR_OF_F_MATRICES *m = alloc_vector_of_f_matrices(2, 2, 3);
  ASSERT_NE(m, nullptr);
  for (int k = 0; k < 2; ++k) EXPECT_EQ(rows_of(m->matrices[k], 2, 3), (Rows{{0, 0, 0}, {0, 0, 0}}));
  free_vector_of_f_matrices(m);
  // A negative count or a zero dimension gives null, in line with what the file reader refuses.
  EXPECT_EQ(alloc_vector_of_f_matrices(-1, 2, 2), nullptr);
  EXPECT_EQ(alloc_vector_of_f_matrices(1, 0, 2), nullptr);
}

}  // namespace
