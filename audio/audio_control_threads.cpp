// The client audio object's record and playback threads and the poll they run.

#include <algorithm>
#include <mutex>

#include "audio/audio_check.h"
#include "audio/audio_container.h"
#include "audio/audio_control.h"
#include "audio/audio_events.h"
#include "audio/gen_audio.h"
#include "platform/sleep.h"
#include "platform/threads.h"
#include "utilities/messages.h"
#include "utilities/status.h"

namespace {

// Both threads sleep this long between polls, so a stop or an abort is normally noticed about one
// sleep after the flag is set, plus whatever call is under way.
constexpr unsigned kPollMs = 5;

// The thread's very last touch of the object: after this, closing may free it.
void ThreadFinished(AudioControl *audio) {
  std::lock_guard<std::mutex> lock(audio->threads_mutex);
  --audio->threads_running;
  // Notifying while the lock is still held matters: a waiter cannot return from its wait until the
  // mutex is released, so it cannot free the condition variable while this call is using it.
  audio->threads_done.notify_all();
}

// The flag is atomic, yet it is read under the mutex so that the read cannot fall in the middle of
// a group of resets made under the same lock. The lock is released on return, before the caller
// sleeps or calls the client.
bool Flag(Mutex *mutex, const std::atomic<int> &flag) {
  MutexLock lock(mutex);
  return flag.load() != 0;
}

}  // namespace

// Passes one chunk through the endpointer, then acts on the result in a fixed order: events first,
// then the backup samples, then the main samples. The client therefore hears of a start or an end
// before the samples of that chunk reach the container, and it has heard even when the container
// then refuses them.
int AUDIO_EndpointSamples(AudioControl *audio, const int16_t *samples, int count) {
  static const char *const fn = "AUDIO_GetSpeechData";
  EpResult *result = audio->ep_result;
  EpEndpointLinearSamples(audio->endpointer, samples, count, result);
  char time_text[128];
  if (result->start_found) {
    report_info(fn, "Start detected @ %d.  Safely %d.  Time %s.\n", result->start_index, result->safe_start_index,
                get_time_string(time_text, sizeof time_text));
    audio->start_seen = 1;
    const int pair[2] = {result->start_index, result->safe_start_index};
    audio->client->StartOfSpeech(VOXIRA_EVENT_START_OF_SPEECH, pair);
  }
  if (result->end_found) {
    report_info(fn, "End detected @ %d.  Safely %d.  Time %s.\n", result->end_index, result->safe_end_index,
                get_time_string(time_text, sizeof time_text));
    audio->end_seen = 1;
    const int pair[2] = {result->end_index, result->safe_end_index};
    audio->client->EndOfSpeech(VOXIRA_EVENT_END_OF_SPEECH, pair);
  }
  // Backup samples go in ahead of the main ones. A refusal returns at once, so the main samples of
  // a chunk are never stored without the backup that precedes them.
  if (result->backup_count > 0 &&
      !AudioContainer_AddData(audio->record_container, result->backup_samples, result->backup_count)) {
    report_nonfatal_error(fn, "Unable to save %d samples in AudioContainer!\n", result->backup_count);
    return 0;
  }
  // The chunk in which the start is found is already left out here, because start_seen was set
  // above in the same call.
  if (!audio->start_seen.load()) AudioCheckUpdateNoiseEnergy(audio->audio_check, samples, count, 1);
  if (result->backup_count > 0) {
    AudioCheckUpdateNoiseEnergy(audio->audio_check, result->backup_samples, result->backup_count, 0);
  }
  if (result->main_count > 0 &&
      !AudioContainer_AddData(audio->record_container, result->main_samples, result->main_count)) {
    report_nonfatal_error(fn, "Unable to save %d samples in AudioContainer!\n", result->main_count);
    return 0;
  }
  return 1;
}

int AUDIO_GetSpeechData(AudioControl *audio) {
  static const char *const fn = "AUDIO_GetSpeechData";
  if (!AudioControlIsValid(audio)) return -1;
  int count = 0;
  // The size in bytes becomes a count of samples: 65536 bytes at 2 bytes per sample ask for 32768,
  // which fills read_buffer. bytes_per_sample must be nonzero before the first poll.
  int status = AudioReadSamples(audio->audio, audio->read_buffer, audio->read_size / audio->bytes_per_sample,
                                audio->bytes_per_sample, &count);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(fn, "Problem reading AUDIO samples because '%s'!\n", VoxiraStatusMessage(status));
    return -1;
  }
  // Counted before endpointing, so the total includes samples that the endpointer keeps out of the
  // container.
  audio->samples_read += count;
  if (count == 0) return 0;
  if (audio->endpoint_mode.load()) {
    AUDIO_EndpointSamples(audio, audio->read_buffer, count);
  } else if (!AudioContainer_AddData(audio->record_container, audio->read_buffer, count)) {
    report_nonfatal_error(fn, "Unable to save %d samples in AudioContainer!\n", count);
    return -1;
  }
  // Level events cease once the end of speech is seen, starting with the chunk that contains it,
  // although polling goes on until recording is stopped.
  if (!audio->end_seen.load()) audio->client->AudioLevel(AudioCheckLevel(audio->audio_check, audio->read_buffer, count));
  return count;
}

