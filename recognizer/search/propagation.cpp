/*
 * Carries scores and backtrace tags from hypotheses leaving their nodes into the successor nodes.
 * ActivateInitialHypothesisBase plants the first hypothesis; ProcessEndsBase walks one active
 * list, records phone and word events and passes each survivor to the method's process_starts, the
 * role ProcessStartsBase is written for. Two streams travel side by side, each with its own score
 * and tag, and the used flags tell the walk which new tags it must free. Entering or improving a
 * null node sets gp->null_pending, which asks for another null walk in the same frame.
 */
#include "recognizer/search/propagation.h"

#include "lexicon/networks/node_flags.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/pruning/pruning_data.h"
#include "utilities/messages.h"

namespace {

using Score = std::int32_t;

BacktraceTag *AsTag(HypTag tag) { return static_cast<BacktraceTag *>(tag); }

// An event of one stream; the tag is replaced by the new one (add_backtrace gives the previous
// tag back when the score is too low to record).
HypTag AddEvent(GRAMMAR_PROCESSOR *gp, HYP *hyp, HypTag previous, int frame, int type, Score score) {
  return add_backtrace(gp->pass.backtrace, AsTag(previous), frame, hyp->node, type, score, hyp->exit_grammar_score, -1);
}

// Tags made in this walk that no successor took.
void FreeUnused(GRAMMAR_PROCESSOR *gp, HypTag made, HypTag below, int used) {
  // When add_backtrace gave the previous tag back, made equals below: nothing was created here,
  // and removing it would destroy an event this walk does not own.
  if (!used && made != nullptr && made != below) remove_backtrace(gp->pass.backtrace, AsTag(made));
}

}  // namespace

// The used flags report, per stream, whether at least one successor took the tag. The result is 0
// only when an activation fails with an error; successors that are pruned or inactive are passed
// over.
int ProcessStartsBase(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, Score first_score, HypTag first_tag,
                      int *first_used, Score second_score, HypTag second_tag, int *second_used, int ppr_applies) {
  constexpr const char *kFunction = "ProcessStartsBase";
  *first_used = 0;
  *second_used = 0;
  const NODE *node = hyp->node;
  // Such a hypothesis carries its one successor in succ_node and succ_score, so the node's own
  // list is not read and grammar_weight is not applied here.
  const bool single = (hyp->flags & HYP_SINGLE_SUCC) != 0;
  const int count = single ? 1 : node->num_succs;
  const Score threshold = PruningGetThreshold(gp->pass.pruning);
  // Mirrors the test in ProcessEndsBase: while rejects are not pruned, reject and null hypotheses
  // get past the threshold there, and must also be let into their successors here.
  const bool enter_below = !gp->prune_rejects && (hyp->flags & (HYP_REJECT | HYP_NULL)) != 0;
  NODE *nodes = gp->grammar->nodes;
  GpStatistics *stats = gp->stats;
  for (int i = 0; i < count; ++i) {
    const int target = single ? hyp->succ_node : GpSuccTarget(node->succs[i]);
    const Score weight = single ? hyp->succ_score : GpWeightedSuccScore(node->succs[i], gp->grammar_weight);
    // With scores -300 and -450 and a threshold of -500, a weight of -100 gives -400 and -550, and
    // the first stream keeps the successor alive; a weight of -250 gives -550 and -700, and the
    // loop ends.
    const Score first = weight + first_score;
    const Score second = weight + second_score;
    // Successors are ordered by weight: none after this one can do better.
    if (first < threshold && second < threshold && !enter_below) break;
    // Judged on the better stream, so a weak one cannot shut out a node the other could still use.
    if (ppr_applies && PprEntryPrune(static_cast<PPR *>(gp->ppr), &nodes[target], frame, first > second ? first : second))
      continue;
    HYP *succ = gp->method->map_lookup(gp, target, 0);
    bool changed = false;
    if (succ == nullptr) {
      int error = 0;
      succ = ActiveHypActivate(gp, &nodes[target], target, first, second, first_tag, second_tag, 0, nullptr, &error);
      if (succ == nullptr) {
        // Null without an error means the node may not be entered now, which is no reason to fail
        // the step.
        if (!error) continue;
        report_nonfatal_error(kFunction, "failed ActiveHypActivate()(%d, %d, %d, %d, %d, %d)", target, first, second,
                              frame, 0, error);
        return 0;
      }
      succ->entry_grammar_score = 0;
      succ->exit_grammar_score = 0;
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
    }
    // Without an improvement there is nothing new to pass on, so a null node is not queued for
    // another walk.
    if (!changed) continue;
    if ((succ->flags & HYP_NULL) != 0) {
      // Extended again by the next null walk of this frame.
      succ->last_extended_frame = frame - 1;
      gp->null_pending = 1;
      ++stats->null_starts;
    } else {
      ++stats->real_starts;
      if (gp->reject_flag && (succ->flags & HYP_REJECT) != 0) ++stats->reject_starts;
    }
  }
  return 1;
}

