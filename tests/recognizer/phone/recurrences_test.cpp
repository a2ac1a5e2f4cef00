// The recurrences of one step, case by case with hand-computed answers (tie rules included), the
// general recurrence against the fixed one over random untied cases, the reject weight and the
// cached-only scoring of hypotheses far behind the reference.

#include <random>

#include "recurrence_harness.h"

namespace {

using namespace pp_test;

constexpr std::int32_t F = kGpScoreFloor;

class Recurrences : public RecurrenceHarness {};

TEST_F(Recurrences, FreshDefaultHypothesis) {
  HandModel m = ThreeState(script_, "m", {-10, -10, -20, -30, -40}, -7);
  script_.Set("m-2", t() + 1, -3);
  m.Bind(Scorer());
  HandHyp h(m);
  h.hyp.entry_score1 = 0;
  h.hyp.entry_tag1 = Tag(1);
  h.hyp.entry_score2 = F;
  h.hyp.entry_tag2 = Tag(2);
  ASSERT_EQ(process_phonearc_3_5(&pp_, &h.hyp), 1);
  EXPECT_EQ(h.scores[0], -10);
  EXPECT_EQ(h.scores[1], -10);
  EXPECT_EQ(h.scores[2], F);
  EXPECT_EQ(h.tags[0], Tag(1));
  EXPECT_EQ(h.tags[1], Tag(1));
  EXPECT_EQ(h.tags[2], nullptr);
  EXPECT_EQ(h.hyp.best_score, -10);  // the tie goes to state 1
  EXPECT_EQ(h.hyp.best_tag, Tag(1));
  EXPECT_EQ(h.hyp.exit_score1, F);
  EXPECT_EQ(h.hyp.exit_tag1, nullptr);
  EXPECT_EQ(h.hyp.exit_score2, -10 - 30 - 3 - 7);
  EXPECT_EQ(h.hyp.exit_tag2, Tag(1));
  EXPECT_EQ(h.hyp.flags & HYP_FRESH, 0u);
  EXPECT_EQ(PruningGetBestScore(pruning_), -10);
}

// Continuing default-topology cases: weights all -10, exit weight 0, scores 0 unless stated.
struct ContinuingCase {
  const char *what;
  std::int32_t p[3];
  std::int32_t e1, e2;
  std::int32_t r[3];
  int tags[3];  // 10 + i for the previous state tag i, 1 for e1, 2 for e2
  std::int32_t best;
  int best_tag;
  std::int32_t exit1, exit2;
  int exit2_tag;
};

const ContinuingCase kContinuing[] = {
    // Q0 = P0 + w0 = E1 = 90: the self-loop keeps p0.
    {"entry equal to the self-loop", {100, 50, 20}, 90, F, {80, 80, 80}, {10, 10, 10}, 80, 10, 80, 70, 10},
    // E1 one above: the entry wins, and R1 = R0 = 81 prefers R1.
    {"entry above the self-loop", {100, 50, 20}, 91, F, {81, 81, 80}, {1, 1, 10}, 81, 1, 80, 71, 1},
    // E2 = Q0 + w0 = 80 takes e2.
    {"second entry equal to the continued state", {100, 50, 20}, 90, 80, {80, 80, 80}, {2, 10, 10}, 80, 10, 80, 70,
     10},
    // R1 = R2: the best is R2, and Q2 = max(P1 + w3, P2 + w4) on a tie takes p2.
    {"equal R1 and R2", {-100, 0, 0}, F, F, {-120, -20, -20}, {10, 11, 12}, -20, 12, -20, -30, 12},
};

TEST_F(Recurrences, ContinuingDefaultTable) {
  HandModel m = ThreeState(script_, "m", {-10, -10, -10, -10, -10}, 0);
  m.Bind(Scorer());
  for (const ContinuingCase &c : kContinuing) {
    SCOPED_TRACE(c.what);
    HandHyp h(m, false);
    h.Previous({c.p[0], c.p[1], c.p[2]}, {Tag(10), Tag(11), Tag(12)});
    h.hyp.entry_score1 = c.e1;
    h.hyp.entry_tag1 = Tag(1);
    h.hyp.entry_score2 = c.e2;
    h.hyp.entry_tag2 = Tag(2);
    ASSERT_EQ(process_phonearc_3_5(&pp_, &h.hyp), 1);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(h.scores[i], c.r[i]) << i;
      EXPECT_EQ(h.tags[i], Tag(c.tags[i])) << i;
    }
    EXPECT_EQ(h.hyp.best_score, c.best);
    EXPECT_EQ(h.hyp.best_tag, Tag(c.best_tag));
    EXPECT_EQ(h.hyp.exit_score1, c.exit1);
    EXPECT_EQ(h.hyp.exit_tag1, Tag(c.tags[2]));
    EXPECT_EQ(h.hyp.exit_score2, c.exit2);
    EXPECT_EQ(h.hyp.exit_tag2, Tag(c.exit2_tag));
  }
}

