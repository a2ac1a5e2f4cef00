/*
 * Trains a root Gaussian mixture on all frames, adapts a copy of it to each gender and channel
 * group, and prepares the results for writing or scoring. Frames are first copied into the vector
 * form the training calls take, and those copies live only as long as the training needs them.
 * Finished models pass into a CohortSet, which frees them, so pointers taken from it are valid
 * only while the set exists.
 */
#include "cohort_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "front-end/dsp/f_vector.h"
#include "verifier/evcv.h"
#include "verifier/evcv_training.h"
#include "verifier/sv_random.h"

namespace cohort_tool {

namespace {

// The frames as the feature vectors that training takes.
class FrameVectors {
 public:
  explicit FrameVectors(const Frames &frames) {
    for (const std::vector<float> &f : frames) {
      F_VECTOR *v = alloc_f_vector(static_cast<int>(f.size()));
      for (std::size_t d = 0; d < f.size(); ++d) v->values[d] = f[d];
      vectors_.push_back(v);
    }
  }
  ~FrameVectors() {
    for (F_VECTOR *v : vectors_) free_f_vector(v);
  }
  // A copy would hold the same vector pointers, and both destructors would free them.
  FrameVectors(const FrameVectors &) = delete;
  FrameVectors &operator=(const FrameVectors &) = delete;
  const F_VECTOR *const *data() const { return vectors_.data(); }
  int size() const { return static_cast<int>(vectors_.size()); }

 private:
  std::vector<F_VECTOR *> vectors_;
};

}  // namespace

CohortSet::~CohortSet() {
  for (EXT_VECTOR_OF_CD_VECTORS *m : models_) evcv_free(m);
}

// Takes ownership of the model, which the destructor frees. Labels and models are pushed together,
// so one index serves both lists.
void CohortSet::Add(const std::string &label, EXT_VECTOR_OF_CD_VECTORS *model) {
  labels_.push_back(label);
  models_.push_back(model);
}

std::string CohortLabel(char gender, int channel) {
  char label[8];
  // The modulo keeps the channel to two digits, so 7 gives "07" and 107 gives "07" as well.
  std::snprintf(label, sizeof label, "G%c%02d", gender, channel % 100);
  return label;
}

bool TrainCohorts(const Frames &all, const std::map<std::pair<char, int>, Frames> &groups,
                  const CohortTraining &options, CohortSet *set, std::string *error) {
  const FrameVectors frames(all);
  SvRandom random(options.seed);
  EXT_VECTOR_OF_CD_VECTORS *root =
      evcv_train_from_scratch(frames.data(), frames.size(), options.gaussians, options.vq_iterations,
                              options.em_iterations, options.hard, options.weak_fraction, &random);
  if (root == nullptr) {
    *error = "the root model cannot be trained from " + std::to_string(all.size()) + " frames";
    return false;
  }
  // The map's order puts cohorts in the set by gender, then channel. The root stays outside the
  // set during this loop because each cohort is copied and adapted from it.
  for (const auto &[key, group] : groups) {
    const FrameVectors g(group);
    EXT_VECTOR_OF_CD_VECTORS *cohort = evcv_copy(root);
    if (evcv_adapt(g.data(), g.size(), cohort, root, 0, options.relevance, options.hard, 1, 1, 1) != 0) {
      // Neither model belongs to the set yet, so both are freed here; cohorts added in earlier
      // rounds stay with the set.
      evcv_free(cohort);
      evcv_free(root);
      *error = "cohort " + CohortLabel(key.first, key.second) + " cannot be adapted";
      return false;
    }
    set->Add(CohortLabel(key.first, key.second), cohort);
  }
  set->Add("GX00", root);
  return true;
}

model_writer::LabeledMixture ToLabeledMixture(const std::string &label, const EXT_VECTOR_OF_CD_VECTORS *e) {
  model_writer::LabeledMixture entry;
  entry.label = label;
  entry.header.extra1 = e->weight_exponent;
  entry.header.extra2 = 0.0f;
  for (int g = 0; g < e->m; ++g) {
    const CONT_DIST *c = e->gaussians[g];
    entry.header.weights.push_back(e->weights[g]);
    entry.header.log_weights.push_back(e->log_weights[g]);
    entry.header.extras.push_back(c->occupancy);
    // Accumulates the total occupancy: components with 10 and 30 give extras of 10 and 30 and an
    // extra2 of 40.
    entry.header.extra2 += c->occupancy;
    model_writer::Gaussian out;
    out.occupancy = c->occupancy;
    out.constant = c->constant;
    out.mean.assign(c->mean, c->mean + c->n);
    out.variance.assign(c->variances, c->variances + c->n);
    out.inverse_deviation.assign(c->inverse_deviations, c->inverse_deviations + c->n);
    // Both sums are computed from out itself, so its occupancy, mean and variance have to be
    // filled in first.
    out.first_order = model_writer::FirstOrderSums(out);
    out.second_order = model_writer::SecondOrderSums(out);
    entry.gaussians.push_back(out);
  }
  return entry;
}

double MeanFrameScore(const EXT_VECTOR_OF_CD_VECTORS *e, const Frames &frames) {
  // Avoids dividing by zero, and the very low value loses to any ordinary score.
  if (frames.empty()) return -1e30;
  std::vector<float> scores(static_cast<std::size_t>(e->m));
  std::vector<float> posteriors(static_cast<std::size_t>(e->m));
  double total = 0.0;
  for (const std::vector<float> &x : frames) {
    evcv_posteriors(e, x.data(), scores.data(), posteriors.data());
    // Taking out the largest log score before exp prevents underflow. With two scores of -1000,
    // exp(-1000) would be 0 and its log minus infinity; here the sum is 2 and the frame gives
    // -1000 + ln 2, about -999.31.
    double best = -1e30;
    for (float s : scores) best = std::max(best, static_cast<double>(s));
    double sum = 0.0;
    for (float s : scores) sum += std::exp(static_cast<double>(s) - best);
    total += best + std::log(sum);
  }
  return total / static_cast<double>(frames.size());
}

}  // namespace cohort_tool
