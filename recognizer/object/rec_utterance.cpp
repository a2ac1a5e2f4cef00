// The utterance operations of the recognizer object: start, samples, end, abort, callbacks.
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/endpointer.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/object/rec_object_check.h"
#include "recognizer/pass/pass.h"
#include "recognizer/rescore/rescore.h"
#include "utilities/lbuf.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "platform/times.h"
#include "utilities/voxira_status.h"
#include "verifier/sv_claimant.h"

namespace {

constexpr const char *kProcess = "RecProcessLinearSamples";
constexpr const char *kEnd = "RecEndUtterance";
constexpr const char *kRecobjectInvalid = "Recobject invalid\n";

// Samples for the front end, and a copy for the kept utterance when there is one. 0 or 1.
int send_samples(RecObject *object, const short *samples, int count) {
  if (count <= 0) return VOXIRA_OK;
  // The recognizer's queue is filled first and the kept copy second; a failure of either returns
  // VOXIRA_ERROR before the rescoring copy is touched.
  if (!RecognizerRawSampleQueueAddShorts(object->recognizer, samples, count) ||
      (object->kept_utterance != nullptr &&
       add_to_lbuf_aligned(object->kept_utterance, samples, count, sizeof(short)) != count)) {
    report_info(kProcess, "Couldn't send %d samples.\n", count);
    return VOXIRA_ERROR;
  }
  PassKeepSamplesForRescoring(RecognizerGetPass(object->recognizer), samples, count);
  return VOXIRA_OK;
}

// Drops the contents but keeps the buffer, so the next utterance can be recorded into it. An
// object without one is left alone.
void empty_kept_utterance(RecObject *object) {
  if (object->kept_utterance != nullptr) reset_lbuf(object->kept_utterance);
}

// The endpointed path: only the speech the endpointer finds goes on, with events 1 and 2.
int send_endpointed(RecObject *object, const short *samples, int count) {
  constexpr const char *kSamples = "RecProcessSamples";
  EpResult found{};
  // An endpointer failure does not fail the utterance: the whole block is sent on as if
  // endpointing were off.
  if (!EpEndpointLinearSamples(object->endpointer, samples, count, &found)) {
    report_nonfatal_error(kProcess, "Endpointing error; using all samples\n");
    return send_samples(object, samples, count);
  }
  if (found.start_found) {
    report_info(kSamples, "Start detected @ %d.  Safely %d\n", found.start_index, found.safe_start_index);
    // The callback receives the address of this local, so it must copy the index if it wants it
    // after returning.
    int32_t start = found.start_index;
    RecognizerInvokeCallback(object->recognizer, VOXIRA_EVENT_START_OF_SPEECH, &start);
    // Everything collected before the start of speech is discarded: the kept copy, the raw queue
    // and the rescoring samples. This must come before the sends below, or the backup samples
    // would be lost with it.
    empty_kept_utterance(object);
    if (!RecognizerRawSampleQueueReset(object->recognizer)) {
      report_info(kProcess, "Couldn't reset raw sample queue.\n");
      return VOXIRA_ERROR;
    }
    // The front end starts again here; the rescoring copy must hold the same samples.
    RescoreResetSamples(PassGetRescore(RecognizerGetPass(object->recognizer)));
  }
  // Backup samples go ahead of the main ones, as the queue is filled in the order of the calls.
  // They are used only when speech started in this block; otherwise they are reported and left
  // out.
  if (found.backup_samples != nullptr && found.backup_count > 0) {
    if (found.start_found) {
      int status = send_samples(object, found.backup_samples, found.backup_count);
      if (status != VOXIRA_OK) return status;
    } else {
      report_warning(kProcess, "backup_buffer non NULL, but not when start_happened\n");
    }
  }
  if (found.main_samples != nullptr && found.main_count > 0) {
    int status = send_samples(object, found.main_samples, found.main_count);
    if (status != VOXIRA_OK) return status;
  }
  // Announced after this block's speech has been queued, so a failed send returns without the end
  // event.
  if (found.end_found) {
    report_info(kSamples, "End detected @ %d.  Safely %d\n", found.end_index, found.safe_end_index);
    int32_t end = found.end_index;
    RecognizerInvokeCallback(object->recognizer, VOXIRA_EVENT_END_OF_SPEECH, &end);
  }
  return VOXIRA_OK;
}

// Answers of the grammar processor into the result. 0, or the first failure's status.
int fill_answers(RecObject *object, RecResult *result, int count) {
  RECOGNIZER *recognizer = object->recognizer;
  int threshold = RecognizerGetConfidenceRejectionThreshold(recognizer);
  int clip = 100;
  // i walks the recognizer's answers and k the slots of the result. They part when empty answers
  // are suppressed: "yes", "", "no" fill slots 0 and 1, and the answer count becomes 2.
  int k = 0;
  for (int i = 0; i < count; ++i) {
    int prob = 0;
    int confidence = 0;
    if (!RecognizerGetAnswerProb(recognizer, i, &prob)) {
      report_nonfatal_error(kEnd, "Couldn't get total prob for result at index=%d.\n", i);
      return VOXIRA_ERROR;
    }
    if (!RecognizerGetAnswerConfidence(recognizer, i, &confidence)) {
      report_nonfatal_error(kEnd, "Couldn't get overall confidence for result at index=%d.\n", i);
      return VOXIRA_ERROR;
    }
    char *text = RecognizerGetAnswerText(recognizer, i);
    if (text == nullptr) {
      report_nonfatal_error(kEnd, "NULL result at index=%d.\n", i);
      return VOXIRA_ERROR;
    }
    // Confidences never exceed 100 and never rise along the list.
    if (object->clip_confidence) {
      // clip holds the lowest confidence so far, starting from 100. Confidences of 120, 70 and 80
      // come out as 100, 70 and 70.
      if (confidence > clip) confidence = clip;
      else clip = confidence;
    }
    // Tests the clipped confidence, and one equal to the threshold is kept. The text is emptied in
    // place, so the interpretation and the result below both see an empty answer.
    if (confidence < threshold) {
      report_info(kEnd, "Clearing result \"%s\": confidence score %d < threshold %d\n", text, confidence, threshold);
      text[0] = '\0';
    }
    NLResult *nl = nullptr;
    int status = RecognizerInterpret(recognizer, text, nullptr, &nl);
    if (status != VOXIRA_OK) return status;
    // k > 0 spares the first slot: when every answer is rejected, the result still holds one empty
    // answer instead of none.
    if (object->suppress_null && k > 0 && text[0] == '\0') continue;
    if ((status = RRInternalSetRes(result, k, text, prob, confidence, nl)) != VOXIRA_OK) return status;
    int words = 0;
    if (!RecognizerGetAnswerNumWords(recognizer, i, &words)) {
      report_nonfatal_error(kEnd, "Couldn't get number of words in result index=%d.\n", i);
      return VOXIRA_ERROR;
    }
    // Stays empty for a rejected answer or one without words, so the result is given a word count
    // of 0 for that slot.
    std::vector<int> confidences;
    if (confidence >= threshold && words > 0) {
      confidences.resize(static_cast<std::size_t>(words));
      if (!RecognizerGetAnswerWordConfidences(recognizer, i, words, confidences.data())) {
        report_nonfatal_error(kEnd, "Couldn't get word confidence in result index=%d.\n", i);
        return VOXIRA_ERROR;
      }
    }
    status = RRInternalSetWordConfidence(result, k, static_cast<int>(confidences.size()), confidences.data());
    if (status != VOXIRA_OK) return status;
    ++k;
  }
  // RecEndUtterance set the count to the number of recognizer answers beforehand; it is lowered
  // here to the slots really filled.
  if (object->suppress_null) return RRInternalSetNumAnswers(result, k);
  return VOXIRA_OK;
}

// Must hold before the claimant is used: it covers both the null pointer and the idle mode, and
// abort_claimant_utterance relies on it, treating any mode but 1 as learning.
bool verifying(const RecObject *object) {
  return object->verifier != nullptr && object->claimant != nullptr && object->verification_mode != 0;
}

// Accepted when no phrase is required, or when some answer is the phrase exactly.
bool phrase_matches(const RecObject *object, const RecResult *result, int answers) {
  // The comparison below is exact, including case and inner spaces. An answer whose text cannot be
  // fetched into the 1024-byte buffer counts as no match.
  if (object->required_phrase == nullptr || object->required_phrase[0] == '\0') return true;
  char text[1024];
  for (int i = 0; i < answers; ++i)
    if (RecResultString(result, i, text, sizeof text) == VOXIRA_OK && std::strcmp(text, object->required_phrase) == 0)
      return true;
  return false;
}

int abort_claimant_utterance(RecObject *object) {
  return object->verification_mode == 1 ? object->claimant->VerifyAbortUtterance()
                                        : object->claimant->TrainAbortUtterance();
}

}  // namespace

