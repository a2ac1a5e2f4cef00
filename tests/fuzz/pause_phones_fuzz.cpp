// Pause definitions files, and the lookups over the list they give.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_file.h"
#include "lexicon/dictionary/pause_phones.h"
#include "utilities/messages.h"

// The input is written to a file and read as a pause list, and each entry is then looked up in the
// list it came from. A list that cannot be read ends the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  const std::string path = mivra_fuzz::WriteInput(data, size);
  if (path.empty()) return 0;
  PausePhones *list = PauseSetPausePhones(path.c_str());
  if (list == nullptr) return 0;
  for (int i = 0; i < PauseGetNumPausePhones(list); ++i) PauseIsPausePhone(PauseGetPausePhone(list, i), list);
  PauseFreePausePhones(list);
  return 0;
}
