/*
 * Implements an audio provider with no hardware behind it: the loader answers to one name, and the
 * object it creates keeps no state. Setters discard their arguments and getters report constants,
 * so a value that was set is not read back. Reads and writes complete in full at once, and
 * playback reports itself finished whenever it is asked.
 */
#include "audio/audio_provider_null.h"

#include <cstring>

#include "utilities/voxira_status.h"

namespace {

// GetFormat reports the first entry, so the order matters. GetSupportedFormats derives its count
// from the array and needs no edit when a row is added.
constexpr AudioFormat kNullFormats[] = {
    {8000, 8, AUDIO_ENCODING_MULAW},
    {8000, 16, AUDIO_ENCODING_LINEAR},
    {16000, 16, AUDIO_ENCODING_LINEAR},
    {8000, 8, AUDIO_ENCODING_ALAW},
};
constexpr int kNullPollingMs = 100;

// Yields an empty string; with a size of zero or less the buffer is left untouched.
int EmptyText(char *buffer, int size) {
  if (size > 0) buffer[0] = '\0';
  return VOXIRA_OK;
}

}  // namespace

// Clears *provider first, so a name that does not match leaves the caller with null and an
// unknown-provider status.
int AudioProviderNullLoader(AudioProviderInfo **provider, const char *name) {
  *provider = nullptr;
  if (std::strcmp(name, "null") != 0) return VOXIRA_UNKNOWN_AUDIO_PROVIDER;
  *provider = new ("AudioProvider") AudioProviderInfoNull;
  return VOXIRA_OK;
}

int AudioProviderInfoNull::Init(const char *, const AudioFormat *, char **) { return VOXIRA_OK; }
int AudioProviderInfoNull::SetInputVolume(int) { return VOXIRA_OK; }
int AudioProviderInfoNull::GetInputVolume(int *volume) {
  *volume = 255;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::SetOutputVolume(int) { return VOXIRA_OK; }
int AudioProviderInfoNull::GetOutputVolume(int *volume) {
  *volume = 255;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::SetInputSource(const char *) { return VOXIRA_OK; }
int AudioProviderInfoNull::GetInputSource(char *buffer, int size) { return EmptyText(buffer, size); }
int AudioProviderInfoNull::SetOutputDestination(const char *) { return VOXIRA_OK; }
int AudioProviderInfoNull::GetOutputDestination(char *buffer, int size) { return EmptyText(buffer, size); }
int AudioProviderInfoNull::SetAttribute(const char *, const char *) { return VOXIRA_OK; }
int AudioProviderInfoNull::GetAttribute(const char *, char *buffer, int size) { return EmptyText(buffer, size); }
int AudioProviderInfoNull::GetDevice(char *buffer, int size) { return EmptyText(buffer, size); }
int AudioProviderInfoNull::GetFormat(AudioFormat *format) {
  *format = kNullFormats[0];
  return VOXIRA_OK;
}
// There is no descriptor to wait on, hence -1; the caller gets a polling interval instead.
int AudioProviderInfoNull::StartRecording(int *descriptor, int *polling_ms) {
  *descriptor = -1;
  *polling_ms = kNullPollingMs;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::ReadSamples(void *buffer, int max_count, int sample_size, int *count) {
  // The buffer must hold max_count times sample_size bytes: 320 samples of 2 bytes clear 640.
  // Widening comes before the multiplication, so the product is not formed in int.
  std::memset(buffer, 0, static_cast<std::size_t>(max_count) * static_cast<std::size_t>(sample_size));
  *count = max_count;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::StopRecording() { return VOXIRA_OK; }
int AudioProviderInfoNull::StartPlayback(int *descriptor, int *polling_ms) {
  *descriptor = -1;
  *polling_ms = kNullPollingMs;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::WriteSamples(const void *, int max_count, int, int *count) {
  *count = max_count;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::IndicateAllSamplesWritten() { return VOXIRA_OK; }
int AudioProviderInfoNull::QueryPlaybackDone(int *done) {
  *done = 1;
  return VOXIRA_OK;
}
int AudioProviderInfoNull::KillPlayback(int *total_written) {
  *total_written = 0;
  return VOXIRA_OK;
}
const AudioFormat *AudioProviderInfoNull::GetSupportedFormats(int *count) {
  *count = static_cast<int>(sizeof kNullFormats / sizeof kNullFormats[0]);
  return kNullFormats;
}
