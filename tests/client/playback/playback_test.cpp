// Playback of the last utterance and of file lists through the file loopback, whose output.wav
// holds exactly the samples that were played.

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/waveform_io.h"
#include "client/playback/playback.h"
#include "client/requests/requests.h"
#include "support/capture.h"
#include "support/client_fixture.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;
using mivra_test::WriteWav;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::vector<int16_t> Ramp(int count) {
  std::vector<int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<int16_t>(i % 3000 - 1500));
  return out;
}

void WaitIdle(RecClient *client) {
  std::unique_lock<std::mutex> lock(client->workers_mutex);
  client->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return client->workers_running == 0; });
}

// Waits for the playback's end, then for the loopback to have written what it played.
std::vector<int16_t> Played(const ClientHandle &handle, EventLog *log, int events) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log->CountOf(7) < events && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::string path = handle.dir().File("output.wav");
  std::vector<int16_t> out;
  while (std::chrono::steady_clock::now() < deadline) {
    int rate = 0, count = 0;
    int16_t *samples = ReadLinearWaveformFile(path.c_str(), &rate, &count, nullptr);
    if (samples != nullptr) {
      out.assign(samples, samples + count);
      std::free(samples);
      std::filesystem::remove(path);
      return out;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return out;
}

std::vector<int16_t> Slice(const std::vector<int16_t> &all, size_t first, size_t last) {
  return std::vector<int16_t>(all.begin() + static_cast<long>(first), all.begin() + static_cast<long>(last));
}

class Playback : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_NE(h(), nullptr);
    handle_.UseFake(&fake_);
    log_.Register(h(), {4, 7});
  }
  RecClient *h() { return handle_.get(); }
  // Recognises a ramp of `count` samples, which stays in the record container.
  std::vector<int16_t> Recognise(int count) {
    std::vector<int16_t> ramp = Ramp(count);
    std::string file = handle_.dir().File("ramp.wav");
    WriteWav(file, ramp, GetParam());
    EXPECT_EQ(RCRecognizeFile(h(), nullptr, file.c_str(), 0), VOXIRA_OK);
    EXPECT_TRUE(log_.WaitFor(4));
    WaitIdle(h());
    return ramp;
  }
  FakeRecognizer::Shared fake_;
  EventLog log_;
  ClientHandle handle_{GetParam()};
  OutputCapture capture_;
};

class Playback8k : public Playback {};
class Playback16k : public Playback {};

TEST_P(Playback8k, FramesOfTheLastUtteranceUseTheHandlesWindow) {
  std::vector<int16_t> ramp = Recognise(4000);
  ASSERT_EQ(RCPlayLastUtteranceFrame(h(), 10, 20), VOXIRA_OK);
  // 10 * 80 to (205 - 80) / 2 + 20 * 80.
  EXPECT_EQ(Played(handle_, &log_, 1), Slice(ramp, 800, 1662));
  ASSERT_EQ(RCPlayLastUtteranceSample(h(), 100, 300), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, 2), Slice(ramp, 100, 300));
  ASSERT_EQ(RCPlayLastUtterance(h()), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, 3), ramp);
  EXPECT_EQ(log_.CountOf(7), 3);
}

TEST_P(Playback8k, FramesOfAFileAreAHundredthOfASecondTwoFramesIn) {
  std::vector<int16_t> ramp = Ramp(3000);
  std::string file = handle_.dir().File("play.wav");
  WriteWav(file, ramp, 8000);
  ASSERT_EQ(RCPlayFileFrame(h(), file.c_str(), 10, 20), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, 1), Slice(ramp, 640, 1440));
  // The list's silence follows the file; 0.25 s to 0.5 s runs past the end, which is where it stops.
  ASSERT_EQ(RCPlayFileTime(h(), (file + " -pause:100").c_str(), 0.25f, 0.5f), VOXIRA_OK);
  std::vector<int16_t> expected = Slice(ramp, 2000, 3000);
  expected.resize(expected.size() + 800, 0);
  EXPECT_EQ(Played(handle_, &log_, 2), expected);
  ASSERT_EQ(RCPlayFileSample(h(), file.c_str(), 5, 10), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, 3), Slice(ramp, 5, 10));
}

TEST_P(Playback8k, HostileRangesAreClampedAndFitted) {
  std::vector<int16_t> ramp = Recognise(1000);
  int events = 0;
  struct Case {
    float start, end;
  } times[] = {{NAN, NAN}, {1e30f, -1e30f}, {-INFINITY, INFINITY}, {0.1f, 1e30f}};
  for (Case c : times) {
    ASSERT_EQ(RCPlayLastUtteranceTime(h(), c.start, c.end), VOXIRA_OK);
    std::vector<int16_t> played = Played(handle_, &log_, ++events);
    EXPECT_FALSE(played.empty());
    if (c.start == 0.1f) {
      EXPECT_EQ(played, Slice(ramp, 800, 1000));
    } else {
      EXPECT_EQ(played, ramp);
    }
  }
  ASSERT_EQ(RCPlayLastUtteranceFrame(h(), INT_MAX, INT_MAX), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, ++events), ramp);
  ASSERT_EQ(RCPlayLastUtteranceSample(h(), INT_MIN, INT_MAX), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, ++events), ramp);
}

