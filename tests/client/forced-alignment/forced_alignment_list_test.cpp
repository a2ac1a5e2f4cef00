// Forced alignment through the client over a file list: three single-digit recordings joined by
// 400 ms pauses are aligned to the sentence of their three words. The words come back in order,
// each inside its own file's stretch of the joined audio, with boundaries inside the fade between
// the file's speech and its signal as energy thresholds find them.
//
// The recordings are synthesised on digital silence, and the synthesiser fades out through a tail
// 1 to 30 dB above it (below -60 dBFS) that lasts up to half a second. Where in that fade a word
// ends is the models' choice: a boundary is held to the stretch between the speech (35 dB below the
// loudest frame) and the signal's extent (any sample not zero), give or take 50 ms, and its
// distances from both are printed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/forced-alignment/rc_forced_alignment.h"
#include "client/handle/client_operations.h"
#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/requests/requests.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "recognizer/pass/pass_engines.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "support/config_ptr.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::EventLog;

namespace {

const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";
const std::string kGrammars = std::string(MIVRA_BINARY_DIR) + "/grammars";
const std::string kCorpora = std::string(MIVRA_BINARY_DIR) + "/corpus/";
constexpr int kRate = 16000;
constexpr int kFrame = 160;  // samples in the package's 10 ms frame
constexpr int kWindow = 512;  // samples in a frame's analysis window
constexpr int kPauseMs = 400;
constexpr int kSentences = 10;
constexpr int kToleranceSamples = 50 * kRate / 1000;

struct Extent {
  int start = 0, end = 0;  // samples of the file, end exclusive
};

struct Recording {
  std::string path, word;
  int samples = 0;
  Extent signal, speech;
};

// The first and one past the last 10 ms block whose mean square reaches `threshold`, in samples.
bool FindExtent(const std::vector<double> &power, double threshold, Extent *extent) {
  int first = -1, last = -1;
  for (int b = 0; b < static_cast<int>(power.size()); ++b)
    if (power[b] >= threshold) {
      if (first < 0) first = b;
      last = b;
    }
  if (first < 0) return false;
  *extent = {first * kFrame, (last + 1) * kFrame};
  return true;
}

bool FindSignalAndSpeech(const std::vector<short> &samples, Recording *recording) {
  std::vector<double> power(samples.size() / kFrame);
  double peak = 0;
  for (size_t b = 0; b < power.size(); ++b) {
    for (int i = 0; i < kFrame; ++i) power[b] += double(samples[b * kFrame + i]) * samples[b * kFrame + i];
    power[b] /= kFrame;
    peak = std::max(peak, power[b]);
  }
  return FindExtent(power, 1.0 / kFrame, &recording->signal) &&
         FindExtent(power, std::pow(10.0, -3.5) * peak, &recording->speech);
}

std::vector<Recording> ReadCorpus(const std::string &name, int count) {
  std::vector<Recording> list;
  std::ifstream in(kCorpora + name + "/list.txt");
  for (std::string line; std::getline(in, line) && static_cast<int>(list.size()) < count;) {
    std::istringstream fields(line);
    std::string id;
    Recording r;
    std::getline(fields, id, '\t');
    std::getline(fields, r.word, '\t');
    r.path = kCorpora + name + "/16000/" + id + ".wav";
    int rate = 0, n = 0;
    int16_t *data = ReadLinearWaveformFile(r.path.c_str(), &rate, &n, nullptr);
    if (data == nullptr || rate != kRate) {
      std::free(data);
      return {};
    }
    std::vector<short> samples(data, data + n);
    std::free(data);
    r.samples = n;
    if (!FindSignalAndSpeech(samples, &r)) return {};
    list.push_back(r);
  }
  return list;
}

ConfigPtr AlignmentConfig() {
  int status = -1;
  ConfigPtr config(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
  if (config == nullptr) return config;
  // A dynamic label is entered by the unflattened search only.
  std::vector<std::string> settings = {"rec.pass1.gp.NodeArray=" + kGrammars + "/align-digits-16k.nodes",
                                       "package.NumGrammars=1", "package.GrammarName0=.main",
                                       "rec.pass1.gp.Method=unflattened", "rec.SegmentResults=1"};
  std::vector<char *> args;
  for (std::string &s : settings) args.push_back(s.data());
  int count = static_cast<int>(args.size());
  config.reset(VoxiraConfigFromStringArray(config.release(), &count, args.data(), "test", 0, 0, 0, &status));
  return config;
}

struct Word {
  std::string name;
  int start = 0, end = 0;  // frames, end inclusive
};

std::vector<Word> Words(const RecResult *result) {
  std::vector<Word> out;
  std::unique_ptr<SegmentInfo, int (*)(SegmentInfo *)> info(SegmentInfoNew(16), SegmentInfoDelete);
  if (result == nullptr || RecResultSegmentInfo(result, 0, info.get()) != VOXIRA_OK) return out;
  int words = 0;
  SegmentInfoGetNumWords(info.get(), &words);
  for (int w = 0; w < words; ++w) {
    Segment *segment = nullptr;
    if (SegmentInfoGetWordSegment(info.get(), w, &segment) != VOXIRA_OK) return {};
    char name[64] = "";
    Word word;
    SegmentGetName(segment, name, sizeof name);
    SegmentGetStart(segment, &word.start);
    SegmentGetEnd(segment, &word.end);
    word.name = name;
    if (word.name != "-pau-") out.push_back(word);
  }
  return out;
}

// Boundaries against one reference extent.
struct Figures {
  int boundaries = 0, within = 0;
  double absolute_error_ms = 0;
  void Add(int error_samples) {
    ++boundaries;
    within += std::abs(error_samples) <= kToleranceSamples;
    absolute_error_ms += 1000.0 * std::abs(error_samples) / kRate;
  }
  std::string Text() const {
    char text[128];
    std::snprintf(text, sizeof text, "%d of %d boundaries (%.0f%%) within 50 ms, mean absolute error %.1f ms", within,
                  boundaries, boundaries ? 100.0 * within / boundaries : 0.0,
                  boundaries ? absolute_error_ms / boundaries : 0.0);
    return text;
  }
};

// A frame stands for the centre of its window; a word spans from half an advance before its first
// frame's centre to half an advance after its last one's.
int FrameCentre(int frame) { return frame * kFrame + kWindow / 2; }

// Aligns `kSentences` lists of three recordings each through one handle, checks each answer and
// gathers its boundaries' errors.
void AlignSentences(const std::vector<Recording> &recordings, Figures *signal, Figures *speech, Figures *fade) {
  mivra_test::TempDir loopback;
  platform_set_env_override(kAudioLoopbackVariable, loopback.path().c_str());
  ConfigPtr config = AlignmentConfig();
  ASSERT_NE(config, nullptr);
  mivra_test::OutputCapture capture;
  int status = -1;
  RecClient *client = RCInitialize(config.get(), &status);
  ASSERT_NE(client, nullptr) << status;
  EXPECT_EQ(RCLoadForcedAlignmentDictionary(client, (kGrammars + "/dictionary-with-pause.txt").c_str()), VOXIRA_OK);
  EventLog log;
  log.Register(client, {4});
  std::vector<std::string> rows;
  const int pause_samples = kPauseMs * kRate / 1000;
  for (int s = 0; s < kSentences; ++s) {
    const Recording *files = &recordings[3 * s];
    const std::string sentence = files[0].word + " " + files[1].word + " " + files[2].word;
    SCOPED_TRACE(sentence);
    const std::string list = files[0].path + " -pause:" + std::to_string(kPauseMs) + " " + files[1].path +
                             " -pause:" + std::to_string(kPauseMs) + " " + files[2].path;
    EXPECT_EQ(RCSetupForcedAlignmentForSentence(client, "FA", sentence.c_str()), VOXIRA_OK);
    log.Clear();
    EXPECT_EQ(RCRecognizeFile(client, nullptr, list.c_str(), 0), VOXIRA_OK);
    EXPECT_TRUE(log.WaitFor(4));
    {
      std::unique_lock<std::mutex> lock(client->workers_mutex);
      client->workers_done.wait_for(lock, std::chrono::seconds(60), [&] { return client->workers_running == 0; });
    }
    const std::vector<Word> words = Words(RCGetRecResult(client, 0));
    std::string names;
    for (const Word &w : words) names += (names.empty() ? "" : " ") + w.name;
    EXPECT_EQ(names, sentence);
    if (words.size() != 3) continue;
    std::string row = sentence + ":";
    int offset = 0;  // samples before the file in the joined audio
    for (int k = 0; k < 3; ++k) {
      const Recording &file = files[k];
      const Word &word = words[k];
      EXPECT_GE(FrameCentre(word.start), offset) << word.name;
      EXPECT_LT(FrameCentre(word.end), offset + file.samples) << word.name;
      const int start = FrameCentre(word.start) - kFrame / 2, end = FrameCentre(word.end) + kFrame / 2;
      const int signal_errors[2] = {start - (offset + file.signal.start), end - (offset + file.signal.end)};
      const int speech_errors[2] = {start - (offset + file.speech.start), end - (offset + file.speech.end)};
      for (int e : signal_errors) signal->Add(e);
      for (int e : speech_errors) speech->Add(e);
      // Outside the fade: a start before the signal or after the speech's start, an end before
      // the speech's end or after the signal.
      fade->Add(signal_errors[0] < 0 ? signal_errors[0] : std::max(speech_errors[0], 0));
      fade->Add(speech_errors[1] < 0 ? speech_errors[1] : std::max(signal_errors[1], 0));
      char cell[128];
      std::snprintf(cell, sizeof cell, " %s %+d/%+d ms (speech %+d/%+d)", word.name.c_str(),
                    1000 * signal_errors[0] / kRate, 1000 * signal_errors[1] / kRate, 1000 * speech_errors[0] / kRate,
                    1000 * speech_errors[1] / kRate);
      row += cell;
      offset += file.samples + pause_samples;
    }
    rows.push_back(row);
  }
  EXPECT_EQ(RCTerminate(client), VOXIRA_OK);
  capture.Stop();
  platform_remove_env_override(kAudioLoopbackVariable);
  for (const std::string &row : rows) std::printf("  %s\n", row.c_str());
}

class AlignedFileList : public ::testing::Test {
 protected:
  void SetUp() override { PassInstallEngines(nullptr); }

  // The first `3 * kSentences` recordings of the set, or none when the set was not made.
  static std::vector<Recording> Corpus(const std::string &name) {
    std::vector<Recording> recordings = ReadCorpus(name, 3 * kSentences);
    if (static_cast<int>(recordings.size()) < 3 * kSentences) recordings.clear();
    return recordings;
  }
};

TEST_F(AlignedFileList, TrainingVoicesAlignWithinFiftyMillisecondsOfTheirFade) {
  const std::vector<Recording> recordings = Corpus("single-digits-train");
  if (recordings.empty())
    GTEST_SKIP() << "no corpus at " << kCorpora << "single-digits-train (build the single_digits_corpus target)";
  Figures signal, speech, fade;
  AlignSentences(recordings, &signal, &speech, &fade);
  ASSERT_EQ(fade.boundaries, 6 * kSentences);
  std::printf("training voices, against the signal: %s\n", signal.Text().c_str());
  std::printf("training voices, against the speech: %s\n", speech.Text().c_str());
  std::printf("training voices, outside the fade: %s\n", fade.Text().c_str());
  EXPECT_GE(10 * fade.within, 9 * fade.boundaries);
}

// Voices the package never heard: the words and their files are checked, the boundaries reported.
TEST_F(AlignedFileList, ReservedVoicesAlignEachWordInsideItsFile) {
  const std::vector<Recording> recordings = Corpus("single-digits-eval");
  if (recordings.empty())
    GTEST_SKIP() << "no corpus at " << kCorpora << "single-digits-eval (build the single_digits_corpus target)";
  Figures signal, speech, fade;
  AlignSentences(recordings, &signal, &speech, &fade);
  EXPECT_EQ(signal.boundaries, 6 * kSentences);
  std::printf("reserved voices, against the signal: %s\n", signal.Text().c_str());
  std::printf("reserved voices, against the speech: %s\n", speech.Text().c_str());
  std::printf("reserved voices, outside the fade: %s\n", fade.Text().c_str());
}

}  // namespace
