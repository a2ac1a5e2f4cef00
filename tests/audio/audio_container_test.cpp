/*
 * Exercises the AudioContainer calls through gtest: sizing and growth, chunked reads, clearing,
 * saving to SPHERE and RIFF files, copying out, and a producer thread running against a reader.
 * Samples come from an arithmetic ramp, so pieces appended separately can be compared with one
 * ramp covering the whole run. Refusals are judged by return value and often by the exact text on
 * standard error, so an OutputCapture is opened around the calls of interest and stopped before
 * its text is read. Calls whose growth messages don't matter are left outside the capture or have
 * their own. Return conventions differ: most calls give 1 for success, while the two file writers
 * give 0.
 */
#include "audio/audio_container.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio/waveform_file.h"
#include "audio/waveform_io.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/voxira_status.h"

using mivra_test::OutputCapture;
using mivra_test::ReadFile;
using mivra_test::TempDir;

namespace {

// The start argument lets separate appends join seamlessly: ramp(799), ramp(1, 799) and ramp(2000,
// 800) in sequence equal ramp(2800). Long ramps wrap around the 16-bit range, but since the step 7
// is odd, values don't repeat within 65536 samples, so a lost, doubled or swapped sample shows up
// in a comparison.
std::vector<int16_t> ramp(int n, int start = 0) {
  std::vector<int16_t> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>((start + i) * 7);
  return v;
}

// The text carries its own line ending: callers add "\n" when comparing with the whole captured
// text and leave it off when comparing with ErrLines(), which yields lines without it.
std::string err(const char *function, const std::string &text) {
  return std::string("NON-FATAL ERROR: ") + function + ": " + text;
}

std::string info(const char *function, const std::string &text) {
  return std::string("INFO: ") + function + ": " + text;
}

// Releases the container even when a failed ASSERT returns from the test early. unique_ptr skips
// its deleter for a null pointer, so a refused AudioContainer_New doesn't lead to a call of
// AudioContainer_Delete with null, which would print an error of its own.
struct ContainerDeleter {
  void operator()(AudioContainer *c) const { AudioContainer_Delete(c); }
};
using Owned = std::unique_ptr<AudioContainer, ContainerDeleter>;

TEST(AudioContainer, CreationFromSecondsAndRate) {
  Owned c(AudioContainer_New(0.1f, 8000));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(AudioContainerIsValid(c.get()), 1);
  // Capacity is seconds times rate, here 0.1 * 8000 = 800 samples, and the growth step starts out
  // equal to it.
  EXPECT_EQ(c->capacity, 800);
  EXPECT_EQ(c->growth, 800);
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->filling, 0);
  EXPECT_EQ(c->sampling_rate, 8000);
  Owned five(AudioContainer_New(5.0f, 16000));
  ASSERT_NE(five, nullptr);
  EXPECT_EQ(five->capacity, 80000);

  // The reported size is the product of the arguments, held at the largest int when it would
  // overflow, as with 1e30. Two negative arguments multiply to a plausible 8000 and must still be
  // refused, so testing the sign of the product alone is not enough.
  struct Case {
    float seconds;
    int rate;
    int reported;
  } refused[] = {
      {0.0f, 8000, 0}, {-1.0f, 8000, -8000}, {1.0f, 0, 0}, {-1.0f, -8000, 8000}, {1e30f, 8000, 2147483647}};
  for (const Case &r : refused) {
    OutputCapture capture;
    EXPECT_EQ(AudioContainer_New(r.seconds, r.rate), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.err(),
              err("AudioContainer_New", "Couldn't allocate AudioContainer data buffer of size " +
                                            std::to_string(r.reported) + "!\n"));
  }
  EXPECT_EQ(AudioContainerIsValid(nullptr), 0);
  AudioContainer fake;  // never given its mark
  EXPECT_EQ(AudioContainerIsValid(&fake), 0);
}

