// Saving every request's utterance in the record directory: names from the pattern, both
// formats, the FILENAME lines, and no file written outside the directory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/endpointer_signals.h"
#include "audio/sox_peer.h"
#include "audio/waveform_io.h"
#include "client/parameters/client_parameters.h"
#include "client/requests/requests.h"
#include "support/capture.h"
#include "support/client_fixture.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;
using mivra_test::WriteWav;

namespace {

namespace fs = std::filesystem;

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened gives an empty string, so checks that expect a line fail while
// checks for its absence pass.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The reader hands over a buffer that is released with free. A null result gives an empty vector,
// which no expected tone equals.
std::vector<int16_t> ReadSamples(const std::string &path) {
  int rate = 0, count = 0;
  int16_t *samples = ReadLinearWaveformFile(path.c_str(), &rate, &count, nullptr);
  std::vector<int16_t> out;
  if (samples != nullptr) out.assign(samples, samples + count);
  std::free(samples);
  return out;
}

// Makes a repeatable signal between -2000 and 1999 whose start depends on the seed: sample 0 is
// -1000 for seed 1 and 0 for seed 2, so a mixed-up utterance is noticed.
std::vector<int16_t> Tone(int count, int seed) {
  std::vector<int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<int16_t>((i * 37 + seed * 1000) % 4000 - 2000));
  return out;
}

// Runs a client with a fake recogniser and collects its events, so that each test can send
// utterances and then read the files left in the record directory.
class SaveWaveforms : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(h(), nullptr);
    handle_.UseFake(&fake_);
    log_.Register(h(), {4, 6});
  }
  RecClient *h() { return handle_.get(); }
  std::string Dir() const { return handle_.dir().File("rec"); }
  // Recognises a file of samples; waits for the answer.
  void Recognise(const std::vector<int16_t> &samples) {
    std::string file = handle_.dir().File("in.wav");
    WriteWav(file, samples, 8000);
    // The count is taken before the request so that an earlier answer is not mistaken for this
    // one.
    int before = log_.CountOf(4);
    ASSERT_EQ(RCRecognizeFile(h(), nullptr, file.c_str(), 0), VOXIRA_OK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log_.CountOf(4) == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // An answer alone does not show that the workers are done, so this also waits for
    // workers_running to reach zero before the caller looks at files. Both waits stop after 20
    // seconds, which keeps a stuck request from hanging the run.
    std::unique_lock<std::mutex> lock(h()->workers_mutex);
    h()->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return h()->workers_running == 0; });
  }
  std::string Recorded() {
    char text[1024] = {};
    // EXPECT_EQ is used because the ASSERT macros return without a value and so cannot stand in a
    // function returning a string.
    EXPECT_EQ(RCGetStringParameter(h(), "client.FilenameRecorded", text, sizeof text), VOXIRA_OK);
    return text;
  }
  // Members are destroyed in reverse order, so the client handle goes first while the fake and the
  // event log it was given still exist.
  FakeRecognizer::Shared fake_;
  EventLog log_;
  ClientHandle handle_{8000};
};

TEST_F(SaveWaveforms, EachRequestGetsTheNextNumberInBothFormats) {
  OutputCapture capture;
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordFilename", "u%03d.wav"), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  // The lengths and seeds differ, so a file holding the other request's samples fails. The counter
  // starts at 0, giving u000 and then u001, and one .wav pattern also names the .wv1 file.
  std::vector<int16_t> first = Tone(3000, 1), second = Tone(2000, 2);
  Recognise(first);
  Recognise(second);
  capture.Stop();
  EXPECT_EQ(ReadSamples(Dir() + "/u000.wav"), first);
  EXPECT_EQ(ReadSamples(Dir() + "/u000.wv1"), first);
  EXPECT_EQ(ReadSamples(Dir() + "/u001.wav"), second);
  EXPECT_EQ(ReadSamples(Dir() + "/u001.wv1"), second);
  EXPECT_EQ(Recorded(), Dir() + "/u001.wav");
  std::string log = ReadFile(Dir() + "/LOGFILE.txt");
  EXPECT_TRUE(Contains(log, "\nFILENAME:              " + Dir() + "/u000.wav\n"));
  EXPECT_TRUE(Contains(log, "\nFILENAME:              " + Dir() + "/u001.wav\n"));
  // The skip comes after the checks that need no outside tool, so their failures still count where
  // sox is absent.
  if (!sox_peer::available()) GTEST_SKIP() << "sox is not installed";
  for (const char *name : {"u001.wav", "u001.wv1"}) {
    std::string raw = handle_.dir().File(std::string(name) + ".raw");
    // The .wv1 extension gets an explicit SPHERE type; the .wav type is left to sox.
    std::string type = Contains(name, ".wv1") ? "-t sph " : "";
    ASSERT_TRUE(sox_peer::run("sox " + type + sox_peer::quote(Dir() + "/" + name) +
                              " -t raw -e signed-integer -b 16 -L " + sox_peer::quote(raw)))
        << name;
    std::vector<uint8_t> bytes = sox_peer::read_bytes(raw);
    ASSERT_EQ(bytes.size(), second.size() * 2) << name;
    // The -L option makes sox write the low byte first, so bytes 0x34 0x12 are joined as 0x34 |
    // 0x12 << 8 = 0x1234.
    for (size_t i = 0; i < second.size(); ++i)
      ASSERT_EQ(static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8), second[i]) << name << " " << i;
  }
}

