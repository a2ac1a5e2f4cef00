// Substitution table files named by the deployment: exactly 512 bytes, two permutations of
// 0..255. A table is taken exactly when the file qualifies, and then holds the file's bytes.
#include <cstdint>
#include <cstring>

#include "support/fuzz_input.h"
#include "utilities/cfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  bool qualifies = size == 512;
  for (std::size_t row = 0; qualifies && row < 2; ++row) {
    bool seen[256] = {};
    for (std::size_t i = 0; i < 256; ++i) {
      qualifies = qualifies && !seen[data[256 * row + i]];
      seen[data[256 * row + i]] = true;
    }
  }
  SubstitutionTable table{};
  const char *reason = nullptr;
  const bool loaded = load_substitution_table(input.Set(data, size), &table, &reason);
  FUZZ_CHECK(loaded == qualifies);
  if (loaded) {
    FUZZ_CHECK(std::memcmp(table.rows, data, 512) == 0);
  } else {
    FUZZ_CHECK(reason != nullptr);
  }
  return 0;
}