TEST(AudioContainer, GrowthKeepsTheCountBelowTheCapacity) {
  Owned c(AudioContainer_New(0.1f, 8000));
  ASSERT_NE(c, nullptr);
  {
    OutputCapture capture;
    // One sample short of the capacity: 799 is still below 800, so no resize and no message is
    // expected.
    ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(799).data(), 799), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(), "");
    EXPECT_EQ(c->capacity, 800);
  }
  {
    OutputCapture capture;
    // This append would bring the count to exactly 800. Full counts as too full, so the buffer
    // grows by its step of 800 to 1600 even though the sample would have fitted.
    ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(1, 799).data(), 1), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(),
              info("AudioContainer_resize", "Resized AudioContainer from 800 to 1600 samples\n"));
    EXPECT_EQ(c->capacity, 1600);
    EXPECT_EQ(c->count, 800);
  }
  // A step no larger than the append grows by twice the append.
  OutputCapture capture;
  // Here 800 + 2000 exceeds 1600 and the step of 800 is smaller than the append, so the buffer
  // grows by 2 * 2000 to 5600. The fresh container below covers the equal case: a step of 800 and
  // an append of 800 give 800 + 1600 = 2400.
  ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(2000, 800).data(), 2000), 1);
  Owned fresh(AudioContainer_New(0.1f, 8000));
  ASSERT_EQ(AudioContainer_AddData(fresh.get(), ramp(800).data(), 800), 1);
  capture.Stop();
  EXPECT_EQ(c->capacity, 1600 + 4000);
  EXPECT_EQ(c->count, 2800);
  EXPECT_EQ(fresh->capacity, 2400);
  EXPECT_EQ(std::vector<int16_t>(c->samples, c->samples + c->count), ramp(2800));
  // The grown part past the count holds zeros.
  for (int i = c->count; i < c->capacity; ++i) ASSERT_EQ(c->samples[i], 0);

  // Nothing to add is fine; a negative count or a missing buffer is not.
  EXPECT_EQ(AudioContainer_AddData(c.get(), nullptr, 0), 1);
  OutputCapture refusals;
  EXPECT_EQ(AudioContainer_AddData(c.get(), ramp(1).data(), -5), 0);
  EXPECT_EQ(AudioContainer_AddData(c.get(), nullptr, 5), 0);
  EXPECT_EQ(AudioContainer_AddData(nullptr, ramp(1).data(), 1), 0);
  refusals.Stop();
  EXPECT_EQ(refusals.ErrLines().size(), 3u);
  EXPECT_EQ(c->count, 2800);
}

TEST(AudioContainer, GrowthBeyondTheLimitIsRefused) {
  Owned c(AudioContainer_New(0.1f, 8000));
  ASSERT_NE(c, nullptr);
  std::vector<int16_t> one(1, 5);
  // The limit is checked before anything is allocated, so a huge count with a small buffer is safe.
  OutputCapture capture;
  // The wanted capacity is 800 + 2 * 2000000000 = 4000000800, beyond a 32-bit int, and the message
  // must show that number unwrapped. The vector holds a single sample, so copying before the
  // refusal would read far outside it.
  EXPECT_EQ(AudioContainer_AddData(c.get(), one.data(), 2000000000), 0);
  capture.Stop();
  std::vector<std::string> lines = capture.ErrLines();
  // One failure gives two lines, innermost first: the resize reports why, then the append reports
  // that it dropped the samples.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "NON-FATAL ERROR: AudioContainer_resize: Couldn't realloc data buffer from 800 to 4000000800 "
            "(short) samples, leaving it unchanged!");
  EXPECT_EQ(lines[1],
            "NON-FATAL ERROR: AudioContainer_AddData: Couldn't resize data buffer, not adding samples!!!");
  EXPECT_EQ(c->count, 0);
  EXPECT_EQ(c->capacity, 800);
}

