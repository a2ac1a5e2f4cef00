// Phone-map files, and the mapping of a pronunciation through what they give.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "lexicon/dictionary/dict_pron.h"
#include "lexicon/dictionary/phone_map.h"
#include "utilities/messages.h"

// The input is written to a file and read as a phone map, which is then applied to one fixed
// pronunciation. Only the map varies between inputs, and the mapped result is freed without being
// checked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  DictPhoneMap *map = DictPhoneMapNewFromFile(path.c_str());
  if (map == nullptr) return 0;
  DictPron *pron = DictPronAsciiToBinary("ax r t ax");
  int changed = 0;
  DictPronApplyPhoneMap(pron, map, &changed);
  DictPronFree(pron);
  DictPhoneMapFree(map);
  return 0;
}
