// The client audio object over the file loopback, the fake device and a probe provider: opening,
// endpointed and plain capture, playback with its delayed levels, kills, refusals, and a loop of
// whole rounds with random delays for the sanitizers.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_check.h"
#include "audio/audio_container.h"
#include "audio/audio_control.h"
#include "audio/audio_events.h"
#include "audio/waveform_io.h"
#include "endpointer_signals.h"
#include "platform/audio_port.h"
#include "platform/environment.h"
#include "probe_provider.h"
#include "support/capture.h"
#include "support/config_records.h"
#include "support/fake_audio_port.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;
using mivra_test::ConfigRecords;
using mivra_test::MakeConfig;
using mivra_test::OutputCapture;

namespace {

// The limit that WaitFor, the polling helpers and the loops inside tests share. A wait ends as
// soon as its condition holds, so the length costs time only in a test that is about to fail.
constexpr auto kWait = std::chrono::seconds(20);

// Records every event with the thread it came on, in order; tests wait on it with time-outs.
class Recorder : public AudioEventSink {
 public:
  struct Event {
    int id;  // 1 start, 2 end, 5 level, 7 playback done
    // For the two speech events this is samples[0], for a level the level itself, and 0 for
    // playback done.
    int value;
    // Holds samples[1] of a speech event, which lies outside the speech: before the start, or
    // after the end. In the burst test the start is 8000 with 5600 here. Levels and playback done
    // put 0.
    int safe;
    // Left out of the braces by the callbacks, hence the default; Add fills it in on the calling
    // thread.
    std::thread::id thread = {};
  };

  int StartOfSpeech(int event, const int samples[2]) override { return Add({event, samples[0], samples[1]}); }
  int EndOfSpeech(int event, const int samples[2]) override { return Add({event, samples[0], samples[1]}); }
  int AudioLevel(int level) override { return Add({VOXIRA_EVENT_AUDIO_VU_METER, level, 0}); }
  int PlaybackDone() override { return Add({VOXIRA_EVENT_PLAYBACK_DONE, 0, 0}); }

  // Waits until `count` events of the id have come; false at the time-out.
  bool WaitFor(int id, int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate runs with the mutex held, so it has to use CountLocked; Count would lock the
    // same mutex a second time. Events that came before the call count too, so a test may start
    // waiting after the event has already arrived.
    return changed_.wait_for(lock, kWait, [&] { return CountLocked(id) >= count; });
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy, so a test can walk the list without the lock while other threads go on
    // adding.
    return events_;
  }
  std::vector<int> Values(int id) {
    std::vector<int> out;
    for (const Event &e : Events()) {
      if (e.id == id) out.push_back(e.value);
    }
    return out;
  }
  int Count(int id) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CountLocked(id);
  }

