#include "context_models.h"

#include <algorithm>
#include <cstdio>

#include "lexicon/compile/model_names.h"

namespace trainer {
namespace {

struct Counts {
  int model = -1;
  long instances = 0;
  std::vector<double> occupancy[kStates];
  double stays[kStates] = {}, leaves[kStates] = {};
  // Per Gaussian, the posterior-weighted sums of the frames and of their squares (dimension by
  // dimension), kept only when contexts may get Gaussians of their own.
  std::vector<double> sums[kStates], squares[kStates];
};

// The phone's Gaussians of one state moved toward the context's frames: each mean and second
// moment a mix of the frames the Gaussian took and `prior` frames at the phone's own values. They
// are written, never scored here, so only weight, occupancy, mean and variance are kept.
std::vector<Component> OwnGaussians(const State &phone, const Counts &k, int s, const std::vector<double> &weights,
                                    double prior, const std::vector<double> &floor) {
  std::vector<Component> out = phone.components;
  const std::size_t dimension = kDimension;
  for (std::size_t c = 0; c < out.size(); ++c) {
    Component &g = out[c];
    const double n = k.occupancy[s][c];
    g.weight = weights[c];
    g.occupancy = n;
    const double *sum = &k.sums[s][c * dimension], *square = &k.squares[s][c * dimension];
    for (std::size_t i = 0; i < dimension; ++i) {
      const double mean = (sum[i] + prior * g.mean[i]) / (n + prior);
      const double second = (square[i] + prior * (g.variance[i] + g.mean[i] * g.mean[i])) / (n + prior);
      g.mean[i] = mean;
      g.variance[i] = std::max(second - mean * mean, floor[i]);
    }
  }
  return out;
}

}  // namespace

std::set<std::string> ContextNamesOf(const std::map<std::string, std::vector<std::string>> &dictionary,
                                     bool cross_word) {
  // What may stand before a word's first phone and after its last.
  std::set<std::string> before = {"#"}, after = {"#"};
  if (cross_word)
    for (const auto &[word, phones] : dictionary)
      if (!phones.empty() && phones.front() != kPause) before.insert(phones.back()), after.insert(phones.front());
  std::set<std::string> names;
  for (const auto &[word, phones] : dictionary)
    for (std::size_t q = 0; q < phones.size(); ++q) {
      if (phones[q] == kPause) continue;
      const std::set<std::string> lefts = q > 0 ? std::set<std::string>{phones[q - 1]} : before;
      const std::set<std::string> rights = q + 1 < phones.size() ? std::set<std::string>{phones[q + 1]} : after;
      for (const std::string &l : lefts) {
        names.insert(LeftBiphoneName(l, phones[q]));
        for (const std::string &r : rights) names.insert(TriphoneName(l, phones[q], r));
      }
      for (const std::string &r : rights) names.insert(RightBiphoneName(phones[q], r));
    }
  return names;
}

std::vector<ContextModel> TrainContextModels(const PhoneModels &models, const std::vector<const Utterance *> &data,
                                             const std::set<std::string> &wanted, const ContextOptions &options,
                                             bool progress) {
  const int g = models.components();
  std::map<std::string, Counts> counts;
  std::vector<double> posterior(static_cast<std::size_t>(g));
  std::vector<PhoneInContext> phones;
  std::vector<int> phone_of_frame, state_of_frame;
  for (std::size_t n = 0; n < data.size(); ++n) {
    const Utterance &u = *data[n];
    if (models.AlignPhones(u, &phones, &phone_of_frame, &state_of_frame)) {
      std::vector<int> frames_of(phones.size(), 0);
      for (int i : phone_of_frame) ++frames_of[static_cast<std::size_t>(i)];
      // The neighbour across a word's edge: the next word's phone past the pause between them,
      // unless the pause took frames or the utterance ends there. The transcript begins and ends
      // with a pause, so j and j + step stay within it.
      auto across = [&](std::size_t i, int step) -> std::string {
        const std::size_t j = step < 0 ? i - 1 : i + 1;
        if (!options.cross_word || j == 0 || j + 1 == phones.size() || frames_of[j] > 0) return "#";
        return models.models()[static_cast<std::size_t>(phones[step < 0 ? j - 1 : j + 1].model)].name;
      };
      // The wanted names of each phone of the transcript.
      std::vector<std::vector<Counts *>> targets(phones.size());
      for (std::size_t i = 0; i < phones.size(); ++i) {
        const PhoneInContext &c = phones[i];
        if (c.left.empty()) continue;
        const std::string &p = models.models()[static_cast<std::size_t>(c.model)].name;
        const std::string l = c.left == "#" ? across(i, -1) : c.left, r = c.right == "#" ? across(i, 1) : c.right;
        for (const std::string &name : {TriphoneName(l, p, r), LeftBiphoneName(l, p), RightBiphoneName(p, r)}) {
          if (wanted.count(name) == 0) continue;
          Counts &k = counts[name];
          if (k.model < 0) {
            k.model = c.model;
            for (auto &o : k.occupancy) o.assign(static_cast<std::size_t>(g), 0.0);
            if (options.own_gaussians_least > 0)
              for (int s = 0; s < kStates; ++s) {
                k.sums[s].assign(static_cast<std::size_t>(g * kDimension), 0.0);
                k.squares[s].assign(static_cast<std::size_t>(g * kDimension), 0.0);
              }
          }
          ++k.instances;
          targets[i].push_back(&k);
        }
      }
      for (int t = 0; t < u.frame_count(); ++t) {
        const std::vector<Counts *> &to = targets[static_cast<std::size_t>(phone_of_frame[t])];
        if (to.empty()) continue;
        const int s = state_of_frame[t];
        models.ComponentPosteriors(to[0]->model, s, u.frame(t), posterior.data());
        const bool stays = t + 1 < u.frame_count() && phone_of_frame[t + 1] == phone_of_frame[t] &&
                           state_of_frame[t + 1] == s;
        const bool leaves = t + 1 < u.frame_count() && !stays;
        const float *x = u.frame(t);
        for (Counts *k : to) {
          for (int c = 0; c < g; ++c) k->occupancy[s][static_cast<std::size_t>(c)] += posterior[static_cast<std::size_t>(c)];
          k->stays[s] += stays;
          k->leaves[s] += leaves;
          if (k->sums[s].empty()) continue;
          for (int c = 0; c < g; ++c) {
            const double p = posterior[static_cast<std::size_t>(c)];
            if (p < 1e-4) continue;  // what it would add is lost in the prior
            double *sum = &k->sums[s][static_cast<std::size_t>(c * kDimension)];
            double *square = &k->squares[s][static_cast<std::size_t>(c * kDimension)];
            for (int i = 0; i < kDimension; ++i) sum[i] += p * x[i], square[i] += p * x[i] * x[i];
          }
        }
      }
    }
    if (progress && ((n + 1) % 100 == 0 || n + 1 == data.size())) {
      std::fprintf(stderr, "\r  context statistics %zu/%zu", n + 1, data.size());
      if (n + 1 == data.size()) std::fprintf(stderr, "\n");
    }
  }
  std::vector<ContextModel> out;
  for (const auto &[name, k] : counts) {
    if (k.instances < options.least_instances) continue;
    const PhoneModel &phone = models.models()[static_cast<std::size_t>(k.model)];
    ContextModel m;
    m.name = name;
    m.phone = phone.name;
    m.instances = k.instances;
    for (int s = 0; s < kStates; ++s) {
      const State &own = phone.states[s];
      double frames = 0;
      for (double o : k.occupancy[s]) frames += o;
      m.weights[s].resize(static_cast<std::size_t>(g));
      for (int c = 0; c < g; ++c)
        m.weights[s][static_cast<std::size_t>(c)] =
            std::max((k.occupancy[s][static_cast<std::size_t>(c)] + options.prior_frames * own.components[static_cast<std::size_t>(c)].weight) /
                         (frames + options.prior_frames),
                     1e-4);
      // A few transitions' worth of the phone's own self-loop keeps rare contexts near it.
      const double prior = 5.0;
      m.self_loop[s] = std::clamp((k.stays[s] + prior * own.self_loop) / (k.stays[s] + k.leaves[s] + prior), 0.05, 0.95);
      if (options.own_gaussians_least > 0 && k.instances >= options.own_gaussians_least)
        m.components[s] = OwnGaussians(own, k, s, m.weights[s], options.gaussian_prior_frames, models.variance_floor());
    }
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace trainer
