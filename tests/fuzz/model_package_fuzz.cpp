// The mixtures and mixture-weights files of a package from arbitrary bytes, loaded through the
// pool over a fixed inventory (two distributions, two mixtures of which the first is needed) and a
// one-feature scorer. The input is a big-endian 32-bit length, that many bytes of mixtures file,
// then the weights file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "front-end/models/distribution_resource.h"
#include "front-end/models/mixture_resource.h"
#include "front-end/scoring/obs_feature_set.h"
#include "front-end/models/package_inventory.h"
#include "utilities/hash_table.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"

namespace {

bool write_file(const std::string &path, const void *data, std::size_t size) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

bool write_text(const std::string &path, const char *text) {
  return write_file(path, text, std::string(text).size());
}

// What the scorer relies on after a successful load.
void check(DistRes *distributions) {
  HASH_TABLE *table = distributions->distributions;
  for (int s = 0; s < table->size; ++s) {
    if (table->keys[s] == nullptr) continue;
    const Distribution *d = distributions->Find(table->keys[s]);
    if (d == nullptr || d->mixtures[0] == nullptr || d->weights[0] == nullptr ||
        d->mixtures[0]->mixture->m > d->sizes[0])
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  set_message_level(0);
  if (size < 4) return 0;
  const std::size_t cd_size = (std::size_t{data[0]} << 24) | (std::size_t{data[1]} << 16) | (std::size_t{data[2]} << 8) | data[3];
  if (cd_size > size - 4) return 0;
  char dir[] = "/tmp/model-package-fuzz-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string inventory_path = std::string(dir) + "/inv";
  const std::string base = std::string(dir) + "/genone";
  const bool written = write_text(inventory_path, "aa\n") && write_text(inventory_path + ".dist", "2 2\n0 0\n1 0\n") &&
                       write_text(inventory_path + ".mixt", "2\n1\n-1\n") &&
                       write_file(base + ".cd", data + 4, cd_size) &&
                       write_file(base + ".mw", data + 4 + cd_size, size - 4 - cd_size);
  PackageInventoryRes *inventory = written ? PackageInventoryRead(inventory_path.c_str()) : nullptr;
  if (inventory != nullptr) {
    ResourcePool pool;
    ResourcePoolClient client(&pool);
    Feature features;
    features.n = 1;
    features.SetName(0, "f");
    features.SetSize(0, 2);
    features.SetWeight(0, 2.0f);
    // Twice: the second load completes what the first holds.
    for (int pass = 0; pass < 2; ++pass) {
      MixtRes *mixtures = LockMixtures(client, base.c_str(), *inventory, nullptr, nullptr);
      if (mixtures == nullptr) continue;
      DistRes *distributions = LockDistributions(client, base.c_str(), *inventory, *mixtures, &features);
      if (distributions != nullptr) {
        check(distributions);
        ReturnDistributions(client, distributions);
      }
      ReturnMixtures(client, mixtures);
    }
    delete inventory;
  }
  for (const char *name : {"/inv", "/inv.dist", "/inv.mixt", "/genone.cd", "/genone.mw"})
    unlink((std::string(dir) + name).c_str());
  rmdir(dir);
  return 0;
}
