/*
 * Makes a deep copy of one recognition result in another, so that neither shares an owned object
 * with the other. The destination is cleared first, then takes the figures of the handle and the
 * statistics, then room for the answers, and last the answers one by one. The destination keeps
 * its own record array and word arrays, which grow where the source needs more.
 */
#include "client/results/rec_result_copy.h"

#include <cstring>

#include "client/results/segment_info.h"
#include "front-end/models/gauss_stats.h"
#include "nl/nl_result.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kFunction = "RecResultCopy";

// The word confidences of one answer; the destination's array grows to the source's room.
int copy_word_confidences(const RRSingleResult &from, RRSingleResult &to) {
  // Compares capacities, not counts: a source with room for 80 words and 3 confidences still grows
  // a destination of 50 to 80. The destination's larger room is kept, and since the source's count
  // lies within its own room, the copy below fits.
  if (to.max_words < from.max_words) {
    auto *grown =
        static_cast<int *>(REALLOC(to.word_conf, sizeof(int) * static_cast<std::size_t>(from.max_words),
                                   "RecResult structure", sizeof(int) * static_cast<std::size_t>(to.max_words)));
    if (grown == nullptr) return VOXIRA_ALLOCATE_FAILED;
    to.word_conf = grown;
    to.max_words = from.max_words;
  }
  to.num_words = from.num_words;
  if (from.num_words > 0)
    std::memcpy(to.word_conf, from.word_conf, sizeof(int) * static_cast<std::size_t>(from.num_words));
  return VOXIRA_OK;
}

}  // namespace

int RecResultCopy(const RecResult *source, RecResult *destination) {
  if (!RRIsValid(source) || !RRIsValid(destination)) return VOXIRA_RECRESULT_INVALID;
  // Clearing the destination first would empty the source too.
  if (source == destination) return VOXIRA_OK;
  // Frees the old objects of every destination record, so an answer whose source has no
  // segmentation ends with none without a further step.
  int status = RRInternalClear(destination);
  if (status != VOXIRA_OK) return status;
  destination->num_frames = source->num_frames;
  destination->clash_status = source->clash_status;
  destination->consistency_status = source->consistency_status;
  // The statistics are duplicated because each result deletes its own; handing over the source's
  // pointer would free it twice.
  RRInternalSetGaussStats(destination, source->gauss_stats != nullptr ? new GaussStats(*source->gauss_stats) : nullptr);
  // The records exist before the count says so, so that a failed growth leaves no answer without
  // one.
  // Only answers that have a record are copied, whatever the count says.
  int count = source->num_results < source->max_results ? source->num_results : source->max_results;
  if (destination->max_results < count && !IncreaseMaxResults(destination, count)) return VOXIRA_ERROR;
  destination->num_results = count;
  for (int i = 0; i < count; ++i) {
    const RRSingleResult &from = source->results[i];
    RRSingleResult &to = destination->results[i];
    std::memcpy(to.result_string, from.result_string, sizeof to.result_string);
    to.total_prob = from.total_prob;
    to.overall_confidence = from.overall_confidence;
    if (from.segment_info != nullptr) {
      auto *copy = new SegmentInfo(*from.segment_info);
      // An invalid copy is dropped and the answer goes on without a segmentation; the whole copy
      // does not fail for it.
      if (!SegmentInfo::IsValid(copy)) {
        report_nonfatal_error(kFunction, "Error copying Segmentation!\n");
        delete copy;
        copy = nullptr;
      }
      RRInternalSetSegmentInfo(destination, i, copy);
    }
    NLResult *nl = nullptr;
    // NLResultCopy needs an existing target, so an empty NL result is made first. When none can be
    // made, the answer is left without one and the copying continues.
    if (from.nl_result != nullptr && (nl = NLInitializeResult(nullptr)) != nullptr) NLResultCopy(from.nl_result, nl);
    if (to.nl_result != nullptr) NLFreeResult(to.nl_result);
    to.nl_result = nl;
    status = copy_word_confidences(from, to);
    if (status != VOXIRA_OK) return status;
  }
  return VOXIRA_OK;
}
