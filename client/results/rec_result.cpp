/*
 * Holds the storage of a recognition result: it creates and frees the handle, grows the array of
 * answer records, and fills or empties the records in place. Setters that name an answer pass
 * through check_settable_answer, which makes room before a record is touched; reads are checked by
 * RRCheckAnswerIndex against the answer count. Filling an answer does not raise that count, so a
 * new record becomes readable once RRInternalSetNumAnswers covers it. Clearing keeps the records
 * and their word arrays for the next fill.
 */
#include "client/results/rec_result.h"

#include <cstring>

#include "client/results/segment_info.h"
#include "front-end/models/gauss_stats.h"
#include "nl/nl_result.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"


namespace {

constexpr const char *kAccount = "RecResult structure";
constexpr int kGrowthStep = 10;

// Shared by growing and freeing, so that the old size given to REALLOC and the size given to
// FREEAndCheck come from the same formula.
std::size_t record_bytes(int count) { return static_cast<std::size_t>(count) * sizeof(RRSingleResult); }
std::size_t word_bytes(int count) { return static_cast<std::size_t>(count) * sizeof(int); }

void release_nl_result(RRSingleResult &record) {
  if (record.nl_result != nullptr) NLFreeResult(record.nl_result);
  record.nl_result = nullptr;
}

void release_segment_info(RRSingleResult &record) {
  delete record.segment_info;
  record.segment_info = nullptr;
}

// Grows the array in steps of 10 records until the answer fits; 0 or 1.
int grow_to_hold(RecResult *result, int answer) {
  // Starting from the single record of a new result, answer 0 needs no growth, answer 1 gives room
  // for 11 and answer 11 for 21. Answer 8191 takes the room to 8201, so max_results may exceed
  // kRRMaxResults.
  int capacity = result->max_results;
  while (answer >= capacity) capacity += kGrowthStep;
  return IncreaseMaxResults(result, capacity) ? VOXIRA_OK : VOXIRA_ERROR;
}

// The status of a setter that names an answer: 31, 36, growth.
int check_settable_answer(RecResult *result, int answer) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  if (answer < 0 || answer >= kRRMaxResults) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  // Growing may move the array, so the setters take their reference to a record after this call;
  // one taken earlier could point into the old block.
  return grow_to_hold(result, answer);
}

}  // namespace

int RRIsValid(const RecResult *result) { return result != nullptr && result->valid == kRecResultValid ? 1 : 0; }

int RRCheckAnswerIndex(const RecResult *result, int answer) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  // Tested before the range, so index 0 of an empty result gives 32 and not 36.
  if (result->num_results == 0) return VOXIRA_RECRESULT_EMPTY;
  if (answer < 0 || answer >= result->num_results) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  // A count above the records (a fill that stopped half-way) must not let a reader past them.
  if (answer >= result->max_results) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  return VOXIRA_OK;
}

int RRInitSingleResult(RRSingleResult *record) {
  // The pointers are overwritten, not freed: this is for raw records, and on a filled one the word
  // array and the owned objects would be lost.
  std::memset(record, 0, sizeof(*record));
  record->word_conf = static_cast<int *>(CALLOC(kRRInitialMaxWords, sizeof(int), kAccount));
  if (record->word_conf == nullptr) return VOXIRA_ALLOCATE_FAILED;
  record->max_words = kRRInitialMaxWords;
  return VOXIRA_OK;
}

RecResult *RecResultNew() {
  auto *result = static_cast<RecResult *>(CALLOC(1, sizeof(RecResult), kAccount));
  if (result == nullptr) return nullptr;
  result->results = static_cast<RRSingleResult *>(CALLOC(1, sizeof(RRSingleResult), kAccount));
  if (result->results == nullptr || RRInitSingleResult(&result->results[0]) != VOXIRA_OK) {
    FREE(result->results);
    FREE(result);
    return nullptr;
  }
  result->max_results = 1;
  result->valid = kRecResultValid;
  return result;
}

int RecResultDelete(RecResult *result) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  // Every record, not only the answers: a segmentation may have been set on a record that the
  // answer count never reached.
  for (int i = 0; i < result->max_results; ++i) {
    RRSingleResult &record = result->results[i];
    release_nl_result(record);
    release_segment_info(record);
    // The size is worked out from max_words, which therefore has to follow each change of the
    // array's room.
    FREEAndCheck(record.word_conf, word_bytes(record.max_words), kAccount);
  }
  FREEAndCheck(result->results, record_bytes(result->max_results), kAccount);
  delete result->gauss_stats;
  // Cleared before the block is given back, so that the word no longer marks a live handle.
  result->valid = 0;
  FREEAndCheck(result, sizeof(RecResult), kAccount);
  return VOXIRA_OK;
}

int IncreaseMaxResults(RecResult *result, int new_capacity) {
  constexpr const char *kFunction = "IncreaseMaxResults";
  if (!RRIsValid(result)) {
    report_nonfatal_error(kFunction, "Bad RecResult structure.\n");
    return 0;
  }
  int old_capacity = result->max_results;
  // A request that already fits succeeds untouched, so callers may pass the room they need without
  // comparing first; a count of 0 passes here too.
  if (new_capacity <= old_capacity) return 1;
  auto *grown = static_cast<RRSingleResult *>(
      REALLOC(result->results, record_bytes(new_capacity), kAccount, record_bytes(old_capacity)));
  if (grown == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't realloc result list.\n");
    return 0;
  }
  // Stored before the new records are initialised: REALLOC may have released the old block, so the
  // result must hold the new address even if a later step fails.
  result->results = grown;
  for (int i = old_capacity; i < new_capacity; ++i) {
    int status = RRInitSingleResult(&grown[i]);
    if (status != VOXIRA_OK) {
      report_warning(kFunction, "RRInitSingleResult returned \"%s\".\n", VoxiraStatusMessage(status));
      // Record i has no array of its own after a failed initialisation, so the loop stops before
      // it. Growing from 1 to 11 with a failure at record 4 frees the arrays of 1, 2 and 3, and
      // the capacity stays 1.
      for (int j = old_capacity; j < i; ++j) FREEAndCheck(grown[j].word_conf, word_bytes(grown[j].max_words), kAccount);
      return 0;
    }
  }
  // Raised last, because clearing and deleting walk every record below max_results and must not
  // meet an uninitialised one.
  result->max_results = new_capacity;
  return 1;
}

