/*
 * Operations on a handle that read its grammar names, change its grammars, interpret text or start
 * a new audio channel. Grammar changes go through WhileIdle, which claims the handle before it
 * locks the recognizer. Interpretation and the audio channel take only the recognizer's lock and
 * make no claim on the handle.
 */
#include "client/handle/client_operations.h"

#include <cstring>
#include <mutex>

#include "audio/audio_control.h"
#include "client/handle/rec_client.h"
#include "client/requests/requests.h"
#include "nl/nl_result.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Runs a grammar change with the handle claimed, so that no request starts under it.
template <typename Call>
int WhileIdle(RecClient *client, const char *name, Call call) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  // A refused claim returns before anything is held, so only a successful one reaches the release
  // below.
  if (!RtRecClaimHandle(client, name)) return VOXIRA_ERROR;
  int status;
  {
    std::lock_guard<std::mutex> lock(client->recognizer_mutex);
    // The recognizer is tested again because the first test ran without the lock and it may have
    // gone since.
    status = client->recognizer ? call(*client->recognizer) : VOXIRA_NO_PACKAGE;
  }
  RtRecReleaseHandle(client);
  return status;
}

}  // namespace

int RCGetNumGrammars(RecClient *client, int *count) {
  if (count == nullptr) return VOXIRA_ERROR;
  *count = 0;
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  *count = static_cast<int>(client->grammars.size());
  return VOXIRA_OK;
}

int RCGetGrammar(RecClient *client, char *buffer, int size, int index) {
  if (buffer == nullptr || size < 1) return VOXIRA_ERROR;
  // A bad handle or index thus leaves an empty string in the buffer.
  buffer[0] = '\0';
  if (!rtRec_IsValid(client) || index < 0 || static_cast<size_t>(index) >= client->grammars.size())
    return VOXIRA_ERROR;
  const std::string &name = client->grammars[static_cast<size_t>(index)];
  // Leaves room for the terminator and shortens longer names without an error: "digits" in a
  // buffer of 5 becomes "digi".
  size_t length = name.size() < static_cast<size_t>(size - 1) ? name.size() : static_cast<size_t>(size - 1);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
  return VOXIRA_OK;
}

int RCSetWordGrammar(RecClient *client, WordGrammarInfoList *list, const char *label) {
  return WhileIdle(client, "RCSetWordGrammar",
                   [&](ClientRecognizer &r) { return r.SetWordGrammar(list, label); });
}

int RCSetConsistencyPronsGrammar(RecClient *client, WordGrammarInfoList *list) {
  return WhileIdle(client, "RCSetConsistencyPronsGrammar",
                   [&](ClientRecognizer &r) { return r.SetConsistencyPronsGrammar(list); });
}

int RCSetClashPronsGrammar(RecClient *client, WordGrammarInfoList *list) {
  return WhileIdle(client, "RCSetClashPronsGrammar",
                   [&](ClientRecognizer &r) { return r.SetClashPronsGrammar(list); });
}

int RCInterpret(RecClient *client, const char *sentence, const char *grammar, NLResult *result) {
  constexpr const char *kName = "RCInterpret";
  // Cleared first, so that no earlier interpretation remains in the result when the call fails.
  if (result != nullptr) NLClearResult(result);
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  if (sentence == nullptr) {
    report_nonfatal_error(kName, "The 'sentence' parameter can't be NULL.\n");
    return VOXIRA_ERROR;
  }
  // An empty grammar name is treated the same as none.
  if (grammar != nullptr && grammar[0] == '\0') grammar = nullptr;
  NLResult *interpretation = nullptr;
  int status;
  {
    std::lock_guard<std::mutex> lock(client->recognizer_mutex);
    status = client->recognizer ? client->recognizer->Interpret(sentence, grammar, &interpretation)
                                : VOXIRA_NO_PACKAGE;
  }
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kName, "Error interpreting sentence\n\t'%s'\nwith grammar '%s'.\n", sentence,
                          grammar != nullptr ? grammar : "(null)");
    // A failed call may still have produced a result, which has to be freed here.
    if (interpretation != nullptr) NLFreeResult(interpretation);
    return VOXIRA_ERROR;
  }
  // Success without an interpretation leaves the caller's result cleared. Otherwise the caller
  // gets a copy and the original is freed.
  if (interpretation != nullptr) {
    if (result != nullptr) NLResultCopy(interpretation, result);
    NLFreeResult(interpretation);
  }
  return VOXIRA_OK;
}

int RCNewAudioChannel(RecClient *client) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  // The audio side is told first and without the recognizer's lock, so this happens even when the
  // handle has no recognizer and the call returns VOXIRA_NO_PACKAGE.
  AUDIO_NewAudioChannel(client->audio);
  std::lock_guard<std::mutex> lock(client->recognizer_mutex);
  if (!client->recognizer) return VOXIRA_NO_PACKAGE;
  return client->recognizer->NewAudioChannel();
}
