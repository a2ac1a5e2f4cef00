// A dictionary specification loading its merge file, with pause pronunciations from the
// defaults when the file gives "-pau-" none.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "lexicon/dict_spec.h"
#include "lexicon/dictionary.h"
#include "lexicon/pause_phones.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  DictSpec *spec = DictSpecNew();
  if (spec == nullptr) return 0;
  spec->pause_phones = PauseOldDefaultPausePhones();
  DictSpecAddMergeFile(spec, path.c_str());
  Dictionary *dictionary = DictSpecLoad(spec);
  DictionaryFree(dictionary);
  DictSpecFree(spec, 1);
  return 0;
}
