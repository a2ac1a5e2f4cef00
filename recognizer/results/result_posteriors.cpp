/*
 * Scores each entry of a list against the frames it spans, taking the frame values from a
 * PosteriorSource.
 */
#include "recognizer/results/result_posteriors.h"

#include <climits>

#include "recognizer/results/posterior_source.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {

// The mean is the entry's score less the frames' log probabilities, divided by the number of
// frames. Frames 10 to 13 with score -200 and log probabilities summing to -140 give -60 / 4 =
// -15. A frame without a value adds nothing to the sum but still counts in the divisor.
void FillEntry(const PosteriorSource *source, RESULT_ENTRY *entry) {
  const int frames = entry->end_frame - entry->start_frame + 1;
  double sum = 0.0;
  for (int f = entry->start_frame; source != nullptr && f <= entry->end_frame; ++f) {
    int value = 0;
    if (source->FrameLogProb(f, &value)) sum += value;
  }
  // An entry of no frames (a word ending where the tag before it ends) has no mean.
  double mean = frames > 0 ? (entry->score - sum) / frames : 0.0;
  // Converting a double outside the int range is undefined, so the mean is limited first.
  if (mean > INT_MAX) mean = INT_MAX;
  if (mean < INT_MIN) mean = INT_MIN;
  entry->posterior = static_cast<int>(mean);
  int confidence = 0;
  if (source != nullptr && source->SegmentConfidence(entry->start_frame, entry->end_frame, &confidence)) {
    entry->confidence = confidence;
  }
}

}  // namespace

int FillResultListWithPosteriors(const PosteriorSource *source, RESULT_LIST *list, int fill_confidence) {
  static const char kFunction[] = "FillResultListWithPosteriors";
  if (list == nullptr) {
    report_nonfatal_error(kFunction, "No input RESULT_LIST!\n");
    return 0;
  }
  if (!ResultListIsValid(list)) {
    report_nonfatal_error(kFunction, "Invalid input RESULT_LIST!\n");
    return 0;
  }
  if (list->entries.count == 0) {
    report_nonfatal_error(kFunction, "Input RESULT_LIST is empty!\n");
    return 0;
  }
  // The result is not checked: entries of a list without words are filled as well.
  make_backtrace_tree(list);
  for (int i = 0; i < list->entries.count; ++i) {
    RESULT_ENTRY *entry = list->entries.items[i];
    // Zeroed first, so the confidence stays 0 when the source has none for these frames.
    entry->confidence = 0;
    entry->posterior = 0;
    if (fill_confidence) FillEntry(source, entry);
  }
  return 1;
}
