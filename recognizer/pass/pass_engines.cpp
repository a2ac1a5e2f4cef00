/*
 * Builds the built-in table of engine operations and decides which table a new pass gets. A table
 * installed for tests comes first, then the one the library registers, then the built-in one. Only
 * pointers are stored and handed out, never copies, so a table must live as long as it is
 * registered or a pass still holds it.
 */
#include "recognizer/pass/pass_engines.h"

#include <atomic>

#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/enrollment.h"
#include "recognizer/parameters/backtrace_parameters.h"
#include "recognizer/parameters/gp_parameters.h"
#include "recognizer/phone/phone_processor.h"
#include "recognizer/results/partial_results.h"
#include "recognizer/results/result_list.h"
#include "recognizer/results/result_segmentation.h"
#include "recognizer/results/result_strings.h"
#include "recognizer/results/result_tree_print.h"
#include "utilities/voxira_status.h"

namespace {

// Engines that are not part of the library yet: their creation fails, so a pass is never built
// over them and none of their other slots is reached.
RecTimes *times_not_built(int *status) {
  if (status != nullptr) *status = VOXIRA_NOT_INITIALIZED;
  return nullptr;
}
PRUNING_DATA *pruning_not_built(int *status) {
  if (status != nullptr) *status = VOXIRA_NOT_INITIALIZED;
  return nullptr;
}
PHONE_PROCESSOR *pp_not_built(ResourcePoolClient *, PASS *, VoxiraConfig *, int *status) {
  if (status != nullptr) *status = VOXIRA_PHONE_PROCESSOR_INIT_FAILED;
  return nullptr;
}
GRAMMAR_PROCESSOR *gp_not_built(ResourcePoolClient *, PASS *, VoxiraConfig *, int *status) {
  if (status != nullptr) *status = VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  return nullptr;
}

PassEngines make_default() {
  // Value initialisation makes every slot that is not assigned below null. Callers can test for
  // that, as the backtrace host does with pp_record_frame_scores before it calls it.
  PassEngines e{};
  e.times_new = times_not_built;
  e.pruning_new = pruning_not_built;
  e.pp_initialize = pp_not_built;
  e.gp_initialize = gp_not_built;

  e.backtrace_initialize = backtrace_initialize;
  e.backtrace_free = backtrace_free;
  e.backtrace_set_nbest = backtrace_set_nbest;
  e.backtrace_set_host = backtrace_set_host;
  e.backtrace_init_sentence = backtrace_init_sentence;
  e.backtrace_init_frame = backtrace_init_frame;
  e.backtrace_end_frame = backtrace_end_frame;
  e.backtrace_end_sentence = backtrace_end_sentence;
  e.backtrace_dump = backtrace_dump;
  // A lambda without captures converts to the plain function pointer the slot holds, and the inner
  // call lets the compiler adapt argument and return types.
  e.convert_results_to_string = [](BACKTRACE *bt, RESULT_LIST *list, char *buffer, int size) {
    return convert_results_to_string(bt, list, buffer, size);
  };
  e.consistency_status = BacktraceGetConsistencyStatus;
  e.clash_status = BacktraceGetClashStatus;
  e.set_consistency_prons = SetConsistencyProns;
  e.set_clash_prons = SetClashProns;
  // The initialisers are positional, so they must follow the member order of ParameterOps: the
  // three setters, then the three getters.
  e.gp_parameters = {GpSetIntParameter,    GpSetFloatParameter, GpSetStringParameter,
                     GpGetIntParameter,    GpGetFloatParameter, GpGetStringParameter};
  e.bt_parameters = {BacktraceSetIntParameter, BacktraceSetFloatParameter, BacktraceSetStringParameter,
                     BacktraceGetIntParameter, BacktraceGetFloatParameter, BacktraceGetStringParameter};
  e.bt_enrollment_setting = BacktraceEnrollmentSetting;
  // PpGetSamplingRate returns the rate and reports success through its last argument, while the
  // slot does the opposite, so the two are swapped here. The rate is written even when the result
  // is 0, so a caller must test the result before using it.
  e.pp_sampling_rate = [](PHONE_PROCESSOR *pp, int *rate) {
    int ok = 0;
    *rate = PpGetSamplingRate(pp, &ok);
    return ok;
  };

  e.result_list_new = ResultListNew;
  e.result_list_free = ResultListFree;
  e.result_list_set_partial = ResultListSetPartial;
  e.result_list_answer = [](RESULT_LIST *list) { return ResultListGetAnswerString(list); };
  e.result_list_total_prob = [](RESULT_LIST *list) { return ResultListGetTotalScore(list); };
  e.result_list_set_total_prob = ResultListSetTotalScore;
  e.result_list_confidence = [](RESULT_LIST *list) { return ResultListGetConfidence(list); };
  e.result_list_set_confidence = ResultListSetConfidence;
  e.result_list_get_word_confidences = [](RESULT_LIST *list, int capacity, int *values) {
    return ResultListGetWordConfidences(list, capacity, values);
  };
  e.result_list_set_word_confidences = ResultListSetWordConfidences;
  e.result_list_to_segmentation = ResultListToSegmentation;
  return e;
}

const PassEngines kDefault = make_default();
std::atomic<const PassEngines *> g_current{nullptr};
std::atomic<const PassEngines *> g_library{nullptr};

}  // namespace

const PassEngines *PassEnginesDefault() { return &kDefault; }

void PassInstallEngines(const PassEngines *engines) { g_current.store(engines); }

void PassSetLibraryEngines(const PassEngines *engines) { g_library.store(engines); }

// Each pointer is loaded once into a local, so the value tested is the value returned even if
// another thread stores null in between.
const PassEngines *PassCurrentEngines() {
  const PassEngines *engines = g_current.load();
  if (engines != nullptr) return engines;
  const PassEngines *library = g_library.load();
  return library != nullptr ? library : &kDefault;
}