int ProcessEndsBase(GRAMMAR_PROCESSOR *gp, int frame, int null_list) {
  constexpr const char *kFunction = "ProcessEndsBase";
  const Score threshold = PruningGetThreshold(gp->pass.pruning);
  // Cleared before the walk, so that if it is set afterwards, this walk itself entered or improved
  // a null node and another is due.
  if (null_list) gp->null_pending = 0;
  const int ppr_applies = gp->ppr != nullptr ? PprEntryPruningApplies(static_cast<PPR *>(gp->ppr), frame) : 0;
  ACTIVE_HYP_LIST *list = null_list ? gp->null_list : gp->real_list;
  GpStatistics *stats = gp->stats;
  // From the tail back: hypotheses appended during the walk are left to the next one.
  HYP *previous = nullptr;
  for (HYP *hyp = list->last; hyp != nullptr; hyp = previous) {
    previous = hyp->prev;
    const bool is_null = (hyp->flags & HYP_NULL) != 0;
    if (is_null && !null_list) {
      report_warning(kFunction, "NULL hypothesis found in REAL active list");
      continue;
    }
    if (!is_null && null_list) {
      report_warning(kFunction, "REAL hypothesis found in NULL active list");
      continue;
    }
    Score first, second;
    HypTag first_tag, second_tag;
    if (is_null) {
      // A null hypothesis leaves once per frame, unless ProcessStartsBase has since improved it
      // and set this field back to frame - 1.
      if (hyp->last_extended_frame == frame) continue;
      hyp->last_extended_frame = frame;
      first = hyp->entry_score1, first_tag = hyp->entry_tag1;
      second = hyp->entry_score2, second_tag = hyp->entry_tag2;
    } else {
      first = hyp->exit_score1, first_tag = hyp->exit_tag1;
      second = hyp->exit_score2, second_tag = hyp->exit_tag2;
    }
    if (first < threshold && second < threshold &&
        (gp->prune_rejects || (hyp->flags & (HYP_REJECT | HYP_NULL)) == 0))
      continue;

    HypTag phone1 = first_tag, phone2 = second_tag;
    HypTag word1 = nullptr, word2 = nullptr;
    // Each stream's tags form a chain: own, then phone, then word. A step that makes no event
    // leaves phone equal to own or word null, and FreeUnused skips both cases.
    const HypTag own1 = first_tag, own2 = second_tag;
    if (is_null) {
      ++stats->null_ends;
      if (gp->reject_flag && (hyp->flags & HYP_REJECT) != 0) ++stats->reject_ends;
    } else {
      if (gp->phone_backtrace) {
        phone1 = AddEvent(gp, hyp, first_tag, frame, 'p', first);
        phone2 = AddEvent(gp, hyp, second_tag, frame + 1, 'p', second);
        hyp->exit_tag1 = first_tag = phone1;
        hyp->exit_tag2 = second_tag = phone2;
      }
      if ((hyp->node->flags & NODE_WORD_FINAL) != 0) {
        // Added after the phone event and before the word event. With a score of -1000 and a wtw
        // of -50, the phone event records -1000, the word event -1050, and the successors start
        // from -1050.
        if ((hyp->flags & (HYP_NO_WTW | HYP_REJECT)) == 0) {
          first += gp->wtw;
          second += gp->wtw;
        }
        word1 = AddEvent(gp, hyp, first_tag, frame, 'w', first);
        word2 = AddEvent(gp, hyp, second_tag, frame + 1, 'w', second);
        hyp->exit_tag1 = first_tag = word1;
        hyp->exit_tag2 = second_tag = word2;
        ++stats->word_ends;
      }
      ++stats->real_ends;
    }
    int first_used = 0, second_used = 0;
    // Called through the method table, so that a search method can keep this walk and supply its
    // own entry into successors.
    if (!gp->method->process_starts(gp, hyp, frame, first, first_tag, &first_used, second, second_tag, &second_used,
                                    ppr_applies))
      return 0;
    if (!is_null) {
      // Word tags before the phone tags they extend.
      FreeUnused(gp, word1, phone1, first_used);
      FreeUnused(gp, word2, phone2, second_used);
      FreeUnused(gp, phone1, own1, first_used);
      FreeUnused(gp, phone2, own2, second_used);
      // FreeUnused may just have removed these tags, so the hypothesis must not go on pointing at
      // them.
      hyp->exit_tag1 = nullptr;
      hyp->exit_tag2 = nullptr;
    }
  }
  // The null list can be walked several times in a frame, so counting it here would count it
  // repeatedly; ActivateInitialHypothesisBase adds its count once, after the last walk.
  if (!null_list) stats->real_active += list->count;
  return 1;
}

int ActivateInitialHypothesisBase(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "ActivateInitialHypothesisBase";
  NODE_ARRAY *array = gp->grammar;
  const int initial = array->initial;
  HypTag tag = gp->pass.initial_tag != nullptr ? gp->pass.initial_tag(gp->pass.pass) : nullptr;
  int error = 0;
  // The first stream starts at 0 and the second at the score floor, so at the outset the first one
  // leads; both share the same tag.
  HYP *hyp = ActiveHypActivate(gp, &array->nodes[initial], initial, 0, kGpScoreFloor, tag, tag, 0, nullptr, &error);
  if (hyp == nullptr) {
    if (!error)
      report_warning(kFunction, "Initial node is inactive!");
    else
      report_nonfatal_error(kFunction, "failed ActiveHypActivate()(%p, %d, %d, %d, %p, %p, %d)",
                            static_cast<void *>(gp), initial, 0, kGpScoreFloor, tag, tag, 0);
    return 0;
  }
  hyp->entry_grammar_score = 0;
  hyp->exit_grammar_score = 0;
  if ((hyp->flags & HYP_NULL) != 0) {
    // Walked before the first step, as frame 0.
    gp->null_pending = 1;
    int level = 0;
    // A walk leaves newly appended hypotheses to the next one, so a chain takes several. For null
    // to null to real, the first walk enters the second null node and sets the flag, the second
    // enters the real node and leaves it clear.
    while (gp->null_pending) {
      if (!gp->method->process_ends(gp, 0, 1)) {
        report_nonfatal_error(kFunction, "failed NULL ProcessEnds(%p, %d, %d)", static_cast<void *>(gp), 0, level);
        return 0;
      }
      ++level;
    }
    gp->stats->null_active += gp->null_list->count;
  }
  return 1;
}