TEST_F(Recurrences, ContinuingDefaultReadsEachFrameOfEachState) {
  HandModel m = ThreeState(script_, "m", {0, 0, 0, 0, 0}, 0);
  const int s[3][3] = {{-1, -2, 0}, {-3, -4, 0}, {-5, -6, -7}};  // t - 1, t, t + 1
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < 3; ++f) script_.Set("m-" + std::to_string(d), t() - 1 + f, s[d][f]);
  m.Bind(Scorer());
  HandHyp h(m, false);
  h.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  ASSERT_EQ(process_phonearc_3_5(&pp_, &h.hyp), 1);
  EXPECT_EQ(h.scores[0], -3);
  EXPECT_EQ(h.scores[1], -5);
  EXPECT_EQ(h.scores[2], -9);
  EXPECT_EQ(h.hyp.best_score, -3);
  EXPECT_EQ(h.hyp.exit_score1, -9);
  EXPECT_EQ(h.hyp.exit_score2, -12);
}

TEST_F(Recurrences, TwoStateFreshAndContinuing) {
  HandModel m = TwoState(script_, "m", {-10, -20, -5}, -1);
  script_.Set("m-1", t() + 1, -4);
  m.Bind(Scorer());
  ASSERT_EQ(PpInitStateMemory(&pp_), 1);
  HandHyp fresh(m);
  fresh.Previous({123, 456}, {Tag(20), Tag(21)});  // a reused record: ignored while fresh
  fresh.hyp.entry_score1 = 0;
  fresh.hyp.entry_tag1 = Tag(1);
  ASSERT_EQ(process_phonearc(&pp_, &fresh.hyp), 1);
  EXPECT_EQ(fresh.scores[0], -10);
  EXPECT_EQ(fresh.scores[1], -20);
  EXPECT_EQ(fresh.tags[0], Tag(1));
  EXPECT_EQ(fresh.tags[1], Tag(1));
  EXPECT_EQ(fresh.hyp.best_score, -10);
  EXPECT_EQ(fresh.hyp.exit_score1, -21);
  EXPECT_EQ(fresh.hyp.exit_score2, -25 - 4 - 1);
  EXPECT_EQ(fresh.hyp.flags & HYP_FRESH, 0u);

  HandHyp on(m, false);
  on.Previous({-10, -20}, {Tag(10), Tag(11)});
  on.hyp.entry_score1 = -15;
  on.hyp.entry_tag1 = Tag(1);
  on.hyp.entry_score2 = -12;
  on.hyp.entry_tag2 = Tag(2);
  ASSERT_EQ(process_phonearc(&pp_, &on.hyp), 1);
  EXPECT_EQ(on.scores[0], -12);
  EXPECT_EQ(on.tags[0], Tag(2));
  EXPECT_EQ(on.scores[1], -30);
  EXPECT_EQ(on.tags[1], Tag(11));
  EXPECT_EQ(on.hyp.best_score, -12);
  EXPECT_EQ(on.hyp.best_tag, Tag(2));
  EXPECT_EQ(on.hyp.exit_score1, -31);
  EXPECT_EQ(on.hyp.exit_tag1, Tag(11));
  EXPECT_EQ(on.hyp.exit_score2, -32 - 4 - 1);
  EXPECT_EQ(on.hyp.exit_tag2, Tag(2));
}

TEST_F(Recurrences, DispatcherRefusesAnUnknownTopology) {
  HandModel m = ThreeState(script_, "m", {0, 0, 0, 0, 0}, 0);
  m.Bind(Scorer());
  HandHyp h(m);
  h.hyp.flags = (h.hyp.flags & ~HYP_TOPOLOGY_MASK) | (3u << 6);
  EXPECT_EQ(process_phonearc(&pp_, &h.hyp), 0);
}

TEST_F(Recurrences, HypothesisWithoutModelFailsTheStep) {
  HandModel m = ThreeState(script_, "m", {0, 0, 0, 0, 0}, 0);
  m.Bind(Scorer());
  HandHyp h(m);
  h.node.model = 0;
  EXPECT_EQ(process_phonearc_3_5(&pp_, &h.hyp), 0);
  EXPECT_EQ(process_phonearc_default(&pp_, &h.hyp), 0);
}

