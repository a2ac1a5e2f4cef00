/*
 * Runs a search whose hypotheses are found by node and by the constraint pair of the word before.
 * A word end takes its pair from its record, nodes between words carry it on, and the first node
 * of the next word is tested against it and then drops it, so paths inside a word can merge again.
 * ProcessStartsStandard does this for successors with the help of SuccessorPair, and the initial
 * activation does it for the first node. The pair lives both in the context and on the hypothesis,
 * and the two must agree.
 */
#include "recognizer/search/method_standard.h"

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/final_hyps.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/search/initial_activation.h"
#include "recognizer/search/propagation.h"
#include "utilities/messages.h"

namespace {

using Score = std::int32_t;

// The constraint pair a hypothesis on `node` carries, given its predecessor's pair; false for a
// word end without a record, which the compiler never writes for a constrained network.
bool SuccessorPair(const NODE &node, int previous1, int previous2, int *first, int *second) {
  // Word-final is tested first, so a word of a single node, which is both initial and final, hands
  // on its own pair instead of 0, 0. After a word end with the pair 2, 5, a node with neither flag
  // keeps 2, 5, and the first node of a longer word goes back to 0, 0.
  if ((node.flags & NODE_WORD_FINAL) != 0) {
    if (node.constraints == nullptr) return false;
    *first = GpConstraintFirst(*node.constraints);
    *second = GpConstraintSecond(*node.constraints);
  } else if ((node.flags & NODE_WORD_INITIAL) == 0) {
    *first = previous1;
    *second = previous2;
  } else {
    *first = 0;
    *second = 0;
  }
  return true;
}

}  // namespace

int GpInitializeMethodStandard(GRAMMAR_PROCESSOR *gp, VoxiraConfig *) {
  constexpr const char *kFunction = "GpInitializeMethodStandard";
  GP_METHOD *method = gp != nullptr ? gp->method : nullptr;
  if (method == nullptr) {
    report_nonfatal_error(kFunction, "NULL method object input.\n");
    return 0;
  }
  GpMethodSetName(method, "standard");
  method->activate_initial = ActivateInitialHypothesisStandard;
  method->process_starts = ProcessStartsStandard;
  method->process_ends = ProcessEndsBase;
  method->end_sentence = EndSentenceBase;
  // Several pairs can be active on one node, so the map must tell contexts apart; the lookup set
  // below has to match this kind of map.
  gp->map = GstateToActiveMapNew(GSTATE_MAP_STD_HASH);
  if (gp->map == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't create the gstate_to_active_map.\n");
    return 0;
  }
  method->map_lookup = GstateToActiveMapStdHashLookup;
  return 1;
}

int ActivateInitialHypothesisStandard(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "ActivateInitialHypothesisStandard";
  const NODE &node = gp->grammar->nodes[gp->grammar->initial];
  int first = 0, second = 0;
  // The first node may itself be a word end and then starts with its own pair. Unlike in
  // ProcessStartsStandard, a missing record is no error here and leaves 0, 0.
  if (!gp->ignore_constraints && (node.flags & NODE_WORD_FINAL) != 0 && node.constraints != nullptr) {
    first = GpConstraintFirst(*node.constraints);
    second = GpConstraintSecond(*node.constraints);
  }
  HYP *hyp = GpActivateInitialNode(
      gp, GpConstraintContext(static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(second)), kFunction);
  if (hyp == nullptr) return 0;
  // ProcessStartsStandard reads the pair from these fields and does not unpack the context, so
  // they are filled before the null walk starts.
  hyp->constraint1 = first;
  hyp->constraint2 = second;
  return GpExtendInitialNulls(gp, hyp, kFunction);
}

