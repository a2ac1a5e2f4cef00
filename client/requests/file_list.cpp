/*
 * Loads a blank-separated list of waveform files and pauses into one of the client's audio
 * containers. The list is split and checked in full before the container is cleared, and then each
 * item is appended in order, pauses as zero samples. An item that fails is reported and skipped,
 * so success means the list was processed, not that every item was loaded.
 */
#include "client/requests/file_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_container.h"
#include "audio/waveform_io.h"
#include "client/handle/rec_client.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kItem = "RtRec_ReadFileToFIFO_internal";
constexpr const char *kPause = "-pause:";

// The milliseconds after "-pause:", as a decimal conversion reads them: 0 when no digits follow.
long PauseMilliseconds(const char *text) {
  char *end = nullptr;
  long value = std::strtol(text, &end, 10);
  // strtol leaves end at the start when it converts nothing; "-pause:250" gives 250.
  return end == text ? 0 : value;
}

bool AddSamples(AudioContainer *container, const int16_t *samples, int count) {
  if (AudioContainer_AddData(container, samples, count) == 1) return true;
  report_nonfatal_error(kItem, "Error adding %d samples to FIFO\n", count);
  return false;
}

bool ReadPause(RecClient *client, const char *item, AudioContainer *container) {
  long ms = PauseMilliseconds(item + std::strlen(kPause));
  if (ms < 0) {
    report_warning(kItem, "Got a 0 or negative length pause, ignoring!\n");
    // A negative pause is skipped but counts as handled, so the caller reports no error for it.
    return true;
  }
  // A pause longer than an hour is not a pause but a damaged list.
  if (ms > kFileListMaxPauseMs) {
    report_nonfatal_error(kItem, "Pause of %ld msec is too long!\n", ms);
    return false;
  }
  // 250 ms at a rate of 8000 gives 250 * 8000 * 0.001 = 2000 samples. The product is formed in
  // double so that it cannot overflow an integer.
  int count = static_cast<int>(static_cast<double>(ms) * client->sampling_rate * 0.001);
  std::vector<int16_t> silence(static_cast<size_t>(count), 0);
  std::printf("Got a pause!, %d msec\n", static_cast<int>(ms));
  return AddSamples(container, silence.data(), count);
}

bool ReadWaveform(RecClient *client, const char *item, AudioContainer *container) {
  int rate = 0, count = 0;
  int16_t *samples = ReadLinearWaveformFile(item, &rate, &count, nullptr);
  if (samples == nullptr) {
    report_nonfatal_error(kItem, "Couldn't read waveform file '%s'\n", item);
    return false;
  }
  bool ok = false;
  // The count is tested before the rate, so an empty file is reported as a read error whatever its
  // rate.
  if (count <= 0)
    report_nonfatal_error(kItem, "Error reading waveform from file '%s'\n", item);
  else if (rate != client->sampling_rate)
    report_nonfatal_error(kItem, "Not recognizing file '%s' because sampling rate %d disagrees with models %d\n", item,
                          rate, client->sampling_rate);
  else
    ok = AddSamples(container, samples, count);
  // Each branch above ends here, so the buffer is released whether or not its samples were added.
  std::free(samples);
  return ok;
}

}  // namespace

int RtRec_ReadFileToFIFO(RecClient *client, const char *file_list, int playback, int *samples) {
  constexpr const char *kName = "RtRec_ReadFileToFIFO";
  // Cleared first, so the early returns leave a defined count.
  if (samples != nullptr) *samples = 0;
  if (file_list == nullptr) {
    report_nonfatal_error(kName, "No input files!\n");
    return 0;
  }
  // A longer list would be cut to another list, an item to another path.
  if (std::strlen(file_list) > static_cast<size_t>(kFileListMaxLength)) {
    report_nonfatal_error(kName, "File list too long!\n");
    return 0;
  }
  std::vector<std::string> items;
  for (const char *p = file_list; *p != '\0';) {
    // Skips runs of blanks, so "a.wav   b.wav" gives two items and no empty one.
    p += std::strspn(p, " \t");
    size_t length = std::strcspn(p, " \t");
    // A zero length after skipping means that only trailing blanks were left.
    if (length == 0) break;
    if (length > static_cast<size_t>(kFileListMaxItem)) {
      report_nonfatal_error(kName, "File name too long in list!\n");
      return 0;
    }
    items.emplace_back(p, length);
    p += length;
  }
  AudioContainer *container = playback ? client->playback_container : client->record_container;
  // Earlier audio in the chosen container is discarded, even if every item then fails.
  if (AudioContainer_ClearForWrite(container) != 1) {
    report_nonfatal_error(kName, playback ? "Error clearing playback AudioContainer\n" : "Error clearing AudioContainer\n");
    return 0;
  }
  for (const std::string &item : items) {
    // Only the prefix decides, so a file whose path starts with "-pause:" would be taken as a
    // pause.
    bool ok = item.compare(0, std::strlen(kPause), kPause) == 0 ? ReadPause(client, item.c_str(), container)
                                                                 : ReadWaveform(client, item.c_str(), container);
    if (!ok) report_nonfatal_error(kName, "Error reading file '%s'\n", item.c_str());
  }
  // The count is asked of the container, so skipped items add nothing to it.
  if (samples != nullptr) AudioContainer_GetNumSamples(container, samples);
  return 1;
}
