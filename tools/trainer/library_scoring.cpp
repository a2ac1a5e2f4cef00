/*
 * The work runs in two stages: set-up builds the scorer from the package and looks up the
 * distribution of every model state once, then each utterance is aligned, read from disk and
 * scored frame by frame. The two halves meet by frame number, so entry t of the alignment is
 * compared with the scorer's frame t. Counts are added to the caller's result without clearing it,
 * and a failure part way leaves the utterances already counted in it.
 */
#include "library_scoring.h"

#include <climits>
#include <memory>

#include "front-end/features/front_end.h"
#include "front-end/scoring/obs_mixt.h"
#include "utilities/config.h"
#include "utilities/resource_pool.h"

namespace trainer {

bool ClassifyWithPackage(const std::string &package_dir, const std::string &corpus_dir, int rate,
                         const PhoneModels &models, const std::vector<Utterance> &utterances, Classification *result,
                         std::string *error) {
  int status = 0;
  VoxiraConfig *config = VoxiraConfigBuild(package_dir.c_str(), &status);
  if (config == nullptr) {
    *error = package_dir + " does not load: status " + std::to_string(status);
    return false;
  }
  // Declared ahead of the pool and the scorer, so it is destroyed after them and the configuration
  // outlives what was built from it on every return path.
  std::unique_ptr<VoxiraConfig, void (*)(VoxiraConfig *)> owned(config, VoxiraConfigFree);
  char inventory[1024], distributions[1024];
  if (VoxiraConfigGetStringParameter(config, "rec.pass1.pp.Inventory", inventory, sizeof inventory) != 0 ||
      VoxiraConfigGetStringParameter(config, "rec.pass1.pp.Distributions", distributions, sizeof distributions) != 0) {
    *error = package_dir + " names no inventory or distributions";
    return false;
  }
  ResourcePool pool;
  ResourcePoolClient client(&pool);
  Vocabulary *names = nullptr;
  std::unique_ptr<ObsBase> scorer(ObsMixtBuild(&client, config, inventory, distributions, &names));
  if (scorer == nullptr || scorer->front_end == nullptr) {
    *error = "the scorer of " + package_dir + " cannot be built";
    return false;
  }
  // Each distribution of the package with the number of its model.
  std::vector<std::pair<const ObsDistribution *, int>> states;
  for (int m = 0; m < static_cast<int>(models.models().size()); ++m)
    for (int s = 0; s < kStates; ++s) {
      // The package writer names distributions the same way, so state 0 of a phone "a" is looked
      // up as "a-0".
      const std::string name = models.models()[m].name + "-" + std::to_string(s);
      const ObsDistribution *d = scorer->ObsFindDist(name.c_str());
      if (d == nullptr) {
        *error = package_dir + " has no distribution " + name;
        return false;
      }
      states.emplace_back(d, m);
    }
  const int pause = models.model_index(kPause);
  for (const Utterance &u : utterances) {
    const std::vector<int> truth = models.AlignedModels(u);
    // An empty alignment means a word outside the dictionary or no path through the states; such
    // an utterance adds to no count.
    if (truth.empty()) continue;
    std::vector<short> samples;
    if (!ReadSamples(corpus_dir, rate, u.name, &samples, error)) return false;
    scorer->InitSentence();
    scorer->front_end->add_samples(static_cast<int>(samples.size()), samples.data());
    scorer->front_end->set_end_of_data();
    for (int t = 0; t < static_cast<int>(truth.size()); ++t) {
      scorer->InitFrame(t);
      int best = -1;
      ScaledLogProb best_score = INT_MIN;
      for (const auto &[d, m] : states) {
        const ScaledLogProb score = scorer->ObsScore(d, t);
        // The strict comparison leaves a tie with the earlier model. If no score rises above
        // INT_MIN, best stays -1, which matches no model, and the frame counts as wrong.
        if (score > best_score) best_score = score, best = m;
      }
      scorer->EndFrame();
      ++result->frames;
      result->correct += best == truth[t];
      if (truth[t] != pause) ++result->speech, result->speech_correct += best == truth[t];
    }
    scorer->EndSentence(nullptr);
  }
  return true;
}

}  // namespace trainer
