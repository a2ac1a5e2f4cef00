// Setting values as hosts see them through the exported getters: the input is a name, a value
// and a search pattern, separated by NUL bytes. A float read back must be what "%f" reads.
#include <cstdint>
#include <string>

#include "client/mivra.h"
#include "support/fuzz_input.h"
#include "utilities/c_locale.h"
#include "utilities/config.h"

namespace {

// The next NUL-terminated part of the input from *start on.
std::string NextPart(const std::string &text, std::size_t *start) {
  // After the last part *start is one past the size, where substr would throw, so missing parts
  // read as empty. For "a", NUL, "b" the size is 3: the calls start at 0, 2 and 4 and give "a",
  // "b" and an empty string.
  if (*start > text.size()) return {};
  std::size_t end = text.find('\0', *start);
  if (end == std::string::npos) end = text.size();
  std::string part = text.substr(*start, end - *start);
  *start = end + 1;
  return part;
}

}  // namespace

// Stores one parameter under the input's name and then puts the same configuration through the
// getters. Only the float result is compared with a known answer; the other calls have their
// status dropped and just have to return, whatever the name, value or pattern holds.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const std::string text = mivra_fuzz::AsText(data, size);
  std::size_t at = 0;
  const std::string name = NextPart(text, &at);
  const std::string value = NextPart(text, &at);
  const std::string pattern = NextPart(text, &at);

  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, name.c_str(), value.c_str(), "fuzz", 0);
  float number = 0.0f;
  if (VoxiraConfigGetFloatParameterPublicWrapper(config, name.c_str(), &number) == 0) {
    float scanned = 0.0f;
    FUZZ_CHECK(ScanFloatC(value.c_str(), &scanned));
    // NaN is unequal even to itself, so a value that reads as NaN on both sides needs the second
    // test to count as a match.
    FUZZ_CHECK(number == scanned || (number != number && scanned != scanned));
  }
  int integer = 0;
  (void)VoxiraConfigGetIntParameterPublicWrapper(config, name.c_str(), &integer);
  char buffer[64];
  (void)VoxiraConfigGetStringParameterPublicWrapper(config, name.c_str(), buffer, sizeof buffer);
  (void)VoxiraConfigGetParameterAsStringPublicWrapper(config, name.c_str(), buffer, sizeof buffer);
  int user_set = 0;
  (void)VoxiraConfigGetParameterSourcePublicWrapper(config, name.c_str(), buffer, sizeof buffer, &user_set);
  (void)VoxiraConfigParameterExistsPublicWrapper(config, name.c_str());
  (void)VoxiraConfigParameterIsFromSourcePublicWrapper(config, name.c_str(), pattern.c_str());
  for (int which = 0; which < 2; ++which) {
    // The listing calls keep their place in index, so it starts again at 0 for each of the two
    // lists. A nonzero status ends a list, and the limit of 64 calls ends one that would go on.
    int index = 0;
    for (int listed = 0; listed < 64; ++listed) {
      const int status = which == 0 ? VoxiraConfigGetParameterListPublicWrapper(config, pattern.c_str(), 0, &index,
                                                                               buffer, sizeof buffer)
                                    : VoxiraConfigGetParameterListForOwnerPublicWrapper(config, pattern.c_str(), 0,
                                                                                        &index, buffer, sizeof buffer);
      if (status != 0) break;
    }
  }
  VoxiraConfigFree(config);
  return 0;
}