TEST_F(SaveWaveforms, ANameWithoutCounterIsOverwritten) {
  OutputCapture capture;
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordFilename", "take"), VOXIRA_OK);
  char pattern[64];
  ASSERT_EQ(RCGetStringParameter(h(), "client.RecordFilename", pattern, sizeof pattern), VOXIRA_OK);
  EXPECT_STREQ(pattern, "take.wav");
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  Recognise(Tone(1000, 1));
  // The second utterance is longer and starts differently, so samples kept from the first would
  // show.
  std::vector<int16_t> last = Tone(1500, 2);
  Recognise(last);
  EXPECT_EQ(ReadSamples(Dir() + "/take.wav"), last);
  EXPECT_EQ(ReadSamples(Dir() + "/take.wv1"), last);
  // The exact set also proves that no numbered copies were left beside the overwritten pair.
  std::set<std::string> names;
  for (const auto &entry : fs::directory_iterator(Dir())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"LOGFILE.txt", "take.wav", "take.wv1"}));
}

TEST_F(SaveWaveforms, HostilePatternsAreRefusedAndTheOldOneKept) {
  OutputCapture capture;
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordFilename", "keep%d.wav"), VOXIRA_OK);
  for (const char *p : {"../x%d.wav", "/x.wav", "a/b.wav", "%s.wav", "%n", "%d%d.wav", "%1$d", "%ld", "%*d"}) {
    // Reading the pattern back after every refusal shows that a bad value is rejected whole and
    // leaves the stored one alone.
    EXPECT_EQ(RCSetStringParameter(h(), "client.RecordFilename", p), VOXIRA_VALUE_NOT_ALLOWABLE) << p;
    char pattern[64];
    ASSERT_EQ(RCGetStringParameter(h(), "client.RecordFilename", pattern, sizeof pattern), VOXIRA_OK);
    EXPECT_STREQ(pattern, "keep%d.wav") << p;
  }
  EXPECT_EQ(RCSetStringParameter(h(), "client.RecordFilename", "x%%%d.wav"), VOXIRA_OK);
  EXPECT_EQ(RCSetStringParameter(h(), "client.RecordFilename", "utt%02d.wav"), VOXIRA_OK);
}

TEST(SaveWaveformsStartUp, AHostilePatternKeepsTheDefault) {
  OutputCapture capture;
  // At start-up a bad pattern is reported but does not stop the client from being made, unlike the
  // setter, which returns an error code.
  ClientHandle handle(8000, {{"client.RecordFilename", "../escape%d"}});
  ASSERT_NE(handle.get(), nullptr);
  ASSERT_EQ(RCSetStringParameter(handle.get(), "client.RecordDirectory", handle.dir().path().c_str()), 0);
  char pattern[64];
  ASSERT_EQ(RCGetStringParameter(handle.get(), "client.RecordFilename", pattern, sizeof pattern), VOXIRA_OK);
  EXPECT_STREQ(pattern, "utt%02d.wav");
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "NON-FATAL ERROR: rtRec_Initialize: Record file name '../escape%d'"));
}

