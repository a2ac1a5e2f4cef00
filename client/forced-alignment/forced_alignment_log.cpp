/*
 * Appends forced-alignment set-ups and copies of dictionary files to a handle's session log. Both
 * writers get their file from open_log and return without writing when it yields none, because the
 * log is off or cannot be opened. Otherwise they close it themselves.
 */
#include "client/forced-alignment/forced_alignment_log.h"

#include <cstdio>
#include <string>

#include "client/handle/rec_client.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kLogFileName = "LOGFILE.txt";

// Opened for appending per entry, so that the file can be read while the client runs.
std::FILE *open_log(RecClient *client, const char *function) {
  if (!client->session_log) return nullptr;
  const std::string path = client->record_directory + "/" + kLogFileName;
  std::FILE *file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) report_nonfatal_error(function, "Couldn't open logfile '%s'\n", path.c_str());
  return file;
}

}  // namespace

void LogForcedAlignmentSetup(RecClient *client, const char *sentence, const char *grammar_name, bool failed) {
  std::FILE *file = open_log(client, "WriteLogfile");
  if (file == nullptr) return;
  // Null strings are replaced by "(null)", since passing null for %s is undefined.
  std::fprintf(file, failed ? "\nFORCEDALIGNMENT:       %s   (%s) (FAILED!)\n" : "\nFORCEDALIGNMENT:       %s   (%s)\n",
               sentence != nullptr ? sentence : "(null)", grammar_name != nullptr ? grammar_name : "(null)");
  std::fclose(file);
}

void LogForcedAlignmentDictionary(RecClient *client, const char *path) {
  constexpr const char *kLabel = "Forced Alignment Dictionary";
  std::FILE *file = open_log(client, "LogfileDumpDictionaryFile");
  if (file == nullptr) return;
  std::FILE *source = std::fopen(path, "r");
  if (source == nullptr) {
    // The log is already open here, so a dictionary that cannot be read leaves a note in it as
    // well as a warning.
    std::fprintf(file, "\nCouldn't find %s file '%s'\n", kLabel, path);
    report_warning("DumpFile", "Couldn't open %s file '%s'\n", kLabel, path);
  } else {
    std::fprintf(file, "\n%s file contains:\n", kLabel);
    // A line longer than 1023 characters is copied in several pieces, so its length does not cut
    // it.
    char line[1024];
    while (std::fgets(line, sizeof line, source) != nullptr) std::fputs(line, file);
    std::fprintf(file, "\n\n");
    std::fclose(source);
  }
  std::fclose(file);
}
