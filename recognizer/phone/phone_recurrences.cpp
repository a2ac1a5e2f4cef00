/*
 * Advances one hypothesis by two frames through its phone's HMM. A continuing hypothesis brings
 * state scores for frame t - 2; each recurrence forms frame t - 1 in temporaries (q), then frame t
 * (r), and leaves the state scores, the best score and two exits, the second of which looks ahead
 * to frame t + 1. The three-state and two-state forms are written out, while the general one
 * follows transition tables and can also trace states. Tags travel with the winning scores, and
 * Report passes the step's best to the pruning record.
 */
#include "recognizer/phone/phone_recurrences.h"
#include "recognizer/phone/phone_state_memory.h"

#include <cstdint>

#include "front-end/scoring/obs_base.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/pruning/pruning_data.h"
#include "utilities/messages.h"

namespace {

using Score = std::int32_t;

// The default and two-state topologies as transition tables, for the general recurrence.
constexpr unsigned char kFrom3[] = {0, 0, 1, 1, 2};
// Entry k of both tables goes with weight w[k]: 0 to 0, 0 to 1, 1 to 1, 1 to 2, 2 to 2. The
// written-out recurrences rely on the same order, for instance w[3] for 1 to 2.
constexpr unsigned char kTo3[] = {0, 1, 1, 2, 2};
constexpr unsigned char kFrom2[] = {0, 0, 1};
constexpr unsigned char kTo2[] = {0, 1, 1};

int Topology(const HYP *hyp) { return static_cast<int>((hyp->flags & HYP_TOPOLOGY_MASK) >> 6); }

const PHONETIC_MODEL *ModelOf(PHONE_PROCESSOR *pp, const HYP *hyp) {
  const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(hyp->node->model);
  if (model == nullptr)
    report_nonfatal_error("process_phonearc", "no pmodel for %s\n", gp_word_name_for_node(pp->gp, hyp->node));
  return model;
}

// Observation work is skipped for a hypothesis trailing the reference by the margin or more.
// The pruning record is read in place: this runs for every hypothesis of every step.
bool UseCachedScores(const PHONE_PROCESSOR *pp, Score score) {
  // With a threshold of -5000 and a beam of 3000 the reference is -2000; at a margin of 1000 a
  // score of -3000 uses cached scores and -2999 does not. The arithmetic is in 64 bits because the
  // difference from a very low score could overflow 32.
  const PRUNING_DATA *pruning = pp->pass.pruning;
  const std::int64_t reference = static_cast<std::int64_t>(pruning->step_threshold) + pruning->beam;
  return reference - static_cast<std::int64_t>(score) >= pp->skip_margin;
}

// The score a fresh hypothesis is judged by: the better entry. One entered only at the step's
// second frame has the floor as its first entry, and must not be taken for one far below the beam.
Score FreshScore(const HYP *hyp) { return hyp->entry_score1 < hyp->entry_score2 ? hyp->entry_score2 : hyp->entry_score1; }

bool Rejecting(const PHONE_PROCESSOR *pp, const HYP *hyp) {
  return pp->reject_flag != 0 && (hyp->flags & HYP_REJECT) != 0;
}

void FrameScoreHook(PHONE_PROCESSOR *pp, const HYP *hyp, Score s1_t, Score s0_previous, int t) {
  if (pp->frame_score_hook != nullptr)
    pp->frame_score_hook(pp->frame_score_context, gp_word_name_for_node(pp->gp, hyp->node), s1_t, t, s0_previous,
                         t - 1);
}

// max(a, b) that takes b when a <= b; the tag goes with the winner. Written as two selects so
// that it compiles to conditional moves: the winner is data, and a branch on it mispredicts.
inline void Max2(Score a, HypTag ta, Score b, HypTag tb, Score *out, HypTag *tag) {
  const bool second = a <= b;
  *out = second ? b : a;
  *tag = second ? tb : ta;
}

// The strict comparison leaves the step's best tag with the first hypothesis that reached a score;
// a later equal one does not replace it.
void Report(PHONE_PROCESSOR *pp, HYP *hyp, Score best, HypTag tag) {
  hyp->best_score = best;
  hyp->best_tag = tag;
  PRUNING_DATA *pruning = pp->pass.pruning;
  if (pruning->best < best) {
    pruning->best = best;
    pruning->best_tag = tag;
  }
}

// A fresh hypothesis has no state history, so just its two entries count. State 0 is reachable at
// t - 1, state 1 at t and state 2 at t + 1, which is why four observation scores are enough. With
// entry 1 at -100, entry 2 at -130, s = {-12, -8, -10, -9}, w[0] = -5, w[1] = -7, w[3] = -6, x =
// -3 and no reject weight: q0 is -110, r0 is -127, r1 and the best are -125, and exit 2 is -143.
int DefaultFresh(PHONE_PROCESSOR *pp, HYP *hyp, const PHONETIC_MODEL *m, int t) {
  // S0(t), S1(t), S0(t - 1), S2(t + 1).
  Score s[4];
  const ObsDistribution *const *d = m->distributions;
  if (UseCachedScores(pp, FreshScore(hyp)))
    pp->scorer->ObsScores3StateNewCached(d, s, t);
  else
    pp->scorer->ObsScores3StateNew(d, s, t);
  FrameScoreHook(pp, hyp, s[1], s[2], t);
  if (Rejecting(pp, hyp)) {
    s[0] += pp->reject_weight;
    s[1] += pp->reject_weight;
  }
  const int *w = m->trans_prob;
  const Score x = m->output_prob;
  hyp->flags &= ~HYP_FRESH;
  const HypTag e1 = hyp->entry_tag1;
  const Score q0 = hyp->entry_score1 + s[2];
  Score r0;
  HypTag t0;
  // Entry 2 joins at frame t itself, so it pays no transition weight, and it wins a tie against
  // the self-loop.
  Max2(q0 + w[0], e1, hyp->entry_score2, hyp->entry_tag2, &r0, &t0);
  r0 += s[0];
  const Score r1 = q0 + w[1] + s[1];
  Score best;
  HypTag best_tag;
  Max2(r0, t0, r1, e1, &best, &best_tag);
  Report(pp, hyp, best, best_tag);
  hyp->exit_score1 = kGpScoreFloor;
  hyp->exit_tag1 = nullptr;
  hyp->exit_score2 = r1 + w[3] + s[3] + x;
  hyp->exit_tag2 = e1;
  hyp->state_scores[0] = r0;
  hyp->state_scores[1] = r1;
  hyp->state_scores[2] = kGpScoreFloor;
  hyp->state_tags[0] = t0;
  hyp->state_tags[1] = e1;
  hyp->state_tags[2] = nullptr;
  return 1;
}

// The old state arrays are still read while q is formed, so the new scores are held in locals and
// stored at the end. Entry 1 competes for state 0 at t - 1 and entry 2 at t.
int DefaultContinuing(PHONE_PROCESSOR *pp, HYP *hyp, const PHONETIC_MODEL *m, int t) {
  // S0..S2(t), S0..S2(t - 1), S2(t + 1).
  Score s[7];
  const ObsDistribution *const *d = m->distributions;
  if (UseCachedScores(pp, hyp->best_score))
    pp->scorer->ObsScores3StateCached(d, s, t);
  else
    pp->scorer->ObsScores3State(d, s, t);
  FrameScoreHook(pp, hyp, s[1], s[3], t);
  if (Rejecting(pp, hyp)) {
    s[0] += pp->reject_weight;
    s[1] += pp->reject_weight;
    s[2] += pp->reject_weight;
  }
  const int *w = m->trans_prob;
  const Score x = m->output_prob;
  Score *ps = hyp->state_scores;
  HypTag *pt = hyp->state_tags;

  Score q0, q1, q2;
  HypTag g0, g1, g2;
  Max2(hyp->entry_score1, hyp->entry_tag1, ps[0] + w[0], pt[0], &q0, &g0);
  q0 += s[3];
  Max2(ps[0] + w[1], pt[0], ps[1] + w[2], pt[1], &q1, &g1);
  q1 += s[4];
  Max2(ps[1] + w[3], pt[1], ps[2] + w[4], pt[2], &q2, &g2);
  q2 += s[5];

  Score r0, r1, r2;
  HypTag h0, h1, h2;
  Max2(q0 + w[0], g0, hyp->entry_score2, hyp->entry_tag2, &r0, &h0);
  r0 += s[0];
  Max2(q0 + w[1], g0, q1 + w[2], g1, &r1, &h1);
  r1 += s[1];
  Max2(q1 + w[3], g1, q2 + w[4], g2, &r2, &h2);
  r2 += s[2];

  // R1 over R0 on a tie, R2 over either.
  Score best;
  HypTag best_tag;
  Max2(r0, h0, r1, h1, &best, &best_tag);
  Max2(best, best_tag, r2, h2, &best, &best_tag);
  Report(pp, hyp, best, best_tag);
  hyp->exit_score1 = r2 + x;
  hyp->exit_tag1 = h2;
  Score e2;
  // State 2 one frame ahead, kept out of the state arrays: the next step works out the same frame
  // again as q2.
  Max2(r1 + w[3], h1, r2 + w[4], h2, &e2, &hyp->exit_tag2);
  hyp->exit_score2 = e2 + s[6] + x;
  ps[0] = r0;
  ps[1] = r1;
  ps[2] = r2;
  pt[0] = h0;
  pt[1] = h1;
  pt[2] = h2;
  return 1;
}

}  // namespace

