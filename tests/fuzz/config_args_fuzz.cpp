// Argument arrays: NUL-separated arguments read as assignments, then the configuration arguments
// removed. What is left must be the other arguments, in their order.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  std::vector<std::string> words;
  std::string text = mivra_fuzz::AsText(data, size);
  for (std::size_t start = 0; start <= text.size() && words.size() < 64;) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char *> args;
  for (std::string &word : words) args.push_back(word.data());
  const std::vector<char *> original = args;
  int count = static_cast<int>(args.size());
  int status = -1;
  VoxiraConfig *config =
      VoxiraConfigFromStringArray(nullptr, &count, args.data(), "fuzz", 1, 1, 1, &status);
  VoxiraConfigFree(config);
  FUZZ_CHECK(count >= 0 && count <= static_cast<int>(original.size()));
  // The kept arguments are a subsequence of the original ones; the vacated slots are cleared.
  std::size_t next = 0;
  for (int i = 0; i < count; ++i) {
    while (next < original.size() && original[next] != args[static_cast<std::size_t>(i)]) ++next;
    FUZZ_CHECK(next < original.size());
    ++next;
  }
  for (std::size_t i = static_cast<std::size_t>(count); i < args.size(); ++i) FUZZ_CHECK(args[i] == nullptr);
  return 0;
}
