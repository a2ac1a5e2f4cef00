/*
 * Builds, configures and releases the recognizer record, and steps it through the idle, started
 * and running states of an utterance. RecognizerInitialize sets defaults and the engine table
 * first, then reads the configuration, makes the pass and last prepares interpretation and partial
 * results; once the record exists, a failure goes through fail, which frees what was made. Result
 * lists are made and freed through that same engine table. The partial-result list doubles as the
 * on/off flag for partial results.
 */
#include "recognizer/core/recognizer.h"

#include <climits>
#include <cmath>

#include "client/results/rec_result.h"
#include "nl/nl_accounts.h"
#include "nl/nl_interpreter.h"
#include "nl/nl_shared_grammar.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kAccount = "Recognizer Object";
constexpr const char *kInitialize = "RecognizerInitialize";

const PassEngines &engines_of(const RECOGNIZER *recognizer) { return *recognizer->engines; }

// Three settings are optional and keep the defaults from RecognizerInitialize when they cannot be
// read; only a failure to read rec.Interpret is an error.
int RecognizerInitializeConfiguration(RECOGNIZER *recognizer, VoxiraConfig *config) {
  int value = 0;
  if (VoxiraConfigGetIntParameter(config, "rec.SkipObsFrames", &value) == VOXIRA_OK) recognizer->skip_obs_frames = value;
  if (VoxiraConfigGetIntParameter(config, "rec.ConfidenceRejectionThreshold", &value) == VOXIRA_OK)
    recognizer->confidence_rejection_threshold = value;
  if (VoxiraConfigGetIntParameter(config, "rec.MultiProcess", &value) == VOXIRA_OK) recognizer->multi_process = value;
  if (VoxiraConfigGetIntParameter(config, "rec.Interpret", &value) != VOXIRA_OK) {
    report_nonfatal_error("RecognizerInitializeConfiguration", "Failed to get interpret from configuration!\n");
    recognizer->interpret = 0;
    return VOXIRA_ERROR;
  }
  recognizer->interpret = value;
  return VOXIRA_OK;
}

// Needs the pass already made, because switching partial results reaches into its backtrace. A
// null grammar with a good status is not an error and leaves the interpreter null.
int RecognizerInitializeConfiguration2(ResourcePoolClient *pool, RECOGNIZER *recognizer, VoxiraConfig *config) {
  constexpr const char *kFunction = "RecognizerInitializeConfiguration2";
  int status = VOXIRA_OK;
  recognizer->nl_grammar = NLGetSharedGrammar(*pool, config, &status);
  if (status != VOXIRA_OK) return status;
  if (recognizer->nl_grammar != nullptr) {
    recognizer->nl_interpreter = new (kNLMiscAccount) NLInterpreter(recognizer->nl_grammar, &status);
    if (status != VOXIRA_OK) return status;
  }
  // Read before partial results are switched on, which turns these seconds into the backtrace's
  // period.
  if (VoxiraConfigGetFloatParameter(config, "rec.PartialResultSeconds", &recognizer->partial_result_seconds) !=
      VOXIRA_OK) {
    report_nonfatal_error(kFunction, "Failed to get partial result period from configuration!\n");
    return VOXIRA_ERROR;
  }
  int partial = 0;
  if (VoxiraConfigGetIntParameter(config, "rec.GenPartialResults", &partial) != VOXIRA_OK) partial = 0;
  if (!RecognizerSetPartialResults(recognizer, partial != 0)) return VOXIRA_ALLOCATE_FAILED;
  return VOXIRA_OK;
}

// The result is null in every case, so callers can return it directly. The engine table must be
// set by then, as RecognizerFree uses it.
RECOGNIZER *fail(RECOGNIZER *recognizer, int *status, int code, const char *message) {
  if (message != nullptr) report_nonfatal_error(kInitialize, "%s", message);
  RecognizerFree(recognizer);
  if (status != nullptr) *status = code;
  return nullptr;
}

}  // namespace