TEST_P(Playback8k, RefusedWhileARequestRunsOrAPlaybackPlays) {
  Recognise(800);
  handle_.Input("-pause:60000\n");
  ASSERT_EQ(RCStartRecording(h(), handle_.dir().File("r.wav").c_str()), VOXIRA_OK);
  EXPECT_EQ(RCPlayLastUtterance(h()), VOXIRA_ERROR);
  EXPECT_EQ(RCPlayFile(h(), handle_.dir().File("ramp.wav").c_str()), VOXIRA_ERROR);
  ASSERT_EQ(RCAbort(h()), VOXIRA_OK);
  WaitIdle(h());
  capture_.Stop();
  EXPECT_TRUE(Contains(capture_.err(), "RCPlayLastUtterance_internal: Already recording or recognizing (ignored)!"));
  EXPECT_TRUE(Contains(capture_.err(), "RCPlayFile_internal: Already recording or recognizing (ignored)!"));
  EXPECT_EQ(log_.CountOf(7), 0);
  EXPECT_EQ(RCPlayFile(h(), nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCKillPlayback(h()), VOXIRA_OK);  // nothing plays: ignored
}

TEST_P(Playback8k, AKilledPlaybackEndsWithOneEvent) {
  std::string file = handle_.dir().File("long.wav");
  WriteWav(file, Ramp(8000 * 30), 8000);
  // Kill as soon as it has started; a playback already over is killed as "not playing".
  ASSERT_EQ(RCPlayFile(h(), file.c_str()), VOXIRA_OK);
  EXPECT_EQ(RCKillPlayback(h()), VOXIRA_OK);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log_.CountOf(7) < 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log_.CountOf(7), 1);
}

TEST_P(Playback8k, ANewRequestMayClearTheContainerThatPlays) {
  Recognise(8000 * 20);
  std::string file = handle_.dir().File("short.wav");
  WriteWav(file, Ramp(400), 8000);
  ASSERT_EQ(RCPlayLastUtterance(h()), VOXIRA_OK);
  // The record container empties and refills while the playback still reads it. The playback
  // may also be over by now (the loopback plays faster than real time, and a loaded machine can
  // hold this thread back), so the events are counted from the start rather than after a clear
  // that could drop the playback's end.
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file.c_str(), 0), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitForCount(4, 2));
  WaitIdle(h());
  EXPECT_EQ(RCKillPlayback(h()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(7));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(log_.CountOf(7), 1);
}

// A device that cannot finish the playback (here the loopback cannot write what it played) still
// ends it with its event instead of leaving it playing until the handle closes.
TEST_P(Playback8k, APlaybackTheDeviceCannotFinishStillEnds) {
  std::string file = handle_.dir().File("play.wav");
  WriteWav(file, Ramp(3000), 8000);
  std::filesystem::create_directory(handle_.dir().File("output.wav"));
  ASSERT_EQ(RCPlayFileFrame(h(), file.c_str(), 10, 20), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(7));
  EXPECT_EQ(log_.CountOf(7), 1);
  std::filesystem::remove(handle_.dir().File("output.wav"));
}

TEST_P(Playback16k, TimesOfTheLastUtterance) {
  std::vector<int16_t> ramp = Recognise(24000);
  ASSERT_EQ(RCPlayLastUtteranceTime(h(), 0.5f, 1.25f), VOXIRA_OK);
  EXPECT_EQ(Played(handle_, &log_, 1), Slice(ramp, 8000, 20000));
}

INSTANTIATE_TEST_SUITE_P(Rate, Playback8k, ::testing::Values(8000));
INSTANTIATE_TEST_SUITE_P(Rate, Playback16k, ::testing::Values(16000));

TEST(PlaybackClamp, ComputedSamplesFitAnInt) {
  struct Case {
    double value;
    int sample;
  } cases[] = {{NAN, 0},           {1e30, INT_MAX},   {-1e30, INT_MIN}, {INFINITY, INT_MAX},
               {-INFINITY, INT_MIN}, {1662.9, 1662}, {-0.5, 0},         {2147483647.0, INT_MAX}};
  for (Case c : cases) EXPECT_EQ(RtRecClampSample(c.value), c.sample) << c.value;
}

}  // namespace
