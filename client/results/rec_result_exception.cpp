/*
 * Reads the exception that an application put into the first answer's NL result and turns its
 * status name into a code. The outputs are reset first, then the slot is fetched into a temporary
 * value, from which the explanation and the status name are read.
 */
#include "client/results/rec_result_exception.h"

#include "client/results/rec_result.h"
#include "nl/nl_result_slots.h"
#include "nl/nl_value.h"
#include "utilities/call_failure.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {
constexpr const char *kName = "RecResultException";
constexpr int kStatusNameSize = 256;
}  // namespace

int RecResultException(const RecResult *result, int *status_code, char *explanation, int size) {
  int local = VOXIRA_OK;
  // A local stands in for the missing output, so the later stores need no null test.
  if (status_code == nullptr) status_code = &local;
  *status_code = VOXIRA_OK;
  if (explanation != nullptr) {
    if (size < 1) {
      report_nonfatal_error(kName, "buffer_size must be > 0\n");
      return VOXIRA_VALUE_NOT_ALLOWABLE;
    }
    explanation[0] = '\0';
  }
  // From here on a failure leaves the status code at VOXIRA_OK, so callers must look at the return
  // value before trusting the code.
  int status = RRCheckAnswerIndex(result, 0);
  if (status != VOXIRA_OK) return status;
  NLResult *nl = result->results[0].nl_result;
  if (nl == nullptr) return VOXIRA_PARAMETER_NOT_SET;
  int made = VOXIRA_OK;
  NLValue *value = NLNewValue(&made);
  if (value == nullptr) return made == VOXIRA_OK ? VOXIRA_ALLOCATE_FAILED : made;
  if (NLGetSlotValue(nl, "exception", value) != VOXIRA_OK) {
    NLFreeValue(value);
    return VOXIRA_PARAMETER_NOT_SET;
  }
  if (explanation != nullptr) {
    status = NLGetStringFeatureValue(value, "explanation", explanation, size);
    if (status != VOXIRA_OK) {
      NLFreeValue(value);
      explanation[0] = '\0';
      return status;
    }
  }
  char name[kStatusNameSize] = {};
  status = NLGetStringFeatureValue(value, "status", name, kStatusNameSize);
  // Freed before the status is examined, so both outcomes below are covered; the name is already
  // in the local buffer.
  NLFreeValue(value);
  if (status != VOXIRA_OK) {
    report_call_failure(kName, "NLGetStringFeatureValue", status);
    if (explanation != nullptr) explanation[0] = '\0';
    return status;
  }
  *status_code = VoxiraStatusFromString(name);
  return VOXIRA_OK;
}
