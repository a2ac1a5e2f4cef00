#include "front-end/dsp/f_matrix.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "front-end/dsp/f_vector.h"
#include "utilities/binary_io.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr long MATRIX_FILE_MAGIC = 3622;

float **zeroed_matrix(int rows, int columns) {
  float **m = alloc_f_matrix(rows, columns);
  if (m != nullptr) {
    std::memset(m[0], 0, sizeof(float) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
  }
  return m;
}

float **square_output(int n, float **out) {
  return out != nullptr ? out : zeroed_matrix(n, n);
}

}  // namespace

float **alloc_f_matrix(int rows, int columns) {
  if (rows < 1 || columns < 1) return nullptr;
  const std::size_t r = static_cast<std::size_t>(rows);
  const std::size_t c = static_cast<std::size_t>(columns);
  // Row pointers first: they keep the block's alignment for the floats that follow.
  char *block = static_cast<char *>(MALLOC(1, r * sizeof(float *) + r * c * sizeof(float), FRONT_END_ACCOUNT));
  float **m = reinterpret_cast<float **>(block);
  float *data = reinterpret_cast<float *>(block + r * sizeof(float *));
  for (std::size_t i = 0; i < r; ++i) m[i] = data + i * c;
  return m;
}

void free_f_matrix(float **matrix) {
  FREE(matrix);
}

float **identity_f_matrix(int n, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) out[i][j] = i == j ? 1.0f : 0.0f;
  }
  return out;
}

float **copy_lower_triangle(int n, float *const *in, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) out[i][j] = in[i][j];
  }
  return out;
}

float *f_matrix_diagonal(int n, float *const *m, float *out) {
  if (out == nullptr) out = static_cast<float *>(n > 0 ? CALLOC(static_cast<std::size_t>(n), sizeof(float), FRONT_END_ACCOUNT) : nullptr);
  for (int i = 0; i < n; ++i) out[i] = m[i][i];
  return out;
}

float **diagonal_f_matrix(int n, const float *diagonal, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) out[i][j] = i == j ? diagonal[i] : 0.0f;
  }
  return out;
}

float **scale_f_matrix(int rows, int columns, float *const *in, float **out, float s) {
  if (out == nullptr) out = zeroed_matrix(rows, columns);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) out[i][j] = in[i][j] * s;
  }
  return out;
}

float **scale_lower_triangle(int n, float *const *in, float **out, float s) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) out[i][j] = in[i][j] * s;
  }
  return out;
}

float **scale_and_add_lower_triangle(int n, float *const *a, float s, float *const *b, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) out[i][j] = a[i][j] * s + b[i][j];
  }
  return out;
}

float **add_lower_triangles(int n, float *const *a, float *const *b, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) out[i][j] = a[i][j] + b[i][j];
  }
  return out;
}

float **subtract_lower_triangles(int n, float *const *a, float *const *b, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) out[i][j] = a[i][j] - b[i][j];
  }
  return out;
}

float *f_matrix_times_vector(int rows, int columns, float *const *m, const float *v, float *out) {
  if (out == nullptr) {
    out = static_cast<float *>(rows > 0 ? CALLOC(static_cast<std::size_t>(rows), sizeof(float), FRONT_END_ACCOUNT) : nullptr);
  }
  for (int i = 0; i < rows; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < columns; ++j) sum += m[i][j] * v[j];
    out[i] = sum;
  }
  return out;
}

float **outer_product_lower_triangle(int n, const float *v, float **out) {
  out = square_output(n, out);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j <= i; ++j) out[i][j] = v[i] * v[j];
  }
  return out;
}

int cholesky_gaussian_constant(int n, float *const *covariance, float **work, float *constant) {
  copy_lower_triangle(n, covariance, work);

  // Factor in place, row by row: work becomes L with L * L^T = covariance.
  for (int j = 0; j < n; ++j) {
    float *row = work[j];
    for (int k = 0; k < j; ++k) {
      double sum = row[k];
      for (int i = 0; i < k; ++i) sum -= static_cast<double>(row[i]) * work[k][i];
      row[k] = static_cast<float>(sum / work[k][k]);
    }
    double d = row[j];
    for (int k = 0; k < j; ++k) d -= static_cast<double>(row[k]) * row[k];
    // An infinite pivot is refused too: the determinant's scaling below could not end on it.
    if (!(d > 0.0) || !std::isfinite(d)) {
      std::fprintf(stderr, "Non positive definite matrix, %d - %ld\n", j, static_cast<long>(n));
      return 1;
    }
    row[j] = static_cast<float>(std::sqrt(d));
  }

  // det L as mantissa and decimal exponent, so that large orders neither overflow nor vanish.
  double mantissa = 1.0;
  long exponent = 0;
  for (int i = 0; i < n; ++i) {
    mantissa *= work[i][i];
    if (mantissa != 0.0) {
      while (std::fabs(mantissa) < 1.0) {
        mantissa *= 10.0;
        --exponent;
      }
      while (std::fabs(mantissa) >= 10.0) {
        mantissa *= 0.1;
        ++exponent;
      }
    }
  }

  // Replace L by its inverse, lower triangular too. Row i of the inverse needs only rows above
  // it (already inverted) and the entries of row i to the right of the one being written.
  for (int i = 0; i < n; ++i) {
    const float diagonal = work[i][i];
    if (diagonal == 0.0f) return 1;
    for (int j = 0; j < i; ++j) {
      double sum = 0.0;
      for (int k = j; k < i; ++k) sum += static_cast<double>(work[i][k]) * work[k][j];
      work[i][j] = static_cast<float>(-sum / diagonal);
    }
    work[i][i] = 1.0f / diagonal;
  }

  *constant = static_cast<float>(-0.9189385 * n - std::log(mantissa) - std::log(10.0) * exponent);
  return 0;
}

