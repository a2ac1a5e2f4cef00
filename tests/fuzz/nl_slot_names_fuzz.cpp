// Fuzz target of the slot-name reader: the input is a package's "nl_shared_info".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nl/nl_slot_names.h"
#include "nl/nl_value.h"
#include "utilities/messages.h"

namespace {

// One package directory for every input.
const std::string &PackageDir() {
  static const std::string dir = [] {
    char name[] = "/tmp/mivra-fuzz-nl-XXXXXX";
    return std::string(mkdtemp(name) != nullptr ? name : "");
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (set_message_level(0), true);
  (void)quiet;
  if (PackageDir().empty()) return 0;
  std::FILE *file = std::fopen((PackageDir() + "/nl_shared_info").c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  NLValue *names = NLNewValue(nullptr);
  int status = NLGetSlotNamesFromPackage(PackageDir().c_str(), names);
  // A success leaves a list of strings; a failure leaves the handle empty.
  if ((status == 0) != (names->value != nullptr && names->value->tag == kNLList)) std::abort();
  NLFreeValue(names);
  return 0;
}
