/*
 * Builds the path for one utterance from the client's directory, pattern and counter, then writes
 * the recorded audio there in the formats the flags ask for. The client's text fields are touched
 * only under text_mutex, which is released before formatting, file writing and logging. Failures
 * are reported and logged, but the caller gets no status.
 */
#include "client/saving/save_waveforms.h"

#include <mutex>
#include <string>

#include "audio/audio_container.h"
#include "client/handle/rec_client.h"
#include "client/saving/record_pattern.h"
#include "client/session-log/session_log.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kName = "RtRecSaveWaveforms";

}  // namespace

void RtRecSaveWaveforms(RecClient *client) {
  if (client->write_waveforms == 0) {
    std::lock_guard<std::mutex> lock(client->text_mutex);
    client->filename_recorded.clear();
    return;
  }
  std::string pattern, directory;
  {
    // Both strings are copied under one lock, so they form a consistent pair and a change by
    // another thread cannot reach them during the file work.
    std::lock_guard<std::mutex> lock(client->text_mutex);
    pattern = client->record_file_pattern.empty() ? kDefaultRecordPattern : client->record_file_pattern;
    directory = client->record_directory.empty() ? std::string(".") : client->record_directory;
  }
  char name[kRtRecTextSize];
  // fetch_add gives each call its own number, and that number is used up even when the name cannot
  // be formed or a write fails.
  int counter = client->utterance_counter.fetch_add(1);
  if (!FormatRecordName(pattern.c_str(), counter, name, sizeof name)) {
    report_nonfatal_error(kName, "Record file name '%s' can't be formed!\n", pattern.c_str());
    {
      std::lock_guard<std::mutex> lock(client->text_mutex);
      client->filename_recorded.clear();
    }
    RtRecLog(client, "\nFILENAME:              Error saving data to %s/%s\n", directory.c_str(), pattern.c_str());
    return;
  }
  std::string path = directory + "/" + name;
  {
    std::lock_guard<std::mutex> lock(client->text_mutex);
    client->filename_recorded = path;
  }
  const bool wav = client->write_wav != 0, sphere = client->write_sphere != 0;
  // One successful write is enough for the log to name the path. The error form needs at least one
  // requested format and no success.
  bool saved = false;
  if (wav) {
    int status = AudioContainer_WriteRiffFile(client->record_container, path.c_str());
    if (status == VOXIRA_OK)
      saved = true;
    else
      report_nonfatal_error(kName, "Couldn't save '%s' as WAV because '%s'\n", path.c_str(),
                            VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
  }
  if (sphere) {
    int status = AudioContainer_WriteSphereFile(client->record_container, path.c_str());
    if (status == VOXIRA_OK)
      saved = true;
    else
      report_nonfatal_error(kName, "Couldn't save '%s' as SPHERE because '%s'\n", path.c_str(),
                            VoxiraStatusMessage(static_cast<VoxiraStatus>(status)));
  }
  if (saved)
    RtRecLog(client, "\nFILENAME:              %s\n", path.c_str());
  else if (wav || sphere)
    RtRecLog(client, "\nFILENAME:              Error saving data to %s\n", path.c_str());
  else
    RtRecLog(client, "\nFILENAME:              Not saving data\n");
}
