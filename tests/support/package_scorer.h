#pragma once
// The Gaussian-mixture scorer of a loaded package configuration, built from the inventory and
// distributions it names through a resource pool of its own.

#include <memory>

#include "front-end/scoring/obs_mixt.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace mivra_test {

struct PackageScorer {
  ResourcePool pool;
  ResourcePoolClient client{&pool};
  Vocabulary *models = nullptr;   // the inventory's model names
  std::unique_ptr<ObsBase> scorer;  // destroyed before the pool
};

// False when the configuration names no inventory or distributions or the scorer cannot be built.
bool BuildPackageScorer(VoxiraConfig *config, PackageScorer *out);

}  // namespace mivra_test
