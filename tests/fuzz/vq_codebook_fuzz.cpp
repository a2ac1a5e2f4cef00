// The codebooks of the feature classes: the input read as the codebook file with weight files of
// 8 (fast search) and 5 values, and as the weight file with a fixed codebook. What is read can be
// searched with an input of the weights' length.
#include <cstdint>
#include <memory>
#include <vector>

#include "front-end/vq/weighted_codebook.h"
#include "support/fuzz_input.h"

namespace {

void read_and_search(const char *weight_file, const char *codebook_file) {
  std::unique_ptr<WeightedCodebook> codebook(WeightedCodebook::read(weight_file, codebook_file));
  if (codebook == nullptr) return;
  const int d = codebook->weights().Count();
  const int m = codebook->codewords().Count();
  for (int i = 0; i < m; ++i) FUZZ_CHECK(codebook->codewords()[i].length >= d);
  FUZZ_CHECK(codebook->distances().Count() == 0 || codebook->distances().Count() == m * m);
  const std::vector<float> x(static_cast<std::size_t>(d), 0.5f);
  const int index = codebook->nearest(x.data());
  FUZZ_CHECK(index == 0 || (index > 0 && index < m));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static mivra_fuzz::NamedInput eight;
  static mivra_fuzz::NamedInput five;
  static mivra_fuzz::NamedInput codebook;
  static const char *eight_path = nullptr;
  static const char *five_path = nullptr;
  static const char *codebook_path = nullptr;
  if (eight_path == nullptr) {
    mivra_fuzz::QuietSetUp();
    static const char eight_text[] = "0 8 1 2 1 0.5 1 1 3 1";
    static const char five_text[] = "0 5 1 1 1 1 1";
    static const char codebook_text[] = "1 2 8 0 0 0 0 0 0 0 0 8 1 1 1 1 1 1 1 1";
    eight_path = eight.Set(reinterpret_cast<const std::uint8_t *>(eight_text), sizeof eight_text - 1);
    five_path = five.Set(reinterpret_cast<const std::uint8_t *>(five_text), sizeof five_text - 1);
    codebook_path = codebook.Set(reinterpret_cast<const std::uint8_t *>(codebook_text), sizeof codebook_text - 1);
  }
  const char *path = input.Set(data, size);
  read_and_search(eight_path, path);
  read_and_search(five_path, path);
  read_and_search(path, codebook_path);
  return 0;
}
