/*
 * Gives hosts checked access to a recognition result, copying values out so that no pointer into
 * its storage escapes. The plain figures share two helpers, one for fields of the handle and one
 * for fields of an answer, each given the field as a pointer to member. Texts, word confidences,
 * segmentations and NL results have their own readers, which obtain the record through
 * checked_record before touching it. The result itself is not changed by a read.
 */
#include "client/results/rec_result_read.h"

#include <cstring>

#include "client/results/segment_info.h"
#include "nl/nl_result.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// The record of a checked answer, or the status that refuses it.
int checked_record(const RecResult *result, int answer, const RRSingleResult **record) {
  // On a refusal the record pointer is left as it was, so callers must return the status before
  // using it.
  int status = RRCheckAnswerIndex(result, answer);
  if (status != VOXIRA_OK) return status;
  *record = &result->results[answer];
  return VOXIRA_OK;
}

int read_answer_field(const RecResult *result, int answer, int *value, int RRSingleResult::*field) {
  const RRSingleResult *record = nullptr;
  int status = checked_record(result, answer, &record);
  if (status != VOXIRA_OK) return status;
  // Comes after the handle and answer checks, so a bad index is reported even when the output is
  // missing too.
  if (value == nullptr) return VOXIRA_ERROR;
  *value = record->*field;
  return VOXIRA_OK;
}

int read_handle_field(const RecResult *result, int *value, int RecResult::*field, bool needs_answer) {
  // Asking about answer 0 tests both the handle and that there is an answer. Without that need the
  // validity test alone decides, so the answer count and the frames can be read from an empty
  // result.
  int status =
      needs_answer ? RRCheckAnswerIndex(result, 0) : (RRIsValid(result) ? VOXIRA_OK : VOXIRA_RECRESULT_INVALID);
  if (status != VOXIRA_OK) return status;
  if (value == nullptr) return VOXIRA_ERROR;
  *value = result->*field;
  return VOXIRA_OK;
}

}  // namespace

int RecResultSize() { return 32; }

int RecResultNumAnswers(const RecResult *result, int *count) {
  return read_handle_field(result, count, &RecResult::num_results, false);
}

int RecResultNumFrames(const RecResult *result, int *frames) {
  return read_handle_field(result, frames, &RecResult::num_frames, false);
}

int RecResultConsistencyStatus(const RecResult *result, int *value) {
  return read_handle_field(result, value, &RecResult::consistency_status, true);
}

int RecResultClashStatus(const RecResult *result, int *value) {
  return read_handle_field(result, value, &RecResult::clash_status, true);
}

int RecResultString(const RecResult *result, int answer, char *buffer, int size) {
  // Unlike the other readers, this one tests its output first, so a missing buffer gives 21 even
  // for an invalid handle.
  if (buffer == nullptr || size < 1) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  buffer[0] = '\0';
  const RRSingleResult *record = nullptr;
  int status = checked_record(result, answer, &record);
  if (status != VOXIRA_OK) return status;
  // The search for the terminator is bounded by the record's text room, so a text without one
  // cannot lead past it.
  std::size_t length = strnlen(record->result_string, kRRTextSize - 1);
  // The text is not shortened to fit: "yes" needs a size of 4, and a size of 3 gives 21 with the
  // buffer left empty.
  if (length + 1 > static_cast<std::size_t>(size)) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  std::memcpy(buffer, record->result_string, length);
  buffer[length] = '\0';
  return VOXIRA_OK;
}

int RecResultTotalProbability(const RecResult *result, int answer, int *value) {
  return read_answer_field(result, answer, value, &RRSingleResult::total_prob);
}

int RecResultOverallConfidence(const RecResult *result, int answer, int *value) {
  return read_answer_field(result, answer, value, &RRSingleResult::overall_confidence);
}

int RecResultNumWords(const RecResult *result, int answer, int *count) {
  return read_answer_field(result, answer, count, &RRSingleResult::num_words);
}

int RecResultWordConfidence(const RecResult *result, int answer, int word, int *value) {
  constexpr const char *kFunction = "RecResultWordConfidence";
  const RRSingleResult *record = nullptr;
  int status = checked_record(result, answer, &record);
  if (status != VOXIRA_OK) return status;
  if (value == nullptr) return VOXIRA_ERROR;
  if (word < 0) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  // With room for 50 words and 3 confidences held, words 0 to 2 return their values, 3 to 49
  // return 0 with a warning, and 50 is an error that leaves the output unwritten.
  if (word >= record->max_words) {
    report_warning(kFunction, "The word index specified %d >= max_words %d\n", word, record->max_words);
    return VOXIRA_ERROR;
  }
  if (word >= record->num_words) {
    report_warning(kFunction, "The word index specified %d >= num_words %d.Returning 0 as confidence score\n", word,
                   record->num_words);
    *value = 0;
    return VOXIRA_OK;
  }
  *value = record->word_conf[word];
  return VOXIRA_OK;
}

int RecResultSegmentInfo(const RecResult *result, int answer, SegmentInfo *destination) {
  const RRSingleResult *record = nullptr;
  int status = checked_record(result, answer, &record);
  if (status != VOXIRA_OK) return status;
  if (!SegmentInfo::IsValid(destination)) return VOXIRA_INVALID_OBJECT;
  // Done before looking at the answer's segmentation, so that a 32 does not leave the host with
  // one from an earlier read.
  destination->Clear();
  if (record->segment_info == nullptr) return VOXIRA_RECRESULT_EMPTY;
  // A failed copy is a failure, not an empty success.
  return destination->Copy(record->segment_info) == 0 ? VOXIRA_OK : VOXIRA_ERROR;
}

int RecResultNLResult(const RecResult *result, int answer, NLResult *destination) {
  const RRSingleResult *record = nullptr;
  int status = checked_record(result, answer, &record);
  if (status != VOXIRA_OK) return status;
  if (destination == nullptr) return VOXIRA_INVALID_OBJECT;
  NLResultFreeInterpretations(destination);
  // An answer without an NL result still succeeds; the host recognises it by the emptied
  // destination, not by the status.
  if (record->nl_result != nullptr) NLResultCopy(record->nl_result, destination);
  return VOXIRA_OK;
}