TEST(AudioContainer, ChunkReads) {
  Owned c(AudioContainer_New(0.01f, 8000));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(50).data(), 50), 1);
  int16_t buffer[10];
  int got = -1;
  // With 50 samples stored, a read at 45 for 10 copies 5 and succeeds. An offset at or past the
  // count fails, even for a maximum of 0, while a maximum of 0 at a valid offset succeeds with
  // nothing copied. A negative offset or maximum fails.
  struct Case {
    int offset;
    int max;
    int result;
    int copied;
  } cases[] = {{0, 10, 1, 10}, {45, 10, 1, 5}, {47, 10, 1, 3}, {49, 1, 1, 1},
               {50, 10, 0, 0}, {51, 10, 0, 0}, {-1, 10, 0, 0}, {0, 0, 1, 0},
               {50, 0, 0, 0}, {0, -1, 0, 0}};
  for (const Case &k : cases) {
    // The ramp used here has no negative values and padding is 0, so a remaining -1 marks an
    // element the call left alone.
    std::vector<int16_t> out(10, -1);
    got = -1;
    EXPECT_EQ(AudioContainer_GetChunk(c.get(), out.data(), k.max, k.offset, &got), k.result) << k.offset;
    EXPECT_EQ(got, k.copied) << k.offset;
    for (int i = 0; i < k.copied; ++i) EXPECT_EQ(out[i], (k.offset + i) * 7);
    // After a refusal only the zero count is checked; the contents of the buffer are not part of
    // what is tested.
    if (k.result == 1) {
      for (int i = k.copied; i < k.max; ++i) EXPECT_EQ(out[i], 0) << "zero-filled past the samples";
      for (int i = k.max; i < 10; ++i) EXPECT_EQ(out[i], -1) << "nothing past the maximum";
    }
  }
  OutputCapture capture;
  EXPECT_EQ(AudioContainer_GetChunk(c.get(), buffer, 10, 0, nullptr), 0);
  EXPECT_EQ(AudioContainer_GetChunk(c.get(), nullptr, 10, 0, &got), 0);
  EXPECT_EQ(got, 0);
  // A non-zero value beforehand shows that the call itself resets the count when the container is
  // missing.
  got = 3;
  EXPECT_EQ(AudioContainer_GetChunk(nullptr, buffer, 10, 0, &got), 0);
  EXPECT_EQ(got, 0);
  capture.Stop();
  std::vector<std::string> lines = capture.ErrLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "NON-FATAL ERROR: AudioContainer_GetChunk: Invalid pointer to num_samples_read!");
  EXPECT_EQ(lines[1], "NON-FATAL ERROR: AudioContainer_GetChunk: No input chunk!");
  EXPECT_EQ(lines[2], "NON-FATAL ERROR: AudioContainer_GetChunk: Invalid input AudioContainer!");
}

