// The recognizer object over a shipped package and the digits grammar the build compiles for it,
// fed as the client feeds it: the bundled recording in 100 ms blocks, endpointing off.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_copy.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "platform/environment.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/voxira_status.h"

using mivra_test::ConfigPtr;

namespace {

// The macro must expand to a string literal, as it is joined to the suffix at compile time; the
// paths built from it climb two levels from the test data directory.
const std::string kRepository = MIVRA_TEST_DATA_DIR "/../..";

struct Fixture {
  const char *file, *words;
};
// The words are compared as one whole string with what Decode returns, so spacing and order count
// too.
const Fixture kDitherFixture = {"reserved-voice-dither.wav", "one five two six"};

struct ResultDeleter {
  void operator()(RecResult *result) const { RecResultDelete(result); }
};
using ResultPtr = std::unique_ptr<RecResult, ResultDeleter>;

struct Samples {
  std::vector<short> values;
  int rate = 0;
};

Samples Read(const std::string &path) {
  Samples s;
  int count = 0;
  int16_t *data = ReadLinearWaveformFile(path.c_str(), &s.rate, &count, nullptr);
  // The samples are copied so that the C buffer can be freed at once. A null buffer leaves values
  // empty, and free accepts null.
  if (data != nullptr) s.values.assign(data, data + count);
  std::free(data);
  return s;
}

class BundledRecording : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves SetUp early; the test body is then skipped, but TearDown still
  // runs.
  void SetUp() override {
    PassInstallEngines(nullptr);
    set_message_level(0);
    int status = -1;
    config_.reset(VoxiraConfigBuild((kRepository + "/packages/digits-16k").c_str(), &status));
    ASSERT_NE(config_, nullptr) << status;
    const std::string grammar = "rec.pass1.gp.NodeArray=" + std::string(MIVRA_BINARY_DIR) + "/grammars/digits-digits-16k.nodes";
    std::vector<std::string> settings = {grammar, "package.NumGrammars=1", "package.GrammarName0=.main",
                                         "rec.SegmentResults=1"};
    // The pointers refer to the strings' own storage, so settings must neither change nor go out
    // of scope before the call below has read them.
    std::vector<char *> args;
    for (std::string &s : settings) args.push_back(s.data());
    int count = static_cast<int>(args.size());
    // release empties config_ before the call, so reset has no old pointer to delete and simply
    // takes ownership of the one returned. Passing get() instead would make reset delete the old
    // configuration after the call had already worked on it.
    config_.reset(VoxiraConfigFromStringArray(config_.release(), &count, args.data(), "test", 0, 0, 0, &status));
    ASSERT_NE(config_, nullptr) << status;
    object_ = RecNewObject(&pool_, config_.get(), &status);
    ASSERT_NE(object_, nullptr) << status;
  }
  // object_ is still null when SetUp stopped early. The object goes first because it was made from
  // pool_ and config_, which are members and live until the fixture itself is destroyed.
  void TearDown() override {
    if (object_ != nullptr) RecDeleteObject(object_);
    set_message_level(4);
  }

  // One utterance; the answer's text, or a description of the failure.
  std::string Decode(const Samples &samples, RecResult *result) {
    // Failures come back as text in angle brackets, which can't equal an expected word string, so
    // one comparison in the test covers both a wrong answer and a refused call, and its message
    // shows which step failed.
    if (RecStartUtterance(object_, ".main", 0) != VOXIRA_OK) return "<start failed>";
    // At 16000 samples a second a block is 1600 samples. The rate must be at least 10 when there
    // are samples, or the block would be 0 and the loop would not advance.
    const int block = samples.rate / 10;
    for (std::size_t at = 0; at < samples.values.size(); at += static_cast<std::size_t>(block)) {
      // The last block may be short: 4000 samples at 16000 go in as 1600, 1600 and 800.
      const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), samples.values.size() - at));
      if (RecProcessAllLinearSamples(object_, samples.values.data() + at, n, samples.rate) != VOXIRA_OK)
        return "<samples refused>";
    }
    if (RecEndUtterance(object_, result) != VOXIRA_OK) return "<end failed>";
    char text[1024] = "";
    if (RecResultString(result, 0, text, sizeof text) != VOXIRA_OK) return "<no answer>";
    return text;
  }

  ResourcePool pool_;
  ConfigPtr config_;
  RecObject *object_ = nullptr;
};

