// The client's own cost over its recognizer: CPU of RCRecognizeFile on a file against the same
// samples handed straight to the recognizer in the client's chunks. The recognizer here is a
// stand-in with a fixed cost per sample, since the client's cost is what is measured.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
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
#include "platform/environment.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr int kRate = 8000;
constexpr int kSamples = kRate * 3;

// About the work of a small front end: a few multiply-adds per sample.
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

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::vector<int16_t> Speech() {
  std::vector<int16_t> samples(kSamples);
  for (int i = 0; i < kSamples; ++i) samples[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
  return samples;
}

struct Done {
  std::mutex mutex;
  std::condition_variable cv;
  int count = 0;
  static int Callback(void *user, int, intptr_t) {
    auto *done = static_cast<Done *>(user);
    std::lock_guard<std::mutex> lock(done->mutex);
    ++done->count;
    done->cv.notify_all();
    return 0;
  }
};

void BM_RecognizeFile(benchmark::State &state) {
  std::string dir = (std::filesystem::temp_directory_path() / "mivra_client_bench").string();
  std::filesystem::create_directories(dir);
  std::string file = dir + "/utt.wav";
  std::vector<int16_t> speech = Speech();
  WriteWaveformFile(file.c_str(), speech.data(), kSamples, kRate, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, 2);
  platform_set_env_override(kAudioLoopbackVariable, dir.c_str());
  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, "rec.SamplingRate", "8000", "bench", 0);
  AddParameterToConfiguration(config, "audio.Format", "8K-16bit-linear", "bench", 0);
  AddParameterToConfiguration(config, "audio.Provider", "native", "bench", 0);
  AddParameterToConfiguration(config, "config.DebugLevel", "0", "bench", 0);
  int status = 0;
  RecClient *client = RCInitialize(config, &status);
  VoxiraConfigFree(config);
  if (client == nullptr) {
    state.SkipWithError("no client");
    return;
  }
  RtRecInstallRecognizer(client, std::make_unique<BusyRecognizer>());
  client->grammars.assign(1, ".g");
  Done done;
  RCRegisterCallback(client, 4, &Done::Callback, &done);
  // The requests print their lines; the benchmark's own table goes to the real output.
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  int null_fd = open("/dev/null", O_WRONLY);
  dup2(null_fd, STDOUT_FILENO);
  double cpu = 0;
  for (auto _ : state) {
    double before = ProcessCpuSeconds();
    int target = done.count + 1;
    RCRecognizeFile(client, nullptr, file.c_str(), 0);
    std::unique_lock<std::mutex> lock(done.mutex);
    done.cv.wait(lock, [&] { return done.count >= target; });
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_ms_per_request"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(null_fd);
  RCTerminate(client);
  platform_remove_env_override(kAudioLoopbackVariable);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecognizeFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectCalls(benchmark::State &state) {
  std::vector<int16_t> speech = Speech();
  BusyRecognizer recognizer;
  RecResult *result = RecResultNew();
  double cpu = 0;
  for (auto _ : state) {
    double before = ProcessCpuSeconds();
    recognizer.StartUtterance(".g", 0);
    for (int at = 0; at < kSamples; at += kRate / 10)
      recognizer.ProcessSamples(speech.data() + at, std::min(kRate / 10, kSamples - at), kRate);
    recognizer.EndUtterance(result);
    cpu += ProcessCpuSeconds() - before;
  }
  state.counters["cpu_ms_per_request"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
  RecResultDelete(result);
}
BENCHMARK(BM_DirectCalls)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