int RecStartUtterance(RecObject *object, const char *grammar, int endpoint) {
  constexpr const char *kFunction = "RecStartUtterance";
  int status = RecObjectCheck(object, kFunction, kRecobjectInvalid);
  if (status != VOXIRA_OK) return status;
  RECOGNIZER *recognizer = object->recognizer;
  // The state change comes first, so a call out of sequence is refused before the grammar, queue
  // or kept utterance is touched.
  if (!RecognizerStateStart(recognizer)) return VOXIRA_INVALID_SEQUENCE;
  if (!RecognizerSetGrammar(recognizer, grammar)) return VOXIRA_UNKNOWN_GRAMMAR;
  if (!RecognizerRawSampleQueueReset(recognizer)) {
    report_info(kFunction, "Couldn't reset raw sample queue.\n");
    return VOXIRA_ERROR;
  }
  // Only the value 1 turns endpointing on; any other, such as 2, means off.
  object->endpointing = endpoint == 1 ? 1 : 0;
  EpNewUtterance(object->endpointer);
  RecognizerStartUtterance(recognizer);
  // Emptied at each start, so a later replay request cannot mix this utterance with the one
  // before.
  empty_kept_utterance(object);
  if (verifying(object)) {
    // Stays 0 until RecEndUtterance accepts the utterance, so a read in between does not report
    // the previous one as valid.
    object->valid_utterance = 0;
    return object->verification_mode == 1 ? object->claimant->VerifyStartUtterance(1, -1)
                                          : object->claimant->TrainStartUtterance(1);
  }
  return VOXIRA_OK;
}

