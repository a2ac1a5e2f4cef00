#pragma once
// Three-state left-to-right phone models with diagonal Gaussian mixtures per state, trained by
// Viterbi re-estimation: align every utterance to its transcript's state sequence, then estimate
// each state's mixture from the frames aligned to it (soft within the mixture).

#include <map>
#include <string>
#include <vector>

#include "training_data.h"

namespace trainer {

inline constexpr int kStates = 3;
inline constexpr int kMostComponents = 64;  // Gaussians a state
inline constexpr const char *kPause = "-";

struct Component {
  double weight = 1.0;
  double occupancy = 0.0;
  std::vector<double> mean, variance;
  double log_constant = 0.0;  // log weight - (n log 2pi + sum log variance) / 2
};

struct State {
  std::vector<Component> components;
  double self_loop = 0.5;  // probability of staying; 1 - self_loop goes on
};

struct PhoneModel {
  std::string name;
  State states[kStates];
};

// One phone of an utterance's transcript and its neighbours within the word, "#" at the word's
// edges, as the lexicon names context-dependent models; the pause has no neighbours.
struct PhoneInContext {
  int model = -1;
  std::string left, right;
};

class PhoneModels {
 public:
  // Models for the phones that the dictionary uses and the pause model.
  PhoneModels(const std::map<std::string, std::vector<std::string>> &dictionary);

  const std::vector<PhoneModel> &models() const { return models_; }
  // The least variance a Gaussian may have in each dimension (set by the flat start).
  const std::vector<double> &variance_floor() const { return variance_floor_; }
  // The models of the phones that this dictionary uses (and the pause), copied; the words of the
  // dictionary are the copy's. Models trained only for other material stay behind. Every phone
  // of the dictionary must have a model here.
  PhoneModels Subset(const std::map<std::string, std::vector<std::string>> &dictionary) const;
  int model_index(const std::string &name) const;

  // Flat start: every state a single Gaussian of the data's global mean and variance; the first
  // estimate then comes from an even segmentation of each utterance over its states.
  void FlatStart(const std::vector<const Utterance *> &data);
  void EstimateFromEvenSegmentation(const std::vector<const Utterance *> &data);
  // One Viterbi re-estimation; the average log-likelihood per frame of the alignments.
  double Reestimate(const std::vector<const Utterance *> &data, bool progress);
  // Doubles each state's components up to `most`, perturbing the means by a tenth of a deviation:
  // little enough that the likelihood of the next alignment does not fall.
  void Split(int most);
  int components() const;
  // The average log-likelihood per frame of the best alignments of the utterances (held-out ones,
  // say), the models unchanged.
  double AverageLogLikelihood(const std::vector<const Utterance *> &data) const;

  // Log-likelihood of a frame under one state's mixture: the whole mixture (training), or only
  // its best component, as the library's scorer takes it in max mode.
  double StateScore(int model, int state, const float *x, bool best_only = false) const;

  // The frames' model numbers along the best alignment of the utterance to its transcript;
  // empty when the utterance cannot be aligned (fewer frames than states) or a word is unknown.
  std::vector<int> AlignedModels(const Utterance &u) const;
  // The best alignment of the utterance to its transcript: its phones in order, and per frame the
  // index of the phone among them and the state; false when it cannot be aligned.
  bool AlignPhones(const Utterance &u, std::vector<PhoneInContext> *phones, std::vector<int> *phone_of_frame,
                   std::vector<int> *state_of_frame) const;
  // The posteriors of one state's components for a frame, summing to 1, into posterior.
  void ComponentPosteriors(int model, int state, const float *x, double *posterior) const;

 private:
  struct Path {
    std::vector<int> model, state;  // per state of the sequence
    std::vector<bool> optional;     // a model that may be skipped (pauses between words)
    std::vector<int> phone;         // index of the transcript's phone the state belongs to
  };
  bool Sequence(const Utterance &u, Path *path, std::vector<PhoneInContext> *phones = nullptr) const;
  // Best state index of the sequence per frame, and the path's log-likelihood; false if none.
  bool Viterbi(const Utterance &u, const Path &path, std::vector<int> *states, double *score) const;
  void Recompute(Component *c) const;

  std::vector<PhoneModel> models_;
  std::map<std::string, int> index_;
  std::map<std::string, std::vector<std::string>> dictionary_;
  std::vector<double> variance_floor_;
};

}  // namespace trainer