RECOGNIZER *RecognizerInitialize(ResourcePoolClient *pool, VoxiraConfig *config, int *status) {
  // Zeroed memory lets RecognizerFree tell from null pointers what was not made when
  // initialisation stops halfway.
  auto *recognizer = static_cast<RECOGNIZER *>(CALLOC(1, sizeof(RECOGNIZER), kAccount));
  if (recognizer == nullptr) {
    report_nonfatal_error(kInitialize, "Failed to allocate a RECOGNIZER object!\n");
    if (status != nullptr) *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  recognizer->state = kRecognizerIdle;
  recognizer->skip_obs_frames = 1000000;
  recognizer->multi_process = 1;
  recognizer->confidence_rejection_threshold = -1;
  recognizer->engines = PassCurrentEngines();
  const PassEngines &e = *recognizer->engines;
  recognizer->sentence_result_list = e.result_list_new();
  if (recognizer->sentence_result_list == nullptr)
    return fail(recognizer, status, VOXIRA_ERROR, "Failed to allocate sentence result list structure!\n");
  int code = RecognizerInitializeConfiguration(recognizer, config);
  if (code != VOXIRA_OK)
    return fail(recognizer, status, code, "Failed to initialize the Recognizer configuration!\n");
  code = VOXIRA_OK;
  recognizer->pass = PassInitialize(pool, recognizer, config, &code);
  // What was built is released here too: nothing of it is used again.
  if (recognizer->pass == nullptr) return fail(recognizer, status, code, nullptr);
  // The pass gets the address of the field, not the list in it, as the list may be made, replaced
  // or freed later.
  PassSetPartialResultListHome(recognizer->pass, &recognizer->partial_result_list);
  code = RecognizerInitializeConfiguration2(pool, recognizer, config);
  if (code != VOXIRA_OK)
    return fail(recognizer, status, code, "Failed to initialize (#2) the Recognizer configuration!\n");
  // Set last, so RecognizerIsValid does not accept a recognizer that is still being built.
  recognizer->valid = kRecognizerValid;
  if (status != nullptr) *status = VOXIRA_OK;
  return recognizer;
}

void RecognizerFree(RECOGNIZER *recognizer) {
  if (recognizer == nullptr) return;
  const PassEngines &e = engines_of(recognizer);
  if (recognizer->sentence_result_list != nullptr) e.result_list_free(recognizer->sentence_result_list);
  if (recognizer->partial_result_list != nullptr) e.result_list_free(recognizer->partial_result_list);
  if (recognizer->partial_result != nullptr) RecResultDelete(recognizer->partial_result);
  PassFree(recognizer->pass);
  // The interpreter is deleted but the grammar it was built on is not, since that belongs to the
  // pool.
  delete recognizer->nl_interpreter;
  FREE(recognizer->top_grammar);
  recognizer->valid = 0;
  FREEAndCheck(recognizer, sizeof(RECOGNIZER), kAccount);
}

int RecognizerIsValid(const RECOGNIZER *recognizer) {
  return recognizer != nullptr && recognizer->valid == kRecognizerValid ? 1 : 0;
}

void RecognizerSetOwner(RECOGNIZER *recognizer, void *owner) { recognizer->owner = owner; }

// A second start without an end or abort between is refused.
int RecognizerStateStart(RECOGNIZER *recognizer) {
  if (recognizer->state != kRecognizerIdle) return 0;
  recognizer->state = kRecognizerStarted;
  return 1;
}

// The first call moves started to running; later calls keep it running.
int RecognizerStateProcess(RECOGNIZER *recognizer) {
  if (recognizer->state != kRecognizerStarted && recognizer->state != kRecognizerRunning) return 0;
  recognizer->state = kRecognizerRunning;
  return 1;
}

// Ending needs at least one RecognizerStateProcess: an end straight after a start gives 0 and the
// state stays started.
int RecognizerStateEnd(RECOGNIZER *recognizer) {
  if (recognizer->state != kRecognizerRunning) return 0;
  recognizer->state = kRecognizerIdle;
  return 1;
}

// Allowed from every state, idle included.
int RecognizerStateAbort(RECOGNIZER *recognizer) {
  recognizer->state = kRecognizerIdle;
  return 1;
}

PASS *RecognizerGetPass(const RECOGNIZER *recognizer) { return recognizer->pass; }
int RecognizerGetSkipObsFrames(const RECOGNIZER *recognizer) { return recognizer->skip_obs_frames; }
int RecognizerGetSentenceCounter(const RECOGNIZER *recognizer) { return recognizer->sentence_counter; }
// Returns the new count: the counter begins at 0, so the first call gives 1.
int RecognizerIncrementSentenceCounter(RECOGNIZER *recognizer) { return ++recognizer->sentence_counter; }
RESULT_LIST *RecognizerGetSentenceResultList(const RECOGNIZER *recognizer) { return recognizer->sentence_result_list; }
RESULT_LIST *RecognizerGetPartialResultList(const RECOGNIZER *recognizer) { return recognizer->partial_result_list; }
// The list held before is not freed here, and a non-null list also makes
// RecognizerPartialResultsOn true.
void RecognizerSetPartialResultList(RECOGNIZER *recognizer, RESULT_LIST *list) { recognizer->partial_result_list = list; }
RecResult *RecognizerGetPartialRecResult(const RECOGNIZER *recognizer) { return recognizer->partial_result; }

RecResult *RecognizerNewPartialRecResult(RECOGNIZER *recognizer) {
  // An existing result is reused, so repeated calls give the same pointer until partial results
  // are switched off.
  if (recognizer->partial_result == nullptr) recognizer->partial_result = RecResultNew();
  return recognizer->partial_result;
}

void RecognizerSetInterpret(RECOGNIZER *recognizer, int flag) { recognizer->interpret = flag; }
int RecognizerPartialResultsOn(const RECOGNIZER *recognizer) { return recognizer->partial_result_list != nullptr; }

int RecognizerSetPartialResults(RECOGNIZER *recognizer, int on) {
  const PassEngines &e = engines_of(recognizer);
  BACKTRACE *bt = recognizer->pass->bt;
  if (!on) {
    // The backtrace is given a null list before the old one is freed, so it is not left with a
    // dangling pointer.
    e.result_list_set_partial(bt, nullptr, 0);
    if (recognizer->partial_result_list != nullptr) e.result_list_free(recognizer->partial_result_list);
    recognizer->partial_result_list = nullptr;
    if (recognizer->partial_result != nullptr) RecResultDelete(recognizer->partial_result);
    recognizer->partial_result = nullptr;
    return 1;
  }
  // A list already there is kept, so switching on again only refreshes the period.
  if (recognizer->partial_result_list == nullptr) recognizer->partial_result_list = e.result_list_new();
  if (recognizer->partial_result_list == nullptr || RecognizerNewPartialRecResult(recognizer) == nullptr) return 0;
  // The seconds come from a host or a package: a period past an int saturates rather than
  // overflowing, and one that is not a number is none.
  const double frames = recognizer->partial_result_seconds * 100.0;
  // The not-a-number test comes first because ordered comparisons with such a value are false and
  // it would reach the cast. Half a second gives 50; fractions are cut, so 29.5 becomes 29.
  const int period = std::isnan(frames)                  ? 0
                     : frames >= static_cast<double>(INT_MAX) ? INT_MAX
                     : frames <= static_cast<double>(INT_MIN) ? INT_MIN
                                                               : static_cast<int>(frames);
  e.result_list_set_partial(bt, recognizer->partial_result_list, period);
  return 1;
}

// The stored threshold is untouched while confidence is off, and shows again once it is on.
int RecognizerGetConfidenceRejectionThreshold(const RECOGNIZER *recognizer) {
  return PassGetGenConfidence(recognizer->pass) ? recognizer->confidence_rejection_threshold : -1;
}

// A null function empties the slot, which RecognizerInvokeCallback then skips.
int RecognizerRegisterCallback(RECOGNIZER *recognizer, int event, RecognizerCallback function, void *user_data) {
  if (event < 0 || event >= kRecognizerNumCallbacks) return 0;
  recognizer->callbacks[event] = function;
  recognizer->callback_data[event] = user_data;
  return 1;
}

// The result says only that the event id is in range: an empty slot also gives 1.
int RecognizerInvokeCallback(RECOGNIZER *recognizer, int event, void *argument) {
  if (event < 0 || event >= kRecognizerNumCallbacks) return 0;
  if (recognizer->callbacks[event] != nullptr) recognizer->callbacks[event](recognizer->callback_data[event], event, argument);
  return 1;
}
