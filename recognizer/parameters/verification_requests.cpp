/*
 * Tells whether a name is one of a fixed list of speaker-verification requests and results.
 */
#include "recognizer/parameters/verification_requests.h"

#include <cstring>

namespace {

constexpr const char *kRequestNames[] = {
    "rec.svLearnDoLastUtterance", "rec.svLearnDoAbort",      "rec.svVerifyDoClearResults",
    "rec.svVerifyDoLastUtterance", "rec.svVerifyDoEnd",      "rec.svNumValidUtterances",
    "rec.svIsValidUtterance",     "rec.svVerifyResult",      "rec.svVerifyIncResult",
    "rec.svVerifyThreshold",      "rec.svVerifyScore",       "rec.svVerifyIncScore",
    "rec.svRequiredPhrase",       "rec.svLearnDoStart",      "rec.svVerifyDoLoadVP",
    "rec.svVerifyDoStart",        "rec.svVerifyDoUnloadVP",  "rec.svLearnDoEndAndSaveVP",
};

}  // namespace

// The comparison is exact and case-sensitive, and name must not be null. A request missing from
// the list gives 0, even if it starts with "rec.sv".
int IsVerificationRequestName(const char *name) {
  for (const char *request : kRequestNames)
    if (std::strcmp(request, name) == 0) return 1;
  return 0;
}
