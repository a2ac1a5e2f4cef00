// Compressed n-gram language model files: the input follows the marker line, so that the header
// values and the binary body are what varies.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "fuzz/ngram_fuzz_lookups.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size, "COMPRESSED LLLM FILE V1.0\n");
  if (path.empty()) return 0;
  LLLM_CONTROL *model = read_lllm_file(path.c_str(), 1);
  if (model != nullptr) mivra_fuzz::LookUpAll(model);
  free_lllm(model);
  return 0;
}