TEST(AudioContainer, CountFillingAndClearing) {
  Owned c(AudioContainer_New(0.01f, 8000));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(30).data(), 30), 1);
  int n = -1, filling = -1;
  EXPECT_EQ(AudioContainer_GetNumSamples(c.get(), &n), 1);
  EXPECT_EQ(n, 30);
  EXPECT_EQ(AudioContainer_SetFilling(c.get(), 1), 1);
  EXPECT_EQ(AudioContainer_GetFilling(c.get(), &filling), 1);
  EXPECT_EQ(filling, 1);
  // Set directly so that the reset to 0 by the clear can be observed.
  c->read_offset = 12;

  OutputCapture capture;
  // Clearing during filling is reported as an error yet still carried out: the call returns 1,
  // lowers the flag, and resets the count and read offset. A second clear therefore finds the flag
  // down and prints nothing.
  EXPECT_EQ(AudioContainer_ClearForWrite(c.get()), 1);
  capture.Stop();
  EXPECT_EQ(capture.err(), err("AudioContainer_ClearForWrite",
                               "Container is still being filled, Clearing it is an error!\n"));
  EXPECT_EQ(AudioContainer_GetFilling(c.get(), &filling), 1);
  EXPECT_EQ(filling, 0);
  EXPECT_EQ(AudioContainer_GetNumSamples(c.get(), &n), 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(c->read_offset, 0);
  // The whole capacity is zeroed, not just the 30 samples that had been added.
  for (int i = 0; i < c->capacity; ++i) ASSERT_EQ(c->samples[i], 0);
  OutputCapture quiet;
  EXPECT_EQ(AudioContainer_ClearForWrite(c.get()), 1);
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");

  OutputCapture invalid;
  n = 5;
  filling = 5;
  EXPECT_EQ(AudioContainer_GetNumSamples(nullptr, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(AudioContainer_GetFilling(nullptr, &filling), 0);
  EXPECT_EQ(filling, 0);
  EXPECT_EQ(AudioContainer_GetNumSamples(c.get(), nullptr), 0);
  // The one refusal in this group that is silent: seven calls fail but only six lines are expected
  // below.
  EXPECT_EQ(AudioContainer_GetFilling(c.get(), nullptr), 0);
  EXPECT_EQ(AudioContainer_SetFilling(nullptr, 1), 0);
  EXPECT_EQ(AudioContainer_ClearForWrite(nullptr), 0);
  EXPECT_EQ(AudioContainer_Delete(nullptr), 0);
  invalid.Stop();
  std::vector<std::string> lines = invalid.ErrLines();
  std::vector<std::string> expected = {
      "NON-FATAL ERROR: AudioContainer_GetNumSamples: Invalid input AudioContainer!",
      "NON-FATAL ERROR: AudioContainer_GetFilling: Invalid input AudioContainer!",
      "NON-FATAL ERROR: AudioContainer_GetNumSamples: Invalid pointer to num_samples_available!",
      "NON-FATAL ERROR: AudioContainer_SetFilling: Invalid input AudioContainer!",
      "NON-FATAL ERROR: AudioContainer_ClearForWrite: Invalid input AudioContainer!",
      "NON-FATAL ERROR: AudioContainer_Delete: Invalid input AudioContainer!",
  };
  EXPECT_EQ(lines, expected);
}

// The SPHERE name replaces the last extension with .wv1, or adds it if there is none; the RIFF
// name keeps an existing extension and adds .wav only when there is none. Only a dot in the final
// path component counts, so my.dir/utt00 has no extension. A leading dot does count, which turns
// .hidden into .wv1.
TEST(AudioContainer, FileNames) {
  struct Case {
    const char *given;
    const char *sphere;
    const char *riff;
  } cases[] = {
      {"utt01.wav", "utt01.wv1", "utt01.wav"},
      {"utt01", "utt01.wv1", "utt01.wav"},
      {"utt01.raw", "utt01.wv1", "utt01.raw"},
      {"a.b.c", "a.b.wv1", "a.b.c"},
      {"./rec/utt00", "./rec/utt00.wv1", "./rec/utt00.wav"},
      {"./rec/utt00.wav", "./rec/utt00.wv1", "./rec/utt00.wav"},
      {"my.dir/utt00", "my.dir/utt00.wv1", "my.dir/utt00.wav"},
      {"../x/.hidden", "../x/.wv1", "../x/.hidden"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(AudioContainerSphereFileName(c.given), c.sphere) << c.given;
    EXPECT_EQ(AudioContainerRiffFileName(c.given), c.riff) << c.given;
  }
}

TEST(AudioContainer, SavesSphereAndRiffFiles) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "my.dir");
  Owned c(AudioContainer_New(0.05f, 8000));
  ASSERT_NE(c, nullptr);
  // Runs from -3500 to 3493, so the round trip covers both signs.
  std::vector<int16_t> samples = ramp(1000, -500);
  ASSERT_EQ(AudioContainer_AddData(c.get(), samples.data(), 1000), 1);

  // The expected size is the header, 1024 bytes for SPHERE or 44 for RIFF, plus 1000 samples of
  // two bytes.
  struct Case {
    std::string given;
    bool sphere;
    std::string written;
    std::size_t size;
  } cases[] = {
      {dir.File("my.dir/utt01.wav"), true, dir.File("my.dir/utt01.wv1"), 1024 + 2000},
      {dir.File("my.dir/utt01"), true, dir.File("my.dir/utt01.wv1"), 1024 + 2000},
      {dir.File("my.dir/utt02"), false, dir.File("my.dir/utt02.wav"), 44 + 2000},
      {dir.File("my.dir/utt03.raw"), false, dir.File("my.dir/utt03.raw"), 44 + 2000},
  };
  for (const Case &k : cases) {
    // The first two cases write the same .wv1 file; without the removal, the second could pass on
    // what the first left behind.
    std::filesystem::remove(k.written);
    OutputCapture capture;
    int result = k.sphere ? AudioContainer_WriteSphereFile(c.get(), k.given.c_str())
                          : AudioContainer_WriteRiffFile(c.get(), k.given.c_str());
    capture.Stop();
    EXPECT_EQ(result, 0) << k.given;
    const char *function = k.sphere ? "AudioContainer_WriteSphereFile" : "AudioContainer_WriteRiffFile";
    EXPECT_EQ(capture.err(), info(function, "Wrote 1000 samples to '" + k.written + "'.\n"));
    ASSERT_EQ(ReadFile(k.written).size(), k.size) << k.written;
    EXPECT_EQ(k.sphere ? IsSphereFile(k.written.c_str()) : IsRiffFile(k.written.c_str()), 1);
    int rate = 0, count = 0;
    int16_t *back = ReadLinearWaveformFile(k.written.c_str(), &rate, &count, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(std::vector<int16_t>(back, back + count), samples);
    // The buffer returned by the reader belongs to the caller and is released with free, not
    // delete.
    std::free(back);
  }
  // No name: nothing is written and all is well.
  EXPECT_EQ(AudioContainer_WriteSphereFile(c.get(), ""), 0);
  EXPECT_EQ(AudioContainer_WriteRiffFile(c.get(), nullptr), 0);
}

TEST(AudioContainer, RefusedSaves) {
  TempDir dir;
  Owned c(AudioContainer_New(0.05f, 8000));
  ASSERT_NE(c, nullptr);
  std::string name = dir.File("u");
  OutputCapture capture;
  EXPECT_EQ(AudioContainer_WriteRiffFile(c.get(), name.c_str()), 1);  // empty
  // 100 samples stay well below the capacity of 400, so no growth message slips into the exact
  // list of expected lines.
  ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(100).data(), 100), 1);
  AudioContainer_SetFilling(c.get(), 1);
  EXPECT_EQ(AudioContainer_WriteSphereFile(c.get(), name.c_str()), 1);
  // The flag has to come down again, or the saves into the missing directory would be refused for
  // filling before the path is tried.
  AudioContainer_SetFilling(c.get(), 0);
  std::string nowhere = dir.File("no/such/dir/u");
  EXPECT_EQ(AudioContainer_WriteSphereFile(c.get(), nowhere.c_str()), 1);
  EXPECT_EQ(AudioContainer_WriteRiffFile(c.get(), nowhere.c_str()), 1);
  // A missing container has its own status code, unlike the plain 1 given by the other refused
  // saves.
  EXPECT_EQ(AudioContainer_WriteRiffFile(nullptr, name.c_str()), VOXIRA_INVALID_OBJECT);
  EXPECT_EQ(AudioContainer_WriteSphereFile(nullptr, name.c_str()), VOXIRA_INVALID_OBJECT);
  capture.Stop();
  std::vector<std::string> expected = {
      err("AudioContainer_WriteRiffFile", "Container is empty!"),
      err("AudioContainer_WriteSphereFile", "Container is still being filled, Can't write to file!"),
      err("AudioContainer_WriteSphereFile", "Error saving SPHERE file '" + nowhere + ".wv1'"),
      err("AudioContainer_WriteRiffFile", "Error saving RIFF file '" + nowhere + ".wav'"),
      err("AudioContainer_WriteRiffFile", "Invalid input AudioContainer!"),
      err("AudioContainer_WriteSphereFile", "Invalid input AudioContainer!"),
  };
  EXPECT_EQ(capture.ErrLines(), expected);
  EXPECT_FALSE(std::filesystem::exists(name + ".wav"));
  EXPECT_FALSE(std::filesystem::exists(name + ".wv1"));
}

