// Matrix files: a magic-number line, three big-endian sizes, then big-endian floats. A matrix
// read must hold the very floats of the file.
#include <cstdint>
#include <cstring>

#include "front-end/dsp/f_matrix.h"
#include "support/fuzz_input.h"

namespace {

std::uint32_t BigEndianWord(const std::uint8_t *bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  VECTOR_OF_F_MATRICES *m = read_vector_of_f_matrices(input.Set(data, size));
  if (m == nullptr) return 0;
  // The first line is read with a buffer of 64 bytes.
  std::size_t start = 0;
  while (start < size && start < 63 && data[start] != '\n') ++start;
  if (start < size && data[start] == '\n') ++start;
  start += 12;
  const std::size_t per_matrix = static_cast<std::size_t>(m->rows) * static_cast<std::size_t>(m->columns);
  FUZZ_CHECK(start + 4 * per_matrix * static_cast<std::size_t>(m->count) <= size);
  for (int i = 0; i < m->count; ++i) {
    for (std::size_t k = 0; k < per_matrix; k += 1 + per_matrix / 8) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &m->matrices[i][k / static_cast<std::size_t>(m->columns)][k % static_cast<std::size_t>(m->columns)],
                  4);
      FUZZ_CHECK(bits == BigEndianWord(data + start + 4 * (static_cast<std::size_t>(i) * per_matrix + k)));
    }
  }
  free_vector_of_f_matrices(m);
  return 0;
}
