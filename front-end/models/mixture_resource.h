#pragma once
// The mixtures of a package (the ".cd" file): one compact Gaussian mixture per mixture number,
// read once per client and kept in the resource pool as a unique resource under
// "Mixt-" + base + ".cd". Only the mixtures that the package inventory marks as needed are read;
// reading into a resource that already holds some reads only the missing ones.
//
// The file is outside input: mixture numbers outside the inventory's list, a record count past
// the file's bytes, a record cut short and a needed mixture missing from the file are refused with
// a NON-FATAL error and a failed read. A record count that merely differs from the inventory's is
// reported NON-FATAL and reading goes on.

#include <cstdint>
#include <string>
#include <vector>

#include "front-end/models/gaussian_mixture.h"
#include "utilities/memory.h"
#include "utilities/resource_pool.h"

class GaussianBinsRes;
class PackageInventoryRes;

inline constexpr const char *MIXTURE_ACCOUNT = "Mixture";
inline constexpr const char *MIXTURE_RES_ACCOUNT = "MixtureRes";
inline constexpr int kMixturesFileVersion2 = 131767;
// The first line of a file of labelled full mixtures, which holds no mixtures of this kind.
inline constexpr int kMixturesFileLabeled = 13300499;

class Mixture : public AccountedObject {
 public:
  // Takes the mixture; copies the name.
  Mixture(const char *name, int feature, int number, CONT_DIST_VECTOR *mixture);
  ~Mixture();
  Mixture(const Mixture &) = delete;
  Mixture &operator=(const Mixture &) = delete;

  char *name;
  int feature;
  int number;
  CONT_DIST_VECTOR *mixture;
};

// Gaussian clustering: component k of mixture number m is unique Gaussian maps[m][k] of
// unique_count; a mixture without a map has an empty one.
struct GaussianClusterMaps {
  int unique_count = 0;
  std::vector<std::vector<std::uint16_t>> maps;
};

class MixtRes : public UniqueResource, public AccountedObject {
 public:
  explicit MixtRes(int num_mixtures);
  ~MixtRes() override;
  MixtRes(const MixtRes &) = delete;
  MixtRes &operator=(const MixtRes &) = delete;

  int num_mixtures;           // M
  int num_held = 0;
  Mixture **mixtures;         // [M], null for those not read
  int most_gaussians = 0;
  // With clustering: the unique Gaussians that the mixtures share, which this resource owns.
  CONT_DIST **cluster_table = nullptr;
  int cluster_table_size = 0;
};

// The number at the start of a mixture's name; -1 with a NON-FATAL error when there is none.
int MixtGetIndexFromName(const char *name);

// Reads the needed mixtures of the file into the resource, whose M must equal the list's length
// (mixture_list[m] == -1: not needed). Clusters and bins may be null. True when every needed
// mixture is held afterwards and nothing was refused.
bool MixtReadMixtures(MixtRes *res, const char *file, const int *mixture_list, int num_mixtures,
                      const GaussianClusterMaps *clusters, const GaussianBinsRes *bins);

std::string MixturesIdentifier(const char *base);
// The mixtures of base + ".cd" from the pool, checked out to this client: read on first use, and
// completed when found. Null on failure (the resource then stays in the pool for a later try).
// Give it back with ReturnMixtures.
MixtRes *LockMixtures(ResourcePoolClient &pool, const char *base, const PackageInventoryRes &inventory,
                      const GaussianClusterMaps *clusters, const GaussianBinsRes *bins);
int ReturnMixtures(ResourcePoolClient &pool, MixtRes *res);
