/*
 * Runs the grammar side of a single frame. gp_process_frame is the centre: pruning comes first,
 * then tag collection when the policy asks for it, then the method's process_ends for real
 * hypotheses and repeatedly for null ones. gp_end_frame afterwards lets the backtrace fetch the
 * live tags as one array and write them back, which works only because both directions walk the
 * real list in the same order.
 */
#include "recognizer/search/frame_step.h"

#include <atomic>

#include "front-end/models/phonetic_models.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/pruning/pruning_data.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kActiveTagsAccount = "continuous setup";

// Atomic, so the policy can be replaced while another thread is decoding.
std::atomic<GpCollectionPolicy> g_policy{nullptr};

// Limited to the record's capacity, so loops over state_tags stay within it; a node without a
// model counts as having no states.
int StatesOf(const HYP *hyp) {
  const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(hyp->node->model);
  const int n = model != nullptr ? PhoneticModelGetNumStates(model) : 0;
  return n < hyp->state_capacity ? n : hyp->state_capacity;
}

// The state tags a hypothesis holds: none before its first step. Slots past its model's states
// belong to an earlier user of the record and may name tags freed since.
int HeldStateTags(const HYP *hyp) { return (hyp->flags & HYP_FRESH) != 0 ? 0 : StatesOf(hyp); }

// Add sends a full batch by itself, but a partly filled one stays here until Flush is called, so
// every user must end with a Flush.
struct MarkBatch {
  BACKTRACE *bt;
  BacktraceTag *tags[kGpMarkBatch];
  int count = 0;
  void Flush() {
    if (count > 0) BacktraceMarkPreviousSet(bt, tags, count);
    count = 0;
  }
  void Add(HypTag tag) {
    if (count == kGpMarkBatch) Flush();
    tags[count++] = static_cast<BacktraceTag *>(tag);
  }
};

// GetTags and SetTags fit the untyped callbacks of update_backtrace to the typed functions below.
BacktraceTag **GetTags(void *search, int *count) {
  return reinterpret_cast<BacktraceTag **>(get_all_active_tags(static_cast<GRAMMAR_PROCESSOR *>(search), count));
}

void SetTags(void *search, int count, BacktraceTag **tags) {
  set_all_active_tags(static_cast<GRAMMAR_PROCESSOR *>(search), count, reinterpret_cast<HypTag *>(tags));
}

}  // namespace

void GpSetCollectionPolicy(GpCollectionPolicy policy) { g_policy.store(policy); }

int gp_init_frame(GRAMMAR_PROCESSOR *gp, int frame) {
  if (ActiveHypDeactivateList(gp, gp->null_list)) return 1;
  report_nonfatal_error("gp_init_frame", "Couldn't deactivate null hypotheses in frame %d!", frame);
  return 0;
}

// A hypothesis that cannot be deactivated makes the result 0 but does not stop the walk, so the
// remaining ones are still reset and pruned.
int prune_hypotheses(GRAMMAR_PROCESSOR *gp, int frame) {
  PRUNING_DATA *pruning = gp->pass.pruning;
  // Adjusted from the current number of hypotheses before the threshold is read, so that the
  // threshold below reflects it.
  AdjustPruningInterval(pruning, gp->real_list->count);
  const std::int32_t threshold = PruningGetThreshold(pruning);
  auto *ppr = static_cast<PPR *>(gp->ppr);
  const bool ppr_applies = ppr != nullptr && PprStandardPruningApplies(ppr, frame);
  GpStatistics *stats = gp->stats;
  int result = 1;
  int kept = 0, pruned = 0;
  HYP *next = nullptr;
  for (HYP *hyp = gp->real_list->first; hyp != nullptr; hyp = next) {
    // Taken before the hypothesis can be deactivated and its link lost.
    next = hyp->next;
    // The entries of the coming step are collected afresh; a floor entry carries no path.
    hyp->entry_score1 = kGpScoreFloor;
    hyp->entry_score2 = kGpScoreFloor;
    hyp->entry_tag1 = nullptr;
    hyp->entry_tag2 = nullptr;
    hyp->entry_grammar_score = kGpScoreFloor;
    const bool reject = (hyp->flags & HYP_REJECT) != 0;
    if (gp->reject_flag && reject) ++stats->reject_active;
    if ((hyp->flags & HYP_NO_WTW) != 0) ++stats->no_weight_active;
    // A score equal to the threshold survives: at -3000, a score of -3000 stays and -3001 goes,
    // unless PPR prunes the first as well. Rejects are exempt while prune_rejects is off.
    if ((reject && !gp->prune_rejects) ||
        (hyp->best_score >= threshold && !(ppr_applies && PprStandardPrune(ppr, hyp->node, frame, hyp->best_score)))) {
      ++kept;
      continue;
    }
    ++pruned;
    if (!ActiveHypDeactivate(gp, hyp)) {
      report_info("prune_hypotheses", "Couldn't deactivate a hyp.");
      result = 0;
    }
  }
  stats->saved += kept;
  stats->pruned += pruned;
  return result;
}

