/*
 * Provider methods read their answers from one global script and record into it, so a test sets
 * fields, drives the layer above and then inspects the same object. Loader makes a new Provider
 * for a matching name, and providers hold no state of their own, so several alive at once share
 * answers and mix their records. An Installed object has to come first: its constructor clears the
 * script before it installs Loader, and fields set earlier are lost.
 */
#pragma once
// A provider for tests of the layers above providers: it records what reaches it and answers as
// the test's script says. Put in front of the provider table with AudioProviderSetLoaderOverride;
// it answers to the names "probe" and "zerub".

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "audio/audio_provider.h"
#include "utilities/voxira_status.h"

namespace probe {

struct Script {
  // ---- How it answers ----
  bool has_list = false;
  // Consulted only when has_list is true. False gives a null list, while true with an empty vector
  // gives a non-null pointer and a count of 0, so a test can present either case.
  std::vector<AudioFormat> list;
  int init_result = VOXIRA_OK;
  int set_input_volume_result = VOXIRA_OK;
  int set_output_volume_result = VOXIRA_OK;
  int set_input_source_result = VOXIRA_OK;
  int set_output_destination_result = VOXIRA_OK;
  int get_device_result = VOXIRA_OK;
  std::string device = "probe device";
  AudioFormat format{16000, 16, AUDIO_ENCODING_LINEAR};
  int query_status = VOXIRA_OK;  // of all three capability queries
  int telephony = 0;             // what each query reports
  int endpointing = 0;
  int echo_cancellation = 0;
  int value = 1;  // what the value operations answer
  int kill_result = VOXIRA_OK;
  int done_answer = 1;

  // ---- What reached it ----
  int init_calls = 0;
  // The minus ones stay until Init copies a real format over them.
  AudioFormat init_format{-1, -1, -1};
  std::string init_device;
  std::vector<std::string> init_arguments;
  int destroyed = 0;
  int value_calls = 0;
  // Holds only operations that go through Call. Init, attributes and value operations have fields
  // of their own, while GetFormat, GetSupportedFormats and the capability queries leave no trace.
  std::vector<std::string> calls;  // operations, in order
  std::vector<std::pair<std::string, std::string>> attributes;

  int Count(const std::string &call) const {
    int n = 0;
    for (const std::string &c : calls) n += c == call;
    return n;
  }
};

// Being inline, this is one object across all test sources that include the header.
inline Script script;

class Provider : public AudioProviderInfo {
 public:
  ~Provider() override { ++script.destroyed; }
  int Init(const char *device, const AudioFormat *format, char **arguments) override {
    ++script.init_calls;
    script.init_device = device;
    script.init_format = *format;
    // The arguments end at a null entry, and a null array counts as none. They pile up over
    // repeated Init calls, whereas device and format keep only the latest.
    for (char **a = arguments; a != nullptr && *a != nullptr; ++a) script.init_arguments.emplace_back(*a);
    return script.init_result;
  }
  const AudioFormat *GetSupportedFormats(int *count) override {
    // An empty vector may return null from data(), which would look like having no list, so this
    // static entry supplies the non-null pointer.
    static const AudioFormat kNone{0, 0, 0};
    *count = static_cast<int>(script.list.size());
    if (!script.has_list) return nullptr;
    return script.list.empty() ? &kNone : script.list.data();
  }
  int SetInputVolume(int) override { return Call("SetInputVolume", script.set_input_volume_result); }
  int SetOutputVolume(int) override { return Call("SetOutputVolume", script.set_output_volume_result); }
  int SetInputSource(const char *) override { return Call("SetInputSource", script.set_input_source_result); }
  int SetOutputDestination(const char *) override {
    return Call("SetOutputDestination", script.set_output_destination_result);
  }
  int GetDevice(char *buffer, int size) override {
    // strncpy leaves no terminator when the name fills the buffer, hence the next line. With size
    // 6, "probe device" comes back as "probe". The size must be at least 1.
    std::strncpy(buffer, script.device.c_str(), static_cast<std::size_t>(size));
    buffer[size - 1] = '\0';
    return Call("GetDevice", script.get_device_result);
  }
  int GetFormat(AudioFormat *format) override {
    *format = script.format;
    return VOXIRA_OK;
  }
  int SetAttribute(const char *name, const char *value) override {
    script.attributes.emplace_back(name, value);
    return VOXIRA_OK;
  }
  int StartRecording(int *descriptor, int *polling_ms) override {
    *descriptor = -1;
    *polling_ms = 50;
    return Call("StartRecording", VOXIRA_OK);
  }
  // Reports a full read without touching the buffer, so the caller keeps whatever it held before.
  int ReadSamples(void *, int max_count, int, int *count) override {
    *count = max_count;
    return Call("ReadSamples", VOXIRA_OK);
  }
  int StopRecording() override { return Call("StopRecording", VOXIRA_OK); }
  int StartPlayback(int *descriptor, int *polling_ms) override {
    *descriptor = -1;
    *polling_ms = 50;
    return Call("StartPlayback", VOXIRA_OK);
  }
  int WriteSamples(const void *, int max_count, int, int *count) override {
    *count = max_count;
    return Call("WriteSamples", VOXIRA_OK);
  }
  int IndicateAllSamplesWritten() override { return Call("IndicateAllSamplesWritten", VOXIRA_OK); }
  int QueryPlaybackDone(int *done) override {
    *done = script.done_answer;
    return Call("QueryPlaybackDone", VOXIRA_OK);
  }
  // The total is stored even when kill_result is an error.
  int KillPlayback(int *total) override {
    *total = 123;
    return Call("KillPlayback", script.kill_result);
  }
  int QuerySupportsTelephony(int *supported) override { return Query(supported, script.telephony); }
  int TelephonyValue() override { return Value(); }
  int QuerySupportsEndpointing(int *supported) override { return Query(supported, script.endpointing); }
  int EndpointingValue() override { return Value(); }
  int QuerySupportsEchoCancellation(int *supported) override { return Query(supported, script.echo_cancellation); }
  int EchoCancellationValue() override { return Value(); }

 private:
  static int Call(const char *name, int result) {
    script.calls.emplace_back(name);
    return result;
  }
  // The answer is stored whatever the status, so a test can pair a failing query with a nonzero
  // answer.
  static int Query(int *supported, int answer) {
    *supported = answer;
    return script.query_status;
  }
  static int Value() {
    ++script.value_calls;
    return script.value;
  }
};

// The caller owns the new provider, as no pointer is kept here. For an unknown name *provider is
// left unwritten.
inline int Loader(AudioProviderInfo **provider, const char *name) {
  if (std::strcmp(name, "probe") != 0 && std::strcmp(name, "zerub") != 0) return VOXIRA_UNKNOWN_AUDIO_PROVIDER;
  *provider = new ("AudioProvider") Provider;
  return VOXIRA_OK;
}

// Installs the probe with a fresh script for the life of the object.
struct Installed {
  Installed() {
    script = Script{};
    AudioProviderSetLoaderOverride(Loader);
  }
  // Removes the override altogether instead of restoring an earlier one, so a nested Installed
  // also ends the outer one's effect. The script keeps its records.
  ~Installed() { AudioProviderSetLoaderOverride(nullptr); }
};

}  // namespace probe