// Enters the successors of `hyp` that the constraints allow. The two used flags tell the caller
// whether a successor took the tag, so they begin at 0 and rise only where a tag is stored. A 0 is
// returned after a message, for an activation error or a word end without its record.
int ProcessStartsStandard(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, Score first_score, HypTag first_tag,
                          int *first_used, Score second_score, HypTag second_tag, int *second_used,
                          int ppr_applies) {
  constexpr const char *kFunction = "ProcessStartsStandard";
  *first_used = 0;
  *second_used = 0;
  const NODE *node = hyp->node;
  const bool single = (hyp->flags & HYP_SINGLE_SUCC) != 0;
  const int count = single ? 1 : node->num_succs;
  const Score threshold = PruningGetThreshold(gp->pass.pruning);
  const bool constrained = !gp->ignore_constraints;
  NODE *nodes = gp->grammar->nodes;
  GpStatistics *stats = gp->stats;
  for (int i = 0; i < count; ++i) {
    const int target = single ? hyp->succ_node : GpSuccTarget(node->succs[i]);
    const Score weight = single ? hyp->succ_score : GpWeightedSuccScore(node->succs[i], gp->grammar_weight);
    const Score first = weight + first_score;
    const Score second = weight + second_score;
    // Successors are ordered by weight; no predecessor is exempt from the cut here.
    if (first < threshold && second < threshold) break;
    NODE &succ_node = nodes[target];
    if (ppr_applies && PprEntryPrune(static_cast<PPR *>(gp->ppr), &succ_node, frame, first > second ? first : second))
      continue;
    int pair1 = 0, pair2 = 0;
    if (constrained) {
      // Only the step into a word is tested, and with the predecessor's pair, since the
      // successor's own pair may already be cleared for the new word. A forbidden step skips this
      // successor alone.
      if ((succ_node.flags & NODE_WORD_INITIAL) != 0 &&
          !PfsgConstraintsAllowTransition(gp->pfsg_control, hyp->constraint1, hyp->constraint2, 0, &succ_node))
        continue;
      if (!SuccessorPair(succ_node, hyp->constraint1, hyp->constraint2, &pair1, &pair2)) {
        report_nonfatal_error(kFunction, "FOUND WORD-FINAL REAL NODE WITH NO CONSTRAINTS STRUCTURE ALLOCATED!\n");
        return 0;
      }
    }
    // The pair 2, 5 gives 2 * 65536 + 5 = 131077. The same target reached after another pair has
    // another context and so a hypothesis of its own.
    const int context = GpConstraintContext(static_cast<std::uint16_t>(pair1), static_cast<std::uint16_t>(pair2));
    const Score grammar_score = hyp->exit_grammar_score + weight;
    HYP *succ = gp->method->map_lookup(gp, target, context);
    bool changed = false;
    if (succ == nullptr) {
      int error = 0;
      succ = ActiveHypActivate(gp, &succ_node, target, first, second, first_tag, second_tag, context, nullptr, &error);
      if (succ == nullptr) {
        // Not taken up, but no failure either: the other successors are still tried.
        if (!error) continue;
        report_nonfatal_error(kFunction, "failed ActiveHypActivate()(%p, %d, %d, %d, %d, %d, %d, %d, %d)\n",
                              static_cast<void *>(gp), target, first, second, frame, context, pair1, pair2, error);
        return 0;
      }
      succ->constraint1 = pair1;
      succ->constraint2 = pair2;
      succ->entry_grammar_score = grammar_score;
      succ->exit_grammar_score = kGpScoreFloor;
      *first_used = 1;
      *second_used = 1;
      changed = true;
    } else {
      // Ties keep the older entry.
      if (first > succ->entry_score1) {
        succ->entry_score1 = first;
        succ->entry_tag1 = first_tag;
        *first_used = 1;
        changed = true;
      }
      if (second > succ->entry_score2) {
        succ->entry_score2 = second;
        succ->entry_tag2 = second_tag;
        *second_used = 1;
        changed = true;
      }
      // One grammar score serves both entries, so an improvement of either one replaces it with
      // the score of this path.
      if (changed) succ->entry_grammar_score = grammar_score;
    }
    // Every successor reached counts as a start, changed or not.
    if ((succ->flags & HYP_NULL) != 0) {
      if (changed) {
        // Extended again by the next null walk of this frame.
        succ->last_extended_frame = frame - 1;
        gp->null_pending = 1;
      }
      ++stats->null_starts;
    } else {
      ++stats->real_starts;
      if (gp->reject_flag && (succ->flags & HYP_REJECT) != 0) ++stats->reject_starts;
    }
  }
  return 1;
}

namespace {
// Initialising this variable is what makes the installer known by name before it can be asked for.
[[maybe_unused]] const bool kRegistered = GpSetMethodInstaller("standard", GpInitializeMethodStandard) != 0;
}  // namespace