TEST_F(SaveWaveforms, FilenameLinesForFailedAndUnsavedData) {
  OutputCapture capture;
  // A record directory below a plain file cannot hold waveforms; the log goes to a good one.
  std::string blocked = handle_.dir().Write("blocker", "x") + "/sub";
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveformsWAV", 0), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveformsWV1", 0), VOXIRA_OK);
  // Number 0 is used up although both formats are off, so the next request is utt01.
  Recognise(Tone(800, 1));
  EXPECT_EQ(Recorded(), Dir() + "/utt00.wav");  // named, though not written
  EXPECT_FALSE(fs::exists(Dir() + "/utt00.wav"));
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveformsWAV", 1), VOXIRA_OK);
  {
    std::lock_guard<std::mutex> lock(h()->text_mutex);
    h()->record_directory = blocked;  // as if the directory vanished: the log keeps its place
  }
  Recognise(Tone(800, 2));
  {
    std::lock_guard<std::mutex> lock(h()->text_mutex);
    h()->record_directory = Dir();
  }
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 0), VOXIRA_OK);
  // With WriteWaveforms off the recorded name is empty, the log says so, and no utt02 is named.
  Recognise(Tone(800, 3));
  EXPECT_EQ(Recorded(), "");
  capture.Stop();
  std::string log = ReadFile(Dir() + "/LOGFILE.txt");
  EXPECT_TRUE(Contains(log, "\nFILENAME:              Not saving data\n")) << log;
  EXPECT_FALSE(Contains(ReadFile(Dir() + "/LOGFILE.txt"), "utt02"));
  // The failed save logged into the directory it tried.
  EXPECT_FALSE(fs::exists(blocked));
  EXPECT_TRUE(Contains(capture.err(), "Couldn't save '" + blocked + "/utt01.wav' as WAV"));
}

TEST_F(SaveWaveforms, TheFailedSaveLineNamesThePath) {
  OutputCapture capture;
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  // A directory where the file should be makes both writers fail.
  fs::create_directories(Dir() + "/utt00.wav");
  fs::create_directories(Dir() + "/utt00.wv1");
  Recognise(Tone(800, 1));
  capture.Stop();
  std::string log = ReadFile(Dir() + "/LOGFILE.txt");
  EXPECT_TRUE(Contains(log, "\nFILENAME:              Error saving data to " + Dir() + "/utt00.wav\n")) << log;
  // The failed save does not cost the host its answer.
  EXPECT_NE(log_.Last(4).answer, "");
}

TEST_F(SaveWaveforms, SphereNamesAreCutInTheFilesOwnName) {
  OutputCapture capture;
  std::string dotted = handle_.dir().File("session.v2");
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", dotted.c_str()), VOXIRA_OK);
  // The pattern becomes u%d.wav, so the first file is u0.wav. Cutting the full path at the dot in
  // session.v2 would lose the file name and produce session.wv1 beside the directory.
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordFilename", "u%d"), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  std::vector<int16_t> samples = Tone(900, 4);
  Recognise(samples);
  EXPECT_EQ(ReadSamples(dotted + "/u0.wav"), samples);
  EXPECT_EQ(ReadSamples(dotted + "/u0.wv1"), samples);
  EXPECT_FALSE(fs::exists(handle_.dir().File("session.wv1")));
}

TEST_F(SaveWaveforms, NothingIsWrittenOutsideTheDirectoryButTheRecordingsOwnFile) {
  OutputCapture capture;
  std::set<fs::path> before;
  // The files already there are noted first, so that only new ones are judged at the end.
  for (const auto &entry : fs::recursive_directory_iterator(handle_.dir().path())) before.insert(entry.path());
  ASSERT_EQ(RCSetStringParameter(h(), "client.RecordDirectory", Dir().c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h(), "client.WriteWaveforms", 1), VOXIRA_OK);
  // The return values are ignored here: what counts is that the default pattern stays in force,
  // which names the later utt01.wav.
  for (const char *p : {"../x%d.wav", "/tmp/x.wav", "a/b.wav"}) RCSetStringParameter(h(), "client.RecordFilename", p);
  Recognise(Tone(1200, 1));
  // A recording writes the host's own file and, like every request, the pattern's.
  WriteWav(handle_.dir().File("burst.wav"), ep_test::Burst(8000), 8000);
  handle_.Input("burst.wav\n");
  std::string own = handle_.dir().File("mine.wav");
  ASSERT_EQ(RCRecord(h(), own.c_str()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(6));
  std::unique_lock<std::mutex> lock(h()->workers_mutex);
  h()->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return h()->workers_running == 0; });
  lock.unlock();
  EXPECT_TRUE(fs::exists(Dir() + "/utt01.wav"));
  EXPECT_EQ(ReadSamples(own), ReadSamples(Dir() + "/utt01.wav"));
  // Besides the host's mine.wav, its .wv1 twin is permitted; the other names are the test's own
  // inputs.
  std::set<fs::path> allowed = {own, handle_.dir().File("mine.wv1"), handle_.dir().File("in.wav"),
                                handle_.dir().File("burst.wav"), handle_.dir().File("input.list")};
  for (const auto &entry : fs::recursive_directory_iterator(handle_.dir().path())) {
    const fs::path &p = entry.path();
    if (before.count(p) || allowed.count(p)) continue;
    std::string text = p.string();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test on
    // the path.
    EXPECT_EQ(text.rfind(Dir(), 0), 0u) << "written outside the record directory: " << text;
  }
}

}  // namespace