// Entry tags are left out because prune_hypotheses has just cleared them; call this only after
// pruning.
void GpMarkActiveTags(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt) {
  MarkBatch batch;
  batch.bt = bt;
  for (HYP *hyp = gp->real_list->first; hyp != nullptr; hyp = hyp->next) {
    // Keeps both exit tags in one call: at 18 tags only two slots are left and the batch is sent,
    // at 17 it goes on.
    if (kGpMarkBatch - batch.count < 3) batch.Flush();
    batch.Add(hyp->exit_tag1);
    batch.Add(hyp->exit_tag2);
    const int n = HeldStateTags(hyp);
    for (int i = 0; i < n; ++i) batch.Add(hyp->state_tags[i]);
  }
  batch.Flush();
}

int gp_process_frame(GRAMMAR_PROCESSOR *gp, int frame) {
  constexpr const char *kFunction = "gp_process_frame";
  // Must precede the collection, so that dropped hypotheses no longer hold their tags.
  if (!prune_hypotheses(gp, frame)) {
    report_nonfatal_error(kFunction, "Failed prune_hypotheses(%p, %d)!", static_cast<void *>(gp), frame);
    return 0;
  }
  BACKTRACE *bt = gp->pass.backtrace;
  const GpCollectionPolicy policy = g_policy.load();
  if (bt != nullptr && (policy != nullptr ? policy(bt) : BacktraceShouldWeGabageCollectNow(bt))) {
    GpMarkActiveTags(gp, bt);
    // A method may hold tags outside the hypotheses, as the after-the-fact endings do; they have
    // to be marked before unused tags are freed.
    if (gp->method->mark_held_tags != nullptr) gp->method->mark_held_tags(gp, bt);
    BacktraceFreeUnusedTags(bt);
  }
  if (!gp->method->process_ends(gp, frame, 0)) {
    report_nonfatal_error(kFunction, "Failed REAL ProcessEnds(%p, %d)!", static_cast<void *>(gp), frame);
    return 0;
  }
  // Each round may reach further null hypotheses and set the flag again; the loop ends after a
  // round that leaves it clear.
  while (gp->null_pending) {
    if (!gp->method->process_ends(gp, frame, 1)) {
      report_nonfatal_error(kFunction, "Failed NULL ProcessEnds(%p, %d)!", static_cast<void *>(gp), frame);
      return 0;
    }
    ++gp->stats->null_levels;
  }
  gp->stats->null_active += gp->null_list->count;
  ++gp->stats->frames;
  return 1;
}

int gp_end_frame(GRAMMAR_PROCESSOR *gp) {
  if (gp->pass.backtrace != nullptr) update_backtrace(gp->pass.backtrace, GetTags, SetTags, gp);
  return 1;
}

// Counts first, then fills in the same order. One scored hypothesis with 3 states and one fresh
// one give 5 + 2 = 7 tags. The caller gets the array and passes it to set_all_active_tags, which
// frees it.
HypTag *get_all_active_tags(GRAMMAR_PROCESSOR *gp, int *length) {
  int n = 0;
  for (const HYP *hyp = gp->real_list->first; hyp != nullptr; hyp = hyp->next) n += HeldStateTags(hyp) + 2;
  // At least one element is requested, so an empty list does not ask for a block of size zero.
  auto *tags = static_cast<HypTag *>(CALLOC(n > 0 ? n : 1, sizeof(HypTag), kActiveTagsAccount));
  int i = 0;
  for (const HYP *hyp = gp->real_list->first; hyp != nullptr; hyp = hyp->next) {
    const int states = HeldStateTags(hyp);
    for (int s = 0; s < states; ++s) tags[i++] = hyp->state_tags[s];
    tags[i++] = hyp->entry_tag1;
    tags[i++] = hyp->entry_tag2;
  }
  *length = n;
  return tags;
}

// The real list, its order and the fresh flags must not change after get_all_active_tags, or tags
// land in the wrong hypotheses.
void set_all_active_tags(GRAMMAR_PROCESSOR *gp, int length, HypTag *tags) {
  int i = 0;
  for (HYP *hyp = gp->real_list->first; hyp != nullptr; hyp = hyp->next) {
    const int states = HeldStateTags(hyp);
    if (i + states + 2 > length) {
      // Moves the index past the length on purpose, so the check after the loop reports the
      // mismatch.
      i += states + 2;
      break;
    }
    for (int s = 0; s < states; ++s) hyp->state_tags[s] = tags[i++];
    hyp->entry_tag1 = tags[i++];
    hyp->entry_tag2 = tags[i++];
  }
  if (i != length) report_nonfatal_error("set_all_active_tags", "was not in sync with get_all ...");
  FREE(tags);
}
