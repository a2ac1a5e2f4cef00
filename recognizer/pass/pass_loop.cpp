// The start of an utterance and the per-frame loop of the pass.
#include "client/results/rec_result.h"
#include "platform/times.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/pass/pass.h"
#include "utilities/call_failure.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Limit on the word confidences copied into one partial result; values beyond the first 50 are
// left out.
constexpr int kPartialWordCapacity = 50;

// Fills the partial result with the partial list's one answer, hands it to event 3 and empties
// it again. 0, or the failing fill's status.
int deliver_partial_result(PASS *pass, int t) {
  const PassEngines &e = *pass->engines;
  RECOGNIZER *recognizer = pass->recognizer;
  RESULT_LIST *list = RecognizerGetPartialResultList(recognizer);
  RecResult *result = RecognizerGetPartialRecResult(recognizer);
  // Each fill runs only while the status is still VOXIRA_OK, so the first failure is the one
  // returned and the callback is reached only with a completely filled result.
  int status = RRInternalSetNumAnswers(result, 1);
  if (status == VOXIRA_OK) status = RRInternalSetNumFrames(result, t);
  if (status == VOXIRA_OK)
    status = RRInternalSetRes(result, 0, e.result_list_answer(list), e.result_list_total_prob(list),
                              e.result_list_confidence(list), nullptr);
  if (status == VOXIRA_OK) {
    int confidences[kPartialWordCapacity];
    int count = e.result_list_get_word_confidences(list, kPartialWordCapacity, confidences);
    status = RRInternalSetWordConfidence(result, 0, count, confidences);
  }
  if (status != VOXIRA_OK) return status;
  // The result is cleared as soon as the callback returns, so a handler that needs the answer
  // longer has to copy it. The status of the clearing is returned too, and a failure there also
  // fails the step.
  RecognizerInvokeCallback(recognizer, VOXIRA_EVENT_PARTIAL_RESULT, result);
  return RRInternalClear(result);
}

}  // namespace

int process_sentence(PASS *pass) {
  constexpr const char *kFunction = "process_sentence";
  const PassEngines &e = *pass->engines;
  report_info_text("\nSENTENCE: %d %s\n", RecognizerGetSentenceCounter(pass->recognizer), pass->name);
  // The beam and the three pairs of threshold and amount are handed over again for each utterance,
  // so values changed in the pass since the last one take effect here.
  e.pruning_init_sentence(pass->pruning, pass->pruning_value, pass->adjust_pruning, pass->adjust_threshold[0],
                          pass->adjust_amount[0], pass->adjust_threshold[1], pass->adjust_amount[1],
                          pass->adjust_threshold[2], pass->adjust_amount[2]);
  if (!e.gp_init_sentence(pass->gp, pass->pool)) {
    report_nonfatal_error(kFunction, "Cannot GpInitSentence()!\n");
    return 0;
  }
  if (!e.pp_init_sentence(pass->pp)) {
    report_nonfatal_error(kFunction, "Cannot PpInitSentence()!\n");
    return 0;
  }
  if (!e.backtrace_init_sentence(pass->bt)) {
    report_nonfatal_error(kFunction, "Cannot BacktraceInitSentence()!\n");
    return 0;
  }
  // Reached only when the three engines above have started; after a failed start the old position
  // stays in place.
  pass->frame_position = 1;
  return 1;
}

// Resumes at the frame where the last successful call stopped. The position is kept in a local and
// written back only on the normal way out, so after a failure frame_position still has its value
// from entry, even if some steps were decoded. Starting at 1 with frames 1, 3 and 5 available, the
// call ends with position 7.
int process_available_data(PASS *pass, int budget, int *more) {
  constexpr const char *kFunction = "process_available_data";
  const PassEngines &e = *pass->engines;
  *more = 0;
  int t = pass->frame_position;
  // Position 1 means that no step has been completed yet. A call that finds no frame ready leaves
  // it at 1, so the next call starts the timing again.
  if (t <= 1) e.times_start_utterance(pass->times);
  double start = budget != -1 ? platform_monotonic_seconds() : 0.0;
  for (;;) {
    if (!e.frame_data_available(pass->pp, t)) break;
    e.pruning_update(pass->pruning);
    const char *failed = nullptr;
    int changed = 0;
    // The first call that fails sets the text, and the tests on it skip the rest of the step. The
    // text later serves as the format with t as its argument, so each one needs exactly one %d.
    if (!e.gp_init_frame(pass->gp, t)) failed = "Cannot gp_init_frame(gp, %d)!\n";
    else if (!e.pp_init_frame(pass->pp, t)) failed = "Cannot pp_init_frame(pp, %d)!\n";
    else if (!e.backtrace_init_frame(pass->bt, t)) failed = "Cannot bt_init_frame(bt, %d)!\n";
    if (failed == nullptr) {
      // The mark comes after the init calls, which keeps them out of the phone processor's time.
      // The end-of-frame calls of both processors fall into the interval that times_add_gp_time
      // closes.
      e.times_mark(pass->times);
      if (!e.pp_process_frame(pass->pp, t)) failed = "Cannot pp_process_frame(pp, %d)!\n";
    }
    if (failed == nullptr) {
      e.times_add_pp_time(pass->times);
      if (!e.gp_process_frame(pass->gp, t)) failed = "Cannot gp_process_frame(gp, %d)!\n";
      else if (!e.pp_end_frame(pass->pp, t)) failed = "Cannot pp_end_frame(pp, %d)\n";
      else if (!e.gp_end_frame(pass->gp)) failed = "Cannot gp_end_frame(gp, %d)\n";
    }
    if (failed == nullptr) {
      e.times_add_gp_time(pass->times);
      // The best tag is fetched only after both processors have finished the frame.
      if (!e.backtrace_end_frame(pass->bt, t, e.pruning_best_tag(pass->pruning), &changed))
        failed = "Cannot backtrace_end_frame(bt, %d)\n";
    }
    if (failed != nullptr) {
      report_nonfatal_error(kFunction, failed, t);
      return 0;
    }
    if (changed == 1) {
      // A partial result that cannot be stored fails the call (a status here would read as
      // success to the callers, who test for 1).
      int status = deliver_partial_result(pass, t);
      if (status != VOXIRA_OK) {
        report_call_failure(kFunction, "RRInternal", status);
        return 0;
      }
    }
    t += 2;
    if (budget != -1) {
      // The budget is checked after a step, so even a budget of 0 decodes one step when a frame is
      // available. With a budget of 20 and steps of 8 ms, the checks see 8, 16 and 24, and the
      // loop stops after the third step.
      float elapsed = static_cast<float>((platform_monotonic_seconds() - start) * 1000.0);
      if (static_cast<float>(budget) < elapsed) {
        *more = 1;
        break;
      }
    }
  }
  pass->frame_position = t;
  return 1;
}
