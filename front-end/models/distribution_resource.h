#pragma once
// The mixture weights of a package (the ".mw" file): one Distribution per tied HMM state that
// the package inventory needs, each with its weight bytes and mixture per feature, kept in the
// resource pool as a unique resource under "Dist-" + base + ".mw". Names and arrays live in the
// resource's block buffer.
//
// The file is outside input: a distribution whose mixture is not held, a mixture with more
// Gaussians than the file gives its feature weights, a file feature with more weights than its
// method feature holds, a method feature that the file gives no weights, a record count past the
// file's bytes, a needed record missing and a record cut short are refused with a NON-FATAL error
// and a failed read. A record count other than the inventory's, a file feature that no method
// feature names and a feature size below the method's are reported NON-FATAL and reading goes on.

#include <string>

#include "front-end/scoring/obs_base.h"
#include "utilities/memory.h"
#include "utilities/resource_pool.h"

class Feature;
class Mixture;
class MixtRes;
class PackageInventoryRes;
struct HASH_TABLE;
struct LBUF;

inline constexpr int kMixtureWeightsMagic = 25135;
// The older form, without a mixture number in each record.
inline constexpr int kMixtureWeightsOldMagic = 25134;

// One tied state. Weights and mixtures are kept per method feature of the scorer.
struct Distribution : ObsDistribution {
  char *name;
  int number;   // its record's position in the weights file
  int mixture;  // its mixture number, -1 for the vector-quantised method
  int num_features;
  int *sizes;                // weight bytes of each feature that the file gave
  unsigned char **weights;   // per feature, null until read
  Mixture **mixtures;        // per feature

  void SetWeight(int feature, int j, unsigned char weight) { weights[feature][j] = weight; }
  void SetMixture(int feature, Mixture *m) { mixtures[feature] = m; }
};

class DistRes : public UniqueResource, public AccountedObject {
 public:
  // Room for the package's P needed distributions.
  explicit DistRes(int num_needed);
  ~DistRes() override;
  DistRes(const DistRes &) = delete;
  DistRes &operator=(const DistRes &) = delete;

  Distribution *Find(const char *name) const;
  // A new distribution in the block buffer with arrays for the features' sizes; Enter puts it in
  // the hash once it is complete.
  Distribution *Add(const char *name, int number, int mixture, const Feature &features);
  void Enter(Distribution *distribution);

  int num_needed;
  HASH_TABLE *distributions;
  LBUF *block;
};

// Reads the needed distributions of the weights file into the resource: the file's features are
// set in the feature set (MwSetNumFeatures and the rest), each needed record is matched against the
// inventory's next needed number, and its mixture is taken from the mixtures. True when nothing
// was refused.
bool MixtReadDists(DistRes *res, const char *file, const PackageInventoryRes &inventory, const MixtRes &mixtures,
                   Feature *features);

std::string DistributionsIdentifier(const char *base);
// The distributions of base + ".mw" from the pool, checked out to this client: read on first use
// and completed when found. Null on failure. Give it back with ReturnDistributions.
DistRes *LockDistributions(ResourcePoolClient &pool, const char *base, const PackageInventoryRes &inventory,
                           const MixtRes &mixtures, Feature *features);
int ReturnDistributions(ResourcePoolClient &pool, DistRes *res);