TEST_F(BundledRecording, IsRecognisedWithItsWordsInOrderInTheSegmentation) {
  const Samples samples = Read(kRepository + "/packages/samples/six-four-one.wav");
  ASSERT_EQ(samples.rate, 16000);
  ResultPtr result(RecResultNew());
  ASSERT_EQ(Decode(samples, result.get()), "six four one");
  EXPECT_FALSE(platform_env_override_has("VOXIRA_PACKAGE"));

  std::unique_ptr<SegmentInfo, int (*)(SegmentInfo *)> info(SegmentInfoNew(16), SegmentInfoDelete);
  ASSERT_EQ(RecResultSegmentInfo(result.get(), 0, info.get()), VOXIRA_OK);
  int words = 0;
  ASSERT_EQ(SegmentInfoGetNumWords(info.get(), &words), VOXIRA_OK);
  std::vector<std::string> spoken;
  // A frame is counted as 160 samples, so a second at 16000 makes 100 frames; a partial frame at
  // the end is dropped by the division.
  const int total_frames = static_cast<int>(samples.values.size()) / 160;
  // Starting at -1 lets the first segment begin at frame 0 under the strict comparison below.
  int previous_end = -1;
  for (int w = 0; w < words; ++w) {
    Segment *segment = nullptr;
    ASSERT_EQ(SegmentInfoGetWordSegment(info.get(), w, &segment), VOXIRA_OK);
    char name[64] = "";
    int start = 0, end = 0;
    SegmentGetName(segment, name, sizeof name);
    SegmentGetStart(segment, &start);
    SegmentGetEnd(segment, &end);
    // Segments may leave gaps but may not share a frame: after one that ends at 41, the next must
    // start at 42 or later.
    EXPECT_GT(start, previous_end) << name;
    EXPECT_GE(end, start) << name;
    EXPECT_LE(end, total_frames) << name;
    previous_end = end;
    // Segments whose name begins with a hyphen are kept out of the word list, though their times
    // have been checked like the others.
    if (name[0] != '-') spoken.push_back(name);
  }
  EXPECT_EQ(spoken, (std::vector<std::string>{"six", "four", "one"}));
}

// A voice the package never heard, over the least floor a real recording carries (+-1 of
// dither in the pads and under the speech): a package trained on digital zeros alone inserts
// words at both ends. The fixture is an utterance of
//   tools/corpus/make_corpus.py --out DIR --count 8 --seed 4201 --voices eval --rates 16000 \
//       --words digits --max-words 4 --floor dither
TEST_F(BundledRecording, AReservedVoiceOverADitherFloorIsRecognised) {
  const Samples samples = Read(std::string(MIVRA_TEST_DATA_DIR) + "/end-to-end/" + kDitherFixture.file);
  ASSERT_EQ(samples.rate, 16000);
  // The floor is there: no stretch of digital silence in the pads.
  int zeros = 0, longest = 0;
  // zeros is the length of the current run and falls back to 0 at a non-zero sample. For 0, 0, 5,
  // 0 it goes 1, 2, 0, 1, and longest ends at 2.
  for (short v : samples.values) longest = std::max(longest, zeros = v == 0 ? zeros + 1 : 0);
  EXPECT_LT(longest, 160);
  ResultPtr result(RecResultNew());
  EXPECT_EQ(Decode(samples, result.get()), kDitherFixture.words);
}

TEST_F(BundledRecording, ACopyOfTheResultSurvivesTheNextDecode) {
  const Samples samples = Read(kRepository + "/packages/samples/six-four-one.wav");
  // The copy needs a result object of its own, since the second decode writes into the first one
  // again.
  ResultPtr result(RecResultNew()), copy(RecResultNew());
  ASSERT_EQ(Decode(samples, result.get()), "six four one");
  ASSERT_EQ(RecResultCopy(result.get(), copy.get()), VOXIRA_OK);
  // The second utterance is the first half second only: silence and the start of "six".
  Samples part = samples;
  part.values.resize(8000);
  // The returned text is ignored: half a second may give any answer, and the call is here only to
  // reuse the object and result after the copy was taken.
  Decode(part, result.get());
  char text[1024] = "";
  ASSERT_EQ(RecResultString(copy.get(), 0, text, sizeof text), VOXIRA_OK);
  EXPECT_STREQ(text, "six four one");
  std::unique_ptr<SegmentInfo, int (*)(SegmentInfo *)> info(SegmentInfoNew(16), SegmentInfoDelete);
  ASSERT_EQ(RecResultSegmentInfo(copy.get(), 0, info.get()), VOXIRA_OK);
  int words = 0;
  ASSERT_EQ(SegmentInfoGetNumWords(info.get(), &words), VOXIRA_OK);
  // A lower bound, because the count can include hyphen-named segments besides the three spoken
  // words.
  EXPECT_GE(words, 3);
}

TEST_F(BundledRecording, TheSameRecordingDecodesTheSameTwice) {
  const Samples samples = Read(kRepository + "/packages/samples/six-four-one.wav");
  ResultPtr first(RecResultNew()), second(RecResultNew());
  ASSERT_EQ(Decode(samples, first.get()), "six four one");
  // The same recognizer object is used again without a rebuild, so state left over from the first
  // utterance could show up as a different text or total.
  ASSERT_EQ(Decode(samples, second.get()), "six four one");
  int p1 = 0, p2 = 0;
  RecResultTotalProbability(first.get(), 0, &p1);
  RecResultTotalProbability(second.get(), 0, &p2);
  EXPECT_EQ(p1, p2);
}

}  // namespace