// A disk that takes only part of the recording: the save is a failure, not "Wrote ...".
TEST(AudioContainer, PartialSaveIsAFailure) {
  TempDir dir;
  Owned c(AudioContainer_New(1.0f, 16000));
  ASSERT_NE(c, nullptr);
  std::vector<int16_t> samples = ramp(16000);
  ASSERT_EQ(AudioContainer_AddData(c.get(), samples.data(), 16000), 1);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
  // write fail with an error that the save has to notice.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards without privileges. The
  // full file would take 44 + 32000 bytes, so 10000 cuts it off in the middle of the samples.
  small.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string name = dir.File("part.wav");
  OutputCapture capture;
  int result = AudioContainer_WriteRiffFile(c.get(), name.c_str());
  capture.Stop();
  // The limit and handler apply to the whole process, so they are restored before any check. An
  // ASSERT between setting and restoring them would return early and leave later tests limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(capture.err(), err("AudioContainer_WriteRiffFile", "Error saving RIFF file '" + name + "'\n"));
}

TEST(AudioContainer, CopyingOut) {
  Owned c(AudioContainer_New(0.01f, 8000));
  ASSERT_NE(c, nullptr);
  int n = -1;
  OutputCapture capture;
  EXPECT_EQ(AudioContainer_GetWaveform(c.get(), &n), nullptr);
  capture.Stop();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(capture.err(), err("AudioContainer_GetWaveform", "AudioContainer is empty!\n"));
  ASSERT_EQ(AudioContainer_AddData(c.get(), ramp(123).data(), 123), 1);
  int16_t *copy = AudioContainer_GetWaveform(c.get(), &n);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(n, 123);
  EXPECT_EQ(std::vector<int16_t>(copy, copy + n), ramp(123));
  EXPECT_NE(copy, c->samples);
  // A zero count or a null pointer is refused, and the copy must survive that, since the same
  // pointer is released for real by the third call with its matching count.
  EXPECT_EQ(AudioContainer_FreeWaveform(c.get(), copy, 0), 0);
  EXPECT_EQ(AudioContainer_FreeWaveform(c.get(), nullptr, n), 0);
  EXPECT_EQ(AudioContainer_FreeWaveform(c.get(), copy, n), 1);
  EXPECT_EQ(AudioContainer_GetWaveform(nullptr, &n), nullptr);
  EXPECT_EQ(AudioContainer_GetWaveform(c.get(), nullptr), nullptr);
}

