#pragma once
// Background and cohort models: a root mixture trained from scratch on every background frame,
// cohorts adapted from it per gender and channel, their cohorts-database file, and the mean frame
// score by which an utterance is matched to a cohort.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "front-end/models/gaussian_mixture.h"
#include "model_records.h"

namespace cohort_tool {

using Frames = std::vector<std::vector<float>>;

struct CohortTraining {
  int gaussians = 32;
  int vq_iterations = 10;
  int em_iterations = 10;
  float weak_fraction = 0.3f;
  float relevance = 16.0f;
  int hard = 0;
  std::uint32_t seed = 1;
};

// Owned models with their labels, the root ("GX00") last.
class CohortSet {
 public:
  CohortSet() = default;
  ~CohortSet();
  CohortSet(const CohortSet &) = delete;
  CohortSet &operator=(const CohortSet &) = delete;
  void Add(const std::string &label, EXT_VECTOR_OF_CD_VECTORS *model);
  const std::vector<std::string> &labels() const { return labels_; }
  const std::vector<EXT_VECTOR_OF_CD_VECTORS *> &models() const { return models_; }

 private:
  std::vector<std::string> labels_;
  std::vector<EXT_VECTOR_OF_CD_VECTORS *> models_;
};

// The label of a cohort: "G", the gender and the channel in two digits ("GM01").
std::string CohortLabel(char gender, int channel);

// Trains the root on all frames and adapts one cohort per (gender, channel) group from it.
bool TrainCohorts(const Frames &all, const std::map<std::pair<char, int>, Frames> &groups,
                  const CohortTraining &options, CohortSet *set, std::string *error);

// The writer's form of a mixture.
model_writer::LabeledMixture ToLabeledMixture(const std::string &label, const EXT_VECTOR_OF_CD_VECTORS *e);

// Mean over the frames of ln sum_g w_g N(x; g); -1e30 without frames.
double MeanFrameScore(const EXT_VECTOR_OF_CD_VECTORS *e, const Frames &frames);

}  // namespace cohort_tool
