/*
 * Gets an observation scorer from the resource pool, or has one built when the pool has none. The
 * settings that distinguish scorers are joined into an identifier, which is the pool key both for
 * getting the scorer and for giving it back on destruction. On a miss, the configured method picks
 * one of two registered builders, so ObsSetScorerBuilder has to run before an Obs is built.
 * Failures are returned through the status, and each one after the pool lookup leaves the scorer
 * null.
 */
#include "front-end/scoring/obs.h"

#include <cstring>

#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/status.h"
#include "utilities/version.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kFunction = "Obs :: Obs";

// The settings that make scorers differ, in identifier order.
constexpr const char *kIdentifierKeys[] = {
    "obs.ObservationMethod", "obs.FrontEndControl", "obs.SumProbs", "obs.GrandVarianceSmoothing",
    "obs.GrandvarianceWeight", "obs.NormalizationConstant", "obs.TyingMethod", "obs.TyingFile",
    "obs.DistTyingFile", "obs.NumFeatures", "obs.Feature0", "obs.Feature1", "obs.Feature2", "obs.Feature3",
    "obs.Feature4", "obs.Feature5", "obs.CacheFrames", "obs.GaussianWeight", "obs.GaussianQuantization",
    "obs.GaussianCluster", "obs.Shortlist0", "obs.Shortlist1", "obs.Shortlist2", "obs.Shortlist3",
    "obs.Shortlist4", "obs.Shortlist5", "rec.GQ"};
static_assert(sizeof kIdentifierKeys / sizeof kIdentifierKeys[0] == 27);

// While a builder is null, choosing its method ends in VOXIRA_ALLOCATE_FAILED.
ObsScorerBuilder g_mixt_builder = nullptr;
ObsScorerBuilder g_vq_builder = nullptr;

}  // namespace

void ObsSetScorerBuilder(const char *method, ObsScorerBuilder builder) {
  if (std::strcmp(method, "mixt") == 0)
    g_mixt_builder = builder;
  else if (std::strcmp(method, "vq") == 0)
    g_vq_builder = builder;
  else
    report_fatal_error("ObsSetScorerBuilder", "no observation method \"%s\"\n", method);
}

String ObsIdentifier(VoxiraConfig *config, const char *inventory, const char *distributions) {
  String id("Obs-");
  id += inventory != nullptr ? inventory : "";
  id += ":";
  id += distributions != nullptr ? distributions : "";
  char value[1024];
  for (const char *key : kIdentifierKeys) {
    // A setting that can't be read is left out rather than written as empty, so leaving a key
    // unset and setting it to its default give different identifiers. With only obs.CacheFrames
    // set to 8, inventory "a" and distributions "b" give "Obs-a:b:obs.CacheFrames=8".
    if (VoxiraConfigGetParameterAsString(config, key, value, sizeof value) != 0) continue;
    id += ":";
    id += key;
    id += "=";
    id += value;
  }
  return id;
}

Obs::Obs(ResourcePoolClient *client, VoxiraConfig *config, const char *inventory, const char *distributions,
         Vocabulary **inventory_out, int *status)
    : identifier(""), pool(client) {
  int version = 1;
  // A package without a readable version counts as version 1 and is refused below.
  if (VoxiraConfigGetIntParameter(config, "mp.Version", &version) != 0) version = 1;
  if (version < 3) {
    // A package setting: refused rather than ending the host process.
    report_nonfatal_error(kFunction,
                          "Voxira %s requires a master-package version of 3 or more,\nthe specified package has "
                          "version %d.\n",
                          VoxiraVersionName(), version);
    *status = VOXIRA_VERSION_OR_PACKAGE_MISMATCH;
    return;
  }
  *status = 0;
  // Must be set before the pool is asked, and stay unchanged afterwards, because the destructor
  // returns the scorer under the same string.
  identifier = ObsIdentifier(config, inventory, distributions);
  report_info(kFunction, " Obs id string = \"%s\"\n", identifier.c_str());
  ResourceType<ObsBase> holder(&scorer);
  if (pool->Get(holder, identifier.c_str()) == RESOURCE_POOL_OK && scorer != nullptr) {
    *inventory_out = scorer->GetInventory();
    scorer->loaded = 1;
    scorer->pool = pool;
    return;
  }
  // Cleared so that a method without a builder is seen as a failure at the end, and so that the
  // destructor returns nothing after an early exit.
  scorer = nullptr;
  char method[64];
  const int got = VoxiraConfigGetStringParameter(config, "obs.ObservationMethod", method, sizeof method);
  if (got != 0) {
    report_nonfatal_error(kFunction, "unable to get parameter %s, Error %s\n", "obs.ObservationMethod",
                          VoxiraStatusMessage(static_cast<VoxiraStatus>(got)));
    *status = got;
    return;
  }
  if (std::strcmp(method, "mixt") == 0) {
    if (g_mixt_builder != nullptr) scorer = g_mixt_builder(pool, config, inventory, distributions, inventory_out);
  } else if (std::strcmp(method, "vq") == 0) {
    if (g_vq_builder != nullptr) scorer = g_vq_builder(pool, config, inventory, distributions, inventory_out);
  } else {
    report_nonfatal_error(kFunction, "unknown value \"%s\" for parameter %s\n", method, "obs.ObservationMethod");
    *status = VOXIRA_VALUE_NOT_ALLOWABLE;
    return;
  }
  if (scorer == nullptr) *status = VOXIRA_ALLOCATE_FAILED;
}

Obs::~Obs() {
  // A construction that failed after the pool lookup has no scorer to give back.
  if (scorer != nullptr) {
    ResourceType<ObsBase> holder(&scorer);
    pool->Put(holder, identifier.c_str());
  }
}