// Does not look at the hypothesis's topology: whoever selects it must know that the model has
// three states and five weights.
int process_phonearc_3_5(void *opaque, HYP *hyp) {
  auto *pp = static_cast<PHONE_PROCESSOR *>(opaque);
  const PHONETIC_MODEL *model = ModelOf(pp, hyp);
  if (model == nullptr) return 0;
  const int t = pp->current_frame;
  return (hyp->flags & HYP_FRESH) != 0 ? DefaultFresh(pp, hyp, model, t) : DefaultContinuing(pp, hyp, model, t);
}

int process_phonearc_2_3(void *opaque, HYP *hyp) {
  auto *pp = static_cast<PHONE_PROCESSOR *>(opaque);
  const PHONETIC_MODEL *m = ModelOf(pp, hyp);
  if (m == nullptr) return 0;
  if (!pp->state_memory_ready && !PpInitStateMemory(pp)) return 0;
  const int t = pp->current_frame;
  const bool fresh = (hyp->flags & HYP_FRESH) != 0;
  // S0(t), S1(t), S0(t - 1), S1(t - 1), S1(t + 1).
  Score s[5];
  if (UseCachedScores(pp, fresh ? FreshScore(hyp) : hyp->best_score))
    pp->scorer->ObsScores2StateCached(m->distributions, s, t);
  else
    pp->scorer->ObsScores2State(m->distributions, s, t);
  FrameScoreHook(pp, hyp, s[1], s[2], t);
  if (Rejecting(pp, hyp)) {
    s[0] += pp->reject_weight;
    s[1] += pp->reject_weight;
  }
  const int *w = m->trans_prob;
  const Score x = m->output_prob;
  // Instead of a separate fresh form, a fresh hypothesis borrows arrays of floor scores and null
  // tags, so the same equations serve both cases. Those arrays are shared between hypotheses and
  // must not be written through ps or pt.
  const Score *ps = fresh ? pp->fresh_scores : hyp->state_scores;
  HypTag const *pt = fresh ? pp->fresh_tags : hyp->state_tags;
  hyp->flags &= ~HYP_FRESH;

  Score q0, q1, r0, r1;
  HypTag g0, g1, h0, h1;
  Max2(hyp->entry_score1, hyp->entry_tag1, ps[0] + w[0], pt[0], &q0, &g0);
  q0 += s[2];
  Max2(ps[0] + w[1], pt[0], ps[1] + w[2], pt[1], &q1, &g1);
  q1 += s[3];
  Max2(q0 + w[0], g0, hyp->entry_score2, hyp->entry_tag2, &r0, &h0);
  r0 += s[0];
  Max2(q0 + w[1], g0, q1 + w[2], g1, &r1, &h1);
  r1 += s[1];
  Score best;
  HypTag best_tag;
  Max2(r0, h0, r1, h1, &best, &best_tag);
  Report(pp, hyp, best, best_tag);
  // Two frames are enough to cross two states, so unlike in the three-state form a fresh
  // hypothesis can already leave at frame t.
  hyp->exit_score1 = r1 + x;
  hyp->exit_tag1 = h1;
  Score e2;
  Max2(r0 + w[1], h0, r1 + w[2], h1, &e2, &hyp->exit_tag2);
  hyp->exit_score2 = e2 + s[4] + x;
  hyp->state_scores[0] = r0;
  hyp->state_scores[1] = r1;
  hyp->state_tags[0] = h0;
  hyp->state_tags[1] = h1;
  return 1;
}

