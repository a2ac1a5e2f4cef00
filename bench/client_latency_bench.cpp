// Latency of a live recognition's answer: from the end of speech (event 2) to the final result
// (event 4), with the capture paced at real time. The loopback serves the utterance, but a buffer
// is only handed over once the wall clock says the device would have filled it. The recognizer
// is a stand-in with a fixed cost per sample, so the figure is the client's own delay.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/handle/client_recognizer.h"
#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/callbacks.h"
#include "client/requests/requests.h"
#include "client/results/rec_result.h"
#include "platform/audio_port.h"
#include "tests/audio/endpointer_signals.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 8000;

class BusyRecognizer final : public ClientRecognizer {
 public:
  int StartUtterance(const char *, int) override { return VOXIRA_OK; }
  int ProcessSamples(const short *samples, int count, int) override {
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < 64; ++k) acc_ = acc_ * 0.999 + samples[i] * (k + 1);
    benchmark::DoNotOptimize(acc_);
    return VOXIRA_OK;
  }
  int EndUtterance(RecResult *result) override {
    RRInternalClear(result);
    RRInternalSetNumAnswers(result, 1);
    return RRInternalSetRes(result, 0, "one", 0, 0, nullptr);
  }
  int AbortUtterance() override { return VOXIRA_OK; }
  int SetIntParameter(const char *, int) override { return VOXIRA_OK; }
  int Delete() override { return VOXIRA_OK; }

 private:
  double acc_ = 0;
};

// The loopback's capture, released no faster than a device at the rate would fill it.
class PacedInput final : public WavePort {
 public:
  explicit PacedInput(std::unique_ptr<WavePort> inner) : inner_(std::move(inner)) {}
  int Open(const AudioPortFormat &format, int period_frames, int periods) override {
    rate_ = format.sampling_rate;
    return inner_->Open(format, period_frames, periods);
  }
  int Close() override { return inner_->Close(); }
  int GetId(int *id) override { return inner_->GetId(id); }
  std::string ProductName() override { return "paced " + inner_->ProductName(); }
  int Prepare(AudioPortBuffer *buffer) override { return inner_->Prepare(buffer); }
  int Unprepare(AudioPortBuffer *buffer) override { return inner_->Unprepare(buffer); }
  int Queue(AudioPortBuffer *buffer) override {
    queued_.push_back(buffer);
    return inner_->Queue(buffer);
  }
  int Start() override {
    start_ = Clock::now();
    delivered_ = 0;
    return inner_->Start();
  }
  int Reset() override {
    queued_.clear();
    return inner_->Reset();
  }
  void Poll() override {
    while (!queued_.empty() && queued_.front()->done) queued_.pop_front();
    if (queued_.empty()) return;
    AudioPortBuffer *next = queued_.front();
    double due = std::chrono::duration<double>(Clock::now() - start_).count() * rate_;
    if (static_cast<double>(delivered_ + next->length / 2) > due) return;
    inner_->Poll();
    if (next->done) {
      delivered_ += next->bytes_recorded / 2;
      queued_.pop_front();
    }
  }

 private:
  std::unique_ptr<WavePort> inner_;
  std::deque<AudioPortBuffer *> queued_;
  Clock::time_point start_;
  long delivered_ = 0;
  int rate_ = kRate;
};

std::string g_directory;

AudioPorts PacedPorts(const char *, const AudioLoopbackFiles &files) {
  AudioPorts ports = platform_loopback_audio_ports(g_directory, files);
  ports.input = std::make_unique<PacedInput>(std::move(ports.input));
  return ports;
}

struct Timeline {
  std::mutex mutex;
  std::condition_variable cv;
  Clock::time_point end_of_speech, answer;
  int answers = 0;
  static int Callback(void *user, int event, intptr_t) {
    auto *t = static_cast<Timeline *>(user);
    Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(t->mutex);
    if (event == 2) t->end_of_speech = now;
    if (event == 4) {
      t->answer = now;
      ++t->answers;
      t->cv.notify_all();
    }
    return 0;
  }
};

void BM_EndOfSpeechToAnswer(benchmark::State &state) {
  g_directory = (std::filesystem::temp_directory_path() / "mivra_client_latency_bench").string();
  std::filesystem::create_directories(g_directory);
  std::vector<int16_t> burst = ep_test::Burst(kRate);
  WriteWaveformFile((g_directory + "/burst.wav").c_str(), burst.data(), static_cast<int>(burst.size()), kRate,
                    AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, 2);
  if (FILE *list = std::fopen((g_directory + "/input.list").c_str(), "w")) {
    std::fputs("-pause:400\nburst.wav\n-pause:1000\n", list);
    std::fclose(list);
  }
  AudioPortFactory previous = platform_set_audio_port_factory(&PacedPorts);
  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, "rec.SamplingRate", "8000", "bench", 0);
  AddParameterToConfiguration(config, "audio.Format", "8K-16bit-linear", "bench", 0);
  AddParameterToConfiguration(config, "audio.Provider", "native", "bench", 0);
  AddParameterToConfiguration(config, "config.DebugLevel", "0", "bench", 0);
  int status = 0;
  RecClient *client = RCInitialize(config, &status);
  VoxiraConfigFree(config);
  if (client == nullptr) {
    platform_set_audio_port_factory(previous);
    state.SkipWithError("no client");
    return;
  }
  RtRecInstallRecognizer(client, std::make_unique<BusyRecognizer>());
  client->grammars.assign(1, ".g");
  Timeline timeline;
  RCRegisterCallback(client, 2, &Timeline::Callback, &timeline);
  RCRegisterCallback(client, 4, &Timeline::Callback, &timeline);
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  std::vector<double> latencies;
  for (auto _ : state) {
    int target;
    {
      std::lock_guard<std::mutex> lock(timeline.mutex);
      target = timeline.answers + 1;
      timeline.end_of_speech = Clock::time_point{};
    }
    if (RCRecognize(client, nullptr, 0.0f) != VOXIRA_OK) {
      state.SkipWithError("request refused");
      break;
    }
    std::unique_lock<std::mutex> wait(timeline.mutex);
    timeline.cv.wait_for(wait, std::chrono::seconds(30), [&] { return timeline.answers >= target; });
    if (timeline.end_of_speech != Clock::time_point{})
      latencies.push_back(std::chrono::duration<double, std::milli>(timeline.answer - timeline.end_of_speech).count());
    wait.unlock();
    std::unique_lock<std::mutex> workers(client->workers_mutex);
    client->workers_done.wait_for(workers, std::chrono::seconds(30), [&] { return client->workers_running == 0; });
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null_fd);
  RCTerminate(client);
  platform_set_audio_port_factory(previous);
  std::filesystem::remove_all(g_directory);
  if (latencies.empty()) {
    state.SkipWithError("no end of speech was seen");
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  state.counters["median_ms"] = latencies[latencies.size() / 2];
  state.counters["worst_ms"] = latencies.back();
  state.counters["utterances"] = static_cast<double>(latencies.size());
}
BENCHMARK(BM_EndOfSpeechToAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
