/*
 * Builds the parts of one recurrence step by hand and lets a test read the outcome straight from
 * them. The order matters: making a HandModel names its distributions in the script, the scorer is
 * then built from that script, Bind looks the distributions up in it, and only then can a
 * hypothesis be run. HandHyp ties a node, a model and its own score and tag arrays together, and
 * the recurrence overwrites those arrays in place. The fixture owns the script, the scorer, the
 * pruning record and the phone processor, which it sets to frame 5.
 */
#pragma once
// A phone processor put together by hand around a scripted scorer and a pruning record, with
// hand-made models and hypotheses, for driving the recurrences one step at a time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "lexicon/networks/node_flags.h"
#include "recognizer/phone/phone_processor.h"
#include "recognizer/phone/phone_recurrences.h"
#include "recognizer/phone/phone_state_memory.h"
#include "recognizer/pruning/pruning_data.h"
#include "support/scripted_scorer.h"
#include "utilities/memory.h"

namespace pp_test {

// A model "<name>" whose state i is scored by distribution "<name>-<i>".
struct HandModel {
  std::string name;
  std::vector<int> weights;
  std::vector<unsigned char> from, to;
  std::vector<ObsDistribution *> dists;
  // Points into the string and vectors above, so a copied HandModel would still refer to the
  // source's arrays.
  PHONETIC_MODEL model{};

  HandModel(mivra_test::ScoreScript &script, const std::string &model_name, int states, std::vector<int> w,
            std::vector<unsigned char> f, std::vector<unsigned char> t, int exit_weight, unsigned char topology)
      : name(model_name), weights(std::move(w)), from(std::move(f)), to(std::move(t)) {
    for (int i = 0; i < states; ++i) script.Add(name + "-" + std::to_string(i));
    model.name = name.data();
    model.trans_prob = weights.data();
    model.num_trans = static_cast<int>(weights.size());
    model.num_transitions = static_cast<unsigned char>(weights.size());
    model.trans_from = from.data();
    model.trans_to = to.data();
    model.output_prob = exit_weight;
    model.topology = topology;
    model.num_states = static_cast<unsigned char>(states);
  }
  // Distributions come from one scorer, so a model used with another must be bound again; clear
  // drops the old pointers first.
  void Bind(mivra_test::ScriptedScorer &scorer) {
    dists.clear();
    for (int i = 0; i < model.num_states; ++i)
      dists.push_back(scorer.ObsFindDist((name + "-" + std::to_string(i)).c_str()));
    model.distributions = dists.data();
  }
};

inline HandModel ThreeState(mivra_test::ScoreScript &script, const std::string &name, std::vector<int> w, int x) {
  // Weight i belongs to the i-th pair of the two lists: w[0] is 0 to 0, w[1] 0 to 1, w[2] 1 to 1,
  // w[3] 1 to 2, w[4] 2 to 2.
  return HandModel(script, name, 3, std::move(w), {0, 0, 1, 1, 2}, {0, 1, 1, 2, 2}, x, TOPOLOGY_THREE_STATE);
}
inline HandModel TwoState(mivra_test::ScoreScript &script, const std::string &name, std::vector<int> w, int x) {
  return HandModel(script, name, 2, std::move(w), {0, 0, 1}, {0, 1, 1}, x, TOPOLOGY_TWO_STATE);
}

// A hypothesis on its own node.
struct HandHyp {
  NODE node{};
  HYP hyp{};
  std::int32_t scores[kPpStateMemorySize];
  HypTag tags[kPpStateMemorySize];

  explicit HandHyp(HandModel &m, bool fresh = true) {
    // Keeps the model's address, so m must outlive the hypothesis. The topology goes into both the
    // node's and the hypothesis's flags, and unset scores sit at the floor so that they lose to
    // real ones.
    node.model = reinterpret_cast<std::intptr_t>(&m.model);
    node.flags = static_cast<std::uint16_t>(m.model.topology << NODE_TOPOLOGY_SHIFT);
    hyp.node = &node;
    hyp.state_scores = scores;
    hyp.state_tags = tags;
    hyp.state_capacity = kPpStateMemorySize;
    hyp.flags = (fresh ? HYP_FRESH : 0u) | (static_cast<std::uint32_t>(m.model.topology) << 6);
    for (int i = 0; i < kPpStateMemorySize; ++i) scores[i] = kGpScoreFloor, tags[i] = nullptr;
    hyp.entry_score1 = hyp.entry_score2 = kGpScoreFloor;
  }
  void Previous(std::vector<std::int32_t> s, std::vector<HypTag> t) {
    for (std::size_t i = 0; i < s.size(); ++i) scores[i] = s[i], tags[i] = t[i];
  }
};

// Distinct tags that are never dereferenced (no backtrace is involved).
inline HypTag Tag(int i) {
  // Valid for i from 0 to 63; an equal i gives an equal address, so tags can be compared.
  static char marks[64];
  return reinterpret_cast<HypTag>(&marks[i]);
}

class RecurrenceHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = 0;
    pruning_ = PruningDataNew(&status);
    pruning_init_sentence(pruning_, 1000, 0, 0, 0, 0, 0, 0, 0);
    pp_.pass.pruning = pruning_;
    pp_.skip_margin = kPpDefaultSkipMargin;
    pp_.current_frame = 5;
    pp_.all_default = 1;
  }
  void TearDown() override {
    PruningDataFree(pruning_);
    for (void *block : {static_cast<void *>(pp_.fresh_scores), static_cast<void *>(pp_.fresh_tags),
                        static_cast<void *>(pp_.copy_scores), static_cast<void *>(pp_.copy_tags),
                        static_cast<void *>(pp_.first_scores), static_cast<void *>(pp_.first_tags)})
      FREE(block);
  }
  // The scorer is made once every distribution is named.
  mivra_test::ScriptedScorer &Scorer() {
    if (!scorer_) {
      scorer_ = std::make_unique<mivra_test::ScriptedScorer>(nullptr, &script_);
      pp_.scorer = scorer_.get();
    }
    return *scorer_;
  }
  int t() const { return pp_.current_frame; }

  mivra_test::ScoreScript script_;
  std::unique_ptr<mivra_test::ScriptedScorer> scorer_;
  PRUNING_DATA *pruning_ = nullptr;
  PHONE_PROCESSOR pp_{};
};

}  // namespace pp_test
