/*
 * Turns a grammar node into an active hypothesis and takes it out of play again. Activation draws
 * a record from the null or the real list, fills it, makes room for the model's states, caches a
 * lone successor and enters the record in the gstate map as its last step. Deactivation goes the
 * other way, map first and then list. Both directions pick the list by the null flag, so that flag
 * must not change while the hypothesis is active.
 */
#include "recognizer/grammar/hyp_activation.h"

#include "front-end/models/phonetic_models.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gstate_map.h"
#include "utilities/lbuf.h"
#include "utilities/messages.h"

std::uint32_t ActiveHypFlagsFromNode(std::uint16_t node_flags) {
  std::uint32_t flags = 0;
  if (node_flags & NODE_NULL) flags |= HYP_NULL;
  if (node_flags & NODE_PAUSE) flags |= HYP_NO_WTW;
  if (node_flags & NODE_REJECT) flags |= HYP_REJECT;
  if (node_flags & NODE_NETWORK_END) flags |= HYP_DYNAMIC_EXIT;
  // The topology class moves up by one bit on its way into the hypothesis: a node value of 0x20
  // becomes 0x40, and the full field 0x1E0 becomes 0x3C0.
  flags |= (static_cast<std::uint32_t>(node_flags & NODE_TOPOLOGY_MASK) << 1);
  return flags;
}

HYP *ActiveHypActivate(GRAMMAR_PROCESSOR *gp, NODE *node, int gstate, std::int32_t first_entry_score,
                       std::int32_t second_entry_score, HypTag first_entry_tag, HypTag second_entry_tag, int context,
                       void *node_base, int *error) {
  constexpr const char *kFunction = "ActiveHypActivate";
  *error = 0;
  ACTIVE_HYP_LIST *list = (node->flags & NODE_NULL) != 0 ? gp->null_list : gp->real_list;
  HYP *hyp = ActiveHypListAddHyp(list);
  if (hyp == nullptr) {
    report_info(kFunction, "Couldn't add to active hyp list.\n");
    *error = 1;
    return nullptr;
  }
  hyp->gstate = gstate;
  hyp->node = node;
  hyp->entry_score1 = first_entry_score;
  hyp->entry_score2 = second_entry_score;
  hyp->entry_tag1 = first_entry_tag;
  hyp->entry_tag2 = second_entry_tag;
  // Best and exit scores start at the floor with null tags, so nothing reads as reached until a
  // score is computed. Only the entry scores and tags carry values in from the caller.
  hyp->best_score = kGpScoreFloor;
  hyp->exit_score1 = kGpScoreFloor;
  hyp->exit_score2 = kGpScoreFloor;
  hyp->best_tag = nullptr;
  hyp->exit_tag1 = nullptr;
  hyp->exit_tag2 = nullptr;
  hyp->context = context;
  hyp->node_base = node_base;
  hyp->last_extended_frame = -1;
  hyp->flags = HYP_FRESH | ActiveHypFlagsFromNode(node->flags);

  // The arrays only grow: a record that already has enough capacity keeps its arrays with their
  // old contents, and HYP_FRESH says that these are not scores.
  if ((hyp->flags & HYP_NULL) == 0 && node->model != 0) {
    const int states = PhoneticModelGetNumStates(reinterpret_cast<const PHONETIC_MODEL *>(node->model));
    if (hyp->state_capacity < states && !ActiveHypResizeStateMemory(hyp, gp, states)) {
      report_info(kFunction, "Couldn't resize state memory.\n");
      // The record is not in the map yet, so removing it from the list undoes everything done so
      // far.
      ActiveHypListDeleteHyp(list, hyp);
      return nullptr;
    }
  }
  if (node->num_succs == 1) {
    hyp->flags |= HYP_SINGLE_SUCC;
    hyp->succ_node = GpSuccTarget(node->succs[0]);
    // Caching the product saves working it out again on each step. A magnitude of 12 with the sign
    // bit clear and a weight of 0.7 gives -8.4, stored as -8.
    hyp->succ_score = GpWeightedSuccScore(node->succs[0], gp->grammar_weight);
  } else {
    hyp->flags &= ~HYP_SINGLE_SUCC;
  }
  // This comes after gstate and context are set, because they are the keys of the map.
  if (!GstateToActiveMapAddHyp(gp, hyp)) {
    report_info(kFunction, "failed GstateToActiveMapAddHyp().\n");
    ActiveHypListDeleteHyp(list, hyp);
    *error = 1;
    return nullptr;
  }
  return hyp;
}

int ActiveHypResizeStateMemory(HYP *hyp, GRAMMAR_PROCESSOR *gp, int n) {
  constexpr const char *kFunction = "ActiveHypResizeStateMemory";
  if (hyp->state_capacity >= n || n < 1) return 1;
  AVAILABLE_HYP_LIST *available = gp->available;
  LBUF *lbuf = available != nullptr && available->storage != nullptr ? available->storage->lbuf : nullptr;
  // Both arrays are obtained before the record is touched, so a failure leaves the old arrays and
  // the old capacity matching each other.
  auto *tags = static_cast<HypTag *>(calloc_in_lbuf_aligned(lbuf, n, sizeof(HypTag)));
  if (tags == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't allocate array of %d tags.\n", n);
    return 0;
  }
  auto *scores = static_cast<std::int32_t *>(calloc_in_lbuf_aligned(lbuf, n, sizeof(std::int32_t)));
  if (scores == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't allocate array of %d probs.\n", n);
    return 0;
  }
  // The old arrays stay in the arena until it is reset.
  hyp->state_tags = tags;
  hyp->state_scores = scores;
  hyp->state_capacity = n;
  return 1;
}

int ActiveHypDeactivate(GRAMMAR_PROCESSOR *gp, HYP *hyp) {
  constexpr const char *kFunction = "ActiveHypDeactivate";
  int result = 1;
  // A failed map removal is reported in the result but does not stop the list removal below.
  if (!GstateToActiveMapDeleteHyp(gp, hyp)) {
    report_info(kFunction, "failed GstateToActiveMapDeleteHyp().\n");
    result = 0;
  }
  ACTIVE_HYP_LIST *list = (hyp->flags & HYP_NULL) != 0 ? gp->null_list : gp->real_list;
  if (!ActiveHypListDeleteHyp(list, hyp)) {
    report_info(kFunction, "Couldn't delete from active hyp list.\n");
    return 0;
  }
  return result;
}

int ActiveHypDeactivateList(GRAMMAR_PROCESSOR *gp, ACTIVE_HYP_LIST *list) {
  if (list == nullptr) return 0;
  int result = 1;
  // Map entries go one by one while the links are still intact; the whole chain is then handed
  // back in a single splice.
  for (HYP *hyp = list->first; hyp != nullptr; hyp = hyp->next) {
    if (!GstateToActiveMapDeleteHyp(gp, hyp)) {
      report_info("ActiveHypDeactivateList", "failed GstateToActiveMapDeleteHyp().\n");
      result = 0;
    }
  }
  ActiveHypListSpliceToFree(list);
  return result;
}
