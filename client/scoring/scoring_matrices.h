#pragma once
// The work matrices of the per-phone analysis: rows of 32-bit integers (state scores, Viterbi
// scores) or of floats (frame posteriors), charged to "Segment Data".

#include <cstdint>
#include <vector>

#include "utilities/memory.h"

struct IntMatrix : AccountedObject {
  int rows = 0;
  int columns = 0;
  std::vector<std::int32_t> cells;  // row by row
  std::int32_t &at(int row, int column) { return cells[static_cast<std::size_t>(row) * columns + column]; }
  std::int32_t at(int row, int column) const { return cells[static_cast<std::size_t>(row) * columns + column]; }
};

struct FloatMatrix : AccountedObject {
  int rows = 0;
  int columns = 0;
  std::vector<float> cells;
  float &at(int row, int column) { return cells[static_cast<std::size_t>(row) * columns + column]; }
  float at(int row, int column) const { return cells[static_cast<std::size_t>(row) * columns + column]; }
};

// Zeroed; null for a negative size.
IntMatrix *IntMatrixNew(int rows, int columns);
void IntMatrixFree(IntMatrix *matrix);
FloatMatrix *FloatMatrixNew(int rows, int columns);
void FloatMatrixFree(FloatMatrix *matrix);
