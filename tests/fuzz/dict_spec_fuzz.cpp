// A dictionary recipe loading its merge file, with pause pronunciations from the
// defaults when the file gives "-pau-" none.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "lexicon/dictionary/dict_spec.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/dictionary/pause_phones.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  DictSpec *dict_spec = DictSpecNew();
  if (dict_spec == nullptr) return 0;
  dict_spec->pause_phones = PauseOldDefaultPausePhones();
  DictSpecAddMergeFile(dict_spec, path.c_str());
  Dictionary *dictionary = DictSpecLoad(dict_spec);
  DictionaryFree(dictionary);
  DictSpecFree(dict_spec, 1);
  return 0;
}
