#pragma once
// A small model package written by the package writer, and the whole load of its resources
// through a pool, for the resource tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "description.h"
#include "front-end/models/distribution_resource.h"
#include "front-end/models/mixture_resource.h"
#include "front-end/scoring/obs_feature_set.h"
#include "front-end/models/package_inventory.h"
#include "model_records.h"
#include "package.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/resource_pool.h"

namespace resources_test {

namespace mw = model_writer;

// Two three-state phones and a one-state pause, three mixtures of two 2-dimensional Gaussians
// and a fourth that nothing needs.
inline constexpr const char kPackage[] = R"(version 4
feature frame_single_feature 2 2 1.0 500000000
mixture 0
  gaussian 1 mean 0 0 var 1 1
  gaussian 1 mean 1 1 var 1 1
mixture 1
  gaussian 2 mean 0.5 -0.5 var 0.25 4
  gaussian 1 mean 2 2 var 1 1
mixture 2
  gaussian 1 mean -1 -1 var 2 2
  gaussian 1 mean 3 3 var 1 1
mixture 3 not-needed
  gaussian 1 mean 9 9 var 1 1
  gaussian 1 mean 8 8 var 1 1
distribution aa-0 0 7 7
distribution aa-1 0 7 7
distribution aa-2 0 6 8
distribution iy-0 1 7 7
distribution iy-1 1 7 7
distribution iy-2 1 200 100
distribution --0 2 1 20
model aa states 0 1 2 from 0 0 1 1 2 to 0 1 1 2 2 logprob -6932 -6932 -6932 -6932 -6932 exit -6932
model iy states 3 4 5 from 0 0 1 1 2 to 0 1 1 2 2 logprob -6932 -6932 -6932 -6932 -6932 exit -6932
model - states 6 from 0 to 0 logprob -6932 exit -6932
)";

inline mw::Package ParsePackage(const std::string &text = kPackage) {
  mw::Package package;
  std::string error;
  EXPECT_TRUE(mw::ParseDescription(text, &package, &error)) << error;
  return package;
}

// The scorer's feature set that the package's configuration describes.
inline void SetFeatures(Feature *features, int size = 2, float weight = 1.0f,
                        const char *name = "frame_single_feature") {
  features->n = 1;
  features->SetName(0, name);
  features->SetSize(0, size);
  features->SetWeight(0, weight);
}

// The messages of the captured error stream, one each: a message runs to its line end or to the
// next message (some have no line end), and counter output between them is dropped.
inline std::vector<std::string> MessageLines(mivra_test::OutputCapture &capture) {
  static const char *const kPrefixes[] = {"INFO: ", "NON-FATAL ERROR: ", "WARNING: "};
  const std::string &text = capture.err();
  auto next_prefix = [&](std::size_t from) {
    std::size_t best = std::string::npos;
    for (const char *p : kPrefixes) best = std::min(best, text.find(p, from));
    return best;
  };
  std::vector<std::string> lines;
  for (std::size_t at = next_prefix(0); at != std::string::npos;) {
    const std::size_t next = next_prefix(at + 1);
    const std::size_t end = std::min(next, text.find('\n', at));
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = next;
  }
  return lines;
}

class PackageTest : public ::testing::Test {
 protected:
  void Write(const mw::Package &package) {
    std::string error;
    ASSERT_TRUE(mw::WritePackage(package, dir_.path().string(), &error)) << error;
  }
  std::string Inventory() const { return dir_.File("models/inventory"); }
  std::string Base() const { return dir_.File("models/genone"); }
  std::string Models() const { return dir_.File("models/phonetic-models"); }

  // Inventory, mixtures and distributions through the pool, the unique ones given back; true
  // when all three loaded.
  bool LoadAll(ResourcePool *pool, Feature *features, PackageInventoryRes **inventory_out = nullptr,
               MixtRes **mixtures_out = nullptr, DistRes **distributions_out = nullptr) {
    ResourcePoolClient client(pool);
    PackageInventoryRes *inventory = GetPackageInventory(client, Inventory().c_str(), nullptr);
    if (inventory_out != nullptr) *inventory_out = inventory;
    if (inventory == nullptr) return false;
    MixtRes *mixtures = LockMixtures(client, Base().c_str(), *inventory, nullptr, nullptr);
    if (mixtures_out != nullptr) *mixtures_out = mixtures;
    if (mixtures == nullptr) return false;
    DistRes *distributions = LockDistributions(client, Base().c_str(), *inventory, *mixtures, features);
    if (distributions_out != nullptr) *distributions_out = distributions;
    if (distributions != nullptr) {
      EXPECT_EQ(ReturnDistributions(client, distributions), RESOURCE_POOL_OK);
    }
    EXPECT_EQ(ReturnMixtures(client, mixtures), RESOURCE_POOL_OK);
    return distributions != nullptr;
  }

  mivra_test::TempDir dir_;
};

}  // namespace resources_test
