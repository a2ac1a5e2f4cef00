/*
 * Builds, holds and releases a pass, which ties together a backtrace, pruning data, an optional
 * rescoring module, a phone processor and a grammar processor. PassInitialize reads the
 * configuration first, then creates the engines through the function table in pass->engines, and
 * finally connects the backtrace to the grammar processor through a host object. A failure on the
 * way goes through fail, which releases what exists so far with PassFree. The remaining functions
 * read or change single values and forward some of them to the engines.
 */
#include "recognizer/pass/pass.h"

#include <cstdio>

#include "recognizer/pass/pass_backtrace_host.h"
#include "recognizer/rescore/rescore.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kAccount = "Pass Object";
constexpr const char *kInitialize = "PassInitialize";
// The pruning data refuses beams outside this range as a broken program; from a configuration
// they are bad input.
constexpr int kMaxBeam = 10000;

// Reads into a local, so a parameter that is missing or fails to read leaves the field at its
// earlier value, which is zero for a new pass.
void optional_int(VoxiraConfig *config, const char *name, int *value) {
  int read = 0;
  if (VoxiraConfigGetIntParameter(config, name, &read) == VOXIRA_OK) *value = read;
}

int PassInitializeConfiguration(PASS *pass, VoxiraConfig *config) {
  constexpr const char *kFunction = "PassInitializeConfiguration";
  constexpr const char *kPruning = "rec.Pruning";
  int beam = 0;
  // Pruning is the only setting that must be present; without it no engine is built.
  if (VoxiraConfigGetIntParameter(config, kPruning, &beam) != VOXIRA_OK) {
    report_nonfatal_error(kFunction, "Pruning value was not initialized.\nConfiguration file must specify \"%s\".\n",
                          kPruning);
    return VOXIRA_PRUNING_NOT_SPECIFIED;
  }
  // Both ends of the range are allowed: 0 and 10000 pass, while -1 and 10001 are refused.
  if (beam < 0) {
    report_nonfatal_error(kFunction, "Illegal pruning value (%d)!\n", beam);
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  if (beam > kMaxBeam) {
    report_nonfatal_error(kFunction, "Suspicious pruning value (%d):  Old log base?\n", beam);
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  pass->pruning_value = beam;
  report_info(kFunction, "Pruning threshold = %d.\n", beam);
  optional_int(config, "rec.pass1.RejectFlag", &pass->reject_flag);
  // The reject flag must have been read by now, because the warning depends on it. The weight is
  // stored even when the flag is off.
  if (VoxiraConfigGetIntParameter(config, "rec.pass1.RejectWeight", &pass->reject_weight) == VOXIRA_OK &&
      pass->reject_flag == 0)
    report_warning(kFunction, "Reject weight will be not be used, because reject flag is not turned on!\n");
  optional_int(config, "rec.GenConfidence", &pass->gen_confidence);
  optional_int(config, "rec.SegmentResults", &pass->segment_results);
  optional_int(config, "prune.AdjustPruning", &pass->adjust_pruning);
  // Threshold i and amount i belong together, and the two arrays must keep the same order.
  const char *thresholds[3] = {"prune.AdjustThreshold1", "prune.AdjustThreshold2", "prune.AdjustThreshold3"};
  const char *amounts[3] = {"prune.AdjustAmount1", "prune.AdjustAmount2", "prune.AdjustAmount3"};
  for (int i = 0; i < 3; ++i) {
    optional_int(config, thresholds[i], &pass->adjust_threshold[i]);
    optional_int(config, amounts[i], &pass->adjust_amount[i]);
  }
  optional_int(config, "rec.RescoreNBest", &pass->rescore_nbest);
  if (pass->adjust_pruning)
    report_info(kFunction, "AdjustPruning = TRUE. Thresholds: %d (%d) %d (%d) %d (%d)\n", pass->adjust_threshold[0],
                pass->adjust_amount[0], pass->adjust_threshold[1], pass->adjust_amount[1], pass->adjust_threshold[2],
                pass->adjust_amount[2]);
  else
    report_info(kFunction, "AdjustPruning = FALSE\n");
  return VOXIRA_OK;
}

// The pass is released on every failure after its allocation: nothing of it is used again.
PASS *fail(PASS *pass, int *status, int code, const char *message) {
  report_nonfatal_error(kInitialize, "%s", message);
  PassFree(pass);
  if (status != nullptr) *status = code;
  print_process_size_post("pass initialize");
  return nullptr;
}

}  // namespace

PASS *PassInitialize(ResourcePoolClient *pool, RECOGNIZER *recognizer, VoxiraConfig *config, int *status) {
  print_process_size_pre("pass initialize");
  // The zeroed memory matters: PassFree tells from null pointers which parts were never created.
  auto *pass = static_cast<PASS *>(CALLOC(1, sizeof(PASS), kAccount));
  if (pass == nullptr) {
    report_nonfatal_error(kInitialize, "Failed to allocate a PASS object!\n");
    if (status != nullptr) *status = VOXIRA_ALLOCATE_FAILED;
    print_process_size_post("pass initialize");
    return nullptr;
  }
  pass->recognizer = recognizer;
  pass->pool = pool;
  // Must be set before the first call of fail, since PassFree reads the engine table through this
  // pointer.
  pass->engines = PassCurrentEngines();
  char name[16];
  std::snprintf(name, sizeof name, "pass%d", 1);
  pass->name = STRDUP(name);
  // The frame position stays -1 until PassSetFramePosition is called. The pruning value is
  // replaced by the configured beam just below.
  pass->frame_position = -1;
  pass->pruning_value = -1;
  const PassEngines &e = *pass->engines;

  int code = PassInitializeConfiguration(pass, config);
  if (code != VOXIRA_OK) return fail(pass, status, code, "Failed to initialize configuration\n");
  code = VOXIRA_OK;
  pass->times = e.times_new(&code);
  if (pass->times == nullptr) return fail(pass, status, code, "Failed to initialize RecTimes\n");
  print_process_size_pre("bt init");
  // This initializer reports no status of its own, so a null result is given a fixed code.
  pass->bt = e.backtrace_initialize(pool, pass, config);
  print_process_size_post("bt init");
  if (pass->bt == nullptr) return fail(pass, status, VOXIRA_BACKTRACE_INIT_FAILED, "Failed to initialize Backtrace\n");
  code = VOXIRA_OK;
  pass->pruning = e.pruning_new(&code);
  if (pass->pruning == nullptr) return fail(pass, status, code, "Failed to initialize Pruning Data\n");
  // Comes before the phone processor, whose models point into the rescoring scorer. If creation
  // fails, the caller gets VOXIRA_ERROR and not the code that RescoreInitialize left.
  if (pass->rescore_nbest) {
    code = VOXIRA_OK;
    pass->rescore = RescoreInitialize(pool, config, &code);
    if (pass->rescore == nullptr)
      return fail(pass, status, VOXIRA_ERROR, "Failed to initialize Rescore N-Best module\n");
  } else {
    report_info(kInitialize, "No Rescore N-best pass initialized.\n");
  }
  code = VOXIRA_OK;
  pass->pp = e.pp_initialize(pool, pass, config, &code);
  if (pass->pp == nullptr) return fail(pass, status, code, "Failed to initialize Phone Processor\n");
  code = VOXIRA_OK;
  pass->gp = e.gp_initialize(pool, pass, config, &code);
  if (pass->gp == nullptr) return fail(pass, status, code, "Failed to initialize Grammar Processor\n");
  // Has to wait for the grammar processor, whose pointer it takes. The other three are addresses
  // of pass fields, not copies, so the host must not be used after the pass is gone.
  pass->bt_host = new PassBacktraceHost(pass->engines, pass->gp, {&pass->reject_weight, &pass->pp, &pass->bt});
  e.backtrace_set_host(pass->bt, pass->bt_host);
  print_process_size_pre("backtrace_set_nbest");
  // The backtrace was created before the grammar processor, so its n-best flag can only be passed
  // on now.
  e.backtrace_set_nbest(pass->bt, e.gp_nbest_flag(pass->gp));
  print_process_size_post("backtrace_set_nbest");
  if (status != nullptr) *status = VOXIRA_OK;
  print_process_size_post("pass initialize");
  return pass;
}

// Also works on a half-built pass, as fail needs. The engine table itself is not released here.
void PassFree(PASS *pass) {
  if (pass == nullptr) return;
  const PassEngines &e = *pass->engines;
  FREE(pass->name);
  if (pass->pp != nullptr) e.pp_free(pass->pp);
  if (pass->gp != nullptr) e.gp_free(pass->gp);
  if (pass->bt != nullptr) e.backtrace_free(pass->bt);
  // The host goes after the backtrace that was given a pointer to it. Deleting null is harmless
  // when initialization stopped earlier.
  delete pass->bt_host;
  // After the phone processor, whose models point into the rescoring scorer.
  RescoreFree(pass->rescore);
  if (pass->pruning != nullptr) e.pruning_free(pass->pruning);
  if (pass->times != nullptr) e.times_free(pass->times);
  FREEAndCheck(pass, sizeof(PASS), kAccount);
}

// A null pass is ignored. pass->rescore is null when "rec.RescoreNBest" was off, and it is handed
// on as it is.
void PassKeepSamplesForRescoring(PASS *pass, const short *samples, int count) {
  if (pass != nullptr) RescoreAddSamples(pass->rescore, count, samples);
}

Rescore *PassGetRescore(const PASS *pass) { return pass != nullptr ? pass->rescore : nullptr; }

int PassGetFramePosition(const PASS *pass) { return pass->frame_position; }
void PassSetFramePosition(PASS *pass, int position) { pass->frame_position = position; }
// Stores the value as given; the range test belongs to reading the configuration.
void PassSetPruning(PASS *pass, int value) { pass->pruning_value = value; }
int PassGetPruning(const PASS *pass) { return pass->pruning_value; }

// The weight lives in two places, the pass and the phone processor, and must be changed through
// this function to keep them equal. The backtrace host holds the address of the pass's copy.
void PassSetRejectWeight(PASS *pass, int weight) {
  pass->reject_weight = weight;
  if (pass->pp != nullptr) pass->engines->pp_set_reject_weight(pass->pp, weight);
}

int PassGetRejectWeight(const PASS *pass) { return pass->reject_weight; }

// The count is kept by the grammar processor, not the pass. Without one the request is dropped and
// PassGetNumNBest answers 0.
void PassSetNumNBest(PASS *pass, int n) {
  if (pass->gp != nullptr) pass->engines->gp_change_num_nbest(pass->gp, n);
}

int PassGetNumNBest(const PASS *pass) { return pass->gp != nullptr ? pass->engines->gp_num_answers(pass->gp) : 0; }
int PassGetGenConfidence(const PASS *pass) { return pass->gen_confidence; }
void PassSetGenConfidence(PASS *pass, int flag) { pass->gen_confidence = flag; }
int PassGetSegmentResults(const PASS *pass) { return pass->segment_results; }
void PassSetSegmentResults(PASS *pass, int flag) { pass->segment_results = flag; }

// The host exists only once PassInitialize has created it near its end; before that the call has
// no effect.
void PassSetPartialResultListHome(PASS *pass, RESULT_LIST **home) {
  if (pass->bt_host != nullptr) pass->bt_host->SetPartialListHome(home);
}