// Without ties the general recurrence is the fixed one: state scores, tags and both exits.
TEST_F(Recurrences, GeneralEqualsDefaultOnUntiedCases) {
  std::mt19937 random(40);
  std::uniform_int_distribution<int> score(-20000, 0);
  std::uniform_int_distribution<int> weight(-3000, -1);
  ASSERT_EQ(PpInitStateMemory(&pp_), 1);
  std::vector<HandModel> models;
  models.reserve(1);
  models.push_back(ThreeState(script_, "m", {0, 0, 0, 0, 0}, 0));
  HandModel &m = models[0];
  m.Bind(Scorer());
  const int d[3] = {script_.ids["m-0"], script_.ids["m-1"], script_.ids["m-2"]};
  int compared = 0;
  for (int iteration = 0; compared < 10000; ++iteration) {
    // Frames apart from the last draw's, whose scores the cache still holds.
    pp_.current_frame = 4 * iteration + 1;
    for (int &w : m.weights) w = weight(random);
    m.model.output_prob = weight(random);
    for (int s = 0; s < 3; ++s)
      for (int f = -1; f <= 1; ++f) script_.table[{d[s], pp_.current_frame + f}] = score(random);
    HandHyp a(m, false);
    std::vector<std::int32_t> p = {score(random), score(random), score(random)};
    a.Previous(p, {Tag(10), Tag(11), Tag(12)});
    a.hyp.entry_score1 = score(random);
    a.hyp.entry_tag1 = Tag(1);
    a.hyp.entry_score2 = score(random);
    a.hyp.entry_tag2 = Tag(2);
    HandHyp b(m, false);
    b.Previous(p, {Tag(10), Tag(11), Tag(12)});
    b.hyp.entry_score1 = a.hyp.entry_score1;
    b.hyp.entry_tag1 = Tag(1);
    b.hyp.entry_score2 = a.hyp.entry_score2;
    b.hyp.entry_tag2 = Tag(2);

    // Skip the draws where a maximum of the step meets a tie.
    const int *w = m.weights.data();
    const auto s = [&](int st, int f) { return script_.Score(d[st], pp_.current_frame + f); };
    const std::int32_t q0a = p[0] + w[0], e1 = a.hyp.entry_score1;
    const std::int32_t q0 = (e1 > q0a ? e1 : q0a) + s(0, -1);
    const std::int32_t q1 = std::max(p[0] + w[1], p[1] + w[2]) + s(1, -1);
    const std::int32_t q2 = std::max(p[1] + w[3], p[2] + w[4]) + s(2, -1);
    const std::int32_t r0 = std::max(q0 + w[0], a.hyp.entry_score2) + s(0, 0);
    const std::int32_t r1 = std::max(q0 + w[1], q1 + w[2]) + s(1, 0);
    const std::int32_t r2 = std::max(q1 + w[3], q2 + w[4]) + s(2, 0);
    if (e1 == q0a || p[0] + w[1] == p[1] + w[2] || p[1] + w[3] == p[2] + w[4] || q0 + w[0] == a.hyp.entry_score2 ||
        q0 + w[1] == q1 + w[2] || q1 + w[3] == q2 + w[4] || r0 == r1 || r1 == r2 || r0 == r2 ||
        r1 + w[3] == r2 + w[4])
      continue;
    ++compared;
    ASSERT_EQ(process_phonearc_3_5(&pp_, &a.hyp), 1);
    ASSERT_EQ(process_phonearc_default(&pp_, &b.hyp), 1);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(a.scores[i], b.scores[i]) << iteration << " state " << i;
      ASSERT_EQ(a.tags[i], b.tags[i]) << iteration << " state " << i;
    }
    ASSERT_EQ(a.hyp.best_score, b.hyp.best_score) << iteration;
    ASSERT_EQ(a.hyp.best_tag, b.hyp.best_tag) << iteration;
    ASSERT_EQ(a.hyp.exit_score1, b.hyp.exit_score1) << iteration;
    ASSERT_EQ(a.hyp.exit_tag1, b.hyp.exit_tag1) << iteration;
    ASSERT_EQ(a.hyp.exit_score2, b.hyp.exit_score2) << iteration;
    ASSERT_EQ(a.hyp.exit_tag2, b.hyp.exit_tag2) << iteration;
  }
}