int RRInternalClear(RecResult *result) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  delete result->gauss_stats;
  result->gauss_stats = nullptr;
  // Runs over the capacity, not the answer count, since a setter may have filled records that the
  // count does not cover.
  for (int i = 0; i < result->max_results; ++i) {
    RRSingleResult &record = result->results[i];
    record.result_string[0] = '\0';
    release_nl_result(record);
    release_segment_info(record);
  }
  result->num_results = 0;
  return VOXIRA_OK;
}

int RRInternalSetNumAnswers(RecResult *result, int count) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  // The count may equal kRRMaxResults although the setters refuse that value as an index: 8192
  // answers are numbered 0 to 8191.
  if (count < 0 || count > kRRMaxResults) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  // Readers index every answer below the count, so the records must exist even when a fill stops
  // half-way.
  if (!IncreaseMaxResults(result, count)) return VOXIRA_ERROR;
  result->num_results = count;
  return VOXIRA_OK;
}

int RRInternalSetNumFrames(RecResult *result, int frames) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  if (frames < 0) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  result->num_frames = frames;
  return VOXIRA_OK;
}

int RRInternalSetConsistencyStatus(RecResult *result, int value) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  result->consistency_status = value;
  return VOXIRA_OK;
}

int RRInternalSetClashStatus(RecResult *result, int value) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  result->clash_status = value;
  return VOXIRA_OK;
}

int RRInternalSetRes(RecResult *result, int answer, const char *text, int total_prob, int overall_confidence,
                     NLResult *nl_result) {
  // On a refusal nothing is stored, so the NL result passed in remains the caller's to free.
  int status = check_settable_answer(result, answer);
  if (status != VOXIRA_OK) return status;
  RRSingleResult &record = result->results[answer];
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  // One byte is kept for the terminator: a text of 1500 bytes is cut to 1023, and the zero lands
  // at index 1023, the last of the buffer. A null text is stored as an empty one.
  if (length > kRRTextSize - 1) length = kRRTextSize - 1;
  if (length > 0) std::memcpy(record.result_string, text, length);
  record.result_string[length] = '\0';
  record.total_prob = total_prob;
  record.overall_confidence = overall_confidence;
  // An NL result left from an earlier fill would otherwise be lost.
  if (record.nl_result != nl_result) release_nl_result(record);
  record.nl_result = nl_result;
  return VOXIRA_OK;
}

int RRInternalSetWordConfidence(RecResult *result, int answer, int count, const int *confidences) {
  int status = check_settable_answer(result, answer);
  if (status != VOXIRA_OK) return status;
  RRSingleResult &record = result->results[answer];
  if (count < 1) {
    // The array and its room are kept; just the number of valid entries drops to 0.
    record.num_words = count < 0 ? 0 : count;
    return VOXIRA_OK;
  }
  if (count > record.max_words) {
    auto *grown = static_cast<int *>(REALLOC(record.word_conf, word_bytes(count), kAccount, word_bytes(record.max_words)));
    if (grown == nullptr) {
      report_warning("RRInternalSetWordConfidence", "REALLOC failed, returning VOXIRA_ALLOCATE_FAILED\n");
      return VOXIRA_ALLOCATE_FAILED;
    }
    record.word_conf = grown;
    record.max_words = count;
  }
  // Only now: a count above the array's room would let readers run past it.
  record.num_words = count;
  if (confidences != nullptr) std::memcpy(record.word_conf, confidences, word_bytes(count));
  else std::memset(record.word_conf, 0, word_bytes(count));
  return VOXIRA_OK;
}

int RRInternalSetSegmentInfo(RecResult *result, int answer, SegmentInfo *info) {
  int status = check_settable_answer(result, answer);
  if (status != VOXIRA_OK) return status;
  RRSingleResult &record = result->results[answer];
  // The old segmentation goes before the new one is checked, which is why a refusal leaves none.
  // Passing the one already held skips the delete, and it is stored again below. A refused object
  // is not freed here.
  if (record.segment_info != info) release_segment_info(record);
  record.segment_info = nullptr;
  if (info == nullptr) return VOXIRA_OK;
  if (!SegmentInfo::IsValid(info)) {
    report_nonfatal_error("RRInternalSetSegmentInfo", "Invalid input!\n");
    return VOXIRA_INVALID_OBJECT;
  }
  record.segment_info = info;
  return VOXIRA_OK;
}

int RRInternalSetGaussStats(RecResult *result, GaussStats *stats) {
  if (!RRIsValid(result)) return VOXIRA_RECRESULT_INVALID;
  // Setting the record already held must not delete it, or the result would keep a dangling
  // pointer.
  if (result->gauss_stats != stats) delete result->gauss_stats;
  result->gauss_stats = stats;
  return VOXIRA_OK;
}

void RRPrintGaussStats(const RecResult *result, std::FILE *stream) {
  if (!RRIsValid(result) || result->gauss_stats == nullptr || stream == nullptr) return;
  result->gauss_stats->Print(stream);
}
