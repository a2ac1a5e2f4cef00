// Fuzz target of the node-array file reader: the input is a whole file, read through the path the
// reader opens itself.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "utilities/messages.h"

namespace {

// One in-memory regular file for every input, named through /proc.
const std::string &InputPath() {
  static const std::string path = [] {
    const int fd = memfd_create("node-array-file", 0);
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  std::FILE *file = std::fopen(InputPath().c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PFSG_CONTROL *control = PfsgControlCreate();
  auto *set = NewStaticNodesFromFile(control, InputPath().c_str());
  PfsgFreeConstraintsBitarrays(set->constraints);
  set->constraints = nullptr;
  delete set;
  PfsgControlFree(control);
  return 0;
}
