/*
 * Answers get and set requests for named run-time parameters on a recognizer. Each request first
 * passes the table checks; then a handler at this level takes it if there is one for that
 * operation, else a verification name goes to the attached verifier, and the rest is routed by
 * owner to the pass. String requests have no handlers here and start at the verification step.
 * Handlers work on the recognizer, its pass or the backtrace's enrollment settings, so the pass
 * must already be in place.
 */
#include "recognizer/core/recognizer_parameters.h"

#include <cstring>

#include "recognizer/core/recognizer.h"
#include "recognizer/parameters/owner_route.h"
#include "recognizer/parameters/pass_parameters.h"
#include "recognizer/parameters/verification_requests.h"
#include "recognizer/pass/pass.h"
#include "utilities/messages.h"
#include "utilities/run_time_parameter_checks.h"

namespace {

// ---- Handlers of the names this level owns. They run after the table checks, so every value
// is of the row's type and inside its range.

int set_pruning(RECOGNIZER *r, const char *, int value) {
  // Stored in the pass: the pruning data takes it at the next utterance's start.
  PassSetPruning(r->pass, value);
  return VOXIRA_OK;
}
int get_pruning(RECOGNIZER *r, const char *, int *value) {
  *value = PassGetPruning(r->pass);
  return VOXIRA_OK;
}

// Asks the phone processor through the engine table. The output is 0 on every failure, so a caller
// that ignores the status does not read stale data.
int get_sampling_rate(RECOGNIZER *r, const char *, int *value) {
  *value = 0;
  PHONE_PROCESSOR *pp = r->pass->pp;
  if (pp == nullptr) return VOXIRA_ERROR;
  const auto rate_of = r->pass->engines->pp_sampling_rate;
  int rate = 0;
  if (rate_of == nullptr) {
    report_nonfatal_error("RecognizerGetIntParameter", "No FrontEnd in OBS_PRMS\n");
    return VOXIRA_ERROR;
  }
  if (!rate_of(pp, &rate)) {
    *value = 0;
    return VOXIRA_ERROR;
  }
  *value = rate;
  return VOXIRA_OK;
}

int set_reject_weight(RECOGNIZER *r, const char *, int value) {
  PassSetRejectWeight(r->pass, value);  // the phone processor's copy too
  return VOXIRA_OK;
}
int get_reject_weight(RECOGNIZER *r, const char *, int *value) {
  *value = PassGetRejectWeight(r->pass);
  return VOXIRA_OK;
}

int set_segment_results(RECOGNIZER *r, const char *, int value) {
  PassSetSegmentResults(r->pass, value);
  return VOXIRA_OK;
}
int get_segment_results(RECOGNIZER *r, const char *, int *value) {
  *value = PassGetSegmentResults(r->pass);
  return VOXIRA_OK;
}

// Switched on at run time over a grammar processor made without confidence, the scores are 0
// and the confidence computation says why.
int set_gen_confidence(RECOGNIZER *r, const char *, int value) {
  PassSetGenConfidence(r->pass, value != 0 ? 1 : 0);
  return VOXIRA_OK;
}
int get_gen_confidence(RECOGNIZER *r, const char *, int *value) {
  *value = PassGetGenConfidence(r->pass);
  return VOXIRA_OK;
}

int set_rejection_threshold(RECOGNIZER *r, const char *, int value) {
  r->confidence_rejection_threshold = value;
  return VOXIRA_OK;
}
// Gives the stored value even while confidence is off, unlike
// RecognizerGetConfidenceRejectionThreshold, which then gives -1.
int get_rejection_threshold(RECOGNIZER *r, const char *, int *value) {
  *value = r->confidence_rejection_threshold;
  return VOXIRA_OK;
}

// A failure to make the partial-result list or result is a failure of the set, not a success.
int set_gen_partial_results(RECOGNIZER *r, const char *, int value) {
  return RecognizerSetPartialResults(r, value != 0) ? VOXIRA_OK : VOXIRA_ERROR;
}
// There is no separate flag: the answer is whether the partial-result list exists.
int get_gen_partial_results(RECOGNIZER *r, const char *, int *value) {
  *value = RecognizerPartialResultsOn(r) ? 1 : 0;
  return VOXIRA_OK;
}

// The phone processor keeps the margin it copied at its creation.
int set_skip_obs_frames(RECOGNIZER *r, const char *, int value) {
  r->skip_obs_frames = value;
  return VOXIRA_OK;
}
int get_skip_obs_frames(RECOGNIZER *r, const char *, int *value) {
  *value = r->skip_obs_frames;
  return VOXIRA_OK;
}

int set_num_nbest(RECOGNIZER *r, const char *, int value) {
  PassSetNumNBest(r->pass, value);
  return VOXIRA_OK;
}
int get_num_nbest(RECOGNIZER *r, const char *, int *value) {
  *value = PassGetNumNBest(r->pass);
  return VOXIRA_OK;
}

// Finds the integer that the backtrace keeps for the name, so the set and get handlers work on it
// directly. Null, from a missing backtrace or from the lookup, becomes VOXIRA_IRRELEVANT_PARAMETER
// in both.
int *enrollment_setting(RECOGNIZER *r, const char *name) {
  const PASS *pass = r->pass;
  return pass->bt != nullptr ? pass->engines->bt_enrollment_setting(pass->bt, name) : nullptr;
}
// One pair of handlers serves four names, which is why the name is passed on to the lookup.
int set_enrollment(RECOGNIZER *r, const char *name, int value) {
  int *field = enrollment_setting(r, name);
  if (field == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  *field = value;
  return VOXIRA_OK;
}
int get_enrollment(RECOGNIZER *r, const char *name, int *value) {
  const int *field = enrollment_setting(r, name);
  if (field == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  *value = *field;
  return VOXIRA_OK;
}

// Changes the flag alone; the interpreter made at initialisation is neither built nor dropped
// here.
int set_interpret(RECOGNIZER *r, const char *, int value) {
  RecognizerSetInterpret(r, value);
  return VOXIRA_OK;
}
int get_interpret(RECOGNIZER *r, const char *, int *value) {
  *value = r->interpret;
  return VOXIRA_OK;
}

// There is no set handler beside it, so a set of this name goes on to the later routes.
int get_rescore_nbest(RECOGNIZER *r, const char *, int *value) {
  *value = r->pass->rescore_nbest;
  return VOXIRA_OK;
}

// While partial results are on they are switched on again so that the backtrace gets the new
// period in frames.
int set_partial_seconds(RECOGNIZER *r, const char *, float value) {
  // Stored first, because RecognizerSetPartialResults derives the period from this field: 0.5
  // seconds gives 50 frames. While partial results are off the value waits for the next switch on.
  r->partial_result_seconds = value;
  if (!RecognizerPartialResultsOn(r)) return VOXIRA_OK;
  return RecognizerSetPartialResults(r, 1) ? VOXIRA_OK : VOXIRA_ERROR;
}
int get_partial_seconds(RECOGNIZER *r, const char *, float *value) {
  *value = r->partial_result_seconds;
  return VOXIRA_OK;
}

// One row per name. A null function means this level does not take that operation, and the request
// falls through to the later routes instead of failing here.
struct Handler {
  const char *name;
  int (*set_int)(RECOGNIZER *, const char *, int);
  int (*get_int)(RECOGNIZER *, const char *, int *);
  int (*set_float)(RECOGNIZER *, const char *, float);
  int (*get_float)(RECOGNIZER *, const char *, float *);
};

// Names must be unique, since the search stops at the first match. Handlers get the name as an
// argument, so rows can share them.
constexpr Handler kHandlers[] = {
    {"rec.Pruning", set_pruning, get_pruning, nullptr, nullptr},
    {"rec.SamplingRate", nullptr, get_sampling_rate, nullptr, nullptr},
    {"rec.RejectWeight", set_reject_weight, get_reject_weight, nullptr, nullptr},
    {"rec.SegmentResults", set_segment_results, get_segment_results, nullptr, nullptr},
    {"rec.GenConfidence", set_gen_confidence, get_gen_confidence, nullptr, nullptr},
    {"rec.ConfidenceRejectionThreshold", set_rejection_threshold, get_rejection_threshold, nullptr, nullptr},
    {"rec.GenPartialResults", set_gen_partial_results, get_gen_partial_results, nullptr, nullptr},
    {"rec.SkipObsFrames", set_skip_obs_frames, get_skip_obs_frames, nullptr, nullptr},
    {"rec.NumNBest", set_num_nbest, get_num_nbest, nullptr, nullptr},
    {"rec.CCTestVersion", set_enrollment, get_enrollment, nullptr, nullptr},
    {"rec.ConsistencyThreshold", set_enrollment, get_enrollment, nullptr, nullptr},
    {"rec.ConsistencyNorm", set_enrollment, get_enrollment, nullptr, nullptr},
    {"rec.ClashThreshold", set_enrollment, get_enrollment, nullptr, nullptr},
    {"rec.Interpret", set_interpret, get_interpret, nullptr, nullptr},
    {"rec.RescoreNBest", nullptr, get_rescore_nbest, nullptr, nullptr},
    {"rec.PartialResultSeconds", nullptr, nullptr, set_partial_seconds, get_partial_seconds},
};

// Compares whole names, case included. Null is an ordinary answer and sends the request to the
// next route.
const Handler *handler_of(const char *name) {
  for (const Handler &handler : kHandlers)
    if (std::strcmp(handler.name, name) == 0) return &handler;
  return nullptr;
}

// Owners passed on to the pass; every other owner ("rec" included) has no handler below here.
bool goes_to_pass(int owner) {
  // A new owner must be listed here before its parameters can reach the pass.
  switch (owner) {
    case PARAM_OWNER_OBS:
    case PARAM_OWNER_PP:
    case PARAM_OWNER_NBEST:
    case PARAM_OWNER_BT:
    case PARAM_OWNER_PPR:
    case PARAM_OWNER_GP:
    case PARAM_OWNER_PASS1:
    case PARAM_OWNER_RESCORE:
      return true;
    default:
      return false;
  }
}

// The owner route after a name this level does not handle: the pass's operation, or 47.
template <typename PassOp>
int pass_on(RECOGNIZER *r, const char *name, PassOp pass_op) {
  int owner;
  // VOXIRA_OK goes in because the caller has already returned on a failed check. The owner is read
  // only after a good status.
  const int status = OwnerAfterChecks(VOXIRA_OK, name, &owner);
  if (status != VOXIRA_OK) return status;
  // The operation arrives as a callable so that one function serves all six typed requests.
  return goes_to_pass(owner) ? pass_op(r->pass) : VOXIRA_IRRELEVANT_PARAMETER;
}

// The verification handler of an operation, or null when the request gets the answer of a
// recognizer object without a verifier.
template <typename Slot>
const VerificationRequests *verifier(const RECOGNIZER *r, Slot ParameterOps<void>::*slot) {
  // The member pointer picks the operation, so a verifier that lacks just that one counts as
  // absent. Callers name the same slot they then call, which keeps them from calling a null
  // function.
  const VerificationRequests *v = r->verification;
  return v != nullptr && v->handlers.*slot != nullptr ? v : nullptr;
}

}  // namespace

// Keeps the pointer without copying, so the requests must stay alive while the recognizer uses
// them; null detaches the verifier.
void RecognizerSetVerificationRequests(RECOGNIZER *recognizer, const VerificationRequests *requests) {
  recognizer->verification = requests;
}

int RecognizerSetIntParameter(RECOGNIZER *recognizer, const char *name, int value) {
  // The checks run before anything is stored, so a refused value leaves the recognizer as it was.
  const int status = CheckRunTimeSetInt(name, value);
  if (status != VOXIRA_OK) return status;
  // Both the row and its slot must exist: setting rec.SamplingRate finds a row whose set_int is
  // null and moves on to the next test.
  if (const Handler *h = handler_of(name); h != nullptr && h->set_int != nullptr) return h->set_int(recognizer, name, value);
  if (IsVerificationRequestName(name)) {
    const VerificationRequests *v = verifier(recognizer, &ParameterOps<void>::set_int);
    // Without a verifier the answer is VOXIRA_ERROR, while an owner the pass does not handle gives
    // VOXIRA_IRRELEVANT_PARAMETER.
    return v != nullptr ? v->handlers.set_int(v->context, name, value) : VOXIRA_ERROR;
  }
  return pass_on(recognizer, name, [&](PASS *pass) { return PassSetIntParameter(pass, name, value); });
}

int RecognizerSetFloatParameter(RECOGNIZER *recognizer, const char *name, float value) {
  const int status = CheckRunTimeSetFloat(name, value);
  if (status != VOXIRA_OK) return status;
  // Of the rows, only rec.PartialResultSeconds fills the float slots, so the other names fall
  // through here.
  if (const Handler *h = handler_of(name); h != nullptr && h->set_float != nullptr)
    return h->set_float(recognizer, name, value);
  if (IsVerificationRequestName(name)) {
    const VerificationRequests *v = verifier(recognizer, &ParameterOps<void>::set_float);
    return v != nullptr ? v->handlers.set_float(v->context, name, value) : VOXIRA_ERROR;
  }
  return pass_on(recognizer, name, [&](PASS *pass) { return PassSetFloatParameter(pass, name, value); });
}

int RecognizerSetStringParameter(RECOGNIZER *recognizer, const char *name, const char *value) {
  const int status = CheckRunTimeSetString(name, value);
  if (status != VOXIRA_OK) return status;
  // The handler table has no string functions, so it is not searched.
  if (IsVerificationRequestName(name)) {
    const VerificationRequests *v = verifier(recognizer, &ParameterOps<void>::set_string);
    return v != nullptr ? v->handlers.set_string(v->context, name, value) : VOXIRA_ERROR;
  }
  return pass_on(recognizer, name, [&](PASS *pass) { return PassSetStringParameter(pass, name, value); });
}

int RecognizerGetIntParameter(RECOGNIZER *recognizer, const char *name, int *value) {
  const int status = CheckRunTimeGetInt(name);
  if (status != VOXIRA_OK) return status;
  if (const Handler *h = handler_of(name); h != nullptr && h->get_int != nullptr) return h->get_int(recognizer, name, value);
  if (IsVerificationRequestName(name)) {
    *value = 0;
    // The value is already 0 here, so a missing verifier leaves a defined output beside the error.
    const VerificationRequests *v = verifier(recognizer, &ParameterOps<void>::get_int);
    return v != nullptr ? v->handlers.get_int(v->context, name, value) : VOXIRA_ERROR;
  }
  // Nothing is preset on this route, so an owner the pass does not handle leaves the value
  // untouched.
  return pass_on(recognizer, name, [&](PASS *pass) { return PassGetIntParameter(pass, name, value); });
}

int RecognizerGetFloatParameter(RECOGNIZER *recognizer, const char *name, float *value) {
  const int status = CheckRunTimeGetFloat(name);
  if (status != VOXIRA_OK) return status;
  if (const Handler *h = handler_of(name); h != nullptr && h->get_float != nullptr)
    return h->get_float(recognizer, name, value);
  if (IsVerificationRequestName(name)) {
    *value = 0.0f;
    const VerificationRequests *v = verifier(recognizer, &ParameterOps<void>::get_float);
    return v != nullptr ? v->handlers.get_float(v->context, name, value) : VOXIRA_ERROR;
  }
  return pass_on(recognizer, name, [&](PASS *pass) { return PassGetFloatParameter(pass, name, value); });
}

int RecognizerGetStringParameter(RECOGNIZER *recognizer, const char *name, char *buffer, int size) {
  const int status = CheckRunTimeGetString(name);
  if (status != VOXIRA_OK) return status;
  if (IsVerificationRequestName(name)) {
    // Emptied before the verifier is sought, so the caller has a terminated string even when there
    // is none; a null or zero-sized buffer is left alone.
    if (buffer != nullptr && size >= 1) buffer[0] = '\0';
    const VerificationRequests *v = verifier(recognizer, &ParameterOps<void>::get_string);
    return v != nullptr ? v->handlers.get_string(v->context, name, buffer, size) : VOXIRA_ERROR;
  }
  return pass_on(recognizer, name, [&](PASS *pass) { return PassGetStringParameter(pass, name, buffer, size); });
}
