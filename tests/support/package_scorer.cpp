/*
 * Creates the package's mixture scorer from the inventory and distributions its configuration
 * names; `out` stays untouched if either lookup fails, and a null result from the build also gives
 * false.
 */
#include "support/package_scorer.h"

namespace mivra_test {

bool BuildPackageScorer(VoxiraConfig *config, PackageScorer *out) {
  char inventory[1024], distributions[1024];
  if (VoxiraConfigGetStringParameter(config, "rec.pass1.pp.Inventory", inventory, sizeof inventory) != 0 ||
      VoxiraConfigGetStringParameter(config, "rec.pass1.pp.Distributions", distributions, sizeof distributions) != 0)
    return false;
  out->scorer.reset(ObsMixtBuild(&out->client, config, inventory, distributions, &out->models));
  return out->scorer != nullptr;
}

}  // namespace mivra_test
