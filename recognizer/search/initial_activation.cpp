/*
 * Starts a search by placing a hypothesis on the grammar's initial node and, if that node is null,
 * pushing it on through the null hypotheses it reaches. GpActivateInitialNode runs first, and its
 * result is the argument of GpExtendInitialNulls.
 */
#include "recognizer/search/initial_activation.h"

#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/hyp_activation.h"
#include "utilities/messages.h"

HYP *GpActivateInitialNode(GRAMMAR_PROCESSOR *gp, int context, const char *function) {
  NODE_ARRAY *array = gp->grammar;
  const int initial = array->initial;
  // Without a callback the path starts from a null tag. The same tag fills both entry slots, but
  // the second slot's score is the floor, so only the first carries a path.
  HypTag tag = gp->pass.initial_tag != nullptr ? gp->pass.initial_tag(gp->pass.pass) : nullptr;
  int error = 0;
  HYP *hyp =
      ActiveHypActivate(gp, &array->nodes[initial], initial, 0, kGpScoreFloor, tag, tag, context, nullptr, &error);
  if (hyp == nullptr) {
    // A null result without the error flag means the node was not activated and earns a warning;
    // with the flag it is a failure. The caller gets null either way.
    if (!error)
      report_warning(function, "Initial node is inactive!\n");
    else
      report_nonfatal_error(function, "failed ActiveHypActivate()(%p, %d, %d, %d, %p, %p, %d)\n",
                            static_cast<void *>(gp), initial, 0, kGpScoreFloor, static_cast<void *>(tag),
                            static_cast<void *>(tag), context);
    return nullptr;
  }
  // Path scores start at 0 in both places, so later grammar scores add to nothing left in the
  // record.
  hyp->entry_grammar_score = 0;
  hyp->exit_grammar_score = 0;
  return hyp;
}

int GpExtendInitialNulls(GRAMMAR_PROCESSOR *gp, HYP *initial, const char *function) {
  // A real initial node has to be scored before it can be left, so there is nothing to extend yet.
  if ((initial->flags & HYP_NULL) == 0) return 1;
  // Walked before the first step, as frame 0.
  gp->null_pending = 1;
  // The level only numbers the rounds for the error message; null_pending decides when to stop.
  for (int level = 0; gp->null_pending; ++level) {
    if (!gp->method->process_ends(gp, 0, 1)) {
      report_nonfatal_error(function, "failed NULL ProcessEnds(%p, %d, %d)\n", static_cast<void *>(gp), 0, level);
      return 0;
    }
  }
  gp->stats->null_active += gp->null_list->count;
  return 1;
}