namespace {

// The tag a transition from state f to state s carries: the source's own, or a state tag of the
// source's end when states are traced and the transition changes state.
HypTag TransitionTag(PHONE_PROCESSOR *pp, HYP *hyp, HypTag source, int from, int to, int frame, Score score) {
  // The frame and score given are those of the last frame spent in the source state, so the new
  // tag marks where that state ended. A self-loop has no such end and keeps its tag.
  if (!pp->trace_states || from == to) return source;
  return add_backtrace(pp->pass.backtrace, static_cast<BacktraceTag *>(source), frame, hyp->node, 's', score,
                       hyp->exit_grammar_score, -1);
}

}  // namespace

// The table-driven form. The model needs between 1 and kPpStateMemorySize states, as q[0] and
// r[last] are used without a test and the local score arrays have that size.
int process_phonearc_default(void *opaque, HYP *hyp) {
  auto *pp = static_cast<PHONE_PROCESSOR *>(opaque);
  const PHONETIC_MODEL *m = ModelOf(pp, hyp);
  if (m == nullptr) return 0;
  if (!pp->state_memory_ready && !PpInitStateMemory(pp)) return 0;
  const int t = pp->current_frame;
  const int n = m->num_states;
  const bool fresh = (hyp->flags & HYP_FRESH) != 0;

  const unsigned char *from = nullptr;
  const unsigned char *to = nullptr;
  int num_trans = 0;
  switch (Topology(hyp)) {
    case TOPOLOGY_THREE_STATE:
      from = kFrom3, to = kTo3, num_trans = 5;
      break;
    case TOPOLOGY_TWO_STATE:
      from = kFrom2, to = kTo2, num_trans = 3;
      break;
    case TOPOLOGY_OTHER:
      from = m->trans_from, to = m->trans_to, num_trans = m->num_transitions;
      break;
    default:
      report_nonfatal_error("process_phonearc_default", "bad topology %d for current hypothesis %s!\n", Topology(hyp),
                            m->name);
      break;
  }
  // Keeps k within the model's own count: the three-state table's 5 entries shrink to 3 for a
  // model whose num_trans is 3.
  if (num_trans > m->num_trans) num_trans = m->num_trans;

  Score at_t[kPpStateMemorySize];
  Score at_previous[kPpStateMemorySize];
  Score next = 0;
  if (UseCachedScores(pp, fresh ? FreshScore(hyp) : hyp->best_score))
    pp->scorer->ObsScoresNStateCached(m->distributions, n, at_t, at_previous, &next, t);
  else
    pp->scorer->ObsScoresNState(m->distributions, n, at_t, at_previous, &next, t);
  if (n > 1) FrameScoreHook(pp, hyp, at_t[1], at_previous[0], t);
  if (Rejecting(pp, hyp)) {
    for (int i = 0; i < n; ++i) {
      at_t[i] += pp->reject_weight;
      at_previous[i] += pp->reject_weight;
    }
  }
  const int *w = m->trans_prob;
  const Score *ps = fresh ? pp->fresh_scores : hyp->state_scores;
  const HypTag *pt = fresh ? pp->fresh_tags : hyp->state_tags;
  if (!fresh) {
    // The hypothesis's arrays are rewritten below while the previous scores are still read.
    for (int i = 0; i < n; ++i) {
      pp->copy_scores[i] = ps[i];
      pp->copy_tags[i] = pt[i];
    }
    ps = pp->copy_scores;
    pt = pp->copy_tags;
  }

  // Frame t - 1. Transitions that leave the model (a target past the last state) are left to
  // the exit weight.
  Score *q = pp->first_scores;
  HypTag *qt = pp->first_tags;
  // The start value lies more than a billion above the 32-bit minimum, which leaves room to add
  // negative weights and observation scores to a state that nothing reached.
  for (int i = 0; i < n; ++i) q[i] = kPpMaxStart, qt[i] = nullptr;
  q[0] = hyp->entry_score1;
  qt[0] = hyp->entry_tag1;
  for (int k = 0; k < num_trans; ++k) {
    const int f = from[k], s = to[k];
    if (f >= n || s >= n) continue;
    const Score candidate = w[k] + ps[f];
    // A tie keeps the earlier value, so entry 1 holds state 0 against an equal self-loop, where
    // Max2 in the written-out forms gives it to the self-loop.
    if (candidate > q[s]) {
      q[s] = candidate;
      qt[s] = TransitionTag(pp, hyp, pt[f], f, s, t - 2, ps[f]);
    }
  }
  for (int i = 0; i < n; ++i) q[i] += at_previous[i];

  // Frame t, into the hypothesis's arrays.
  Score *r = hyp->state_scores;
  HypTag *rt = hyp->state_tags;
  for (int i = 0; i < n; ++i) r[i] = kPpMaxStart, rt[i] = nullptr;
  r[0] = hyp->entry_score2;
  rt[0] = hyp->entry_tag2;
  for (int k = 0; k < num_trans; ++k) {
    const int f = from[k], s = to[k];
    if (f >= n || s >= n) continue;
    const Score candidate = w[k] + q[f];
    if (candidate > r[s]) {
      r[s] = candidate;
      rt[s] = TransitionTag(pp, hyp, qt[f], f, s, t - 1, q[f]);
    }
  }
  for (int i = 0; i < n; ++i) r[i] += at_t[i];

  Score best = kPpMaxStart;
  HypTag best_tag = nullptr;
  for (int i = 0; i < n; ++i)
    if (r[i] > best) best = r[i], best_tag = rt[i];
  Report(pp, hyp, best, best_tag);

  const int last = n - 1;
  const Score x = m->output_prob;
  const Score threshold = PruningGetThreshold(pp->pass.pruning);
  hyp->exit_score1 = r[last] + x;
  hyp->exit_tag1 = rt[last];
  // An extra exit tag is made just for an exit above the threshold, which saves backtrace records;
  // a weaker exit carries the state's own tag.
  if (pp->trace_states && hyp->exit_score1 > threshold)
    hyp->exit_tag1 = add_backtrace(pp->pass.backtrace, static_cast<BacktraceTag *>(rt[last]), t, hyp->node, 's',
                                   hyp->exit_score1, hyp->exit_grammar_score, -1);

  Score second = kPpMaxStart;
  HypTag second_tag = nullptr;
  // Frame t + 1 for the last state alone: with three states, the transitions 1 to 2 and 2 to 2
  // compete. The result feeds exit 2 and is not stored as a state score.
  for (int k = 0; k < num_trans; ++k) {
    const int f = from[k];
    if (to[k] != last || f >= n) continue;
    const Score candidate = w[k] + r[f];
    if (candidate > second) {
      second = candidate;
      second_tag = TransitionTag(pp, hyp, rt[f], f, last, t, r[f]);
    }
  }
  second += next + x;
  if (pp->trace_states && second > threshold)
    second_tag = add_backtrace(pp->pass.backtrace, static_cast<BacktraceTag *>(second_tag), t + 1, hyp->node, 's',
                               second, hyp->exit_grammar_score, -1);
  hyp->exit_score2 = second;
  hyp->exit_tag2 = second_tag;
  hyp->flags &= ~HYP_FRESH;
  return 1;
}

// Dispatches for each hypothesis, so models of different topologies can be mixed in one search.
int process_phonearc(void *pp, HYP *hyp) {
  switch (Topology(hyp)) {
    case TOPOLOGY_THREE_STATE:
      return process_phonearc_3_5(pp, hyp);
    case TOPOLOGY_TWO_STATE:
      return process_phonearc_2_3(pp, hyp);
    case TOPOLOGY_OTHER:
      return process_phonearc_default(pp, hyp);
    default:
      report_nonfatal_error("process_phonearc", "Illegal topology %d for current hypothesis!\n", Topology(hyp));
      return 0;
  }
}

// The order of the tests matters: of the three recurrences just the general one makes state tags,
// so with trace_states set it is taken even when all_default is 1. Otherwise all_default at 1
// leaves out the dispatch for each hypothesis.
PpProcessFn PpChooseRecurrence(const PHONE_PROCESSOR *pp) {
  if (pp->trace_states || pp->sum_probs || pp->only_default_topology) return process_phonearc_default;
  if (pp->all_default == 1) return process_phonearc_3_5;
  return process_phonearc;
}
