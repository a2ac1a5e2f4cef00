// Fuzz target of the VQ-distributions reader: any bytes are refused or give tables whose every
// row can be read for every distribution.

#include <cstddef>
#include <cstdint>
#include <string>

#include "front-end/scoring/obs_feature_set.h"
#include "front-end/scoring/vq_distributions.h"
#include "fuzz_file.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  Feature features;
  features.n = 2;
  const char *names[] = {"cep", "del"};
  for (int f = 0; f < 2; ++f) {
    features.SetName(f, names[f]);
    features.SetSize(f, 4);
    // The first byte's bits choose whether the weights scale.
    features.SetWeight(f, size > 0 && (data[0] & (1 << f)) != 0 ? 1.5f : 1.0f);
  }
  DistVqRes *res = VqReadDists(path.c_str(), &features);
  if (res == nullptr) return 0;
  unsigned sum = 0;
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < res->codebook_sizes[f]; ++c) {
      const unsigned char *row = res->Row(f, c);
      if (row == nullptr) __builtin_trap();
      for (int d = 0; d < res->num_distributions; ++d) sum += row[d];
    }
  if (res->Row(0, res->codebook_sizes[0]) != nullptr) __builtin_trap();
  (void)sum;
  delete res;
  return 0;
}
