// The end of an utterance: the sentence result, its confidence, posteriors and segmentation, and
// the utterance summary.
#include <vector>

#include "client/results/rec_result.h"
#include "recognizer/pass/hyp_text.h"
#include "recognizer/pass/pass.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kFunction = "pass_post_sentence";
constexpr int kWordCapacity = 50;
constexpr int kHypBufferSize = 5000;

void store_confidence(PASS *pass, RESULT_LIST *list) {
  const PassEngines &e = *pass->engines;
  int fixed[kWordCapacity] = {};
  std::vector<int> grown;
  int *confidences = fixed;
  int capacity = kWordCapacity;
  int needed = 0;
  // Asked first only to size the buffer; more than 50 words move it to the heap. For 60 words the
  // vector holds 60 values, while 12 words stay in the fixed array.
  e.gp_answer_num_words(pass->gp, 0, &needed);
  if (needed > kWordCapacity) {
    grown.resize(static_cast<std::size_t>(needed));
    confidences = grown.data();
    capacity = needed;
  }
  // Carries the capacity into compute_confidence and the count back out.
  int words = capacity;
  int overall = 0;
  if (e.gp_nbest_flag(pass->gp)) {
    e.gp_answer_confidence(pass->gp, 0, &overall);
    e.gp_answer_num_words(pass->gp, 0, &words);
    // The count is asked for a second time here, so it is held between 0 and the capacity before
    // it limits the copy into the buffer.
    if (words > capacity) words = capacity;
    if (words < 0) words = 0;
    e.gp_answer_word_confidences(pass->gp, 0, words, confidences);
  } else {
    overall = e.compute_confidence(pass->gp, list, &words, confidences);
    if (words > capacity) words = capacity;
  }
  e.result_list_set_confidence(list, overall);
  e.result_list_set_word_confidences(list, words, confidences);
}

void print_summary(PASS *pass, RESULT_LIST *list, int frames) {
  const PassEngines &e = *pass->engines;
  // Zeroed so that it is a valid empty string if the conversion returns null without writing,
  // since the buffer itself is then printed.
  char words[kHypBufferSize] = {};
  const char *text = e.convert_results_to_string(pass->bt, list, words, kHypBufferSize);
  report_info_text("HYP:  %s\n", NormalizeHypothesisText(text != nullptr ? text : words).c_str());
  int total = e.result_list_total_prob(list);
  report_info_text("PROB: %d\n", total);
  report_info_text("PROB_PER_FRAME: %d\n", ProbabilityPerFrame(total, frames));
  if (pass->gen_confidence) report_info_text("CONF: %d\n", e.result_list_confidence(list));
  e.gp_print_statistics(pass->gp);
  e.times_print_current(pass->times, frames);
  e.times_print_total(pass->times);
}

}  // namespace

int pass_post_sentence(PASS *pass, RecResult *result, RESULT_LIST *sentence) {
  const PassEngines &e = *pass->engines;
  // The position is the next frame to decode and steps are two frames long, so this is the frame
  // of the last step: after steps 1, 3 and 5 the position is 7 and frames is 5. With no step
  // decoded it is -1.
  int frames = pass->frame_position - 2;
  BacktraceTag *final_tag = nullptr;
  int final_score = 0;
  if (!e.gp_end_sentence(pass->gp, pass->pool, &final_tag, &final_score)) {
    report_nonfatal_error(kFunction, "GpEndSentence() failed!\n");
    return 0;
  }
  // The trace into the list comes first, because the score, confidence and posteriors are then
  // added to that same list and the segmentation is made from it.
  e.backtrace_end_sentence(pass->bt, final_tag, sentence);
  e.result_list_set_total_prob(sentence, final_score);
  if (pass->gen_confidence) store_confidence(pass, sentence);
  // A failure here is only reported; the utterance still gets its remaining results and its
  // summary.
  if (!e.fill_posteriors(pass->gp, sentence, pass->gen_confidence))
    report_nonfatal_error(kFunction, "Couldn't compute posteriors for result list!\n");
  e.backtrace_dump(pass->bt, sentence);
  if (pass->segment_results) {
    SegmentInfo *segmentation =
        e.result_list_to_segmentation(pass->gp, sentence, pass->gen_confidence, pass->segment_results);
    if (segmentation == nullptr) report_nonfatal_error(kFunction, "Error creating segmentation, leaving it NULL!\n");
    // Also called with a null segmentation after the message above, and a failing status does not
    // end the function either.
    int status = RRInternalSetSegmentInfo(result, 0, segmentation);
    if (status != VOXIRA_OK)
      report_nonfatal_error(kFunction, "Couldn't set Segmentation into RecResult because '%s'\n",
                            VoxiraStatusMessage(status));
  }
  e.gp_release_ppr_scratch(pass->gp);
  // The timing is ended and accumulated before print_summary, which prints both the current and
  // the total times.
  e.times_end_utterance(pass->times);
  e.times_accumulate(pass->times, frames);
  print_summary(pass, sentence, frames);
  // By now the sentence list is filled and the summary printed, so a 0 from here does not mean
  // that the list is empty.
  if (!e.pp_end_sentence(pass->pp, result)) {
    report_nonfatal_error(kFunction, "pp_end_sentence() failed!\n");
    return 0;
  }
  return 1;
}