// A producer appends chunks of varying size while a reader drains by offset until the filling flag
// is down and nothing is left; the reader must see exactly what was appended, in order.
TEST(AudioContainer, ProducerAndConsumerThreads) {
  for (int round = 0; round < 20; ++round) {
    Owned c(AudioContainer_New(0.01f, 8000));  // small, so that it grows while being read
    ASSERT_NE(c, nullptr);
    const int total = 60000;
    std::vector<int16_t> source = ramp(total, round);
    // Raised before the thread starts; otherwise the reader could find an empty container with the
    // flag down and stop at once.
    ASSERT_EQ(AudioContainer_SetFilling(c.get(), 1), 1);
    std::atomic<bool> producer_ok{true};
    OutputCapture quiet;  // the growth messages
    std::thread producer([&] {
      // Seeded with the round number, so the chunk sizes, 1 to 700 samples, are the same on each
      // run even though the thread timing is not.
      std::mt19937 random(static_cast<unsigned>(round));
      int sent = 0;
      while (sent < total) {
        int n = std::min(total - sent, static_cast<int>(random() % 700) + 1);
        // Recorded instead of asserted: a failed ASSERT would only leave the lambda, skip lowering
        // the flag and keep the reader looping forever.
        if (AudioContainer_AddData(c.get(), source.data() + sent, n) != 1) producer_ok = false;
        sent += n;
        if (random() % 4 == 0) std::this_thread::yield();
      }
      AudioContainer_SetFilling(c.get(), 0);
    });
    std::vector<int16_t> received;
    int16_t chunk[333];
    int offset = 0;
    for (;;) {
      int filling = 0, got = 0;
      // The flag must be read before the chunk. In the other order, the producer could append its
      // last samples and lower the flag between a failed read and the flag check, and the reader
      // would stop with samples still waiting.
      AudioContainer_GetFilling(c.get(), &filling);
      if (AudioContainer_GetChunk(c.get(), chunk, 333, offset, &got) == 1) {
        // Only the samples actually copied are kept; a short read pads the rest of the chunk with
        // zeros, which would corrupt the sequence.
        received.insert(received.end(), chunk, chunk + got);
        offset += got;
      } else if (!filling) {
        break;  // the flag was down before this read: everything had arrived
      } else {
        std::this_thread::yield();
      }
    }
    // Joined ahead of the ASSERTs, because returning with a joinable thread would terminate the
    // program, and ahead of the stop so that the producer's last growth messages are still
    // captured.
    producer.join();
    quiet.Stop();
    ASSERT_TRUE(producer_ok);
    ASSERT_EQ(received.size(), source.size()) << "round " << round;
    ASSERT_EQ(received, source) << "round " << round;
  }
}

}  // namespace
