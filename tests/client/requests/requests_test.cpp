// Requests of a client handle over a recognizer stand-in and the file loopback: file and live
// recognition, recording, refusals, abort and time-out, and the callbacks that report them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_container.h"
#include "audio/audio_control.h"
#include "audio/endpointer_signals.h"
#include "client/handle/client_thread.h"
#include "client/requests/callbacks.h"
#include "client/requests/requests.h"
#include "platform/sleep.h"
#include "support/capture.h"
#include "support/client_fixture.h"

using mivra_test::ClientHandle;
using mivra_test::EventLog;
using mivra_test::FakeRecognizer;
using mivra_test::OutputCapture;
using mivra_test::WriteWav;

namespace {

bool Contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int Occurrences(const std::string &text, const std::string &part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until no worker of the handle runs, so that everything it prints has been printed.
void WaitIdle(RecClient *client) {
  std::unique_lock<std::mutex> lock(client->workers_mutex);
  // After 20 seconds this gives up without a word, so a worker that hangs shows in the
  // expectations that follow.
  client->workers_done.wait_for(lock, std::chrono::seconds(20), [&] { return client->workers_running == 0; });
}

// Runs from -1000 to 999 and then starts over, so a lost, repeated or misplaced block shows when
// the samples are compared.
std::vector<int16_t> Ramp(int count) {
  std::vector<int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<int16_t>(i % 2000 - 1000));
  return out;
}

class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(handle_.get(), nullptr);
    handle_.UseFake(&fake_);
    log_.Register(handle_.get());
    file_ = handle_.dir().File("utt.wav");
    WriteWav(file_, Ramp(4000), 8000);
  }
  RecClient *h() { return handle_.get(); }

  // Declared before the handle and so destroyed after it, because the handle's recognizer works on
  // this state.
  FakeRecognizer::Shared fake_;
  EventLog log_;  // outlives the handle, whose shutdown may fire a last event
  ClientHandle handle_{8000};
  std::string file_;
};

TEST_F(RequestsTest, AFileIsRecognisedAndAnsweredInEventFour) {
  OutputCapture capture;
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
  // The event is fired while the worker still has lines to print, so the capture stays open until
  // the worker is idle.
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  capture.Stop();
  EventLog::Event e = log_.Last(4);
  EXPECT_EQ(e.answer, "one two");
  // A frame is 80 samples here, which makes 50 frames of the 4000.
  EXPECT_EQ(e.frames, 4000 / 80);
  // Event 4 carries the address of the result as an integer, the same result that RCGetRecResult
  // gives for index 0.
  EXPECT_EQ(e.value, reinterpret_cast<intptr_t>(RCGetRecResult(h(), 0)));
  EXPECT_EQ(log_.CountOf(4), 1);
  {
    std::lock_guard<std::mutex> lock(fake_.mutex);
    EXPECT_EQ(fake_.samples, Ramp(4000));  // every sample, once, in order
    // A null grammar in the request means the current one of the handle.
    EXPECT_EQ(fake_.grammar, ".digits");
  }
  EXPECT_TRUE(Contains(capture.out(), "REC_RESULT: 'one two'\n"));
  EXPECT_TRUE(Contains(capture.out(), "AUDIOCHECK:  Truncation= "));
  EXPECT_TRUE(Contains(capture.out(), "Recognition:  Starting callback at time "));
  EXPECT_EQ(h()->answer, "one two");
  EXPECT_EQ(h()->busy, 0);
  // An explicit grammar becomes the current one.
  ASSERT_EQ(RCRecognizeFile(h(), ".other", file_.c_str(), 0), VOXIRA_OK);
  WaitIdle(h());
  EXPECT_EQ(log_.CountOf(4), 2);
  std::lock_guard<std::mutex> lock(fake_.mutex);
  EXPECT_EQ(fake_.grammar, ".other");
}

