#pragma once
// The package inventory: which phonetic models, distributions and mixtures a package needs. It
// is read from three text files (the model names at the inventory path, the needed distribution
// numbers in path + ".dist", the needed mixtures in path + ".mixt") and shared read-only through
// the resource pool under "PKIV-" + path.
//
// The files are outside input: a file that cannot be read, counts that the lines do not bear out,
// and distribution numbers that are not ascending inside 0 .. D-1 are refused with a NON-FATAL
// error, since the weights reader matches records against the numbers in that order only.

#include <string>
#include <vector>

#include "utilities/memory.h"
#include "utilities/resource_pool.h"

class Vocabulary;

inline constexpr const char *PACKAGE_INVENTORY_ACCOUNT = "PackageInventoryRes";

class PackageInventoryRes : public SharedResource, public AccountedObject {
 public:
  // An empty inventory (nothing needed).
  PackageInventoryRes();
  ~PackageInventoryRes() override;
  PackageInventoryRes(const PackageInventoryRes &) = delete;
  PackageInventoryRes &operator=(const PackageInventoryRes &) = delete;

  // The distribution number of pair i, -1 outside 0 .. P-1.
  int GetDistId(int i) const;
  int NumNeededDistributions() const { return static_cast<int>(pairs.size()); }

  Vocabulary *models = nullptr;  // the phonetic-model inventory
  int num_distributions = 0;     // D, the records of the weights file
  // (distribution number, a second number kept as read), ascending by number.
  std::vector<std::pair<int, int>> pairs;
  int num_mixtures = 0;          // M, the records of the mixtures file
  std::vector<int> mixture_list; // per mixture number: -1 when not needed
};

// Reads the three files; null after a NON-FATAL error (under
// "PackageInventoryRes :: PackageInventoryRes") when any cannot be read or is malformed.
PackageInventoryRes *PackageInventoryRead(const char *path);

std::string PackageInventoryIdentifier(const char *path);
// The inventory from the pool, read and shared on first use; *found (when given) is 1 when the
// pool had it already. Null on failure.
PackageInventoryRes *GetPackageInventory(ResourcePoolClient &pool, const char *path, int *found);
