// A host thread changes settings while logged, saving recognitions run on the workers: every
// request ends once, and the log and waveform fields are never torn (run under the sanitizers).

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/parameters/client_parameters.h"
#include "client/requests/requests.h"
#include "support/capture.h"
#include "support/client_fixture.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;

namespace {

// Runs 200 file recognitions one after another while a second thread keeps changing directories,
// file names, log messages and audio settings on the same handle. The main loop waits for each
// request's event 4 and then for idle workers before it starts the next. At the end the counts
// must match exactly, so both a lost and a doubled event fail the test.
TEST(SettingsConcurrency, HostSettersRaceLoggedRecognitions) {
  OutputCapture capture;
  FakeRecognizer::Shared fake;
  EventLog log;
  // Declared after the fake and the log, so it is destroyed before them and its workers and
  // callbacks never outlive what they use.
  ClientHandle handle(8000);
  RecClient *h = handle.get();
  ASSERT_NE(h, nullptr);
  handle.UseFake(&fake);
  log.Register(h, {4});
  const std::string dirs[2] = {handle.dir().File("a"), handle.dir().File("b/c")};
  ASSERT_EQ(RCSetStringParameter(h, "client.RecordDirectory", dirs[0].c_str()), VOXIRA_OK);
  ASSERT_EQ(RCSetIntParameter(h, "client.WriteWaveforms", 1), VOXIRA_OK);
  std::string file = handle.dir().File("in.wav");
  mivra_test::WriteWav(file, std::vector<int16_t>(1600, 200), 8000);

  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int i = 0; !done; ++i) {
      RCSetStringParameter(h, "client.RecordDirectory", dirs[i % 2].c_str());
      RCSetStringParameter(h, "client.LogMessage", ("message " + std::to_string(i)).c_str());
      RCSetStringParameter(h, "client.RecordFilename", i % 2 ? "u%03d.wav" : "take");
      RCSetIntParameter(h, "rec.Pruning", i);
      // Cycles through 0.5, 0.6 and 0.7 as i grows.
      RCSetFloatParameter(h, "ep.EndSeconds", 0.5f + static_cast<float>(i % 3) * 0.1f);
      RCSetIntParameter(h, "audio.OutputVolume", i % 100);
      char text[1024];
      RCGetStringParameter(h, "client.FilenameRecorded", text, sizeof text);
      int value = 0;
      RCGetIntParameter(h, "client.Volume", &value);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  constexpr int kRequests = 200;
  int accepted = 0;
  for (int i = 0; i < kRequests; ++i) {
    // Taken before the request starts; read afterwards, it could already include the new event and
    // the wait would run to its deadline.
    int before = log.CountOf(4);
    if (RCRecognizeFile(h, nullptr, file.c_str(), 0) != VOXIRA_OK) continue;
    ++accepted;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log.CountOf(4) == before && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The event may come before the worker has ended, and the next request should meet an idle
    // client.
    std::unique_lock<std::mutex> lock(h->workers_mutex);
    h->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return h->workers_running == 0; });
  }
  // The flag must be set before join, as it is the only thing that ends the host loop.
  done = true;
  host.join();
  capture.Stop();
  EXPECT_EQ(accepted, kRequests);
  EXPECT_EQ(log.CountOf(4), kRequests);
  for (const EventLog::Event &e : log.Events()) EXPECT_EQ(e.answer, "one two");
  // Every saved path lies in one of the two directories.
  int saved = 0;
  // The iterator throws on a missing directory, so both must exist by now, the nested b/c
  // included.
  for (const std::string &dir : dirs)
    for (const auto &entry : std::filesystem::directory_iterator(dir))
      saved += entry.path().extension() == ".wav";
  EXPECT_GT(saved, 0);
}

}  // namespace
