/*
 * Connects a handle to the forced-alignment code: one operation replaces the handle's dictionary,
 * the other installs a sentence's grammar built from it. Both work on fa_dictionary under
 * state_mutex, so a dictionary cannot be freed while a set-up reads it.
 */
#include "client/forced-alignment/rc_forced_alignment.h"

#include <mutex>
#include <string>

#include "client/forced-alignment/forced_alignment.h"
#include "client/handle/rec_client.h"
#include "client/session-log/logfile.h"
#include "client/session-log/session_log.h"
#include "lexicon/dictionary/dictionary.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

int RCLoadForcedAlignmentDictionary(RecClient *client, const char *path) {
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  Dictionary *dictionary = LoadForcedAlignmentDictionary(path);
  if (dictionary == nullptr) {
    report_nonfatal_error("RCLoadForcedAlignmentDictionary", "Cannot load forced alignment dictionary from \"%s\"",
                          path != nullptr ? path : "(null)");
    return VOXIRA_CANNOT_CHANGE_DIRECTORY;
  }
  if (client->session_log) {
    std::string name;
    {
      // The name is copied under its lock, so the lock is not held while the file is dumped.
      std::lock_guard<std::mutex> lock(client->text_mutex);
      name = client->log_file_name;
    }
    LogfileDumpDictionaryFile(RtRecLogDirectory(client).c_str(), name.c_str(), path, "Forced Alignment Dictionary");
  }
  // A set-up of another host thread may be reading the dictionary it replaces.
  std::lock_guard<std::mutex> lock(client->state_mutex);
  // The old dictionary goes only after the new one has loaded, so a failed load leaves the handle
  // with what it had.
  if (client->fa_dictionary != nullptr) DictionaryFree(client->fa_dictionary);
  client->fa_dictionary = dictionary;
  return VOXIRA_OK;
}

int RCSetupForcedAlignmentForSentence(RecClient *client, const char *grammar_name, const char *sentence) {
  constexpr const char *kName = "RCSetupForcedAlignmentForSentence";
  if (!rtRec_IsValid(client)) return VOXIRA_ERROR;
  int installed;
  {
    // Held to the end: a request must not start on the grammar while it is being replaced.
    std::lock_guard<std::mutex> state(client->state_mutex);
    if (!client->recognizer) return VOXIRA_NO_PACKAGE;
    if (client->busy || client->recording) {
      report_nonfatal_error(kName, "Already recording or recognizing (ignored)!\n");
      // Execution goes on to the log below, so a refused set-up is recorded as FAILED. An invalid
      // handle or a missing recognizer returns earlier, without an entry.
      installed = 0;
    } else {
      // Taken while state_mutex is held. Code that needs both must keep this order, or two threads
      // can block each other.
      std::lock_guard<std::mutex> engine(client->recognizer_mutex);
      installed = SetupForcedAlignmentForSentence(client->recognizer.get(), client->fa_dictionary, grammar_name,
                                                  sentence);
    }
  }
  const char *shown_sentence = sentence != nullptr ? sentence : "(null)";
  const char *shown_grammar = grammar_name != nullptr ? grammar_name : "(null)";
  if (installed)
    RtRecLog(client, "\nFORCEDALIGNMENT:       %s   (%s)\n", shown_sentence, shown_grammar);
  else
    RtRecLog(client, "\nFORCEDALIGNMENT:       %s   (%s) (FAILED!)\n", shown_sentence, shown_grammar);
  return installed ? VOXIRA_OK : VOXIRA_ERROR;
}
