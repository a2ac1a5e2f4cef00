// Fuzz target of the reader of a package's "nl_shared_info".
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "nl/nl_client.h"
#include "utilities/messages.h"

namespace {

// One package directory for every input.
const std::string &PackageDir() {
  // mkdtemp writes over the X's, so the template must be a writable array. On failure the empty
  // string is kept, and the entry point returns before it touches a file.
  static const std::string dir = [] {
    char name[] = "/tmp/mivra-fuzz-nlci-XXXXXX";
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
  // Closing flushes the bytes, so the reader that opens the file by name sees all of them.
  std::fclose(file);
  int status = -1;
  auto *client = new NLClient(PackageDir().c_str(), &status);
  if (status == 0) {
    // Membership lists name classes only, inside the combined range.
    const std::int32_t range = client->slot_count + client->class_table_size - 1;
    // Numbers start at 1, slots first and classes after them. With 3 slots and a class table size
    // of 2 the range is 4, so 4 is the only number a list may hold.
    for (std::int32_t i = 1; i <= range; ++i)
      for (std::int32_t k = 0; k < client->membership_counts[i]; ++k)
        if (client->membership[i][k] <= client->slot_count || client->membership[i][k] > range) std::abort();
    for (std::int32_t s = 1; s <= client->slot_count; ++s)
      if (client->slot_names[s] == nullptr) std::abort();
  }
  delete client;
  return 0;
}
