// Reading a list of waveform files and pauses into a handle's container.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_container.h"
#include "client/requests/file_list.h"
#include "support/capture.h"
#include "support/client_fixture.h"

using mivra_test::ClientHandle;
using mivra_test::OutputCapture;
using mivra_test::WriteWav;

namespace {

// Lists of small generated files and pauses go through RtRec_ReadFileToFIFO, and the tests compare
// the sample count it reports and the messages it prints with what the lists should give. Where
// order matters, the container is read back sample by sample. The ramps used here hold no zeros,
// so the silence of a pause can be told from file data: Ramp(1000, 1) runs from 1 to 1000, and
// Ramp(2000, 3000) runs twice from 3000 to 3999.
std::vector<int16_t> Ramp(int count, int first) {
  std::vector<int16_t> out;
  for (int i = 0; i < count; ++i) out.push_back(static_cast<int16_t>(first + i % 1000));
  return out;
}

// The samples are copied into the vector before the buffer goes back to the container it came
// from, with the same count.
std::vector<int16_t> Contents(AudioContainer *container) {
  int count = 0;
  int16_t *samples = AudioContainer_GetWaveform(container, &count);
  std::vector<int16_t> out(samples, samples + count);
  AudioContainer_FreeWaveform(container, samples, count);
  return out;
}

class FileListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(handle_.get(), nullptr);
    a_ = handle_.dir().File("a.wav");
    b_ = handle_.dir().File("b.wav");
    WriteWav(a_, Ramp(1000, 1), 8000);
    WriteWav(b_, Ramp(2000, 3000), 8000);
  }
  // Reads a list for recording, as the 0 says, and returns the function's own status. Both output
  // streams are joined in err, so a test need not know which one carries a message.
  int Read(const std::string &list, int *samples, std::string *err = nullptr) {
    OutputCapture capture;
    int ok = RtRec_ReadFileToFIFO(handle_.get(), list.c_str(), 0, samples);
    capture.Stop();
    if (err != nullptr) *err = capture.err() + capture.out();
    return ok;
  }
  ClientHandle handle_{8000};
  std::string a_, b_;
};

TEST_F(FileListTest, FilesAndPausesFollowEachOtherInTheContainer) {
  int samples = 0;
  ASSERT_EQ(Read(a_ + " -pause:500\t" + b_, &samples), 1);
  // 1000 from the first file, 500 ms * 8 samples = 4000 of pause, and 2000 from the second file.
  EXPECT_EQ(samples, 7000);
  std::vector<int16_t> got = Contents(handle_.get()->record_container);
  ASSERT_EQ(got.size(), 7000u);
  std::vector<int16_t> a = Ramp(1000, 1), b = Ramp(2000, 3000);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), got.begin()));
  EXPECT_TRUE(std::all_of(got.begin() + 1000, got.begin() + 5000, [](int16_t s) { return s == 0; }));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), got.begin() + 5000));
  // A second list replaces the first.
  ASSERT_EQ(Read(b_, &samples), 1);
  EXPECT_EQ(samples, 2000);
}

TEST_F(FileListTest, BadItemsAreSkippedWithTheirMessage) {
  std::string rate16 = handle_.dir().File("wide.wav");
  WriteWav(rate16, Ramp(500, 1), 16000);
  // Every list ends with the good file, so a count of 1000 shows both that the bad item added
  // nothing and that reading went on after it.
  struct Case {
    std::string list;
    int samples;
    const char *message;
  } cases[] = {
      {rate16 + " " + a_, 1000, "because sampling rate 16000 disagrees with models 8000"},
      {handle_.dir().File("missing.wav") + " " + a_, 1000, "Couldn't read waveform file"},
      {"-pause:-5 " + a_, 1000, "Got a 0 or negative length pause, ignoring!"},
      {"-pause:3600001 " + a_, 1000, "Error reading file '-pause:3600001'"},
      {"-pause:zz " + a_, 1000, ""},  // no digits: a pause of 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.list);
    int samples = -1;
    std::string err;
    ASSERT_EQ(Read(c.list, &samples, &err), 1);
    EXPECT_EQ(samples, c.samples);
    // The empty message of the last row is found in any text, so that row tests the count alone.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST_F(FileListTest, RefusedListsLeaveNothingRead) {
  int samples = -1;
  std::string err;
  OutputCapture capture;
  // Called directly because Read takes a std::string and cannot pass a null list.
  EXPECT_EQ(RtRec_ReadFileToFIFO(handle_.get(), nullptr, 0, &samples), 0);
  capture.Stop();
  EXPECT_NE(capture.err().find("No input files!"), std::string::npos);
  // Too long a list or item is refused whole rather than cut into another path.
  EXPECT_EQ(Read(a_ + " " + std::string(kFileListMaxLength, 'x'), &samples, &err), 0);
  // The limit is inclusive: one character more is refused, while an item of exactly the limit
  // counts as a path, here one that adds no samples.
  EXPECT_EQ(Read(std::string(kFileListMaxItem + 1, 'y'), &samples, &err), 0);
  EXPECT_EQ(Read(std::string(kFileListMaxItem, 'y'), &samples, &err), 1);  // the longest item is read
  EXPECT_EQ(samples, 0);
  // A list of blanks alone is accepted as a list without items, unlike a null one.
  EXPECT_EQ(Read("   \t ", &samples), 1);
  EXPECT_EQ(samples, 0);
}

TEST_F(FileListTest, PlaybackListsGoToThePlaybackContainer) {
  int samples = 0;
  // The recording container is filled first, so its 2000 samples can show that the playback list
  // left it untouched.
  ASSERT_EQ(Read(b_, &samples), 1);
  OutputCapture capture;
  ASSERT_EQ(RtRec_ReadFileToFIFO(handle_.get(), a_.c_str(), 1, &samples), 1);
  EXPECT_EQ(samples, 1000);
  EXPECT_EQ(Contents(handle_.get()->record_container).size(), 2000u);
  EXPECT_EQ(Contents(handle_.get()->playback_container).size(), 1000u);
}

}  // namespace
