/*
 * Each utterance becomes a linear chain of model states, which Viterbi aligns to the frames;
 * training, evaluation and the alignment queries all go through that pair. FlatStart must come
 * first, since it gives every state its one Gaussian and sets the variance floor that later
 * estimates use. EstimateFromEvenSegmentation then makes the states differ, and Reestimate and
 * Split alternate to refine and multiply the Gaussians. Each Gaussian caches a log constant that
 * scoring reads, so a change of weight or variance has to be followed by Recompute.
 */
#include "phone_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace trainer {
namespace {

constexpr double kLog2Pi = 1.8378770664093453;
// Marks a chain position that no path has reached; adding a finite log probability to it leaves it
// unreached.
constexpr double kNone = -std::numeric_limits<double>::infinity();

// Reestimate keeps one per Gaussian for the weighted sums and a separate one per state for stays
// and leaves, whose vectors remain empty.
struct Accumulator {
  double occupancy = 0, stays = 0, leaves = 0;
  std::vector<double> sum, squares;
};

void ShowProgress(std::size_t done, std::size_t total) {
  const int width = 40;
  const int filled = static_cast<int>(width * done / std::max<std::size_t>(total, 1));
  std::fprintf(stderr, "\r  [%s%s] %zu/%zu", std::string(filled, '#').c_str(), std::string(width - filled, '.').c_str(),
               done, total);
  if (done == total) std::fprintf(stderr, "\n");
}

}  // namespace

PhoneModels::PhoneModels(const std::map<std::string, std::vector<std::string>> &dictionary)
    : dictionary_(dictionary) {
  // The set drops phones shared between words and fixes the numbering in name order. The pause is
  // put in by hand, so at least one model exists even for an empty dictionary.
  std::set<std::string> names = {kPause};
  for (const auto &[word, phones] : dictionary) names.insert(phones.begin(), phones.end());
  for (const std::string &name : names) {
    index_[name] = static_cast<int>(models_.size());
    models_.push_back(PhoneModel{name, {}});
  }
}

// Models are copied by name because the smaller dictionary numbers them afresh: with "b" gone, "c"
// moves down by one. Indices from one object must therefore not be used with the other.
PhoneModels PhoneModels::Subset(const std::map<std::string, std::vector<std::string>> &dictionary) const {
  PhoneModels subset(dictionary);
  for (PhoneModel &m : subset.models_) {
    const int from = model_index(m.name);
    if (from >= 0) m = models_[static_cast<std::size_t>(from)];
  }
  subset.variance_floor_ = variance_floor_;
  return subset;
}

