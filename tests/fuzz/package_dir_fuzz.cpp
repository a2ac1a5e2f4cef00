// Package directories: the input is split at "\n@@\n" into the package's files, in the order
// defaults, site resources, models configuration, package configuration, user resources, and the
// package is built from them.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/environment.h"
#include "support/fuzz_input.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

namespace {

// Every input writes or removes all five files in one directory that lasts for the process, then
// builds a configuration from it. A file the input has no part for is deleted, because otherwise
// the one left by an earlier input would be read.
const char *const kFiles[] = {"voxira-resources.defaults", "voxira-resources.site", "models.configuration",
                              "package.configuration", "voxira-resources"};

std::string MakeDirectory() {
  char pattern[] = "/tmp/mivra-fuzz-package-XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  return pattern;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool ready = (mivra_fuzz::QuietSetUp(), platform_hide_env("VOXIRA"), platform_hide_env("TALVEN"),
                             platform_hide_env("VOXIRA_RESOURCES"), true);
  (void)ready;
  static const std::string dir = MakeDirectory();
  const std::string text = mivra_fuzz::AsText(data, size);
  std::size_t start = 0;
  for (const char *name : kFiles) {
    const std::string path = dir + "/" + name;
    if (start > text.size()) {
      unlink(path.c_str());
      continue;
    }
    // For "a\n@@\nb" the first file gets "a" and the next part starts at 5; it ends at 6, start
    // becomes 10, and the other three files are removed. A separator at the very end still gives
    // an empty file.
    std::size_t end = text.find("\n@@\n", start);
    if (end == std::string::npos) end = text.size();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(text.data() + start, 1, end - start, file);
    std::fclose(file);
    start = end + 4;
  }
  int status = -1;
  VoxiraConfig *config = VoxiraConfigBuild(dir.c_str(), &status);
  // A configuration comes back exactly when the status reports success.
  FUZZ_CHECK((config != nullptr) == (status == VOXIRA_OK));
  VoxiraConfigFree(config);
  return 0;
}