 private:
  // Runs on whichever thread delivers the event, so the thread id must be taken here, not by the
  // waiting test. The event is stored and the waiters are woken under one lock, which keeps the
  // list in arrival order.
  int Add(Event event) {
    event.thread = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
    return 1;
  }
  // The caller must hold mutex_.
  int CountLocked(int id) const {
    int n = 0;
    for (const Event &e : events_) n += e.id == id ? 1 : 0;
    return n;
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// Lets a unique_ptr own the C-style container, so it is released even when a failed ASSERT leaves
// the test early.
struct ContainerDeleter {
  void operator()(AudioContainer *c) const { AudioContainer_Delete(c); }
};
using ContainerPtr = std::unique_ptr<AudioContainer, ContainerDeleter>;

// Copies out all samples from position 0. An empty container gives an empty vector and no chunk is
// asked for. Call it once filling has stopped, or the count may be out of date by the time the
// samples are fetched.
std::vector<int16_t> Contents(AudioContainer *container) {
  int count = 0;
  AudioContainer_GetNumSamples(container, &count);
  std::vector<int16_t> out(static_cast<std::size_t>(count));
  int got = 0;
  if (count > 0) AudioContainer_GetChunk(container, out.data(), count, 0, &got);
  return out;
}

// Builds a container already filled with the samples, for playback. The caller owns it and must
// keep it alive until the playback thread is finished with it.
ContainerPtr Holding(const std::vector<int16_t> &samples, int rate = 8000) {
  ContainerPtr container(AudioContainer_New(1.0f, rate));
  AudioContainer_AddData(container.get(), samples.data(), static_cast<int>(samples.size()));
  return container;
}

// Waits until the container stops filling: the record thread has finished the recording.
bool WaitUntilNotFilling(AudioContainer *container) {
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    // Set to 1 again on each pass, so a query that wrote nothing would read as still filling and
    // end in the time-out, not in a false success.
    int filling = 1;
    AudioContainer_GetFilling(container, &filling);
    if (!filling) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Waits until neither recording nor playback is under way. Tests need this before the next
// AUDIO_Play, which is refused as busy while either one runs; the playback done event alone does
// not show that the playing flag has dropped.
bool WaitUntilIdle(AudioControl *audio) {
  auto deadline = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!audio->recording.load() && !audio->playing.load()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Fixture that gives each test its own folder, record container, level checker and event recorder.
// A test opens at most one audio object at a time into audio_, and TearDown closes what is left
// there while the objects handed to AUDIO_Initialize still exist.
class AudioControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_set_audio_port_factory(nullptr);
    // Points the loopback at the test's own folder: recordings read input.wav there and playback
    // leaves output.wav there. It has to be set before a test opens the audio object.
    platform_set_env_override(kAudioLoopbackVariable, dir_.path().c_str());
    record_.reset(AudioContainer_New(1.0f, 8000));
    int status = -1;
    check_ = AudioCheckNew(8000, 205, 80, &status);
  }
  void TearDown() override {
    // Null when the open was refused or the test closed the object itself. A test that calls
    // AUDIO_Close must therefore set audio_ to nullptr, or it would be closed twice.
    if (audio_ != nullptr) {
      EXPECT_EQ(AUDIO_Close(audio_), VOXIRA_OK);
    }
    platform_remove_env_override(kAudioLoopbackVariable);
    // Comes after the close because the audio object was given this checker in Open8k.
    AudioCheckDelete(check_);
  }

  // Opens into audio_ and returns the status; a refused open leaves audio_ null. It overwrites
  // audio_ and replaces config_ without closing anything, so an object opened earlier must be
  // closed first. Without a check argument the object gets no level checker.
  int Open(const ConfigRecords &records, AudioCheck *check = nullptr) {
    config_ = MakeConfig(records);
    int status = -1;
    audio_ = AUDIO_Initialize(config_.get(), record_.get(), &events_, check, &status);
    // The handle and the status must agree: an object exactly when the status is OK.
    EXPECT_EQ(audio_ != nullptr, status == VOXIRA_OK);
    return status;
  }
  int Open8k() { return Open({{"audio.Format", "8K-16bit-linear"}}, check_); }

  // Writes the samples as the loopback's recording source. The ASSERT returns only from this
  // helper, so after a failed write the calling test still runs on.
  void Input(const std::vector<int16_t> &samples, int rate = 8000) {
    ASSERT_EQ(WriteWaveformFile(dir_.File("input.wav").c_str(), samples.data(), static_cast<int>(samples.size()), rate,
                                AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_LINEAR, 2),
              static_cast<int>(samples.size()));
  }

  mivra_test::TempDir dir_;
  ContainerPtr record_;
  AudioCheck *check_ = nullptr;
  ConfigPtr config_;
  Recorder events_;
  AudioControl *audio_ = nullptr;
};

TEST_F(AudioControlTest, OpeningPrintsItsBanner) {
  OutputCapture capture;
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  // The capture is stopped before its text is read, here and in the other tests.
  capture.Stop();
  std::string stars(40, '*');
  // The chunk size follows from the rate: 0.1 seconds at 8000 samples a second is 800 samples. The
  // count of 4 buffers is what an open without a setting of its own gives.
  EXPECT_EQ(capture.OutLines(), (std::vector<std::string>{
                                    stars, "AUDIO_Initialize:  Sampling rate = 8000, chunk size = 800, NumBuffers = 4",
                                    stars}));
  EXPECT_EQ(audio_->bits_per_sample, 16);
  EXPECT_EQ(audio_->bytes_per_sample, 2);
  EXPECT_EQ(audio_->read_size, 65536);
  OutputCapture closing;
  EXPECT_EQ(AUDIO_Close(audio_), VOXIRA_OK);
  audio_ = nullptr;
  closing.Stop();
  EXPECT_EQ(closing.out(), "AUDIO_Close: Terminated audio!\n");
}

TEST_F(AudioControlTest, OpeningRefusals) {
  // One refused open: the settings, the status expected, and a piece of text that must appear
  // somewhere in the error output. Other messages may stand around it, so the text is searched for
  // and not compared whole.
  struct Case {
    const char *what;
    ConfigRecords records;
    int status;
    const char *message;
  } cases[] = {
      {"no rate", {{"rec.Pruning", "1"}}, VOXIRA_SAMPLING_RATE_NOT_SPECIFIED,
       "NON-FATAL ERROR: AUDIO_Initialize: Can't get sampling rate from rec.SamplingRate or audio.Format!\n"},
      {"format without a rate", {{"audio.Format", "bits"}}, VOXIRA_SAMPLING_RATE_NOT_SPECIFIED,
       "Can't convert audio.Format string to AudioFormat!\n"},
      {"rec.SamplingRate wins", {{"rec.SamplingRate", "8000"}, {"audio.Format", "16K-16bit-linear"}},
       VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED, "Audio sampling rate opened at 16000, wanted 8000!\n"},
      {"the null provider", {{"audio.Format", "8K"}, {"audio.Provider", "null"}}, VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED,
       "NON-FATAL ERROR: AUDIO_Initialize: Audio encoding must be linear!\n"},
      {"unscannable chunk", {{"audio.Format", "8K"}, {"audio.native.InputChunkSeconds", "soon"}},
       VOXIRA_VALUE_MUST_BE_FLOAT, "Error scanning InputChunkSeconds!\n"},
      {"no provider", {{"audio.Format", "8K"}, {"audio.Provider", "none"}}, VOXIRA_UNKNOWN_AUDIO_PROVIDER,
       "Unable to initialize the audio device because \"VOXIRA_UNKNOWN_AUDIO_PROVIDER\"\n"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    // Each of these opens fails, so audio_ stays null and the next case can call Open without a
    // close in between.
    EXPECT_EQ(Open(c.records), c.status) << c.what;
    capture.Stop();
    EXPECT_NE(capture.err().find(c.message), std::string::npos) << c.what << "\n" << capture.err();
  }
  int status = -1;
  OutputCapture capture;
  // The three calls leave out one argument each, so that each message has a single cause. They use
  // the config of the last case, which names an unknown provider; the missing container is
  // reported with its own status all the same.
  EXPECT_EQ(AUDIO_Initialize(config_.get(), nullptr, &events_, nullptr, &status), nullptr);
  EXPECT_EQ(status, VOXIRA_AUDIO_ERROR);
  EXPECT_EQ(AUDIO_Initialize(config_.get(), record_.get(), nullptr, nullptr, &status), nullptr);
  EXPECT_EQ(AUDIO_Initialize(nullptr, record_.get(), &events_, nullptr, &status), nullptr);
  capture.Stop();
  for (const char *text : {"Missing input AudioContainer!\n", "Missing input RecClient!\n", "Missing input VoxiraConfig!\n"}) {
    EXPECT_NE(capture.err().find(text), std::string::npos) << text;
  }
}

TEST_F(AudioControlTest, BufferCountAndChunkSizeAreHeldToWhatTheRingAndTheBufferTake) {
  probe::Installed probe;
  // Chunk size is rate times seconds, held between 1 and 32768: 22050 * 2.0 = 44100 is cut to
  // 32768, and 8000 * 0.00001 = 0.08 is raised to 1. A buffer count of 0 or less becomes 4, 40 is
  // cut to 32, and 7 is kept.
  struct Case {
    const char *rate;
    const char *chunk;
    const char *buffers;
    int chunk_size;
    int number;
  } cases[] = {
      {"8000", "0.1", "0", 800, 4},          {"8000", "0.1", "-3", 800, 4},     {"8000", "0.1", "40", 800, 32},
      {"8000", "0.1", "7", 800, 7},          {"22050", "2.0", "4", 32768, 4},   {"8000", "0.00001", "4", 1, 4},
  };
  for (const Case &c : cases) {
    // The probe must offer the same rate that rec.SamplingRate asks for, since a mismatch makes
    // the open fail, so the script is set before each Open.
    probe::script.format = AudioFormat{std::stoi(c.rate), 16, AUDIO_ENCODING_LINEAR};
    ASSERT_EQ(Open({{"audio.Provider", "probe"},
                    {"rec.SamplingRate", c.rate},
                    {"audio.native.InputChunkSeconds", c.chunk},
                    {"audio.native.NumberOfAudioBuffers", c.buffers}}),
              VOXIRA_OK)
        << c.rate << " " << c.chunk << " " << c.buffers;
    EXPECT_EQ(audio_->chunk_size, c.chunk_size) << c.rate << " " << c.chunk;
    EXPECT_EQ(audio_->number_of_buffers, c.number) << c.buffers;
    // Closed inside the loop because the next Open overwrites audio_, and because the probe is a
    // local that is gone before TearDown runs.
    EXPECT_EQ(AUDIO_Close(audio_), VOXIRA_OK);
    audio_ = nullptr;
  }
}

TEST_F(AudioControlTest, EndpointedCaptureKeepsOnlyTheSpeech) {
  // Speech is reported from 8000 to 15921, with outer bounds of 5600 and 18321, each 2400 samples
  // (0.3 seconds) further out. The test traces these numbers through the events, the levels and
  // the container.
  const std::vector<int16_t> burst = ep_test::Burst(8000);
  ASSERT_EQ(burst.size(), 28000u);
  Input(burst);
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  ASSERT_EQ(AUDIO_StartRecording(audio_, 1), VOXIRA_OK);
  ASSERT_TRUE(events_.WaitFor(VOXIRA_EVENT_END_OF_SPEECH, 1));
  // The rest of the file comes in too; none of it is speech.
  auto deadline = std::chrono::steady_clock::now() + kWait;
  // Reading goes on past the end of speech, so the test waits for the full file before it stops.
  // The loop itself reports nothing on a time-out; the check after it does.
  while (AUDIO_GetNumSamplesRead(audio_) < 28000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(AUDIO_GetNumSamplesRead(audio_), 28000);
  ASSERT_EQ(AUDIO_StopRecording(audio_), VOXIRA_OK);
  ASSERT_TRUE(WaitUntilNotFilling(record_.get()));
  std::vector<Recorder::Event> events = events_.Events();
  int starts = 0, ends = 0, levels = 0, levels_after_end = 0;
  for (const Recorder::Event &e : events) {
    if (e.id == VOXIRA_EVENT_START_OF_SPEECH) {
      ++starts;
      EXPECT_EQ(e.value, 8000);
      EXPECT_EQ(e.safe, 5600);
    } else if (e.id == VOXIRA_EVENT_END_OF_SPEECH) {
      ++ends;
      EXPECT_EQ(e.value, 15921);
      EXPECT_EQ(e.safe, 18321);
    } else if (e.id == VOXIRA_EVENT_AUDIO_VU_METER) {
      ++levels;
      // Works because the events are in arrival order: a level counts here only if an end event
      // came before it.
      levels_after_end += ends > 0;
    }
    EXPECT_NE(e.thread, std::this_thread::get_id());  // events come on the record thread
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  // The outer end 18321 falls in the 23rd chunk, samples 17600 to 18399. Levels stop with that
  // chunk: 23 * 800 = 18400.
  EXPECT_EQ(levels, 23);
  EXPECT_EQ(levels_after_end, 0);
  // The start is cut exactly at the outer bound 5600, while the end runs to the end of the chunk,
  // 18400, and not to 18321. That keeps 12800 of the 28000 samples.
  EXPECT_EQ(Contents(record_.get()), std::vector<int16_t>(burst.begin() + 5600, burst.begin() + 18400));
  EXPECT_FALSE(audio_->recording.load());
}

TEST_F(AudioControlTest, PlainCaptureKeepsEverySampleInOrder) {
  // The three parts add up to 12500 samples, with silence before and after the loud part. Plain
  // capture has to keep the silence as well.
  const std::vector<int16_t> signal = ep_test::MakeSignal({{3000, 0}, {9000, 20000}, {500, 0}}, 99);
  Input(signal);
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  ASSERT_EQ(AUDIO_StartRecording(audio_, 0), VOXIRA_OK);
  // The filling flag must already be up when the start returns. Otherwise WaitUntilNotFilling
  // could see the old 0 and return before the recording had begun.
  int filling = 0;
  AudioContainer_GetFilling(record_.get(), &filling);
  EXPECT_EQ(filling, 1);
  // One level per non-empty poll: 16 polls of 800 and one of 100.
  ASSERT_TRUE(events_.WaitFor(VOXIRA_EVENT_AUDIO_VU_METER, 16));
  // Stopped only after the sixteenth level, when the last part of the file has been polled. An
  // earlier stop could leave the container short.
  ASSERT_EQ(AUDIO_StopRecording(audio_), VOXIRA_OK);
  ASSERT_TRUE(WaitUntilNotFilling(record_.get()));
  EXPECT_EQ(Contents(record_.get()), signal);
  EXPECT_EQ(events_.Count(VOXIRA_EVENT_AUDIO_VU_METER), 16);
  EXPECT_EQ(events_.Count(VOXIRA_EVENT_START_OF_SPEECH), 0);
  // The levels are those of the chunks, as a meter of their own sees them.
  AudioCheck *meter = nullptr;
  int status = -1;
  // Built with the same arguments as check_ in SetUp, so that the two give comparable levels.
  meter = AudioCheckNew(8000, 205, 80, &status);
  std::vector<int> expected;
  // Cuts the signal as the polls did: fifteen chunks of 800 make 12000 samples and the last chunk
  // has 500, sixteen levels in all. One meter sees the chunks in order, as one checker did during
  // the recording.
  for (std::size_t at = 0; at < signal.size(); at += 800) {
    int n = static_cast<int>(std::min<std::size_t>(800, signal.size() - at));
    expected.push_back(AudioCheckLevel(meter, signal.data() + at, n));
  }
  AudioCheckDelete(meter);
  EXPECT_EQ(events_.Values(VOXIRA_EVENT_AUDIO_VU_METER), expected);
}

// A recording's owner waits for the recording flag to drop and then saves the container: by then
// the container must have stopped filling, or the save is refused. Watched without a pause, round
// after round, so that a gap between the two would show.
TEST_F(AudioControlTest, TheContainerHasStoppedFillingWhenTheRecordingFlagDrops) {
  Input(ep_test::MakeSignal({{800, 5000}}, 7));
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  int caught = 0;
  for (int round = 0; round < 300; ++round) {
    ASSERT_EQ(AUDIO_StartRecording(audio_, 0), VOXIRA_OK) << round;
    // Stopping straight after the start makes the record thread finish at once, which gives many
    // endings to observe in a short time.
    ASSERT_EQ(AUDIO_StopRecording(audio_), VOXIRA_OK) << round;
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    while (audio_->recording.load() && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_FALSE(audio_->recording.load()) << round;
    // Starts at 1, so a query that wrote nothing would be counted as a caught round.
    int filling = 1;
    AudioContainer_GetFilling(record_.get(), &filling);
    caught += filling;
    // Lets a caught round settle before the next one. A start on a container that is still filling
    // is refused as busy, which would end the test before the count is reported.
    ASSERT_TRUE(WaitUntilNotFilling(record_.get())) << round;
  }
  EXPECT_EQ(caught, 0) << "rounds whose container was still filling after the flag dropped";
}

TEST_F(AudioControlTest, PlaybackWritesTheRangeWithLevelsOneRingLate) {
  // 12800 samples, or 16 chunks of 800. The first 4000 samples are silent, so chunks 0 to 4 are
  // quiet and the rest loud.
  const std::vector<int16_t> sound = ep_test::MakeSignal({{4000, 0}, {8800, 15000}}, 5);
  ContainerPtr container = Holding(sound);
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  ASSERT_EQ(AUDIO_Play(audio_, container.get(), 0, 0), VOXIRA_OK);
  ASSERT_TRUE(events_.WaitFor(VOXIRA_EVENT_PLAYBACK_DONE, 1));
  // The container is a local that the playback reads from, so the test waits for the playing flag
  // to drop as well as for the done event.
  ASSERT_TRUE(WaitUntilIdle(audio_));
  std::vector<int> levels = events_.Values(VOXIRA_EVENT_AUDIO_VU_METER);
  ASSERT_EQ(levels.size(), 16u);  // 16 writes of 800
  AudioCheck *meter = nullptr;
  int status = -1;
  meter = AudioCheckNew(8000, 205, 80, &status);
  // The ring has four buffers, so each write reports the chunk written four earlier. Writes 0 to 3
  // report 0, write 4 reports chunk 0 and write 15 reports chunk 11. The levels of chunks 12 to 15
  // are never reported, which is why the loop stops at 12.
  std::vector<int> expected(4, 0);
  for (int chunk = 0; chunk < 12; ++chunk) expected.push_back(AudioCheckLevel(meter, sound.data() + chunk * 800, 800));
  AudioCheckDelete(meter);
  EXPECT_EQ(levels, expected);
  // Chunk 11 lies in the loud part. This keeps the comparison from passing on zeros alone.
  EXPECT_GT(levels.back(), 0);
  EXPECT_EQ(events_.Count(VOXIRA_EVENT_PLAYBACK_DONE), 1);
  std::vector<Recorder::Event> events = events_.Events();
  // No level may follow the done event.
  EXPECT_EQ(events.back().id, VOXIRA_EVENT_PLAYBACK_DONE);
  int rate = 0, count = 0, channels = 0;
  int16_t *played = ReadLinearWaveformFile(dir_.File("output.wav").c_str(), &rate, &count, &channels);
  ASSERT_NE(played, nullptr);
  EXPECT_EQ(std::vector<int16_t>(played, played + count), sound);
  // The reader hands over a buffer that the caller releases with free, so the samples are copied
  // into a vector first.
  free(played);
}

TEST_F(AudioControlTest, PlaybackRanges) {
  const std::vector<int16_t> sound = ep_test::MakeSignal({{12800, 9000}}, 8);
  ContainerPtr container = Holding(sound);
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  // The range asked for and the range that must be played, the end not included: 100 to 950 gives
  // 850 samples. An end of 0 plays to the end of the sound. A negative start becomes 0 without a
  // warning, while a start or end beyond the 12800 samples, or an end equal to the start, is
  // corrected with one.
  struct Case {
    int start;
    int end;
    int from;
    int to;
    const char *warning;
  } cases[] = {
      {20000, 0, 0, 12800, "Start sample past end of speech, setting to 0!\n"},
      {-5, 1600, 0, 1600, ""},
      {800, 99999, 800, 12800, "End sample past end of speech, setting to end!\n"},
      {4000, 4000, 4000, 12800, "End sample before start, setting to end!\n"},
      {100, 950, 100, 950, ""},
  };
  int done = 0;
  for (const Case &c : cases) {
    OutputCapture capture;
    ASSERT_EQ(AUDIO_Play(audio_, container.get(), c.start, c.end), VOXIRA_OK);
    // The recorder is never cleared between cases, so each case waits for one more done event than
    // the case before.
    ASSERT_TRUE(events_.WaitFor(VOXIRA_EVENT_PLAYBACK_DONE, ++done));
    // Without this the next case could find the object still playing and be refused as busy.
    ASSERT_TRUE(WaitUntilIdle(audio_));
    capture.Stop();
    if (c.warning[0] != '\0') {
      EXPECT_NE(capture.err().find(std::string("WARNING: AUDIO_Play: ") + c.warning), std::string::npos)
          << c.start << "\n" << capture.err();
    } else {
      EXPECT_EQ(capture.err().find("WARNING: AUDIO_Play"), std::string::npos) << c.start;
    }
    int rate = 0, count = 0, channels = 0;
    int16_t *played = ReadLinearWaveformFile(dir_.File("output.wav").c_str(), &rate, &count, &channels);
    ASSERT_NE(played, nullptr);
    // The whole file is compared, so it must hold this case's range only, with nothing left from
    // the case before.
    EXPECT_EQ(std::vector<int16_t>(played, played + count),
              std::vector<int16_t>(sound.begin() + c.from, sound.begin() + c.to))
        << c.start << " " << c.end;
    free(played);
  }
}

TEST_F(AudioControlTest, KillingMidPlayStillEndsWithOneDoneEvent) {
  // The fake device plays only when its clock moves, which it does not here: the playback thread
  // fills the ring and waits.
  platform_remove_env_override(kAudioLoopbackVariable);
  // Installed before the open, and removed only after the close and the last look at the device.
  mivra_test::FakeAudioDevice &device = mivra_test::InstallFakeAudio();
  ASSERT_EQ(Open({{"audio.Format", "8K-16bit-linear"}}), VOXIRA_OK);
  ContainerPtr container = Holding(ep_test::MakeSignal({{12800, 9000}}, 3));
  ASSERT_EQ(AUDIO_Play(audio_, container.get(), 0, 0), VOXIRA_OK);
  ASSERT_TRUE(events_.WaitFor(VOXIRA_EVENT_AUDIO_VU_METER, 4));  // the ring of four is full
  EXPECT_EQ(AUDIO_Play(audio_, container.get(), 0, 0), VOXIRA_AUDIO_DEVICE_BUSY);
  EXPECT_EQ(AUDIO_StartRecording(audio_, 0), VOXIRA_AUDIO_DEVICE_BUSY);
  // The playback thread is waiting on a full ring that will never drain, so the kill has to end
  // that wait; the done event must still come.
  EXPECT_EQ(AUDIO_KillPlayback(audio_), VOXIRA_OK);
  ASSERT_TRUE(events_.WaitFor(VOXIRA_EVENT_PLAYBACK_DONE, 1));
  EXPECT_EQ(AUDIO_Close(audio_), VOXIRA_OK);  // waits for the thread
  audio_ = nullptr;
  EXPECT_EQ(events_.Count(VOXIRA_EVENT_PLAYBACK_DONE), 1);
  // Four levels, one for each buffer of the ring: after the kill nothing more was written.
  EXPECT_EQ(events_.Count(VOXIRA_EVENT_AUDIO_VU_METER), 4);
  EXPECT_FALSE(device.output_open);
  mivra_test::RemoveFakeAudio();
}

TEST_F(AudioControlTest, RefusalsAndTheirMessages) {
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  OutputCapture capture;
  // Marks the container as being filled by hand, which stands for another user of it. The refused
  // start must not leave the recording flag up.
  AudioContainer_SetFilling(record_.get(), 1);
  EXPECT_EQ(AUDIO_StartRecording(audio_, 1), VOXIRA_AUDIO_DEVICE_BUSY);
  EXPECT_FALSE(audio_->recording.load());
  AudioContainer_SetFilling(record_.get(), 0);
  // Stopping or killing when nothing runs only prints a message and still returns OK, so callers
  // need not check the state first.
  EXPECT_EQ(AUDIO_StopRecording(audio_), VOXIRA_OK);
  EXPECT_EQ(AUDIO_KillPlayback(audio_), VOXIRA_OK);
  ContainerPtr empty(AudioContainer_New(1.0f, 8000));
  EXPECT_EQ(AUDIO_Play(audio_, empty.get(), 0, 0), VOXIRA_PLAYBACK_FAILED);
  EXPECT_EQ(AUDIO_Play(audio_, nullptr, 0, 0), VOXIRA_INVALID_OBJECT);
  capture.Stop();
  const std::string &err = capture.err();
  EXPECT_NE(err.find("WARNING: AUDIO_StartRecording: AudioContainer not ready, Ignoring!\n"), std::string::npos) << err;
  EXPECT_NE(err.find("NON-FATAL ERROR: AUDIO_StopRecording: Not recording, Ignoring!\n"), std::string::npos);
  EXPECT_NE(err.find("WARNING: AUDIO_KillPlayback: Not playing, ignored!\n"), std::string::npos);
  EXPECT_NE(err.find("NON-FATAL ERROR: AUDIO_Play: No samples in AudioContainer!\n"), std::string::npos);
  EXPECT_NE(err.find("NON-FATAL ERROR: AUDIO_Play: Invalid input AudioContainer!\n"), std::string::npos);
  // A second start while recording.
  Input(std::vector<int16_t>(800, 1));
  ASSERT_EQ(AUDIO_StartRecording(audio_, 0), VOXIRA_OK);
  EXPECT_EQ(AUDIO_StartRecording(audio_, 0), VOXIRA_AUDIO_DEVICE_BUSY);
  ContainerPtr some = Holding(std::vector<int16_t>(100, 3));
  EXPECT_EQ(AUDIO_Play(audio_, some.get(), 0, 0), VOXIRA_AUDIO_DEVICE_BUSY);
  EXPECT_EQ(AUDIO_StopRecording(audio_), VOXIRA_OK);
  ASSERT_TRUE(WaitUntilNotFilling(record_.get()));
  // An invalid object.
  AudioControl stale;
  EXPECT_EQ(AUDIO_StartRecording(&stale, 0), VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(AUDIO_GetSpeechData(&stale), -1);
  EXPECT_EQ(AUDIO_Close(&stale), VOXIRA_INVALID_OBJECT);
}

TEST_F(AudioControlTest, ParametersAreRoutedByPrefix) {
  ASSERT_EQ(Open8k(), VOXIRA_OK);
  // Cleared by hand before each step, so that a 1 seen afterwards can only come from the call
  // under test.
  audio_->ep_settings_changed = 0;
  EXPECT_EQ(AUDIO_SetFloatParameter(audio_, "ep.StartSeconds", 0.5f), VOXIRA_OK);
  EXPECT_EQ(audio_->ep_settings_changed.load(), 1);
  float seconds = 0;
  EXPECT_EQ(AUDIO_GetFloatParameter(audio_, "ep.StartSeconds", &seconds), VOXIRA_OK);
  // 0.5 has an exact binary form, so an exact comparison is sound here.
  EXPECT_EQ(seconds, 0.5f);
  audio_->ep_settings_changed = 0;
  // A refused set marks the endpointer all the same.
  EXPECT_EQ(AUDIO_SetIntParameter(audio_, "audio.InputVolume", 999), VOXIRA_VALUE_TOO_LARGE);
  EXPECT_EQ(audio_->ep_settings_changed.load(), 1);
  // The refused set above left the mark at 1; it has to be cleared, or the check after the rec.
  // parameter would fail. A rec. parameter is turned down as irrelevant and leaves the mark alone.
  audio_->ep_settings_changed = 0;
  EXPECT_EQ(AUDIO_SetIntParameter(audio_, "rec.Pruning", 1), VOXIRA_IRRELEVANT_PARAMETER);
  EXPECT_EQ(audio_->ep_settings_changed.load(), 0);
  char text[32];
  EXPECT_EQ(AUDIO_GetStringParameter(audio_, "audio.Device", text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "loopback");
  EXPECT_EQ(audio_->ep_settings_changed.load(), 0);  // gets change nothing
  int value = 0;
  EXPECT_EQ(AUDIO_GetIntParameter(audio_, "ep.ThresholdSnr", &value), VOXIRA_OK);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(AUDIO_NewAudioChannel(audio_), 1);
}

// The input volume's own getter answers as the getter by name, value and status alike.
TEST_F(AudioControlTest, InputVolumeGetterAnswersAsTheGetterByName) {
  auto both = [this](int expected_status, int expected_volume) {
    // The two start values differ, so the comparison fails if neither getter writes a result.
    int by_name = -1, direct = -2;
    EXPECT_EQ(AUDIO_GetIntParameter(audio_, "audio.InputVolume", &by_name), expected_status);
    EXPECT_EQ(AUDIO_GetInputVolume(audio_, &direct), expected_status);
    EXPECT_EQ(direct, by_name);
    if (expected_status == VOXIRA_OK) {
      EXPECT_EQ(direct, expected_volume);
    }
  };
  ASSERT_EQ(Open({{"audio.Format", "8K-16bit-linear"},
                  {"audio.native.control_input_volume", "0"},
                  {"audio.InputVolume", "77"}}),
            VOXIRA_OK);
  // The volume given in the config is already readable after the open, before any set.
  both(VOXIRA_OK, 77);
  ASSERT_EQ(AUDIO_SetIntParameter(audio_, "audio.InputVolume", 12), VOXIRA_OK);
  both(VOXIRA_OK, 12);
  int volume = 5;
  EXPECT_EQ(AUDIO_GetInputVolume(nullptr, &volume), VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(AUDIO_GetIntParameter(nullptr, "audio.InputVolume", &volume), VOXIRA_INVALID_OBJECT);
  // Both calls on a null object return before touching the output.
  EXPECT_EQ(volume, 5);
}

// Whole rounds with random delays: open, record, stop, play, kill, close. The sanitizers watch.
TEST_F(AudioControlTest, RoundsWithRandomDelays) {
  Input(ep_test::Burst(8000));
  ContainerPtr container = Holding(ep_test::MakeSignal({{6400, 8000}}, 4));
  // A fixed seed gives the same series of delays in each run; how the threads interleave within
  // them still varies.
  std::mt19937 random(20261219);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  auto pause = [&] { std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random))); };
  for (int round = 0; round < 200; ++round) {
    // A new recorder for each round, so the counts below belong to that round alone. It must
    // outlive the audio object, which is closed before the round ends.
    Recorder events;
    config_ = MakeConfig({{"audio.Format", "8K-16bit-linear"}});
    int status = -1;
    OutputCapture quiet;
    // Kept in a local and not in audio_, so TearDown does not close it; each round has to do so
    // itself.
    AudioControl *audio = AUDIO_Initialize(config_.get(), record_.get(), &events, check_, &status);
    ASSERT_EQ(status, VOXIRA_OK) << round;
    // Even rounds record plainly, odd rounds with endpointing.
    ASSERT_EQ(AUDIO_StartRecording(audio, round % 2), VOXIRA_OK) << round;
    pause();
    if (round % 5 != 4) {  // every fifth round closes while recording
      EXPECT_EQ(AUDIO_StopRecording(audio), VOXIRA_OK);
      ASSERT_TRUE(WaitUntilNotFilling(record_.get())) << round;
      // Playing is refused while the recording flag is up, so both the container and the flags
      // must have settled first.
      ASSERT_TRUE(WaitUntilIdle(audio)) << round;
      ASSERT_EQ(AUDIO_Play(audio, container.get(), 0, 0), VOXIRA_OK) << round;
      pause();
      if (round % 3 == 0) {
        // The playback may already be over after the pause. The kill returns OK in that case too,
        // and the done event has come or is still to come.
        EXPECT_EQ(AUDIO_KillPlayback(audio), VOXIRA_OK);
        EXPECT_TRUE(events.WaitFor(VOXIRA_EVENT_PLAYBACK_DONE, 1)) << round;
      }
    }
    // Reached in different states: still recording in rounds 4, 9, 14 and so on, after a kill in
    // others, and with playback possibly still running in the rest.
    EXPECT_EQ(AUDIO_Close(audio), VOXIRA_OK) << round;
    quiet.Stop();
    // At most one, not exactly one: a round closed while recording never played anything, and a
    // short recording may stop before any speech is found.
    EXPECT_LE(events.Count(VOXIRA_EVENT_PLAYBACK_DONE), 1) << round;
    EXPECT_LE(events.Count(VOXIRA_EVENT_START_OF_SPEECH), 1) << round;
    // The record container is shared by all rounds, and the next start is refused while it is
    // still filling.
    WaitUntilNotFilling(record_.get());
  }
}

}  // namespace
