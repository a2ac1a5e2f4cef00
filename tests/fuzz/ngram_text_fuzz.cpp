// Text n-gram language model files (and whatever a mutated first line turns them into).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "fuzz/ngram_fuzz_lookups.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  for (int use_trigrams = 0; use_trigrams <= 1; ++use_trigrams) {
    LLLM_CONTROL *model = read_lllm_file(path.c_str(), use_trigrams);
    if (model != nullptr) mivra_fuzz::LookUpAll(model);
    free_lllm(model);
  }
  return 0;
}
