// Text vector files of the three layouts. What is read must fit what the file holds.
#include <cmath>
#include <cstdint>

#include "front-end/dsp/f_vector.h"
#include "support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);
  // Every value takes at least one character and a separator.
  const long most = static_cast<long>(size) / 2 + 1;

  if (F_VECTOR *v = read_f_vector_file(path)) {
    FUZZ_CHECK(v->length >= 0 && v->length <= most);
    for (int i = 0; i < v->length; ++i) (void)std::isfinite(v->values[i]);
    free_f_vector(v);
  }
  if (VECTOR_OF_F_VECTORS *vs = read_vector_of_f_vectors_file(path)) {
    long total = 0;
    for (int i = 0; i < vs->length; ++i) total += vs->vectors[i]->length + 1;
    FUZZ_CHECK(total <= most);
    free_vector_of_f_vectors(vs);
  }
  if (VECTOR_OF_OFFSET_F_VECTORS *os = read_vector_of_offset_f_vectors_file(path)) {
    long total = 0;
    for (int i = 0; i < os->length; ++i) {
      FUZZ_CHECK(os->vectors[i]->offset >= 0);
      total += os->vectors[i]->length + 2;
    }
    FUZZ_CHECK(total <= most);
    free_vector_of_offset_f_vectors(os);
  }
  return 0;
}