// The general recurrence prefers entries and earlier transitions, the lower state for the best.
TEST_F(Recurrences, GeneralTieRules) {
  ASSERT_EQ(PpInitStateMemory(&pp_), 1);
  HandModel m = ThreeState(script_, "m", {-10, -10, -10, -10, -10}, 0);
  m.Bind(Scorer());
  HandHyp h(m, false);
  // The first row of the continuing table: E1 = P0 + w0 keeps the entry here.
  h.Previous({100, 50, 20}, {Tag(10), Tag(11), Tag(12)});
  h.hyp.entry_score1 = 90;
  h.hyp.entry_tag1 = Tag(1);
  ASSERT_EQ(process_phonearc_default(&pp_, &h.hyp), 1);
  EXPECT_EQ(h.scores[0], 80);
  EXPECT_EQ(h.tags[0], Tag(1));
  // R0 = R1 = 80: the lower state is the best.
  EXPECT_EQ(h.scores[1], 80);
  EXPECT_EQ(h.hyp.best_tag, Tag(1));
}

TEST_F(Recurrences, RejectWeightOnFrameTScoresOfTheFixedRecurrences) {
  HandModel m = ThreeState(script_, "m", {0, 0, 0, 0, 0}, 0);
  m.Bind(Scorer());
  pp_.reject_flag = 1;
  pp_.reject_weight = -100;
  HandHyp plain(m, false);
  plain.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  ASSERT_EQ(process_phonearc_3_5(&pp_, &plain.hyp), 1);
  HandHyp reject(m, false);
  reject.hyp.flags |= HYP_REJECT;
  reject.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  ASSERT_EQ(process_phonearc_3_5(&pp_, &reject.hyp), 1);
  // Frame t only: every state once, the second exit's frame t + 1 score untouched.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reject.scores[i], plain.scores[i] - 100) << i;
  EXPECT_EQ(reject.hyp.exit_score2, plain.hyp.exit_score2 - 100);

  // The general recurrence adds it at both frames.
  ASSERT_EQ(PpInitStateMemory(&pp_), 1);
  HandHyp general(m, false);
  general.hyp.flags |= HYP_REJECT;
  general.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  ASSERT_EQ(process_phonearc_default(&pp_, &general.hyp), 1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(general.scores[i], plain.scores[i] - 200) << i;

  // Without the reject flag a reject hypothesis scores as any other.
  pp_.reject_flag = 0;
  HandHyp off(m, false);
  off.hyp.flags |= HYP_REJECT;
  off.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  ASSERT_EQ(process_phonearc_3_5(&pp_, &off.hyp), 1);
  EXPECT_EQ(off.scores[2], plain.scores[2]);
}

// With a skip margin of 0 a hypothesis not above the reference takes what the cache holds and
// evaluates nothing once its frame-t scores are there; one above it evaluates all it needs.
TEST_F(Recurrences, SkipMarginZeroUsesTheCache) {
  HandModel m = ThreeState(script_, "m", {0, 0, 0, 0, 0}, 0);
  m.Bind(Scorer());
  pp_.skip_margin = 0;
  const std::int32_t reference = PruningGetReference(pruning_);
  HandHyp leader(m, false);
  leader.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  leader.hyp.best_score = reference + 1;
  ASSERT_EQ(process_phonearc_3_5(&pp_, &leader.hyp), 1);
  EXPECT_EQ(script_.evaluations, 7);

  HandModel other = ThreeState(script_, "o", {0, 0, 0, 0, 0}, 0);
  mivra_test::ScriptedScorer scorer(nullptr, &script_);
  pp_.scorer = &scorer;
  m.Bind(scorer);
  other.Bind(scorer);
  script_.evaluations = 0;
  HandHyp first(m, false);
  first.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  first.hyp.best_score = reference + 1;
  ASSERT_EQ(process_phonearc_3_5(&pp_, &first.hyp), 1);
  ASSERT_EQ(script_.evaluations, 7);
  HandHyp trailing(m, false);
  trailing.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  trailing.hyp.best_score = reference;
  ASSERT_EQ(process_phonearc_3_5(&pp_, &trailing.hyp), 1);
  EXPECT_EQ(script_.evaluations, 7);
  // On distributions nobody scored yet, only frame t is evaluated.
  HandHyp cold(other, false);
  cold.Previous({0, 0, 0}, {Tag(10), Tag(11), Tag(12)});
  cold.hyp.best_score = reference - 5;
  ASSERT_EQ(process_phonearc_3_5(&pp_, &cold.hyp), 1);
  EXPECT_EQ(script_.evaluations, 7 + 3);
}

}  // namespace