// Queues the block, decodes within the budget, then gives the same block to the verifier if one is
// active. A budget of 0 queues without decoding, and a positive one is in milliseconds.
// VOXIRA_TIMED_OUT means that the samples were taken but work is left over.
int RecProcessLinearSamples(RecObject *object, const short *samples, int count, int sampling_rate, int budget) {
  int status = RecObjectCheck(object, kProcess, kRecobjectInvalid);
  if (status != VOXIRA_OK) return status;
  // A host's block that cannot be read is refused before anything changes.
  if (count < 0 || (samples == nullptr && count > 0)) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  RECOGNIZER *recognizer = object->recognizer;
  if (!RecognizerStateProcess(recognizer)) return VOXIRA_INVALID_SEQUENCE;
  // Taken before endpointing and queueing, so that their time also comes off the verifier's share
  // of the budget.
  const double started = platform_monotonic_seconds();
  if (sampling_rate != object->sampling_rate) {
    report_nonfatal_error(kProcess, "Input sampling rate=%d not equal to configured sampling rate=%d.\n",
                          sampling_rate, object->sampling_rate);
    return VOXIRA_BAD_SAMPLING_VALUE;
  }
  status = object->endpointing ? send_endpointed(object, samples, count) : send_samples(object, samples, count);
  if (status != VOXIRA_OK) return status;
  int more = 0;
  // A decoding failure is the caller's failure too: it stops on a non-zero status.
  if (budget != 0 && !RecognizerProcessAvailableData(recognizer, budget, &more)) return VOXIRA_ERROR;
  if (verifying(object) && count > 0) {
    // The verifier gets what is left of the budget, and every sample of the block: it endpoints
    // them itself.
    int remaining = budget;
    // With a budget of 50 and 30.4 ms used, the cast drops the fraction and 50 - 30 leaves 20.
    // With 50.2 ms used nothing is left: the verifier is passed 0 and more is set, so the call
    // reports a time-out even if the recognizer had finished. A budget of -1 matches no branch and
    // is passed on unchanged, while anything lower becomes -2.
    if (budget < -1) {
      remaining = -2;
    } else if (budget == 0 || (budget > 0 && more)) {
      remaining = 0;
    } else if (budget > 0) {
      remaining = budget - static_cast<int>((platform_monotonic_seconds() - started) * 1000.0);
      if (remaining < 1) {
        more = 1;
        remaining = 0;
      }
    }
    status = object->verification_mode == 1
                 ? object->claimant->VerifyLinearSamples(samples, count, sampling_rate, remaining)
                 : object->claimant->TrainLinearSamples(samples, count, sampling_rate, remaining);
    if (status != VOXIRA_OK) return status;
  }
  return more ? VOXIRA_TIMED_OUT : VOXIRA_OK;
}

int RecProcessAllLinearSamples(RecObject *object, const short *samples, int count, int sampling_rate) {
  return RecProcessLinearSamples(object, samples, count, sampling_rate, -1);
}

