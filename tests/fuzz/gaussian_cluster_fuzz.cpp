// Fuzz target of the Gaussian cluster file reader: any text is refused or gives maps whose
// entries are all inside 0 .. U-1 or unlisted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "front-end/models/gaussian_cluster.h"
#include "fuzz_file.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  const std::vector<int> mixtures = {0, -1, 2, 3};
  GaussianClusterMaps maps;
  if (!ReadGaussianClusterFile(path.c_str(), mixtures, 4, &maps)) return 0;
  if (maps.unique_count < 0 || maps.unique_count > kMaxUniqueGaussians) __builtin_trap();
  if (maps.maps.size() != mixtures.size() || !maps.maps[1].empty()) __builtin_trap();
  for (const auto &map : maps.maps)
    for (std::uint16_t u : map)
      if (u != kNoUniqueGaussian && u >= maps.unique_count) __builtin_trap();
  return 0;
}
