/*
 * Scores the pronunciation of an answer from the request's result and segmentation, and writes the
 * sentence and word values to the session log. The worker calls it after filling the segmentation.
 * One lock covers the null checks, the scoring and the logging, so the values logged belong to the
 * scoring just done.
 */
#include "client/requests/score_answer.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "client/handle/rec_client.h"
#include "client/scoring/c_locale_scope.h"
#include "client/scoring/pron_scoring.h"
#include "client/session-log/session_log.h"
#include "platform/threads.h"

namespace {

// A list line: the label with the number of scored words, then each word's value.
void LogWordValues(RecClient *client, const char *label, int (*getter)(PronScoring *, int, float *)) {
  PronScoring *scoring = client->scoring;
  int words = 0;
  ScoringGetNumWords(scoring, &words);
  char text[64];
  // The label is itself the format and needs exactly one %d: with three words, "WORD_SCORES[%d]:"
  // becomes "WORD_SCORES[3]:".
  std::snprintf(text, sizeof text, label, words);
  std::string line = text;
  for (int w = 0; w < words; ++w) {
    // Reset for each word, so a getter that writes nothing shows as 0.00 and not as the previous
    // word's value.
    float value = 0.0f;
    getter(scoring, w, &value);
    std::snprintf(text, sizeof text, "%.2f ", static_cast<double>(value));
    line += text;
  }
  RtRecLog(client, "%s\n", line.c_str());
}

void LogScores(RecClient *client) {
  // %.2f follows the locale and could write 0.75 as 0,75. The scope has to last until the final
  // value is formatted.
  CLocaleScope c_locale;
  float value = 0.0f;
  ScoringGetSentencePosterior(client->scoring, &value);
  RtRecLog(client, "SENTENCE_POSTERIOR:    %.2f\n", static_cast<double>(value));
  LogWordValues(client, "RAW_WORD_POSTERIOR[%d]: ", ScoringGetRawWordPosterior);
  LogWordValues(client, "WORD_POSTERIOR[%d]:    ", ScoringGetWordPosterior);
  ScoringGetSentenceScore(client->scoring, &value);
  RtRecLog(client, "SENTENCE_SCORE:        %.2f\n", static_cast<double>(value));
  LogWordValues(client, "RAW_WORD_SCORES[%d]:    ", ScoringGetRawWordScore);
  LogWordValues(client, "SM_WORD_SCORES[%d]:     ", ScoringGetSmoothedWordScore);
  LogWordValues(client, "WORD_SCORES[%d]:        ", ScoringGetWordScore);
}

void PrintTime(const char *format) {
  char now[128];
  std::printf(format, get_time_string(now, sizeof now));
  std::fflush(stdout);
}

}  // namespace

void RtRecScoreAnswer(RecClient *client) {
  // A std::mutex is not recursive, so nothing called from here on may lock state_mutex again.
  std::lock_guard<std::mutex> lock(client->state_mutex);
  if (client->scoring == nullptr || client->segmentation == nullptr) return;
  PrintTime("RtRecProcessAnswers:  Scoring at time %s.\n");
  // A failed step leaves the values computed before it, which the log shows.
  ScorePronunciation(client->scoring, client->result, client->segmentation);
  if (client->session_log != 0) LogScores(client);
  PrintTime("RtRecProcessAnswers:  Done scoring at time %s.\n");
}
