// Text dictionary files (and whatever a mutated first line turns them into).
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "lexicon/dictionary/dictionary.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  Dictionary *dictionary = DictionaryNewFromFile(path.c_str(), nullptr);
  DictionaryFree(dictionary);
  return 0;
}
