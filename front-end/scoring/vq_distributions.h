#pragma once
// The VQ-distributions file of the vector-quantised scorer, and the resource that holds it: for
// every method feature a table of K rows (one per codeword), a row holding one score byte per
// distribution (a byte b is a ScaledLogProb of -b). Shared through the pool under
// "VqDistRes-" + file.
//
//   int32 F, F strings (int32 length, bytes), int32 D, D strings,
//   per feature: int32 magic 221963, int32 K, K rows of D bytes       (big-endian)
//
// The file is outside input: counts are checked against the bytes really there before anything
// is allocated, and a file that ends early is an error.

#include <string>
#include <vector>

#include "front-end/models/distribution_resource.h"
#include "front-end/scoring/obs_feature_set.h"
#include "utilities/resource_pool.h"

inline constexpr int kVqDistributionsMagic = 221963;
inline constexpr const char *VQ_DIST_ACCOUNT = "DistVqRes";

class DistVqRes : public SharedResource {
 public:
  DistVqRes();
  ~DistVqRes() override;
  DistVqRes(const DistVqRes &) = delete;
  DistVqRes &operator=(const DistVqRes &) = delete;

  Distribution *Find(const char *name) const;
  // Row c of method feature f's table; null when the feature has no table or c is no codeword.
  const unsigned char *Row(int f, int c) const {
    const std::vector<unsigned char> &t = tables[static_cast<std::size_t>(f)];
    if (t.empty() || c < 0 || c >= codebook_sizes[f]) return nullptr;
    return t.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(num_distributions);
  }

  int num_features = 0;       // F: the method's features
  int num_distributions = 0;  // D
  HASH_TABLE *distributions = nullptr;
  std::vector<unsigned char> tables[kObsMaxFeatures];  // K x D bytes each, empty without data
  int codebook_sizes[kObsMaxFeatures] = {};
  LBUF *block = nullptr;
};

// Reads the file for the method features of the set (whose model features it sets); null after a
// NON-FATAL error. Bytes of a feature whose weight is not 1 are scaled and limited to 255.
DistVqRes *VqReadDists(const char *file, Feature *features);

std::string VqDistributionsIdentifier(const char *file);
