// Binary dictionary files: every input follows the version line, so it reaches the phone table
// and entry decoder.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size, "BinaryDictionary3.0\n");
  if (path.empty()) return 0;
  Dictionary *dictionary = DictionaryNewFromFile(path.c_str(), nullptr);
  if (dictionary != nullptr) DictionaryWriteAscii(dictionary, "/dev/null");
  DictionaryFree(dictionary);
  return 0;
}