TEST_F(RequestsTest, RefusalsLeaveTheHandleIdleAndFireNothing) {
  std::string empty = handle_.dir().File("empty.wav");
  // Each call must fail at once through its return value, with its message on the error stream and
  // both state flags back at 0. The "-pause:0" row has a valid list that yields no samples, so it
  // is refused later than the row without a list.
  struct Case {
    const char *name;
    std::function<int()> call;
    int status;
    const char *message;
  } cases[] = {
      {"not top-level", [&] { return RCRecognizeFile(h(), "foo", file_.c_str(), 0); }, VOXIRA_ERROR,
       "Input grammar 'foo' is not a top-level grammar!"},
      {"empty grammar", [&] { return RCRecognize(h(), "", 1.0f); }, VOXIRA_ERROR, "Empty input grammar!"},
      {"stop while idle", [&] { return RCStopRecognizing(h()); }, VOXIRA_ERROR, "Not recording (ignored)!"},
      {"stop recording while idle", [&] { return RCStopRecording(h()); }, VOXIRA_ERROR, "Not recording (ignored)!"},
      {"no file name", [&] { return RCRecord(h(), nullptr); }, VOXIRA_ERROR, "No input filename!"},
      {"missing file", [&] { return RCRecognizeFile(h(), nullptr, "/nonexistent/x.wav", 0); }, VOXIRA_ERROR,
       "Couldn't read waveform file"},
      {"no samples", [&] { return RCRecognizeFile(h(), nullptr, "-pause:0", 0); }, VOXIRA_ERROR,
       "No samples to recognize!"},
      {"no list", [&] { return RCRecognizeFile(h(), nullptr, nullptr, 0); }, VOXIRA_ERROR, "No input files!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    OutputCapture capture;
    EXPECT_EQ(c.call(), c.status);
    capture.Stop();
    EXPECT_TRUE(Contains(capture.err(), c.message)) << capture.err();
    EXPECT_EQ(h()->busy, 0);
    EXPECT_EQ(h()->recording, 0);
  }
  // A worker started by mistake gets time to fire its event before the log is found empty.
  WaitIdle(h());
  EXPECT_TRUE(log_.Events().empty());
}

TEST_F(RequestsTest, CallbacksAreRegisteredReplacedAndSilenced) {
  OutputCapture capture;
  EXPECT_EQ(RCRegisterCallback(h(), 8, &EventLog::Callback, nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCRegisterCallback(h(), 0, &EventLog::Callback, nullptr), VOXIRA_ERROR);
  EXPECT_EQ(RCRegisterCallback(nullptr, 4, &EventLog::Callback, nullptr), VOXIRA_ERROR);
  // A NULL function for an event never registered makes no record.
  EXPECT_EQ(RCRegisterCallback(h(), 3, nullptr, nullptr), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "Attempt to register unknown callback 8\n"));
  EXPECT_TRUE(Contains(capture.err(), "No input funciton pointer!"));
  EXPECT_TRUE(Contains(capture.err(), "Error registering partial result callback!"));

  EventLog second;
  // A second registration for the same event replaces the first: only the new log receives the
  // answer.
  ASSERT_EQ(RCRegisterCallback(h(), 4, &EventLog::Callback, &second), VOXIRA_OK);
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
  WaitIdle(h());
  EXPECT_EQ(log_.CountOf(4), 0);
  EXPECT_EQ(second.CountOf(4), 1);
  // For an event that has a record, a null function is accepted and silences it. The request after
  // it still runs, but neither log hears of it.
  ASSERT_EQ(RCRegisterCallback(h(), 4, nullptr, nullptr), VOXIRA_OK);
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
  WaitIdle(h());
  EXPECT_EQ(second.CountOf(4), 1);
  EXPECT_EQ(log_.CountOf(4), 0);
}

TEST_F(RequestsTest, PartialResultsAreSwitchedInTheRecognizer) {
  ASSERT_EQ(RCRegisterCallback(h(), 3, &EventLog::Callback, &log_), VOXIRA_OK);
  ASSERT_EQ(RCRegisterCallback(h(), 3, nullptr, nullptr), VOXIRA_OK);
  // Set after the two good calls, so only the third registration meets a recognizer that refuses
  // the setting.
  fake_.fail_setting = VOXIRA_ERROR;
  OutputCapture capture;
  EXPECT_EQ(RCRegisterCallback(h(), 3, &EventLog::Callback, &log_), VOXIRA_ERROR);
  capture.Stop();
  EXPECT_TRUE(Contains(capture.err(), "Error setting 'rec.GenPartialResults' to TRUE!"));
  std::lock_guard<std::mutex> lock(fake_.mutex);
  using Setting = std::pair<std::string, int>;
  EXPECT_EQ(fake_.settings, (std::vector<Setting>{
                                {"rec.GenPartialResults", 1}, {"rec.GenPartialResults", 0}, {"rec.GenPartialResults", 1}}));
}

TEST_F(RequestsTest, AFailedUtteranceAnswersWithAnEmptyResult) {
  // A good request comes first so that the handle holds "one two"; a failed one must then not
  // answer with this older result.
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
  WaitIdle(h());
  ASSERT_EQ(log_.Last(4).answer, "one two");
  struct Case {
    const char *name;
    // A pointer to a member lets one loop set and clear a different fault for each row.
    int FakeRecognizer::Shared::*fault;
    const char *message;
  } cases[] = {
      {"start", &FakeRecognizer::Shared::fail_start, "Couldn't start recognition"},
      {"process", &FakeRecognizer::Shared::fail_process, "Couldn't process linear samples"},
      {"end", &FakeRecognizer::Shared::fail_end, "Couldn't end recognition"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    fake_.*c.fault = VOXIRA_ERROR;
    OutputCapture capture;
    // The request itself is accepted, since the fault shows only once the worker runs. It is
    // reported by a single event 4 whose result holds no answers.
    ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
    ASSERT_TRUE(log_.WaitFor(4));
    WaitIdle(h());
    capture.Stop();
    // Cleared only once the worker is idle, so the fault lasts for the whole utterance.
    fake_.*c.fault = 0;
    EXPECT_EQ(log_.Last(4).answers, 0);
    EXPECT_EQ(log_.Last(4).string_status, VOXIRA_RECRESULT_EMPTY);
    EXPECT_EQ(log_.CountOf(4), 1);
    EXPECT_TRUE(Contains(capture.err(), c.message)) << capture.err();
    EXPECT_EQ(h()->busy, 0);
  }
}

TEST_F(RequestsTest, SilenceTimesOutOnceAfterTheTimeoutSamples) {
  // Five seconds are 40000 samples at 8000 Hz, well beyond the 16000 of the time-out, so the input
  // cannot run out first.
  handle_.Input("-pause:5000\n");
  OutputCapture capture;
  ASSERT_EQ(RCRecognize(h(), nullptr, 2.0f), VOXIRA_OK);
  EXPECT_EQ(h()->timeout_samples, 16000);
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  capture.Stop();
  // The time-out is measured in samples read from the audio and not by the clock, so more than
  // 16000 must have been read when it fires.
  EXPECT_GT(AUDIO_GetNumSamplesRead(h()->audio), 16000);
  EventLog::Event e = log_.Last(4);
  EXPECT_EQ(e.answer, "<timeout>");
  // A time-out gives a result with one answer, unlike a failed utterance, whose result is empty.
  EXPECT_EQ(e.answers, 1);
  EXPECT_EQ(e.frames, 1);
  EXPECT_EQ(e.confidence, 0);
  EXPECT_EQ(log_.CountOf(4), 1);
  EXPECT_EQ(Occurrences(capture.out(), "*****  TIMEOUT  *****\n"), 1);
  EXPECT_TRUE(Contains(capture.out(), "REC_RESULT: '<timeout>'\n"));
  EXPECT_EQ(h()->busy, 0);
  EXPECT_EQ(h()->recording, 0);
}

TEST_F(RequestsTest, WithoutTimeoutOnlyAnAbortEndsTheRequest) {
  handle_.Input("-pause:5000\n");
  OutputCapture capture;
  ASSERT_EQ(RCRecognize(h(), nullptr, 0.0f), VOXIRA_OK);
  // -1 stands for no time-out, so silence of any length does not end the request.
  EXPECT_EQ(h()->timeout_samples, -1);
  // Long enough for a wrong time-out to show, yet far short of the five seconds of input.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(log_.CountOf(4), 0);
  // The refused call must not disturb the running request, which still ends with exactly one event
  // 4 below.
  EXPECT_EQ(RCRecognize(h(), nullptr, 0.0f), VOXIRA_ERROR);  // still running
  ASSERT_EQ(RCAbort(h()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  capture.Stop();
  EXPECT_EQ(log_.Last(4).answer, "<aborted>");
  EXPECT_EQ(log_.CountOf(4), 1);
  EXPECT_TRUE(Contains(capture.out(), "In RtRecAbort!\n"));
  std::lock_guard<std::mutex> lock(fake_.mutex);
  // The abort has to reach the recognizer too, and only once.
  EXPECT_EQ(fake_.aborts, 1);
}

TEST(RequestTimeout, SecondsBecomeSamplesOrNone) {
  // A product below one sample counts as no time-out: 1e-9 * 8000 is 0.000008 and gives -1, as do
  // zero, negative values and NAN. Products too large for an int end at INT_MAX, because
  // converting them directly would be undefined.
  struct Case {
    double seconds;
    int rate, samples;
  } cases[] = {{2.0, 8000, 16000}, {0.3, 16000, 4800}, {0.0, 8000, -1},      {-1.0, 8000, -1},
               {1e-9, 8000, -1},   {NAN, 8000, -1},    {1e30, 8000, INT_MAX}, {INFINITY, 8000, INT_MAX}};
  for (const Case &c : cases) EXPECT_EQ(RtRecTimeoutSamples(c.seconds, c.rate), c.samples) << c.seconds;
}

// Atomic because the sleeps happen on worker threads while the test thread resets and reads the
// count.
std::atomic<int> g_poll_sleeps{0};

// Counts the polls' 5 ms sleeps and sleeps as usual.
void CountingSleep(unsigned ms) {
  if (ms == 5) ++g_poll_sleeps;
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A file's samples are all in the container when the request starts: its loop has nothing to wait
// for and runs its checks at once, while a live request's loop polls as long as the capture fills.
TEST_F(RequestsTest, OnlyAFillingContainerIsWaitedFor) {
  PlatformSleepHook previous = platform_set_sleep_hook(&CountingSleep);
  OutputCapture capture;
  g_poll_sleeps = 0;
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  // Read before the live request below, which resets the counter and then adds its own sleeps.
  const int file_sleeps = g_poll_sleeps.load();
  EXPECT_EQ(log_.Last(4).answer, "one two");

  log_.Clear();
  handle_.Input("-pause:60000\n");
  // Reset before the start, as the worker may begin to poll before the call returns.
  g_poll_sleeps = 0;
  ASSERT_EQ(RCStartRecognizing(h(), nullptr), VOXIRA_OK);
  // At 5 ms a poll, 100 ms have room for about 20; the test asks for only 5, so a slow machine
  // still passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const int live_sleeps = g_poll_sleeps.load();
  ASSERT_EQ(RCStopRecognizing(h()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  capture.Stop();
  // The hook serves the whole process, so the previous one comes back before the results are
  // judged.
  platform_set_sleep_hook(previous);
  EXPECT_EQ(file_sleeps, 0);
  EXPECT_GE(live_sleeps, 5);
  EXPECT_EQ(log_.CountOf(4), 1);
  EXPECT_EQ(log_.Last(4).answer, "one two");
  std::lock_guard<std::mutex> lock(fake_.mutex);
  EXPECT_FALSE(fake_.samples.empty());
}

TEST_F(RequestsTest, LiveSpeechIsEndpointedAndRecognisedOnce) {
  std::string burst = handle_.dir().File("burst.wav");
  WriteWav(burst, ep_test::Burst(8000), 8000);
  // The silence before the burst and the 1500 ms after it let the endpointer find both a start and
  // an end. Without a time-out, nothing else ends the request early.
  handle_.Input("-pause:600\nburst.wav\n-pause:1500\n");
  OutputCapture capture;
  ASSERT_EQ(RCRecognize(h(), nullptr, 0.0f), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  capture.Stop();
  std::vector<EventLog::Event> events = log_.Events();
  // Gives the place of the earliest event of a kind. The events are in order of arrival, so
  // comparing two such places compares their times.
  auto first = [&](int event) {
    return std::find_if(events.begin(), events.end(), [&](const EventLog::Event &e) { return e.event == event; });
  };
  // Fatal where the others are not, because the iterators are dereferenced further down.
  ASSERT_NE(first(1), events.end()) << capture.err();
  ASSERT_NE(first(2), events.end());
  EXPECT_LT(first(1), first(2));
  EXPECT_LT(first(2), first(4));
  EXPECT_EQ(log_.CountOf(1), 1);
  EXPECT_EQ(log_.CountOf(2), 1);
  EXPECT_EQ(log_.CountOf(4), 1);
  // The two events carry different things: event 1 the address of the handle's start_sample, event
  // 2 the number of the end sample itself.
  EXPECT_EQ(first(1)->value, reinterpret_cast<intptr_t>(&h()->start_sample));
  EXPECT_EQ(first(1)->start_sample, h()->start_sample);
  EXPECT_EQ(first(2)->value, h()->end_sample.load());
  EXPECT_GT(log_.CountOf(5), 0);
  // Event 5 comes while speech is being captured and must not appear once event 2 has reported the
  // end.
  EXPECT_TRUE(std::none_of(first(2), events.end(), [](const EventLog::Event &e) { return e.event == 5; }));
  EXPECT_EQ(log_.Last(4).answer, "one two");
  std::lock_guard<std::mutex> lock(fake_.mutex);
  EXPECT_FALSE(fake_.samples.empty());
}

TEST_F(RequestsTest, StartAndStopRecognizingGiveOneAnswer) {
  // A minute of silence outlasts the test, so it is the stop that ends the input.
  handle_.Input("-pause:60000\n");
  OutputCapture capture;
  ASSERT_EQ(RCStartRecognizing(h(), nullptr), VOXIRA_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A handle runs one request at a time, whatever its kind: a recording is refused while a
  // recognition is under way.
  EXPECT_EQ(RCRecord(h(), handle_.dir().File("x.wav").c_str()), VOXIRA_ERROR);
  ASSERT_EQ(RCStopRecognizing(h()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(4));
  WaitIdle(h());
  capture.Stop();
  EXPECT_EQ(log_.CountOf(4), 1);
  // A stop ends the input as if it had run out, so the samples so far are still recognized; an
  // abort would answer "<aborted>".
  EXPECT_EQ(log_.Last(4).answer, "one two");
  EXPECT_TRUE(Contains(capture.err(), "Already recording or recognizing (ignored)!"));
}

TEST_F(RequestsTest, ARecordingIsSavedAsRiffAndSphere) {
  std::string burst = handle_.dir().File("burst.wav");
  WriteWav(burst, ep_test::Burst(8000), 8000);
  handle_.Input("burst.wav\n");
  std::string out = handle_.dir().File("t.wav");
  OutputCapture capture;
  ASSERT_EQ(RCRecord(h(), out.c_str()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(6));
  WaitIdle(h());
  capture.Stop();
  // Event 6 carries the outcome of the recording: 0 when the files were written, 1 when saving
  // failed.
  EXPECT_EQ(log_.Last(6).value, 0) << capture.err();
  EXPECT_EQ(log_.CountOf(4), 0);
  int rate1 = 0, n1 = 0, rate2 = 0, n2 = 0;
  int16_t *riff = ReadLinearWaveformFile(out.c_str(), &rate1, &n1, nullptr);
  // The second file takes its name from the first, t.wav giving t.wv1, and must hold the same
  // samples at the same rate.
  int16_t *sphere = ReadLinearWaveformFile(handle_.dir().File("t.wv1").c_str(), &rate2, &n2, nullptr);
  ASSERT_NE(riff, nullptr);
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(rate1, 8000);
  EXPECT_EQ(rate2, 8000);
  ASSERT_EQ(n1, n2);
  EXPECT_GT(n1, 0);
  EXPECT_TRUE(std::equal(riff, riff + n1, sphere));
  // The reader hands its buffers over to the caller, who releases them with free.
  std::free(riff);
  std::free(sphere);
  // A recording that cannot be saved says so with its event.
  log_.Clear();
  OutputCapture again;
  // The start succeeds although the path cannot be written, since saving comes after the
  // recording. The failure is known only from the event and the message.
  ASSERT_EQ(RCRecord(h(), "/nonexistent/dir/u.wav"), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(6));
  WaitIdle(h());
  again.Stop();
  EXPECT_EQ(log_.Last(6).value, 1);
  EXPECT_TRUE(Contains(again.err(), "Problem saving audio file to /nonexistent/dir/u.wav"));
}

TEST_F(RequestsTest, AnAbortedRecordingFiresSixAndWritesNothing) {
  handle_.Input("-pause:60000\n");
  std::string out = handle_.dir().File("t.wav");
  OutputCapture capture;
  ASSERT_EQ(RCStartRecording(h(), out.c_str()), VOXIRA_OK);
  // Gives the recording time to get going, so that the abort meets a running request.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(RCAbort(h()), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(6));
  WaitIdle(h());
  capture.Stop();
  EXPECT_EQ(log_.CountOf(6), 1);
  EXPECT_EQ(log_.CountOf(4), 0);
  // Neither of the two files may appear, although the event was fired as for any recording.
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_FALSE(std::filesystem::exists(handle_.dir().File("t.wv1")));
  EXPECT_EQ(h()->busy, 0);
}

// The abort is up before the recording stops: a request that sees its input end must already
// see the abort, or it ends as if its input had run out (a recording saved, or refused as empty,
// instead of aborted; a recognition answered instead of "<aborted>"; the handle left recording).
TEST_F(RequestsTest, TheAbortIsUpWhenTheRecordingStops) {
  handle_.Input("-pause:60000\n");
  std::string out = handle_.dir().File("a.wav");
  // What one round saw: how often the watcher found the container stopped without an abort, the
  // value of event 6 or -1 if none came, and the recording flag left on the handle.
  struct Round {
    int unflagged, value, recording;
  };
  std::vector<Round> rounds;
  OutputCapture capture;  // checked after the capture, whose output would hide a failure
  for (int round = 0; round < 30; ++round) {
    log_.Clear();
    // Leaves the loop without a failure here, where the capture would hide it; the count of rounds
    // after the capture shows it.
    if (RCStartRecording(h(), out.c_str()) != VOXIRA_OK) break;
    std::atomic<bool> stop{false};
    std::atomic<int> unflagged{0};
    std::thread watcher([&] {
      while (!stop.load()) {
        int filling = 1;
        // The order of the reads matters. Filling is read first, so once it is seen at 0 the abort
        // must already be up. Reading the abort first could catch it at 0 just before both change
        // and count a fault that never happened.
        if (AudioContainer_GetFilling(h()->record_container, &filling) == 1 && filling == 0 && h()->abort.load() == 0)
          ++unflagged;
      }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    RCAbort(h());
    // The watcher runs on until RCAbort has returned, so it covers the whole moment in which the
    // flag and the container change.
    stop = true;
    watcher.join();
    bool ended = log_.WaitFor(6);
    WaitIdle(h());
    // The event value is looked up only if the event arrived, as the log was cleared and may be
    // empty.
    rounds.push_back({unflagged.load(), ended ? static_cast<int>(log_.Last(6).value) : -1, h()->recording});
    if (!ended) break;
  }
  capture.Stop();
  ASSERT_EQ(rounds.size(), 30u);
  for (size_t round = 0; round < rounds.size(); ++round) {
    EXPECT_EQ(rounds[round].unflagged, 0) << round;
    EXPECT_EQ(rounds[round].value, 0) << round;
    EXPECT_EQ(rounds[round].recording, 0) << round;
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A recording stopped at once is still a recording: its worker must not take the stop for a
// recognition request (it would answer with event 4, or use a recognizer a handle may not have).
TEST_F(RequestsTest, ARecordingStoppedAtOnceEndsAsARecording) {
  handle_.Input("-pause:60000\n");
  std::string out = handle_.dir().File("quick.wav");
  OutputCapture capture;
  for (int round = 0; round < 20; ++round) {
    log_.Clear();
    ASSERT_EQ(RCStartRecording(h(), out.c_str()), VOXIRA_OK) << round;
    // There is deliberately no sleep before the stop, so it can arrive before the worker has
    // looked at its request. Twenty rounds give that order many chances to occur.
    ASSERT_EQ(RCStopRecording(h()), VOXIRA_OK) << round;
    ASSERT_TRUE(log_.WaitFor(6)) << round;
    WaitIdle(h());
    EXPECT_EQ(log_.CountOf(6), 1) << round;
    EXPECT_EQ(log_.CountOf(4), 0) << round;
    EXPECT_EQ(h()->busy, 0) << round;
  }
  capture.Stop();
  EXPECT_TRUE(std::filesystem::exists(out));
  // No round may have started the recognizer, whose use would mean a worker took the recording for
  // a recognition.
  EXPECT_EQ(fake_.starts, 0) << capture.err();
}

// The hook receives only the event number and captures nothing, so the handle and the returned
// status pass through these two globals.
RecClient *g_terminating = nullptr;
int g_terminate_status = -1;

TEST_F(RequestsTest, TerminateIsRefusedFromTheHandlesOwnCallback) {
  g_terminating = h();
  // The hook runs inside the callback, on behalf of a request that has not finished. A shutdown
  // that waits for the handle's workers would there be waiting for the thread it runs on, so the
  // call has to be refused.
  log_.SetHook([](int event) {
    if (event == 4) g_terminate_status = RCTerminate(g_terminating);
  });
  OutputCapture capture;
  ASSERT_EQ(RCRecognizeFile(h(), nullptr, file_.c_str(), 0), VOXIRA_OK);
  ASSERT_TRUE(log_.WaitFor(4));
  // The status is read and the hook removed only after the worker is done, so neither happens
  // while the callback still runs.
  WaitIdle(h());
  capture.Stop();
  log_.SetHook(nullptr);
  EXPECT_EQ(g_terminate_status, VOXIRA_ERROR);
  // A refused shutdown leaves the handle usable, and the fixture closes it later as usual.
  EXPECT_TRUE(rtRec_IsValid(h()));
}

TEST_F(RequestsTest, TerminateDuringARequestEndsItWithOneFinalEvent) {
  handle_.Input("-pause:60000\n");
  OutputCapture capture;
  ASSERT_EQ(RCStartRecording(h(), handle_.dir().File("t.wav").c_str()), VOXIRA_OK);
  // The recording is under way by now and has most of its minute left, so only the shutdown can
  // end it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(handle_.Terminate(), VOXIRA_OK);
  capture.Stop();
  // No wait is needed: the event must have been fired by the time Terminate returned. The log can
  // still be read because it belongs to the fixture and not to the handle.
  EXPECT_EQ(log_.CountOf(6), 1);
}

}  // namespace
