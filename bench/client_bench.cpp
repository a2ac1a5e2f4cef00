// The client's own cost over its recognizer: CPU of RCRecognizeFile on a file against the same
// samples handed straight to the recognizer in the client's chunks. Two recognizers: a stand-in
// with a fixed cost per sample, which shows the client's fixed cost per request, and the engine
// with the shipped 16 kHz package and its digits grammar on the bundled recording. Each pair
// measures both sides in every iteration, one after the other, so that a change of machine load
// falls on both; its counters hold the CPU of each side per request and their ratio.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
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
#include "client/results/rec_result_read.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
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

// The requests print their lines; the benchmark's own table goes to the real output.
class QuietOutput {
 public:
  QuietOutput() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    null_fd_ = open("/dev/null", O_WRONLY);
    dup2(null_fd_, STDOUT_FILENO);
  }
  ~QuietOutput() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(null_fd_);
  }
  QuietOutput(const QuietOutput &) = delete;
  QuietOutput &operator=(const QuietOutput &) = delete;

 private:
  int saved_ = -1, null_fd_ = -1;
};

// A client over a loopback directory of its own, removed with it.
class BenchClient {
 public:
  explicit BenchClient(VoxiraConfig *config)
      : dir_((std::filesystem::temp_directory_path() / ("mivra_client_bench_" + std::to_string(getpid()))).string()) {
    std::filesystem::create_directories(dir_);
    platform_set_env_override(kAudioLoopbackVariable, dir_.c_str());
    int status = 0;
    client_ = RCInitialize(config, &status);
  }
  ~BenchClient() {
    if (client_ != nullptr) RCTerminate(client_);
    platform_remove_env_override(kAudioLoopbackVariable);
    std::filesystem::remove_all(dir_);
  }
  BenchClient(const BenchClient &) = delete;
  BenchClient &operator=(const BenchClient &) = delete;

  RecClient *get() const { return client_; }
  const std::string &dir() const { return dir_; }

  // The final event needs a recognizer: registered once the client has one.
  bool Listen() { return RCRegisterCallback(client_, 4, &Done::Callback, &done_) == VOXIRA_OK; }

  // One file request to its final event; the CPU seconds of the process meanwhile.
  double Recognize(const std::string &file) {
    double before = ProcessCpuSeconds();
    int target = done_.count + 1;
    if (RCRecognizeFile(client_, nullptr, file.c_str(), 0) != VOXIRA_OK) return -1;
    std::unique_lock<std::mutex> lock(done_.mutex);
    done_.cv.wait(lock, [&] { return done_.count >= target; });
    return ProcessCpuSeconds() - before;
  }

 private:
  std::string dir_;
  RecClient *client_ = nullptr;
  Done done_;
};

double PerRequestMs(double seconds, const benchmark::State &state) {
  return seconds * 1000.0 / static_cast<double>(state.iterations());
}

// The counters of a pair: each side's CPU per request and their ratio.
void ReportPair(benchmark::State &state, double client_cpu, double direct_cpu) {
  state.counters["client_cpu_ms"] = benchmark::Counter(PerRequestMs(client_cpu, state));
  state.counters["direct_cpu_ms"] = benchmark::Counter(PerRequestMs(direct_cpu, state));
  state.counters["ratio"] = benchmark::Counter(direct_cpu > 0 ? client_cpu / direct_cpu : 0);
}

// The stand-in: one request through the client and the same samples handed to a stand-in of its
// own in every iteration.
void BM_StandInClientOverDirect(benchmark::State &state) {
  VoxiraConfig *config = AllocConfigInternal();
  AddParameterToConfiguration(config, "rec.SamplingRate", "8000", "bench", 0);
  AddParameterToConfiguration(config, "audio.Format", "8K-16bit-linear", "bench", 0);
  AddParameterToConfiguration(config, "audio.Provider", "native", "bench", 0);
  AddParameterToConfiguration(config, "config.DebugLevel", "0", "bench", 0);
  BenchClient client(config);
  VoxiraConfigFree(config);
  if (client.get() == nullptr) {
    state.SkipWithError("no client");
    return;
  }
  std::string file = client.dir() + "/utt.wav";
  std::vector<int16_t> speech = Speech();
  WriteWaveformFile(file.c_str(), speech.data(), kSamples, kRate, AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, 2);
  RtRecInstallRecognizer(client.get(), std::make_unique<BusyRecognizer>());
  client.get()->grammars.assign(1, ".g");
  if (!client.Listen()) {
    state.SkipWithError("no final event");
    return;
  }
  QuietOutput quiet;
  BusyRecognizer recognizer;
  std::unique_ptr<RecResult, int (*)(RecResult *)> result(RecResultNew(), RecResultDelete);
  const int chunk = client.get()->chunk_samples;
  double client_cpu = 0, direct_cpu = 0;
  for (auto _ : state) {
    client_cpu += client.Recognize(file);
    double before = ProcessCpuSeconds();
    recognizer.StartUtterance(".g", 0);
    for (int at = 0; at < kSamples; at += chunk) recognizer.ProcessSamples(speech.data() + at, std::min(chunk, kSamples - at), kRate);
    recognizer.EndUtterance(result.get());
    direct_cpu += ProcessCpuSeconds() - before;
  }
  ReportPair(state, client_cpu, direct_cpu);
}
BENCHMARK(BM_StandInClientOverDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0)->Repetitions(9);