// Polls until stop_recording is set. A failed poll is only reported and the next one is tried, so
// a read error does not end the capture.
void record_thread(void *argument) {
  static const char *const fn = "record_thread";
  auto *audio = static_cast<AudioControl *>(argument);
  while (!Flag(&audio->record_mutex, audio->stop_recording)) {
    if (AUDIO_GetSpeechData(audio) < 0) report_warning(fn, "AUDIO_GetSpeechData returned an error!\n");
    platform_sleep_ms(kPollMs);
  }
  // What the provider still holds.
  if (AUDIO_GetSpeechData(audio) < 0) report_warning(fn, "AUDIO_GetSpeechData returned an error!\n");
  // A failure to stop the layer is reported but does not cut the shutdown short: the container
  // must still stop filling and the recording flag must still drop, or those waiting on them would
  // wait forever.
  int status = AudioStopRecording(audio->audio);
  if (status != VOXIRA_OK) {
    report_warning(fn, "AudioStopRecording() failed because \"%s\"\n", VoxiraStatusMessage(status));
  }
  // No more samples will come: this is what the recognition thread waits for. The container
  // stops filling before the recording flag drops, since a recording's owner saves the container
  // as soon as it sees the flag down.
  if (!AudioContainer_SetFilling(audio->record_container, 0)) report_warning(fn, "AudioContainer_SetFilling error!\n");
  {
    MutexLock lock(&audio->record_mutex);
    audio->recording = 0;
  }
  // Called after the block above has released record_mutex, which is itself part of the object
  // that may now be freed.
  ThreadFinished(audio);
}

// Plays the samples from playback_start up to, but not including, playback_end. An empty range
// skips the write loop and still ends with PlaybackDone. The chunks pass through the same
// read_buffer that capture fills, so the two must not run at once.
void playback_thread(void *argument) {
  static const char *const fn = "playback_thread";
  auto *audio = static_cast<AudioControl *>(argument);
  // Delays the reported levels by number_of_buffers writes. With 4, the first four writes report 0
  // and the fifth reports the level of the first. The modulus must stay between 1 and
  // kAudioLevelRing.
  int ring[kAudioLevelRing] = {};
  int ring_index = 0;
  int remaining = audio->playback_end - audio->playback_start;
  int position = audio->playback_start;
  int pending = 0;  // samples of the chunk in the read buffer not yet taken
  while (remaining > 0) {
    if (Flag(&audio->playback_mutex, audio->abort_playback)) break;
    if (pending == 0) {
      // The last chunk is cut to what remains: 2000 samples with a chunk size of 800 go out as
      // 800, 800 and 400.
      int wanted = std::min(audio->chunk_size, remaining);
      int got = 0;
      AudioContainer_GetChunk(audio->playback_container, audio->read_buffer, wanted, position, &got);
      if (got < wanted) report_warning(fn, "Error in GetChunk!\n");
      // The container lost samples while it played: nothing more to offer.
      if (got < 1) break;
      pending = got;
    }
    int taken = 0;
    if (AudioWriteSamples(audio->audio, audio->read_buffer, pending, audio->bytes_per_sample, &taken) != VOXIRA_OK) {
      report_warning(fn, "Error in AudioWriteSamples!\n");
    }
    if (taken > 0) {
      // A partial write drops the rest of the buffer and reads again from the new position. If 300
      // of 800 samples are taken, position moves on by 300 and the next read starts there, so
      // nothing is lost or repeated.
      taken = std::min(taken, pending);
      remaining = std::max(0, remaining - taken);
      position += taken;
      int level = AudioCheckLevel(audio->audio_check, audio->read_buffer, taken);
      int reported = ring[ring_index];
      ring[ring_index] = level;
      ring_index = (ring_index + 1) % audio->number_of_buffers;
      audio->client->AudioLevel(reported);
      pending = 0;
    } else {
      // With nothing taken, pending keeps its value and the same samples are offered again after
      // the sleep, without another read from the container.
      platform_sleep_ms(kPollMs);
    }
  }
  int total = 0;
  // Checked again because the loop may have ended on an abort, or the abort may have come after
  // the last write. If the kill fails, control falls through to the normal ending, where the loop
  // below tries it again.
  if (Flag(&audio->playback_mutex, audio->abort_playback)) {
    report_info(fn, "Aborting playback before IndicateAllSamplesWritten!\n");
    int status = AudioKillPlayback(audio->audio, &total);
    if (status == VOXIRA_OK) {
      audio->playing = 0;
      audio->abort_playback = 0;
      audio->client->PlaybackDone();
      ThreadFinished(audio);
      return;
    }
    report_warning(fn, "AudioKillPlayback() failed because \"%s\"\n", VoxiraStatusMessage(status));
  }
  int status = AudioIndicateAllSamplesWritten(audio->audio);
  // A device that failed to take the end of the samples never reports them played: the playback
  // ends here rather than waiting for a done that cannot come.
  bool wait_for_done = true;
  if (status != VOXIRA_OK) {
    report_warning(fn, "AudioIndicateAllSamplesWritten() failed because \"%s\"\n", VoxiraStatusMessage(status));
    wait_for_done = false;
  }
  while (wait_for_done) {
    if (Flag(&audio->playback_mutex, audio->abort_playback)) {
      report_info(fn, "Aborting playback in QueryPlaybackDone loop!\n");
      status = AudioKillPlayback(audio->audio, &total);
      if (status == VOXIRA_OK) break;
      report_warning(fn, "AudioKillPlayback() failed because \"%s\"\n", VoxiraStatusMessage(status));
    }
    int done = 0;
    status = AudioQueryPlaybackDone(audio->audio, &done);
    if (status != VOXIRA_OK) {
      report_warning(fn, "AudioQueryPlaybackDone() failed because \"%s\"\n", VoxiraStatusMessage(status));
      break;
    }
    if (done) break;
    platform_sleep_ms(kPollMs);
  }
  // The flags are cleared before the event, so a client that looks at playing from within
  // PlaybackDone finds it already 0.
  audio->playing = 0;
  audio->abort_playback = 0;
  audio->client->PlaybackDone();
  ThreadFinished(audio);
}
