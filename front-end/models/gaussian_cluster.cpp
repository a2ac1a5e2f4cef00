/*
 * Turns a text table that ties mixture components to shared Gaussians into per-mixture maps of
 * unique numbers. Both loops of reading go through one helper that expands variables and keeps a
 * line within its buffer. The count line is checked before the caller's maps are touched, so a
 * refused file leaves them as they were. After that a bad line costs just itself, and the
 * remaining lines still count.
 */
#include "front-end/models/gaussian_cluster.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "utilities/config.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kFunction = "UniqueGaussianMapForFeature::UniqueGaussianMapForFeature";
constexpr int kLineLength = 1024;

// The next line (cut at kLineLength characters, the rest of a longer one skipped) with its
// variables expanded; false at the end of the file.
bool next_line(std::FILE *file, char *line) {
  // The extra byte is for the terminator. A last line without a line feed ends the skipping loop
  // at EOF and is still returned.
  char raw[kLineLength + 1];
  if (std::fgets(raw, sizeof raw, file) == nullptr) return false;
  if (std::strchr(raw, '\n') == nullptr) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
  }
  char *expanded = configuration_initialize(raw);
  std::snprintf(line, kLineLength + 1, "%s", expanded != nullptr ? expanded : raw);
  FREE(expanded);
  return true;
}

}  // namespace

bool ReadGaussianClusterFile(const char *path, const std::vector<int> &mixture_list, int gaussians,
                             GaussianClusterMaps *maps) {
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error("ObsMixt :: MixtInstallGaussianCluster", "unable to open a gaussian cluster file\n");
    return false;
  }
  char line[kLineLength + 1];
  // Stays -1 when no number can be read, and the message then shows that value.
  int unique = -1;
  if (!next_line(file, line) || std::sscanf(line, "%d", &unique) != 1 || unique < 0 ||
      unique > kMaxUniqueGaussians) {
    // The count is file content: the file is refused rather than the process ended.
    report_nonfatal_error(kFunction, "invalid number of unique gaussians (%d)\n", unique);
    std::fclose(file);
    return false;
  }
  maps->unique_count = unique;
  maps->maps.assign(mixture_list.size(), {});
  // Mixtures that are not needed keep an empty map, so the -1 test in the loop below also guards
  // the indexing.
  for (std::size_t m = 0; m < mixture_list.size(); ++m)
    if (mixture_list[m] != -1) maps->maps[m].assign(static_cast<std::size_t>(gaussians > 0 ? gaussians : 0), kNoUniqueGaussian);
  while (next_line(file, line)) {
    char name[kLineLength + 1];
    int component = 0;
    unsigned short number = 0;
    if (std::sscanf(line, "%1024s %d %hu", name, &component, &number) != 3) {
      report_warning(kFunction, "Error on reading gaussian cluster file\n");
      continue;
    }
    int mixture = -1;
    // The name has to begin with the mixture's index: "12" and "12abc" both give 12, while a name
    // without a leading number is passed over silently.
    if (std::sscanf(name, "%d", &mixture) != 1) continue;
    if (mixture < 0 || static_cast<std::size_t>(mixture) >= mixture_list.size() || mixture_list[static_cast<std::size_t>(mixture)] == -1)
      continue;
    // As unique is at most 65535, a stored number is at most 65534 and cannot be mistaken for
    // kNoUniqueGaussian. When a component is listed twice, the later line wins.
    if (component < 0 || component >= gaussians || number >= unique) continue;
    maps->maps[static_cast<std::size_t>(mixture)][static_cast<std::size_t>(component)] = number;
  }
  std::fclose(file);
  return true;
}
