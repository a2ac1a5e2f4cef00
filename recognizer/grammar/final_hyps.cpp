/*
 * Picks the hypothesis from which the sentence answer is read and hands out its score and tag.
 * IsFinal tests one hypothesis, Best scans one list with that test, and BestAnywhere is the
 * fallback used when non-final hypotheses are allowed. Both public searches end in Answer, so they
 * fill their outputs by the same rule whether or not something was found. get_all_final_hyps also
 * collects the candidates in an array that Append enlarges.
 */
#include "recognizer/grammar/final_hyps.h"

#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_record.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr int kInitialCapacity = 100;

// Compares node addresses, so a hypothesis is final only when it sits on that very element of the
// current array. With no array, or a final index outside 0 to num_nodes - 1, nothing is final.
bool IsFinal(const GRAMMAR_PROCESSOR *gp, const HYP *hyp) {
  const NODE_ARRAY *array = gp->grammar;
  return array != nullptr && array->final >= 0 && array->final < array->num_nodes && hyp->node == &array->nodes[array->final];
}

// The best hypothesis of the list (only final ones when asked), the first of equal scores.
HYP *Best(const GRAMMAR_PROCESSOR *gp, const ACTIVE_HYP_LIST *list, bool final_only) {
  HYP *best = nullptr;
  for (HYP *hyp = list != nullptr ? list->first : nullptr; hyp != nullptr; hyp = hyp->next) {
    if (final_only && !IsFinal(gp, hyp)) continue;
    // The strict comparison keeps the earlier hypothesis on a tie: scores -50, -20, -20 choose the
    // second.
    if (best == nullptr || hyp->entry_score2 > best->entry_score2) best = hyp;
  }
  return best;
}

// The two lists are not compared: a single hypothesis in the null list leaves the real list
// unread, whatever its scores.
HYP *BestAnywhere(const GRAMMAR_PROCESSOR *gp) {
  return gp->null_list != nullptr && gp->null_list->count > 0 ? Best(gp, gp->null_list, false)
                                                              : Best(gp, gp->real_list, false);
}

HypTag InitialTag(const GRAMMAR_PROCESSOR *gp) {
  return gp->pass.initial_tag != nullptr ? gp->pass.initial_tag(gp->pass.pass) : nullptr;
}

// A null hyp is valid input and still gives defined outputs, the initial tag and the floor score.
void Answer(const GRAMMAR_PROCESSOR *gp, const HYP *hyp, HypTag *tag, std::int32_t *score) {
  if (hyp != nullptr) {
    *tag = hyp->entry_tag2;
    *score = hyp->entry_score2;
  } else {
    *tag = InitialTag(gp);
    *score = kGpScoreFloor;
    report_info("get_best_prob_and_tag", "No final hyp found.\n");
  }
}

// Appends, doubling the array when it is full; false after a message on failure.
bool Append(HYP ***array, int *capacity, int *count, HYP *hyp) {
  // With all 100 first slots filled, the next hypothesis grows the array to 200 before it is
  // stored.
  if (*count == *capacity) {
    const int grown = *capacity * 2;
    auto *bigger = static_cast<HYP **>(REALLOC(*array, sizeof(HYP *) * static_cast<std::size_t>(grown), FINAL_HYPS_ACCOUNT,
                                               sizeof(HYP *) * static_cast<std::size_t>(*capacity)));
    // On failure the caller's pointer and capacity stay unchanged, so get_all_final_hyps can still
    // free the array.
    if (bigger == nullptr) {
      report_nonfatal_error("get_all_final_hyps", "failed REALLOC(%d, %d, %s)\n", grown, static_cast<int>(sizeof(HYP *)),
                            FINAL_HYPS_ACCOUNT);
      return false;
    }
    *array = bigger;
    *capacity = grown;
  }
  (*array)[(*count)++] = hyp;
  return true;
}

}  // namespace

int set_use_only_final_hyps(GRAMMAR_PROCESSOR *gp, int flag) {
  gp->use_only_final = flag;
  report_info("set_use_only_final_hyps", flag ? "Using only final hyps.\n" : "Allowing use of non-final hyps.\n");
  return 1;
}

int get_best_prob_and_tag(GRAMMAR_PROCESSOR *gp, HypTag *tag, std::int32_t *score) {
  HYP *best = Best(gp, gp->null_list, true);
  if (best == nullptr) best = Best(gp, gp->real_list, true);
  if (best == nullptr && !gp->use_only_final) best = BestAnywhere(gp);
  Answer(gp, best, tag, score);
  return 1;
}

HYP **get_all_final_hyps(GRAMMAR_PROCESSOR *gp, HypTag *tag, std::int32_t *score, int *count) {
  int capacity = kInitialCapacity;
  auto *array = static_cast<HYP **>(CALLOC(static_cast<std::size_t>(capacity), sizeof(HYP *), FINAL_HYPS_ACCOUNT));
  if (array == nullptr) {
    report_nonfatal_error("get_all_final_hyps", "failed CALLOC(%d, %d, %s)\n", capacity, static_cast<int>(sizeof(HYP *)),
                          FINAL_HYPS_ACCOUNT);
    return nullptr;
  }
  *count = 0;
  HYP *best = nullptr;
  for (ACTIVE_HYP_LIST *list : {gp->null_list, gp->real_list}) {
    for (HYP *hyp = list != nullptr ? list->first : nullptr; hyp != nullptr; hyp = hyp->next) {
      if (!IsFinal(gp, hyp)) continue;
      if (!Append(&array, &capacity, count, hyp)) {
        FREE(array);
        return nullptr;
      }
      if (best == nullptr || hyp->entry_score2 > best->entry_score2) best = hyp;
    }
    // One final hypothesis in the null list is enough to skip the real list, which keeps the
    // choice in line with get_best_prob_and_tag.
    if (*count > 0) break;
  }
  if (*count == 0 && !gp->use_only_final) {
    report_warning("get_all_final_hyps", "Found no final hyps, searching for best non-final hyp.\n");
    best = BestAnywhere(gp);
    // Append is not needed here, because the array is still empty and has its initial capacity.
    if (best != nullptr) array[(*count)++] = best;
  }
  // With nothing chosen the count is still 1 and slot 0 is null, so a caller must test the entry
  // before using it.
  if (*count == 0) {
    array[0] = nullptr;
    *count = 1;
  }
  Answer(gp, best, tag, score);
  return array;
}

int EndSentenceBase(GRAMMAR_PROCESSOR *gp, HypTag *best_tag, std::int32_t *best_score) {
  if (!get_best_prob_and_tag(gp, best_tag, best_score)) {
    report_nonfatal_error("EndSentenceBase", "failed get_best_prob_and_tag()\n");
    return 0;
  }
  return 1;
}
