#pragma once
// Cohorts databases for the verifier tests, written with the model-package writer: seeded
// mixtures of one shape, their variances kept away from 1.0.

#include <cstdint>
#include <string>
#include <vector>

#include "cohort_models.h"
#include "model_records.h"
#include "support/sv_mixtures.h"
#include "support/temp_dir.h"

namespace sv_test {

namespace mw = model_writer;

// One entry per label, each a seeded mixture of G Gaussians of dimension D.
inline std::vector<mw::LabeledMixture> Models(const std::vector<std::string> &labels, int G = 2, int D = 3,
                                              std::uint32_t seed = 1) {
  std::vector<mw::LabeledMixture> entries;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    mivra_test::EvcvPtr e = mivra_test::RandomMixture(G, D, seed + static_cast<std::uint32_t>(k));
    entries.push_back(cohort_tool::ToLabeledMixture(labels[k], e.get()));
  }
  return entries;
}

inline std::string WriteDatabase(const mivra_test::TempDir &dir, const std::vector<mw::LabeledMixture> &entries,
                                 std::int32_t version = 1, const std::string &name = "cohorts.db") {
  const std::string path = dir.File(name);
  mw::WriteBytes(path, mw::CohortsDatabaseFile(entries, version));
  return path;
}

}  // namespace sv_test