VECTOR_OF_F_MATRICES *alloc_vector_of_f_matrices(int count, int rows, int columns) {
  if (count < 0 || rows < 1 || columns < 1) return nullptr;
  auto *matrices = static_cast<VECTOR_OF_F_MATRICES *>(CALLOC(1, sizeof(VECTOR_OF_F_MATRICES), FRONT_END_ACCOUNT));
  matrices->count = count;
  matrices->rows = rows;
  matrices->columns = columns;
  if (count > 0) {
    matrices->matrices = static_cast<float ***>(CALLOC(static_cast<std::size_t>(count), sizeof(float **), FRONT_END_ACCOUNT));
    for (int i = 0; i < count; ++i) matrices->matrices[i] = zeroed_matrix(rows, columns);
  }
  return matrices;
}

void free_vector_of_f_matrices(VECTOR_OF_F_MATRICES *matrices) {
  if (matrices == nullptr) return;
  for (int i = 0; i < matrices->count; ++i) free_f_matrix(matrices->matrices[i]);
  FREE(matrices->matrices);
  FREE(matrices);
}

namespace {

// The magic number of the first line, as "%ld" would read it: blanks, an optional sign, digits.
bool parse_magic_line(const char *line, long *number) {
  while (*line == ' ' || *line == '\t' || *line == '\n' || *line == '\r' || *line == '\v' || *line == '\f') ++line;
  if (*line == '+' && line[1] != '-') ++line;
  const char *end = line + std::strlen(line);
  auto [ptr, ec] = std::from_chars(line, end, *number);
  return ec == std::errc() && ptr != line;
}

}  // namespace

VECTOR_OF_F_MATRICES *read_vector_of_f_matrices(const char *path) {
  // A pipe is read as well as a regular file; a device or a directory is refused.
  FILE *file = open_input_file(path, InputKind::kRegularFileOrPipe);
  if (file == nullptr) {
    std::fprintf(stderr, "ERROR: could not open (%s)\n", path != nullptr ? path : "(null)");
    return nullptr;
  }

  char line[64];
  long magic = 0;
  if (std::fgets(line, sizeof line, file) == nullptr || !parse_magic_line(line, &magic)) {
    // A damaged file must not end the host process: refuse it.
    report_nonfatal_error("read_vector_of_f_matrices", "error reading mixture magic number\n");
    std::fclose(file);
    return nullptr;
  }
  if (magic != MATRIX_FILE_MAGIC) {
    std::fprintf(stderr, "ERROR: file (%s) has wrong type %ld\n", path, magic);
    std::fclose(file);
    return nullptr;
  }

  int32_t header[3];
  if (mi_fread(header, 4, 3, file) != 3) {
    std::fprintf(stderr, "ERROR: reading file (%s)\n", path);
    std::fclose(file);
    return nullptr;
  }
  const int32_t count = header[0];
  const int32_t rows = header[1];
  const int32_t columns = header[2];
  if (count < 0 || rows < 1 || columns < 1) {
    std::fprintf(stderr, "ERROR: reading file (%s)\n", path);
    std::fclose(file);
    return nullptr;
  }
  // The sizes come from the file: nothing is allocated for matrices that the rest of the file
  // cannot hold (a stream of unknown size, such as a pipe, is held to 2 GB).
  const long left = bytes_left_in_file(file);
  const unsigned long long limit = left >= 0 ? static_cast<unsigned long long>(left) : (1ULL << 31);
  // Below 2^64 since rows and columns are below 2^31.
  const unsigned long long per_matrix =
      4ULL * static_cast<unsigned long long>(rows) * static_cast<unsigned long long>(columns);
  if (count > 0 && per_matrix > limit / static_cast<unsigned long long>(count)) {
    std::fprintf(stderr, "ERROR: reading matrix\n");
    std::fprintf(stderr, "ERROR: reading matrices from file (%s)\n", path);
    std::fclose(file);
    return nullptr;
  }

  const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
  // From a stream of unknown size the floats are gathered first, so that memory follows what the
  // stream holds rather than what its header claims (a failed allocation ends the process).
  std::vector<float> staged;
  if (left < 0) {
    const std::size_t total = values * static_cast<std::size_t>(count);
    constexpr std::size_t kChunk = 65536;
    bool complete = true;
    try {
      while (complete && staged.size() < total) {
        const std::size_t before = staged.size();
        const std::size_t chunk = std::min(kChunk, total - before);
        staged.resize(before + chunk);
        complete = mi_fread(staged.data() + before, 4, chunk, file) == chunk;
      }
    } catch (const std::bad_alloc &) {
      complete = false;
    }
    if (!complete) {
      std::fprintf(stderr, "ERROR: reading matrix\n");
      std::fprintf(stderr, "ERROR: reading matrices from file (%s)\n", path);
      std::fclose(file);
      return nullptr;
    }
  }

  VECTOR_OF_F_MATRICES *matrices = alloc_vector_of_f_matrices(count, rows, columns);
  if (matrices == nullptr) {
    std::fprintf(stderr, "ERROR: could not allocate VECTOR_OF_F_MATRICES\n");
    std::fclose(file);
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    if (left < 0) {
      std::memcpy(matrices->matrices[i][0], staged.data() + values * static_cast<std::size_t>(i), values * sizeof(float));
      continue;
    }
    if (mi_fread(matrices->matrices[i][0], 4, values, file) != values) {
      std::fprintf(stderr, "ERROR: reading matrix\n");
      std::fprintf(stderr, "ERROR: reading matrices from file (%s)\n", path);
      std::fclose(file);
      free_vector_of_f_matrices(matrices);
      return nullptr;
    }
  }
  std::fclose(file);
  return matrices;
}
