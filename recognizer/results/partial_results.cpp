#include "recognizer/results/partial_results.h"

#include <cstring>

#include "recognizer/backtrace/backtrace_record.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {
// The saved answer is compared over at most this many characters.
constexpr int kSavedAnswerLength = 999;
// Partial results follow the pass's two-frame steps: a shorter period means every step.
constexpr int kShortestPeriod = 2;
}  // namespace

int ResultListSetPartial(BACKTRACE *bt, RESULT_LIST *list, int period) {
  if (bt == nullptr) return 0;
  if (period < 0) {
    bt->partial_list = nullptr;
    bt->partial_period = 0;
    return 0;
  }
  if (period > 0 && period / 2 == 0) {
    report_warning("ResultListSetPartial", "Partial result period of %d frame is too short; using %d frames.\n",
                   period, kShortestPeriod);
    period = kShortestPeriod;
  }
  bt->partial_list = list;
  bt->partial_period = period;
  return 1;
}

int generate_partial_results(BACKTRACE *bt, int frame, BacktraceTag *best_tag, int *changed) {
  static const char kFunction[] = "generate_partial_results";
  int unused = 0;
  if (changed == nullptr) changed = &unused;
  *changed = 0;
  if (bt == nullptr || bt->partial_list == nullptr || bt->partial_period == 0) return 1;
  RESULT_LIST *list = bt->partial_list;
  if (!ResultListIsValid(list)) return 1;
  const int half_period = bt->partial_period / 2 > 0 ? bt->partial_period / 2 : 1;
  if (frame / 2 == 0 || (frame / 2) % half_period != 0) return 1;
  if (best_tag == list->tag) return 1;
  if (best_tag == nullptr) {
    // The only bad tag is the missing one, printed as 0.
    report_nonfatal_error(kFunction, "Got bad tag %d on frame %d!\n", 0, frame);
    return 0;
  }
  char saved[kSavedAnswerLength + 1];
  std::strncpy(saved, list->answer, kSavedAnswerLength);
  saved[kSavedAnswerLength] = '\0';
  // The method's own trace: the checks of the dispatcher are made above.
  if (bt->methods == nullptr || bt->methods->results == nullptr || bt->method_data == nullptr) return 0;
  bt->methods->results(bt, best_tag, list);
  if (list->answer[0] != '\0' && std::strcmp(saved, list->answer) != 0) *changed = 1;
  return 1;
}