// Ends recognition, copies its answers and scores into the result, then settles the verifier's
// utterance. The answers must be filled in first, because the phrase check reads them back from
// the result.
int RecEndUtterance(RecObject *object, RecResult *result) {
  int status = RecObjectCheck(object, kEnd);
  if (status != VOXIRA_OK) return status;
  RECOGNIZER *recognizer = object->recognizer;
  if (!RecognizerStateEnd(recognizer)) return VOXIRA_INVALID_SEQUENCE;
  if ((status = RRInternalClear(result)) != VOXIRA_OK)
    report_nonfatal_error(kEnd, "Couldn't clear RecResult: %s\n", VoxiraStatusMessage(status));
  RecognizerEndUtterance(recognizer, result);
  int count = RecognizerGetNumAnswers(recognizer);
  // Two frames are taken off the position and the result is held at 0: position 120 gives 118,
  // position 1 gives 0.
  int frames = PassGetFramePosition(RecognizerGetPass(recognizer)) - 2;
  if ((status = RRInternalSetNumAnswers(result, count)) != VOXIRA_OK) return status;
  if ((status = RRInternalSetNumFrames(result, frames > 0 ? frames : 0)) != VOXIRA_OK) return status;
  int consistency = 0;
  if (!RecognizerGetConsistencyScore(recognizer, &consistency)) {
    report_nonfatal_error(kEnd, "Couldn't get consistency score for result\n");
    consistency = 1;
  }
  if ((status = RRInternalSetConsistencyStatus(result, consistency)) != VOXIRA_OK) return status;
  int clash = 0;
  if (!RecognizerGetClashScore(recognizer, &clash)) {
    report_nonfatal_error(kEnd, "Couldn't get clash score for result\n");
    clash = -1;
  }
  if ((status = RRInternalSetClashStatus(result, clash)) != VOXIRA_OK) return status;
  if ((status = fill_answers(object, result, count)) != VOXIRA_OK) return status;
  if (!verifying(object)) return VOXIRA_OK;
  int answers = 0;
  // Read back from the result rather than reusing count, since suppressed empty answers may have
  // shortened the list.
  RecResultNumAnswers(result, &answers);
  if (!phrase_matches(object, result, answers)) {
    // A wrong phrase discards the utterance for the verifier only: it is neither scored nor
    // counted, the recognition result stays filled in, and the status returned is that of the
    // abort.
    object->valid_utterance = 0;
    return abort_claimant_utterance(object);
  }
  status = object->verification_mode == 1 ? object->claimant->VerifyEndUtterance(object->verification_result)
                                          : object->claimant->TrainEndUtterance();
  if (status != VOXIRA_OK) return status;
  // Flag and count change only after the claimant has ended the utterance without error, so both
  // describe utterances it accepted.
  object->valid_utterance = 1;
  ++object->valid_utterance_count;
  return VOXIRA_OK;
}

int RecAbortUtterance(RecObject *object) {
  int status = RecObjectCheck(object, "RecAbortUtterance");
  if (status != VOXIRA_OK) return status;
  RecognizerStateAbort(object->recognizer);
  // The aborted audio is dropped, so a replay request finds no data. The verification mode is
  // unchanged, and the next utterance goes to the claimant again.
  empty_kept_utterance(object);
  if (verifying(object)) abort_claimant_utterance(object);
  return VOXIRA_OK;
}

int RecRegisterCallback(RecObject *object, int event, RecCallback function, void *user_data) {
  int status = RecObjectCheck(object, "RecRegisterCallback");
  if (status != VOXIRA_OK) return status;
  // An event that does not apply here is told apart from a registration the recognizer refuses:
  // the two give different statuses.
  if (!VoxiraEventIsRelevant("Quelta", event)) return VOXIRA_IRRELEVANT_EVENT;
  if (!RecognizerRegisterCallback(object->recognizer, event, function, user_data)) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  return VOXIRA_OK;
}

int RecNewAudioChannel(RecObject *object) {
  // Tests the pointers itself instead of calling RecObjectCheck, so a null object, a missing
  // endpointer and a refused call all give the same VOXIRA_ERROR.
  if (object == nullptr || object->endpointer == nullptr || !EpNewAudioChannel(object->endpointer)) {
    report_nonfatal_error("RecNewAudioChannel", "Failed call to EpNewAudioChannel().\n");
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}

// Takes no object: the level is not tied to one recognizer, and the call succeeds whatever the
// level is.
int RecSetDebugLevel(int level) {
  set_message_level(level);
  return VOXIRA_OK;
}
