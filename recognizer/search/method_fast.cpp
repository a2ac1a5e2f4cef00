/*
 * Installs the base operations for all four search steps, with an array map and its matching
 * lookup to find hypotheses, and registers itself under "fast" during static initialisation.
 */
#include "recognizer/search/method_fast.h"

#include "recognizer/grammar/final_hyps.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/search/propagation.h"
#include "utilities/messages.h"

int GpInitializeMethodFast(GRAMMAR_PROCESSOR *gp, VoxiraConfig *) {
  constexpr const char *kFunction = "GpInitializeMethodFast";
  GP_METHOD *method = gp != nullptr ? gp->method : nullptr;
  if (method == nullptr) {
    report_nonfatal_error(kFunction, "NULL method object input.");
    return 0;
  }
  GpMethodSetName(method, "fast");
  method->activate_initial = ActivateInitialHypothesisBase;
  method->process_starts = ProcessStartsBase;
  method->process_ends = ProcessEndsBase;
  method->end_sentence = EndSentenceBase;
  // The map kind and the lookup set below belong together: a change to one needs the same change
  // to the other. The lookup is set only once the map exists.
  gp->map = GstateToActiveMapNew(GSTATE_MAP_ARRAY);
  if (gp->map == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't create the gstate_to_active_map.");
    return 0;
  }
  method->map_lookup = GstateToActiveMapArrayLookup;
  return 1;
}

namespace {
[[maybe_unused]] const bool kRegistered = GpSetMethodInstaller("fast", GpInitializeMethodFast) != 0;
}  // namespace
