/*
 * Supplies the default answers of a provider, so that a derived class overrides just the
 * operations it has. Defaults with out pointers fill them with neutral values (0, -1 or empty
 * text) before they return, so callers read nothing uninitialised. The capability queries differ
 * from the rest: they succeed and report no support, and the values that go with them are 0.
 */
#include "audio/audio_provider_info.h"

#include "utilities/status.h"

namespace {

void DestroyThroughDestructor(AudioProviderInfo *provider) { delete provider; }

// Guards against null and sizes below 1, which a direct call on the object could bring; calls
// through the handle have been checked already.
void ClearText(char *buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

}  // namespace

// Set here so that a derived object starts with a working destroy function instead of the member's
// null default; a derived constructor may replace it.
AudioProviderInfo::AudioProviderInfo() : destroy(DestroyThroughDestructor) {}
AudioProviderInfo::~AudioProviderInfo() = default;

// Without its own Init a provider cannot be opened: AudioProviderInitialize takes the 60 as a
// failure and destroys the object.
int AudioProviderInfo::Init(const char *, const AudioFormat *, char **) { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::SetInputVolume(int) { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::GetInputVolume(int *volume) {
  *volume = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::SetOutputVolume(int) { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::GetOutputVolume(int *volume) {
  *volume = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::SetInputSource(const char *) { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::GetInputSource(char *buffer, int size) {
  ClearText(buffer, size);
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::SetOutputDestination(const char *) { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::GetOutputDestination(char *buffer, int size) {
  ClearText(buffer, size);
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::SetAttribute(const char *, const char *) { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::GetAttribute(const char *, char *buffer, int size) {
  ClearText(buffer, size);
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::GetDevice(char *buffer, int size) {
  ClearText(buffer, size);
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::GetFormat(AudioFormat *format) {
  *format = AudioFormat{0, 0, 0};
  return VOXIRA_NOT_IMPLEMENTED;
}
// The -1 keeps an unset descriptor apart from a descriptor of 0.
int AudioProviderInfo::StartRecording(int *descriptor, int *polling_ms) {
  *descriptor = -1;
  *polling_ms = -1;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::ReadSamples(void *, int, int, int *count) {
  *count = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::StopRecording() { return VOXIRA_NOT_IMPLEMENTED; }
int AudioProviderInfo::StartPlayback(int *descriptor, int *polling_ms) {
  *descriptor = -1;
  *polling_ms = -1;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::WriteSamples(const void *, int, int, int *count) {
  *count = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::IndicateAllSamplesWritten() { return VOXIRA_NOT_IMPLEMENTED; }
// The flag stays 0, so a loop waiting for the end of playback has to look at the status as well.
int AudioProviderInfo::QueryPlaybackDone(int *done) {
  *done = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::KillPlayback(int *total_written) {
  *total_written = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::QuerySupportsTelephony(int *supported) {
  *supported = 0;
  return VOXIRA_OK;
}
int AudioProviderInfo::QueryCallInProgress(int *in_progress) {
  *in_progress = 0;
  return VOXIRA_NOT_IMPLEMENTED;
}
int AudioProviderInfo::TelephonyValue() { return 0; }
int AudioProviderInfo::QuerySupportsEndpointing(int *supported) {
  *supported = 0;
  return VOXIRA_OK;
}
int AudioProviderInfo::EndpointingValue() { return 0; }
int AudioProviderInfo::QuerySupportsEchoCancellation(int *supported) {
  *supported = 0;
  return VOXIRA_OK;
}
int AudioProviderInfo::EchoCancellationValue() { return 0; }
// Null is not the same as an empty list: it lets AudioProviderInitialize pass the wanted format to
// Init unchanged.
const AudioFormat *AudioProviderInfo::GetSupportedFormats(int *count) {
  *count = 0;
  return nullptr;
}
