/*
 * Creates and frees the zero-filled matrices, each one a heap object that its creator must hand
 * back to the matching free function; a size of zero gives a valid matrix without cells.
 */
#include "client/scoring/scoring_matrices.h"

namespace {
constexpr const char *kAccount = "Segment Data";
}

IntMatrix *IntMatrixNew(int rows, int columns) {
  if (rows < 0 || columns < 0) return nullptr;
  auto *matrix = new (kAccount) IntMatrix;
  matrix->rows = rows;
  matrix->columns = columns;
  // Both factors are widened first, so the product is not computed in int.
  matrix->cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0);
  return matrix;
}

void IntMatrixFree(IntMatrix *matrix) { delete matrix; }

FloatMatrix *FloatMatrixNew(int rows, int columns) {
  if (rows < 0 || columns < 0) return nullptr;
  auto *matrix = new (kAccount) FloatMatrix;
  matrix->rows = rows;
  matrix->columns = columns;
  matrix->cells.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0f);
  return matrix;
}

void FloatMatrixFree(FloatMatrix *matrix) { delete matrix; }
