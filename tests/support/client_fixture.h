#pragma once
// Client handles for tests: a no-package handle over the file loopback, a recognizer stand-in that
// answers with a fixed text and keeps what it was fed, and a log of the events a handle fired.

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/waveform_io.h"
#include "client/handle/client_recognizer.h"
#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/callbacks.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "support/config_records.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

namespace mivra_test {

// Answers every utterance with `answer` (probability -100 per frame, confidence 70) and keeps the
// samples it was given. A failure can be injected at each step.
class FakeRecognizer final : public ClientRecognizer {
 public:
  struct Shared {
    std::mutex mutex;
    std::vector<int16_t> samples;
    std::string grammar;
    int starts = 0, ends = 0, aborts = 0;
    int fail_start = 0, fail_process = 0, fail_end = 0;
    std::string answer = "one two";
    int frame_advance = 80;
    std::vector<std::pair<std::string, int>> settings;
    int fail_setting = 0;
  };
  explicit FakeRecognizer(Shared *shared) : shared_(shared) {}
  int StartUtterance(const char *grammar, int) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->samples.clear();
    shared_->grammar = grammar;
    ++shared_->starts;
    return shared_->fail_start;
  }
  int ProcessSamples(const short *samples, int count, int) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->samples.insert(shared_->samples.end(), samples, samples + count);
    return shared_->fail_process;
  }
  int EndUtterance(RecResult *result) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->ends;
    if (shared_->fail_end != 0) return shared_->fail_end;
    int frames = static_cast<int>(shared_->samples.size()) / shared_->frame_advance;
    RRInternalClear(result);
    RRInternalSetNumAnswers(result, 1);
    RRInternalSetNumFrames(result, frames);
    RRInternalSetRes(result, 0, shared_->answer.c_str(), -100 * frames, 70, nullptr);
    return VOXIRA_OK;
  }
  int AbortUtterance() override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    ++shared_->aborts;
    return VOXIRA_OK;
  }
  int SetIntParameter(const char *name, int value) override {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->settings.emplace_back(name, value);
    return shared_->fail_setting;
  }
  int Delete() override { return VOXIRA_OK; }

 private:
  Shared *shared_;
};

// Every event a handle fired, with the first answer's text for event 4.
class EventLog {
 public:
  struct Event {
    int event;
    intptr_t value;
    std::string answer;  // event 4
    int frames = -1;     // event 4
    int confidence = -1; // event 4
    int answers = -1;         // event 4
    int string_status = -1;   // of RecResultString for answer 0, event 4
    int start_sample = -1;    // event 1: the integer at the address
  };

  static int Callback(void *user_data, int event, intptr_t value) {
    auto *log = static_cast<EventLog *>(user_data);
    Event e{event, value, {}};
    if (event == 4) {
      auto *result = reinterpret_cast<RecResult *>(value);
      int count = 0;
      if (RecResultNumAnswers(result, &count) == VOXIRA_OK) e.answers = count;
      char text[1024] = {};
      e.string_status = RecResultString(result, 0, text, sizeof text);
      if (e.string_status == VOXIRA_OK) e.answer = text;
      RecResultNumFrames(result, &e.frames);
      RecResultOverallConfidence(result, 0, &e.confidence);
    }
    if (event == 1) e.start_sample = *reinterpret_cast<const int *>(value);
    if (log->hook_) log->hook_(event);
    std::lock_guard<std::mutex> lock(log->mutex_);
    log->events_.push_back(e);
    log->changed_.notify_all();
    return 0;
  }

  // Registers for the events (all seven but 3 when none are named).
  void Register(RecClient *client, std::vector<int> events = {1, 2, 4, 5, 6, 7}) {
    for (int event : events) RCRegisterCallback(client, event, &Callback, this);
  }
  // Waits until an event of the kind has come, up to the time; true when it did.
  bool WaitFor(int event, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return WaitForCount(event, 1, limit);
  }
  // Waits until `count` events of the kind have come, for a log that another request may still
  // add to at any moment (so it cannot be cleared first).
  bool WaitForCount(int event, int count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return Count(event) >= count; });
  }
  int CountOf(int event) {
    std::lock_guard<std::mutex> lock(mutex_);
    return Count(event);
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  Event Last(int event) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
      if (it->event == event) return *it;
    return Event{0, 0, {}};
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.clear();
  }
  // Called on the firing thread before the event is logged.
  void SetHook(void (*hook)(int event)) { hook_ = hook; }

 private:
  int Count(int event) const {
    int n = 0;
    for (const Event &e : events_) n += e.event == event;
    return n;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
  void (*hook_)(int event) = nullptr;
};

// Writes a 16-bit RIFF/WAVE file through the library's writer.
inline void WriteWav(const std::string &path, const std::vector<int16_t> &samples, int rate) {
  WriteWaveformFile(path.c_str(), samples.data(), static_cast<int>(samples.size()), rate, AUDIO_ENCODING_LINEAR,
                    AUDIO_ENCODING_LINEAR, 2);
}

// The audio object's format for 16-bit linear samples at the rate.
inline std::string AudioFormatText(int rate) {
  char text[64];
  if (rate % 1000 == 0)
    std::snprintf(text, sizeof text, "%dK-16bit-linear", rate / 1000);
  else
    std::snprintf(text, sizeof text, "%d.%02dK-16bit-linear", rate / 1000, rate % 1000 / 10);
  return text;
}

// A handle without package over the file loopback in its own directory; what the loopback
// captures is set with Input before a live request.
class ClientHandle {
 public:
  explicit ClientHandle(int rate = 8000, ConfigRecords extra = {}) : rate_(rate) {
    platform_set_env_override(kAudioLoopbackVariable, dir_.path().c_str());
    rate_text_ = std::to_string(rate);
    format_text_ = AudioFormatText(rate);
    ConfigRecords records = {{"rec.SamplingRate", rate_text_.c_str()},
                             {"audio.Format", format_text_.c_str()},
                             {"audio.Provider", "native"}};
    records.insert(records.end(), extra.begin(), extra.end());
    ConfigPtr config = MakeConfig(records);
    client_ = RCInitialize(config.get(), &status_);
  }
  ~ClientHandle() {
    if (client_ != nullptr) RCTerminate(client_);
    platform_remove_env_override(kAudioLoopbackVariable);
  }
  ClientHandle(const ClientHandle &) = delete;
  ClientHandle &operator=(const ClientHandle &) = delete;

  RecClient *get() const { return client_; }
  int status() const { return status_; }
  const TempDir &dir() const { return dir_; }
  // Gives the handle the stand-in recognizer and one grammar.
  void UseFake(FakeRecognizer::Shared *shared, const char *grammar = ".digits") {
    RtRecInstallRecognizer(client_, std::make_unique<FakeRecognizer>(shared));
    client_->grammars.assign(1, grammar);
  }
  // The loopback's capture: the lines of its input list.
  void Input(const std::string &list) const { dir_.Write(kAudioLoopbackInputList, list); }
  // Terminates now (for tests of RCTerminate itself): its status.
  int Terminate() {
    int status = RCTerminate(client_);
    if (status == VOXIRA_OK) client_ = nullptr;
    return status;
  }

 private:
  TempDir dir_;
  int rate_;
  std::string rate_text_;
  std::string format_text_;
  int status_ = -1;
  RecClient *client_ = nullptr;
};

}  // namespace mivra_test
