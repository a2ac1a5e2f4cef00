// Verification control files read by name: field lines, indexed fields and configuration
// assignments.
#include <cstdint>

#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "verifier/sv_settings.h"

// Rewrites one in-memory file for each input, reads it into fresh settings and a fresh
// configuration, and checks that the read returns 0 and leaves the checked settings in range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const char *path = input.Set(data, size);
  VoxiraConfig *config = AllocConfigInternal();
  SV_Settings settings;
  FUZZ_CHECK(read_sv_control_file(path, &settings, config, "fuzz") == 0);
  FUZZ_CHECK(settings.train_num_gaussians >= 1 && settings.train_num_gaussians <= 10240);
  // A NaN compares false with both bounds, so this check catches it too.
  FUZZ_CHECK(settings.score_threshold >= -1e10f && settings.score_threshold <= 1e10f);
  for (float v : settings.ch_score_delta_threshold) FUZZ_CHECK(v >= -1e10f && v <= 1e10f);
  VoxiraConfigFree(config);
  return 0;
}
