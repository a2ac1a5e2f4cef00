#pragma once
// Context-dependent phone models: a phone between given neighbours (a triphone "l[p]r", or a left
// "l[p]" or right "[p]r" biphone) with mixture weights and self-loops of its own over the
// Gaussians of the phone's states. Tied to the phone's Gaussians they need little data: each is
// estimated from the frames that the phone models align to the phone in that context, smoothed
// toward the phone's own weights, and only contexts seen often enough are kept; the lexicon falls
// back from a missing triphone to a biphone and to the phone.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "phone_models.h"

namespace trainer {

struct ContextModel {
  std::string name, phone;
  std::vector<double> weights[kStates];  // one per Gaussian of the phone's state
  double self_loop[kStates] = {0.5, 0.5, 0.5};
  long instances = 0;  // occurrences in the training data
  // Gaussians of its own, the phone's moved toward the context's frames, for a context seen often
  // enough; empty where the model shares the phone's. The weights above weigh them alike.
  std::vector<Component> components[kStates];
};

struct ContextOptions {
  int least_instances = 30;   // fewer occurrences than this: no model, the lexicon backs off
  double prior_frames = 20.0;  // weight of the phone's own mixture weights, in frames
  // Across words, as grammars expanded for cross-word models name them: a phone at a word's edge
  // takes the neighbouring word's phone as its context, or "#" where a pause lies between them
  // (the alignment tells) or the utterance begins or ends. Without, every word edge is "#".
  bool cross_word = false;
  // Contexts seen at least this often get Gaussians of their own (0: none does): means and
  // variances estimated from the context's frames, smoothed toward the phone's by this many frames.
  long own_gaussians_least = 0;
  double gaussian_prior_frames = 50.0;
};

// The model names in context that the dictionary's words can ask for, every phone's triphone and
// both biphones, with "#" at a word's edges and, across words, any word's phone next to them.
std::set<std::string> ContextNamesOf(const std::map<std::string, std::vector<std::string>> &dictionary,
                                     bool cross_word = false);

// The models of the wanted names that the data holds often enough, in name order. The phone
// models align the data; their components are the ones re-weighted.
std::vector<ContextModel> TrainContextModels(const PhoneModels &models, const std::vector<const Utterance *> &data,
                                             const std::set<std::string> &wanted, const ContextOptions &options,
                                             bool progress);

}  // namespace trainer
