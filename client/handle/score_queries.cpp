/*
 * Answers the host's score queries by passing each one to a getter of the handle's scoring object.
 * Every query first goes through CheckQuery, which clears the output and hands back a held lock on
 * the state mutex; the getter then runs under that lock. Queries about one word's frames share
 * WordFrames, which looks up the word's segment first. The mutex is not recursive, so a thread
 * that already holds it must not call in here.
 */
#include "client/handle/score_queries.h"

#include <mutex>

#include "client/handle/rec_client.h"
#include "client/scoring/pron_scoring.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// The common checks: 1 with the message when the query cannot be answered. On success the state
// mutex is held by `lock` until the query has read the object.
template <typename T>
int CheckQuery(RecClient *client, T *out, const char *name, std::unique_lock<std::mutex> *lock) {
  // This test comes first because the next step writes through the pointer; from there on, each
  // failure in this function leaves the output at 0.
  if (out == nullptr) {
    report_nonfatal_error(name, "Missing output variable!\n");
    return VOXIRA_ERROR;
  }
  *out = 0;
  // Validity is tested before locking, since the mutex is itself a member of the handle.
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  *lock = std::unique_lock<std::mutex>(client->state_mutex);
  if (client->scoring == nullptr) {
    report_nonfatal_error(name, "Not performing scoring!\n");
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}

// The frames of a scored word's segment through one of the segment getters.
int WordFrames(RecClient *client, int word, int *frames, const char *name,
               int (*getter)(PronScoring *, Segment *, int *)) {
  // Declared here rather than in CheckQuery so that the lock outlives the checks and covers both
  // the segment lookup and the getter.
  std::unique_lock<std::mutex> lock;
  int status = CheckQuery(client, frames, name, &lock);
  if (status != VOXIRA_OK) return status;
  Segment *segment = nullptr;
  // A lookup that succeeds but yields no segment also counts as a failure, so the getter is not
  // handed a null segment.
  if (ScoringGetWordSegment(client->scoring, word, &segment) != VOXIRA_OK || segment == nullptr) {
    report_nonfatal_error(name, "Couldn't get word segment %d!\n", word);
    return VOXIRA_ERROR;
  }
  return getter(client->scoring, segment, frames);
}

}  // namespace

int RCGetSentenceScore(RecClient *client, float *score) {
  std::unique_lock<std::mutex> lock;
  int status = CheckQuery(client, score, "RCGetSentenceScore", &lock);
  // The getter's result is computed before the lock is destroyed, so the whole read happens under
  // the mutex.
  return status != VOXIRA_OK ? status : ScoringGetSentenceScore(client->scoring, score);
}

int RCGetSentenceDuration(RecClient *client, int *frames) {
  std::unique_lock<std::mutex> lock;
  int status = CheckQuery(client, frames, "RCGetSentenceDuration", &lock);
  return status != VOXIRA_OK ? status : ScoringGetSentenceDuration(client->scoring, frames);
}

int RCGetNumWordsInSentence(RecClient *client, int *count) {
  std::unique_lock<std::mutex> lock;
  int status = CheckQuery(client, count, "RCGetNumWordsInSentence", &lock);
  return status != VOXIRA_OK ? status : ScoringGetNumWords(client->scoring, count);
}

int RCGetWordScore(RecClient *client, int word, float *score) {
  std::unique_lock<std::mutex> lock;
  int status = CheckQuery(client, score, "RCGetWordScore", &lock);
  return status != VOXIRA_OK ? status : ScoringGetWordScore(client->scoring, word, score);
}

int RCGetPhraseScore(RecClient *client, int first_word, int last_word, float *score) {
  std::unique_lock<std::mutex> lock;
  int status = CheckQuery(client, score, "RCGetPhraseScore", &lock);
  return status != VOXIRA_OK ? status : ScoringGetPhraseScore(client->scoring, first_word, last_word, score);
}

int RCGetWordDuration(RecClient *client, int word, int *frames) {
  return WordFrames(client, word, frames, "RCGetWordDuration", ScoringGetWordDuration);
}
int RCGetWordStart(RecClient *client, int word, int *frame) {
  return WordFrames(client, word, frame, "RCGetWordStart", ScoringGetWordStart);
}
int RCGetWordEnd(RecClient *client, int word, int *frame) {
  return WordFrames(client, word, frame, "RCGetWordEnd", ScoringGetWordEnd);
}
