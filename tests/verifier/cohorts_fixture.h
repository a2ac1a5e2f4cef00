#pragma once
// Cohorts databases for the verifier tests, written with the model-package writer: a root model
// and cohorts derived from it (so that their Gaussians correspond), first variances kept away
// from 1.0.

#include <cstdint>
#include <string>
#include <vector>

#include "model_records.h"
#include "support/sv_mixtures.h"
#include "support/temp_dir.h"

namespace sv_test {

namespace mw = model_writer;

inline mw::LabeledMixture Entry(const std::string &label, const EXT_VECTOR_OF_CD_VECTORS *e) {
  mw::LabeledMixture entry;
  entry.label = label;
  entry.header.extra1 = e->weight_exponent;
  entry.header.extra2 = 0.0f;
  for (int g = 0; g < e->m; ++g) {
    const CONT_DIST *c = e->gaussians[g];
    entry.header.weights.push_back(e->weights[g]);
    entry.header.log_weights.push_back(e->log_weights[g]);
    entry.header.extras.push_back(c->occupancy);
    entry.header.extra2 += c->occupancy;
    mw::Gaussian out;
    out.occupancy = c->occupancy;
    out.constant = c->constant;
    out.mean.assign(c->mean, c->mean + c->n);
    out.variance.assign(c->variances, c->variances + c->n);
    out.first_order = mw::FirstOrderSums(out);
    out.second_order = mw::SecondOrderSums(out);
    entry.gaussians.push_back(out);
  }
  return entry;
}

// One entry per label, each a seeded mixture of G Gaussians of dimension D.
inline std::vector<mw::LabeledMixture> Models(const std::vector<std::string> &labels, int G = 2, int D = 3,
                                              std::uint32_t seed = 1) {
  std::vector<mw::LabeledMixture> entries;
  for (std::size_t k = 0; k < labels.size(); ++k) {
    mivra_test::EvcvPtr e = mivra_test::RandomMixture(G, D, seed + static_cast<std::uint32_t>(k));
    entries.push_back(Entry(labels[k], e.get()));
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
