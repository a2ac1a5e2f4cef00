// Package inventories from arbitrary bytes: the input holds the model names, the ".dist" list and
// the ".mixt" list, separated by NUL bytes.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "front-end/models/package_inventory.h"
#include "utilities/messages.h"

namespace {

// Each input gets a new directory with three files that share a base path, and the inventory is
// read through that base path. The files and the directory are removed at the end whether or not
// the reading succeeded.
bool write_file(const std::string &path, const std::uint8_t *data, std::size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  // The file is closed even after a short write, and a failure to flush counts as a failed write.
  return std::fclose(file) == 0 && ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  char dir[] = "/tmp/inventory-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string base = std::string(dir) + "/inv";
  const char *suffixes[] = {"", ".dist", ".mixt"};
  std::size_t at = 0;
  bool ok = true;
  for (int part = 0; part < 3; ++part) {
    const void *nul = at < size ? std::memchr(data + at, 0, size - at) : nullptr;
    // The last part takes everything left, later NUL bytes included. For "a", NUL, "b" the parts
    // are "a", "b" and an empty file.
    const std::size_t end = part < 2 && nul != nullptr ? static_cast<const std::uint8_t *>(nul) - data : size;
    ok = ok && write_file(base + suffixes[part], data + at, at < size ? end - at : 0);
    at = end < size ? end + 1 : size;
  }
  PackageInventoryRes *inventory = ok ? PackageInventoryRead(base.c_str()) : nullptr;
  if (inventory != nullptr) {
    int previous = -1;
    for (int i = 0; i < inventory->NumNeededDistributions(); ++i) {
      const int id = inventory->GetDistId(i);
      // Starting from -1, this demands ids from 0 upward, strictly rising, so without duplicates.
      if (id <= previous || id >= inventory->num_distributions) std::abort();
      previous = id;
    }
    if (static_cast<int>(inventory->mixture_list.size()) != inventory->num_mixtures) std::abort();
    delete inventory;
  }
  // rmdir removes only an empty directory, so the files go first.
  for (const char *suffix : suffixes) unlink((base + suffix).c_str());
  rmdir(dir);
  return 0;
}