int PhoneModels::model_index(const std::string &name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

// The first state speaks for all of them. This holds because FlatStart and Split treat every state
// alike.
int PhoneModels::components() const { return static_cast<int>(models_[0].states[0].components.size()); }

// Caches the part of the log density that does not depend on the frame: the log weight minus half
// of the dimension times log 2 pi plus the log determinant, which for a diagonal covariance is the
// sum of the log variances.
void PhoneModels::Recompute(Component *c) const {
  double log_det = 0;
  for (double v : c->variance) log_det += std::log(v);
  c->log_constant = std::log(c->weight) - 0.5 * (kDimension * kLog2Pi + log_det);
}

// Lays out pause, words, pause, with an optional pause between words. A single word of three
// phones gives five models and, at three states each, 15 positions. The phone number stored at
// each position indexes the phones list, so both grow together in add. On an unknown word it
// returns false with the outputs partly filled.
bool PhoneModels::Sequence(const Utterance &u, Path *path, std::vector<PhoneInContext> *phones) const {
  int count = 0;
  auto add = [&](int model, bool optional, const std::string &left, const std::string &right) {
    for (int s = 0; s < kStates; ++s) {
      path->model.push_back(model);
      path->state.push_back(s);
      path->optional.push_back(optional);
      path->phone.push_back(count);
    }
    if (phones != nullptr) phones->push_back({model, left, right});
    ++count;
  };
  const int pause = model_index(kPause);
  add(pause, false, "", "");
  for (std::size_t w = 0; w < u.words.size(); ++w) {
    const auto it = dictionary_.find(u.words[w]);
    if (it == dictionary_.end()) return false;
    if (w > 0) add(pause, true, "", "");
    const std::vector<std::string> &word = it->second;
    // Contexts stop at the word's own edges here: the first phone gets "#" on its left and the
    // last one "#" on its right, whatever the neighbouring words are.
    for (std::size_t q = 0; q < word.size(); ++q)
      add(model_index(word[q]), false, q > 0 ? word[q - 1] : "#", q + 1 < word.size() ? word[q + 1] : "#");
  }
  add(pause, false, "", "");
  return true;
}

// The weighted log-likelihood of x under each component into scores; the best of them.
static double ComponentScores(const State &state, const float *x, double *scores) {
  double best = kNone;
  for (std::size_t k = 0; k < state.components.size(); ++k) {
    const Component &c = state.components[k];
    double d = c.log_constant;
    for (int i = 0; i < kDimension; ++i) {
      const double e = x[i] - c.mean[i];
      d -= 0.5 * e * e / c.variance[i];
    }
    best = std::max(best, scores[k] = d);
  }
  return best;
}

// Adds likelihoods in the log domain relative to the best one, so the largest exponential is 1 and
// the sum cannot underflow. Two components at -1000 would both become 0 if exponentiated directly;
// here the sum is 2 and the result -1000 + 0.693 = -999.307. The state may hold at most
// kMostComponents Gaussians, the size of the stack buffer.
double PhoneModels::StateScore(int model, int state, const float *x, bool best_only) const {
  const std::vector<Component> &components = models_[model].states[state].components;
  double scores[kMostComponents];
  const double best = ComponentScores(models_[model].states[state], x, scores);
  if (best_only || best == kNone) return best;
  double sum = 0;
  for (std::size_t k = 0; k < components.size(); ++k) sum += std::exp(scores[k] - best);
  return best + std::log(sum);
}

bool PhoneModels::Viterbi(const Utterance &u, const Path &path, std::vector<int> *states, double *score) const {
  const int frames = u.frame_count(), n = static_cast<int>(path.model.size());
  // A cheap early exit, not the exact limit: even with every optional pause skipped, more than
  // half the positions need a frame when each word has a phone. It also turns away an utterance
  // without frames before the first emission is read. The exact test is whether the last position
  // was reached.
  if (frames < n / 2) return false;
  // Emission scores once per distinct (model, state) of the sequence.
  std::map<int, int> column;
  std::vector<int> column_of(n);
  for (int j = 0; j < n; ++j) {
    // Packs model and state into one number that is unpacked below: with three states, model 4
    // state 2 gives 14, and 14 / 3 = 4, 14 % 3 = 2. Repeated phones and the pauses share a column,
    // so their scores are computed once a frame.
    const int key = path.model[j] * kStates + path.state[j];
    column_of[j] = column.emplace(key, static_cast<int>(column.size())).first->second;
  }
  std::vector<double> emission(static_cast<std::size_t>(frames) * column.size());
  for (int t = 0; t < frames; ++t)
    for (const auto &[key, c] : column)
      emission[static_cast<std::size_t>(t) * column.size() + c] = StateScore(key / kStates, key % kStates, u.frame(t));
  auto log_stay = [&](int j) { return std::log(models_[path.model[j]].states[path.state[j]].self_loop); };
  auto log_leave = [&](int j) { return std::log(1.0 - models_[path.model[j]].states[path.state[j]].self_loop); };
  std::vector<double> previous(n, kNone), current(n);
  std::vector<int> back(static_cast<std::size_t>(frames) * n, -1);
  // Only the first position is open at frame 0, so every path begins in the opening pause.
  previous[0] = emission[column_of[0]];
  for (int t = 1; t < frames; ++t) {
    for (int j = 0; j < n; ++j) {
      // Staying is the starting candidate and the others must beat it strictly, so ties keep the
      // path where it is.
      double best = previous[j] + log_stay(j);
      int from = j;
      if (j > 0 && previous[j - 1] + log_leave(j - 1) > best) {
        best = previous[j - 1] + log_leave(j - 1);
        from = j - 1;
      }
      // Into the first state of a model, past an optional model just before it.
      if (path.state[j] == 0 && j >= kStates + 1 && path.optional[j - 1]) {
        // With three states, if a phone fills 3 to 5 and an optional pause 6 to 8, position 9 can
        // also be entered from 5. The skip costs the same leaving probability as stepping into the
        // pause would.
        const int k = j - kStates - 1;
        if (previous[k] + log_leave(k) > best) {
          best = previous[k] + log_leave(k);
          from = k;
        }
      }
      current[j] = best == kNone ? kNone : best + emission[static_cast<std::size_t>(t) * column.size() + column_of[j]];
      back[static_cast<std::size_t>(t) * n + j] = from;
    }
    std::swap(previous, current);
  }
  // The path has to end in the last state of the closing pause; that position is still unreached
  // when there are fewer frames than the shortest route has states.
  if (previous[n - 1] == kNone) return false;
  *score = previous[n - 1];
  states->assign(frames, 0);
  int j = n - 1;
  // Row t of back holds the position occupied at t - 1, so the walk reads it after storing frame t
  // and stops before row 0, which has no predecessor.
  for (int t = frames - 1; t >= 0; --t) {
    (*states)[t] = j;
    if (t > 0) j = back[static_cast<std::size_t>(t) * n + j];
  }
  return true;
}

// Gives every state the same Gaussian, the mean and variance of all the data, so any difference
// between states comes from the later passes.
void PhoneModels::FlatStart(const std::vector<const Utterance *> &data) {
  std::vector<double> sum(kDimension, 0), squares(kDimension, 0);
  double count = 0;
  for (const Utterance *u : data)
    for (int t = 0; t < u->frame_count(); ++t, ++count)
      for (int i = 0; i < kDimension; ++i) {
        sum[i] += u->frame(t)[i];
        squares[i] += static_cast<double>(u->frame(t)[i]) * u->frame(t)[i];
      }
  Component global;
  global.occupancy = count;
  global.mean.resize(kDimension);
  global.variance.resize(kDimension);
  variance_floor_.resize(kDimension);
  for (int i = 0; i < kDimension; ++i) {
    global.mean[i] = sum[i] / count;
    // Keeps a dimension that never varies from getting variance 0, which would break both the
    // division and the logarithm in scoring.
    global.variance[i] = std::max(squares[i] / count - global.mean[i] * global.mean[i], 1e-6);
    // One hundredth of the global variance is a tenth of the standard deviation: a global variance
    // of 4 gives a floor of 0.04. Without it a Gaussian fitted to a few similar frames could
    // shrink until its density swamped the others.
    variance_floor_[i] = 0.01 * global.variance[i];
  }
  Recompute(&global);
  for (PhoneModel &m : models_)
    for (State &s : m.states) s.components = {global};
}

// Supplies a first alignment without any scoring, by sharing out each utterance's frames evenly
// along its chain. It writes component 0 only, so it belongs between FlatStart and the first
// Split, and it leaves the self-loops alone.
void PhoneModels::EstimateFromEvenSegmentation(const std::vector<const Utterance *> &data) {
  std::vector<Accumulator> acc(models_.size() * kStates);
  for (Accumulator &a : acc) a.sum.assign(kDimension, 0), a.squares.assign(kDimension, 0);
  for (const Utterance *u : data) {
    Path path;
    if (!Sequence(*u, &path)) continue;
    const int n = static_cast<int>(path.model.size()), frames = u->frame_count();
    for (int t = 0; t < frames; ++t) {
      // With 9 positions and 90 frames, frames 0 to 9 go to position 0 and frame 89 to 89 * 9 / 90
      // = 8. Optional pauses get their share too, and with fewer frames than positions some
      // positions get none.
      const int j = std::min(n - 1, t * n / frames);
      Accumulator &a = acc[path.model[j] * kStates + path.state[j]];
      a.occupancy += 1;
      for (int i = 0; i < kDimension; ++i) {
        a.sum[i] += u->frame(t)[i];
        a.squares[i] += static_cast<double>(u->frame(t)[i]) * u->frame(t)[i];
      }
    }
  }
  for (std::size_t k = 0; k < acc.size(); ++k) {
    const Accumulator &a = acc[k];
    if (a.occupancy < 2) continue;  // keeps the global statistics
    Component &c = models_[k / kStates].states[k % kStates].components[0];
    c.occupancy = a.occupancy;
    for (int i = 0; i < kDimension; ++i) {
      c.mean[i] = a.sum[i] / a.occupancy;
      // The variance is the mean square minus the squared mean: values 1 and 3 give 10 / 2 - 2 * 2
      // = 1. The new mean must be in place first.
      c.variance[i] = std::max(a.squares[i] / a.occupancy - c.mean[i] * c.mean[i], variance_floor_[i]);
    }
    Recompute(&c);
  }
}

// One training pass: frames are assigned to states outright by the best path, then shared among
// that state's Gaussians by posterior. Parameters change only after all utterances are read, so
// the returned average describes the models as they were on entry, not after the update.
// Utterances that cannot be aligned contribute nothing.
double PhoneModels::Reestimate(const std::vector<const Utterance *> &data, bool progress) {
  const int g = components();
  std::vector<std::vector<Accumulator>> acc(models_.size() * kStates, std::vector<Accumulator>(g));
  std::vector<Accumulator> transitions(models_.size() * kStates);
  for (auto &state : acc)
    for (Accumulator &a : state) a.sum.assign(kDimension, 0), a.squares.assign(kDimension, 0);
  double total = 0;
  long frames = 0;
  std::vector<double> posterior(g);
  for (std::size_t n = 0; n < data.size(); ++n) {
    const Utterance &u = *data[n];
    Path path;
    std::vector<int> aligned;
    double score = 0;
    if (Sequence(u, &path) && Viterbi(u, path, &aligned, &score)) {
      total += score;
      frames += u.frame_count();
      for (int t = 0; t < u.frame_count(); ++t) {
        const int j = aligned[t];
        const int key = path.model[j] * kStates + path.state[j];
        // Soft assignment among the state's components.
        ComponentPosteriors(path.model[j], path.state[j], u.frame(t), posterior.data());
        for (int k = 0; k < g; ++k) {
          const double p = posterior[k];
          Accumulator &a = acc[key][k];
          a.occupancy += p;
          for (int i = 0; i < kDimension; ++i) {
            a.sum[i] += p * u.frame(t)[i];
            a.squares[i] += p * u.frame(t)[i] * u.frame(t)[i];
          }
        }
        // The last frame has no successor and so counts as neither. A jump over an optional pause
        // counts as leaving, like a step to the next position.
        if (t + 1 < u.frame_count()) (aligned[t + 1] == j ? transitions[key].stays : transitions[key].leaves) += 1;
      }
    }
    if (progress && ((n + 1) % 25 == 0 || n + 1 == data.size())) ShowProgress(n + 1, data.size());
  }
  for (std::size_t key = 0; key < acc.size(); ++key) {
    State &state = models_[key / kStates].states[key % kStates];
    double occupancy = 0;
    for (const Accumulator &a : acc[key]) occupancy += a.occupancy;
    // A state that no frame was aligned to keeps its Gaussians, weights and self-loop, which also
    // avoids dividing by zero below.
    if (occupancy < 1) continue;
    const Accumulator &tr = transitions[key];
    // Half a count is added to each side, so 7 stays and 3 leaves give 7.5 / 11 = 0.68. The clamp
    // keeps both the staying and the leaving probability above zero, as Viterbi takes the
    // logarithm of each; 0 stays in 20 would give 0.024 and is raised to 0.05.
    if (tr.stays + tr.leaves > 0) state.self_loop = std::clamp((tr.stays + 0.5) / (tr.stays + tr.leaves + 1), 0.05, 0.95);
    for (int k = 0; k < g; ++k) {
      const Accumulator &a = acc[key][k];
      Component &c = state.components[k];
      // The floor keeps the log weight finite and lets a starved Gaussian gain frames again in a
      // later pass. Weights that were raised can make the state's total slightly more than 1.
      c.weight = std::max(a.occupancy / occupancy, 1e-4);
      c.occupancy = a.occupancy;
      // Too little data for a component: keep its parameters, with its small weight.
      if (a.occupancy >= 3) {
        for (int i = 0; i < kDimension; ++i) {
          c.mean[i] = a.sum[i] / a.occupancy;
          c.variance[i] = std::max(a.squares[i] / a.occupancy - c.mean[i] * c.mean[i], variance_floor_[i]);
        }
      }
      // Needed even where mean and variance were kept, because the weight has changed.
      Recompute(&c);
    }
  }
  return frames > 0 ? total / static_cast<double>(frames) : kNone;
}

// Scores the best path, transitions included, with the same measure as Reestimate but changing
// nothing. Utterances without an alignment drop out of both the total and the frame count, and if
// none aligns the result is minus infinity.
double PhoneModels::AverageLogLikelihood(const std::vector<const Utterance *> &data) const {
  double total = 0;
  long frames = 0;
  for (const Utterance *u : data) {
    Path path;
    std::vector<int> aligned;
    double score = 0;
    if (Sequence(*u, &path) && Viterbi(*u, path, &aligned, &score)) total += score, frames += u->frame_count();
  }
  return frames > 0 ? total / static_cast<double>(frames) : kNone;
}

void PhoneModels::Split(int most) {
  for (PhoneModel &m : models_)
    for (State &s : m.states) {
      // A state already too large to double within the limit is left whole: Split(8) takes 4
      // Gaussians to 8 and leaves 8 as they are.
      if (static_cast<int>(s.components.size()) * 2 > most) continue;
      std::vector<Component> split;
      for (const Component &c : s.components)
        for (double sign : {-0.1, 0.1}) {
          Component half = c;
          half.weight = c.weight / 2;
          half.occupancy = c.occupancy / 2;
          for (int i = 0; i < kDimension; ++i) half.mean[i] += sign * std::sqrt(c.variance[i]);
          Recompute(&half);
          split.push_back(half);
        }
      s.components = split;
    }
}

// Translates chain positions into an index into phones and a state within that phone. An optional
// pause that the path skipped is still listed in phones, but no frame points to it. On failure
// phones may hold a partial list, while the two frame vectors are untouched.
bool PhoneModels::AlignPhones(const Utterance &u, std::vector<PhoneInContext> *phones, std::vector<int> *phone_of_frame,
                              std::vector<int> *state_of_frame) const {
  Path path;
  std::vector<int> aligned;
  double score = 0;
  phones->clear();
  if (!Sequence(u, &path, phones) || !Viterbi(u, path, &aligned, &score)) return false;
  phone_of_frame->resize(aligned.size());
  state_of_frame->resize(aligned.size());
  for (std::size_t t = 0; t < aligned.size(); ++t) {
    (*phone_of_frame)[t] = path.phone[static_cast<std::size_t>(aligned[t])];
    (*state_of_frame)[t] = path.state[static_cast<std::size_t>(aligned[t])];
  }
  return true;
}

// The caller's array holds log scores first and is then overwritten with the shares, so it needs
// room for every Gaussian of the state. Subtracting the best score makes the largest term 1, which
// keeps the norm from underflowing to 0 for frames far from all the means.
void PhoneModels::ComponentPosteriors(int model, int state, const float *x, double *posterior) const {
  const State &s = models_[model].states[state];
  const double most = ComponentScores(s, x, posterior);
  double norm = 0;
  for (std::size_t k = 0; k < s.components.size(); ++k) norm += posterior[k] = std::exp(posterior[k] - most);
  for (std::size_t k = 0; k < s.components.size(); ++k) posterior[k] /= norm;
}

std::vector<int> PhoneModels::AlignedModels(const Utterance &u) const {
  Path path;
  std::vector<int> aligned;
  double score = 0;
  if (!Sequence(u, &path) || !Viterbi(u, path, &aligned, &score)) return {};
  // Replaces each chain position by its model's index, which is valid for this object's numbering
  // only. Required and optional pauses come out as the same model.
  for (int &j : aligned) j = path.model[j];
  return aligned;
}

}  // namespace trainer
