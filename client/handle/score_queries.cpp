#include "client/handle/score_queries.h"

#include "client/handle/rec_client.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// The common checks: 1 with the message when the query cannot be answered.
template <typename T>
int CheckQuery(RecClient *client, T *out, const char *name) {
  if (out == nullptr) {
    report_nonfatal_error(name, "Missing output variable!\n");
    return VOXIRA_ERROR;
  }
  *out = 0;
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  // No scoring object can be loaded into a handle (see "client.ScoringConfigFile").
  report_nonfatal_error(name, "Not performing scoring!\n");
  return VOXIRA_ERROR;
}

}  // namespace

int RCGetSentenceScore(RecClient *client, float *score) { return CheckQuery(client, score, "RCGetSentenceScore"); }
int RCGetSentenceDuration(RecClient *client, int *frames) {
  return CheckQuery(client, frames, "RCGetSentenceDuration");
}
int RCGetNumWordsInSentence(RecClient *client, int *count) {
  return CheckQuery(client, count, "RCGetNumWordsInSentence");
}
int RCGetWordScore(RecClient *client, int, float *score) { return CheckQuery(client, score, "RCGetWordScore"); }
int RCGetPhraseScore(RecClient *client, int, int, float *score) {
  return CheckQuery(client, score, "RCGetPhraseScore");
}
int RCGetWordDuration(RecClient *client, int, int *frames) { return CheckQuery(client, frames, "RCGetWordDuration"); }
int RCGetWordStart(RecClient *client, int, int *frame) { return CheckQuery(client, frame, "RCGetWordStart"); }
int RCGetWordEnd(RecClient *client, int, int *frame) { return CheckQuery(client, frame, "RCGetWordEnd"); }
