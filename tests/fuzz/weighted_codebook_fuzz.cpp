// Weighted codebook files, read with weights of two lengths: what is read fits the weights and
// can be searched, with and without a distance table.
#include <cstdint>
#include <vector>

#include "front-end/vq/weighted_vq.h"
#include "support/fuzz_input.h"

namespace {

// Reads a codebook against weights of a given length and, when one loads, searches it for the
// nearest codeword and among given candidates. The entry point does this for 8 and 12 weights over
// the same file, so codewords of 10 values may load only the second time.
void read_and_search(const char *path, int weight_count) {
  F_VECTOR *weights = alloc_f_vector(weight_count);
  for (int k = 0; k < weight_count; ++k) weights->values[k] = 1.0f + static_cast<float>(k);
  if (CODEBOOK *codebook = read_weighted_codebook(path, weights)) {
    FUZZ_CHECK(codebook->length >= 0);
    for (int i = 0; i < codebook->length; ++i) {
      FUZZ_CHECK(codebook->codewords[i]->length == codebook->codewords[0]->length);
      FUZZ_CHECK(codebook->codewords[i]->length <= weight_count);
    }
    F_VECTOR *x = alloc_f_vector(weight_count);
    // Above 256 codewords no table is made, and both searches get a null table instead.
    CODEWORD_DISTANCES *table = codebook->length <= 256 ? make_codeword_distances(codebook, weights) : nullptr;
    const int index = nearest_codeword(x, codebook, weights, table);
    // Index 0 is also accepted for an empty codebook, where no index is below the length.
    FUZZ_CHECK(index >= 0 && (index < codebook->length || index == 0));
    const float candidates[] = {0.0f, 1.0f, 2.5f, -7.0f, 1e30f};
    const int candidate = nearest_candidate(x, codebook, weights, table, 5, candidates);
    FUZZ_CHECK(candidate >= 0 && (candidate < codebook->length || candidate == 0));
    free_codeword_distances(table);
    free_f_vector(x);
    free_codebook(codebook);
  }
  free_f_vector(weights);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);
  read_and_search(path, 8);
  read_and_search(path, 12);
  return 0;
}
