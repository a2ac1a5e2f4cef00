/*
 * Writes a client's log entries through the log file functions while its session_log flag is on.
 * The directory and file name are guarded by text_mutex: they are copied under it, and the files
 * are written after it is released. The header settles both names, so it belongs before the
 * ordinary entries.
 */
#include "client/session-log/session_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "client/handle/rec_client.h"
#include "client/session-log/date_strings.h"
#include "client/session-log/logfile.h"
#include "client/session-log/make_path.h"
#include "platform/system_info.h"
#include "utilities/config.h"
#include "utilities/version.h"
#include "utilities/voxira_status.h"

namespace {

std::string DirectoryOf(const std::string &record_directory) {
  return record_directory.empty() ? std::string(".") : record_directory;
}

// Directory and name of the log, copied under the text mutex.
void LogTarget(RecClient *client, std::string *directory, std::string *name) {
  std::lock_guard<std::mutex> lock(client->text_mutex);
  *directory = DirectoryOf(client->record_directory);
  *name = client->log_file_name;
}

}  // namespace

std::string RtRecLogDirectory(RecClient *client) {
  // text_mutex is not recursive, so the caller must not hold it already.
  std::lock_guard<std::mutex> lock(client->text_mutex);
  return DirectoryOf(client->record_directory);
}

void RtRecLog(RecClient *client, const char *format, ...) {
  if (client == nullptr || client->session_log == 0) return;
  std::string directory, name;
  LogTarget(client, &directory, &name);
  va_list arguments;
  va_start(arguments, format);
  WriteLogfileV(directory.c_str(), name.c_str(), format, arguments);
  va_end(arguments);
}

int RtRecWriteSessionHeader(RecClient *client) {
  if (client == nullptr || client->session_log == 0) return 0;
  // Held for the whole header so that two headers cannot mix their lines. text_mutex is taken
  // inside it, and that order has to be kept to avoid a deadlock. RtRecLog does not take this
  // mutex, so its entries can still fall between header lines.
  std::lock_guard<std::mutex> header(client->header_mutex);
  // Zeroed because get_date_strings leaves the buffers untouched when the clock fails; its result
  // is not checked, so the date is then empty text.
  char date_text[256] = {}, date_path[256] = {};
  get_date_strings(date_text, date_path, sizeof date_text);
  std::string directory;
  {
    std::lock_guard<std::mutex> lock(client->text_mutex);
    client->session_date = date_text;
    if (client->record_directory_by_time) {
      std::string dated = DirectoryOf(client->record_directory) + "/" + date_path;
      // A dated path that would not fit kRtRecTextSize with its terminator is dropped, and the
      // undated directory stays in use.
      if (dated.size() < static_cast<size_t>(kRtRecTextSize)) client->record_directory = dated;
    }
    client->log_file_name = kLogFileName;
    directory = DirectoryOf(client->record_directory);
  }
  make_path(directory.c_str());
  const char *dir = directory.c_str();
  WriteLogfile(dir, kLogFileName, "SESSION_BEGIN:           %s\n", date_text);
  WriteLogfile(dir, kLogFileName, "MACHINE_TYPE:          %s\n", platform_system_name().c_str());
  WriteLogfile(dir, kLogFileName, "MACHINE_ARCHITECTURE:  %s\n\n", "<UNKNOWN>");
  WriteLogfile(dir, kLogFileName, "MIVRA_VERSION:         %d\n", MIVRAVersionNumber());
  WriteLogfile(dir, kLogFileName, "VERSION_NAME:          %s\n", VoxiraVersionName());
  WriteLogfile(dir, kLogFileName, "VERSION_NUMBER:        %d\n", VoxiraVersionNumber());
  WriteLogfile(dir, kLogFileName, "VERSION_DATE:          %s\n", VoxiraVersionDate());
  char location[256] = {};
  bool have_location = client->config != nullptr &&
                       VoxiraConfigGetStringParameter(client->config, "package.Location", location, sizeof location) ==
                           VOXIRA_OK;
  if (have_location)
    WriteLogfile(dir, kLogFileName, "PACKAGE_LOCATION:      %s\n\n", location);
  else
    WriteLogfile(dir, kLogFileName, "PACKAGE_LOCATION:      NO PACKAGE!\n\n");
  if (client->recognizer && have_location) LogfileDumpGrammar(dir, kLogFileName, location);
  if (client->config != nullptr) LogfileDumpConfig(dir, kLogFileName, client->config);
  return 1;
}

void RtRecSwitchSessionLogOn(RecClient *client) {
  // The exchange lets just one of several simultaneous callers see 0, so one header is written.
  // The flag has to be 1 by then, as RtRecWriteSessionHeader returns early when it is 0.
  if (client->session_log.exchange(1) == 0) RtRecWriteSessionHeader(client);
}

void RtRecWriteSessionEnd(RecClient *client) {
  if (client == nullptr || client->session_log == 0) return;
  char date_text[256] = {}, date_path[256] = {};
  get_date_strings(date_text, date_path, sizeof date_text);
  // date_text ends in a newline of its own, so two blank lines follow the entry.
  RtRecLog(client, "SESSION_END:           %s\n\n", date_text);
}