const std::string kPackage = MIVRA_SOURCE_DIR "/packages/digits-16k";
const std::string kRecording = MIVRA_SOURCE_DIR "/packages/samples/six-four-one.wav";

// The package with the digits grammar the build compiles for it; null when either is missing.
VoxiraConfig *PackageConfig() {
  int status = 0;
  VoxiraConfig *config = VoxiraConfigBuild(kPackage.c_str(), &status);
  if (config == nullptr) return nullptr;
  std::vector<std::string> settings = {
      std::string("rec.pass1.gp.NodeArray=") + MIVRA_BINARY_DIR + "/grammars/digits-digits-16k.nodes",
      "package.NumGrammars=1", "package.GrammarName0=.main", "config.DebugLevel=0"};
  std::vector<char *> args;
  for (std::string &s : settings) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  return VoxiraConfigFromStringArray(config, &count, args.data(), "bench", 0, 0, 0, &status);
}

std::string FirstAnswer(const RecResult *result) {
  char text[1024] = "";
  return RecResultString(result, 0, text, sizeof text) == VOXIRA_OK ? text : "";
}

// The engine with the shipped package on the bundled recording: one request through the client
// and one decode of the same samples by a recognizer object of the same configuration, fed in
// the client's chunks, in every iteration.
void BM_PackageClientOverDirect(benchmark::State &state) {
  PassInstallEngines(nullptr);
  int rate = 0, count = 0;
  int16_t *data = ReadLinearWaveformFile(kRecording.c_str(), &rate, &count, nullptr);
  if (data == nullptr) {
    state.SkipWithError("no recording");
    return;
  }
  std::vector<short> samples(data, data + count);
  std::free(data);
  std::unique_ptr<VoxiraConfig, void (*)(VoxiraConfig *)> config(PackageConfig(), [](VoxiraConfig *c) {
    if (c != nullptr) VoxiraConfigFree(c);
  });
  if (config == nullptr) {
    state.SkipWithError("no package (build the demo_grammars target)");
    return;
  }
  QuietOutput quiet;
  BenchClient client(config.get());
  // Made in the client's pool, the object shares the client's models: both sides read the same
  // memory, so that neither gains from where its copy happens to lie.
  int status = 0;
  RecObject *object =
      client.get() != nullptr && client.Listen() ? RecNewObject(client.get()->pool, client.get()->config, &status) : nullptr;
  if (object == nullptr) {
    state.SkipWithError("no client or recognizer");
    return;
  }
  const int chunk = client.get()->chunk_samples;
  std::unique_ptr<RecResult, int (*)(RecResult *)> result(RecResultNew(), RecResultDelete);
  double client_cpu = 0, direct_cpu = 0;
  bool same = true;
  for (auto _ : state) {
    client_cpu += client.Recognize(kRecording);
    double before = ProcessCpuSeconds();
    RecStartUtterance(object, ".main", 0);
    for (size_t at = 0; at < samples.size(); at += static_cast<size_t>(chunk)) {
      int n = static_cast<int>(std::min(samples.size() - at, static_cast<size_t>(chunk)));
      RecProcessAllLinearSamples(object, samples.data() + at, n, rate);
    }
    RecEndUtterance(object, result.get());
    direct_cpu += ProcessCpuSeconds() - before;
    same = same && FirstAnswer(result.get()) == FirstAnswer(client.get()->result);
  }
  RecDeleteObject(object);
  // Both sides must have decoded the same utterance to the same words for the ratio to mean
  // anything.
  if (!same) {
    state.SkipWithError("the client's answer differs from the recognizer's");
    return;
  }
  ReportPair(state, client_cpu, direct_cpu);
}
BENCHMARK(BM_PackageClientOverDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0)->Repetitions(9);

}  // namespace
