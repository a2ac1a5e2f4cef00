// Exported forwarders of the handle's grammar, interpretation, channel and score operations, the
// analysis of a host's buffer with a handle's analyser, and the Toolbook registration that this
// library does not offer.
#define MIVRA_BUILDING_LIBRARY
#include "audio/audio_check.h"
#include "client/handle/client_operations.h"
#include "client/handle/rec_client.h"
#include "client/handle/score_queries.h"
#include "client/mivra.h"
#include "utilities/voxira_status.h"

extern "C" {
// The count goes through the pointer; the returned int is the status.
MIVRA_EXPORT int RCGetNumGrammarsPublicWrapper(RecClient *client, int *count) noexcept {
  return RCGetNumGrammars(client, count);
}
// The index comes last, after buffer and size, while the NL functions put it before the buffer.
// Since size and index are both ints, the habit from one group compiles in the other.
MIVRA_EXPORT int RCGetGrammarPublicWrapper(RecClient *client, char *buffer, int size, int index) noexcept {
  return RCGetGrammar(client, buffer, size, index);
}
// Unlike the two pronunciation grammar setters below, this one also takes a label.
MIVRA_EXPORT int RCSetWordGrammarPublicWrapper(RecClient *client, WordGrammarInfoList *list,
                                               const char *label) noexcept {
  return RCSetWordGrammar(client, list, label);
}
MIVRA_EXPORT int RCSetConsistencyPronsGrammarPublicWrapper(RecClient *client, WordGrammarInfoList *list) noexcept {
  return RCSetConsistencyPronsGrammar(client, list);
}
MIVRA_EXPORT int RCSetClashPronsGrammarPublicWrapper(RecClient *client, WordGrammarInfoList *list) noexcept {
  return RCSetClashPronsGrammar(client, list);
}
// The sentence comes before the grammar, and the interpretation goes into a result handle supplied
// by the host.
MIVRA_EXPORT int RCInterpretPublicWrapper(RecClient *client, const char *sentence, const char *grammar,
                                          NLResult *result) noexcept {
  return RCInterpret(client, sentence, grammar, result);
}
MIVRA_EXPORT int RCNewAudioChannelPublicWrapper(RecClient *client) noexcept { return RCNewAudioChannel(client); }
MIVRA_EXPORT int RCGetSentenceScorePublicWrapper(RecClient *client, float *score) noexcept {
  return RCGetSentenceScore(client, score);
}
// The duration is delivered in frames, not seconds, so the pointer is to an int.
MIVRA_EXPORT int RCGetSentenceDurationPublicWrapper(RecClient *client, int *frames) noexcept {
  return RCGetSentenceDuration(client, frames);
}
MIVRA_EXPORT int RCGetNumWordsInSentencePublicWrapper(RecClient *client, int *count) noexcept {
  return RCGetNumWordsInSentence(client, count);
}
MIVRA_EXPORT int RCGetWordScorePublicWrapper(RecClient *client, int word, float *score) noexcept {
  return RCGetWordScore(client, word, score);
}
// The two word positions are forwarded without a check of their order or range.
MIVRA_EXPORT int RCGetPhraseScorePublicWrapper(RecClient *client, int first_word, int last_word,
                                               float *score) noexcept {
  return RCGetPhraseScore(client, first_word, last_word, score);
}
MIVRA_EXPORT int RCGetWordDurationPublicWrapper(RecClient *client, int word, int *frames) noexcept {
  return RCGetWordDuration(client, word, frames);
}
// Gives a frame number through the pointer; together with RCGetWordEnd it bounds a word.
MIVRA_EXPORT int RCGetWordStartPublicWrapper(RecClient *client, int word, int *frame) noexcept {
  return RCGetWordStart(client, word, frame);
}
MIVRA_EXPORT int RCGetWordEndPublicWrapper(RecClient *client, int word, int *frame) noexcept {
  return RCGetWordEnd(client, word, frame);
}
MIVRA_EXPORT int AudioCheckAnalyzeBufferPublicWrapper(RecClient *client, short *samples, int count,
                                                      int endpointed) noexcept {
  // The handle is tested first, so the analyser is asked for only when the handle is accepted. A
  // rejected handle and a handle without an analyser both end in VOXIRA_ERROR.
  AudioCheck *check = rtRec_IsValid(client) ? RCGetAudioCheck(client) : nullptr;
  if (check == nullptr) return VOXIRA_ERROR;
  // samples and count are passed on as given; the pointer is not const, so the signature does not
  // promise an unchanged buffer.
  return AudioCheckAnalyzeBuffer(check, samples, count, endpointed);
}
// Registers nothing and answers VOXIRA_ERROR on each call. The symbol still exists, so a host that
// refers to it can link and gets a status to handle.
MIVRA_EXPORT int RCRegisterToolbookCallbackPublicWrapper(void) noexcept { return VOXIRA_ERROR; }
}
