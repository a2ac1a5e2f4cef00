// Configuration files read by name: lines of a name and a value with $NAME expansion.
#include <cstdint>

#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);
  // Both with and without the checks of settable and valid values.
  for (int checks = 0; checks < 2; ++checks) {
    int status = -1;
    VoxiraConfig *config = VoxiraConfigFromFilename(nullptr, path, "fuzz", checks, checks, &status);
    FUZZ_CHECK((config != nullptr) == (status == VOXIRA_OK));
    VoxiraConfigFree(config);
  }
  return 0;
}
