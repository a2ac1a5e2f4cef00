// Phone posteriors look ahead of the search by the window size - 1 frames; at the end of the
// utterance those frames never come, and the frames still waiting for them must be decoded with
// the window cut to the frames there are. Decodes of the bundled recording over the shipped
// 16 kHz package, whose last word ends a few frames before the recording does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "audio/waveform_io.h"
#include "client/results/rec_result.h"
#include "client/results/rec_result_read.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "recognizer/object/rec_object.h"
#include "recognizer/pass/pass_engines.h"
#include "support/package_decoding.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

using mivra_test::Answer;
using mivra_test::PackageConfig;
using mivra_test::PackageRecognizer;
using mivra_test::Samples;

constexpr int kFrameSamples = 160;

class PprUtteranceEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    PassInstallEngines(nullptr);
    set_message_level(0);
    const std::string path = mivra_test::RepositoryDir() + "/packages/samples/six-four-one.wav";
    int count = 0;
    int16_t *data = ReadLinearWaveformFile(path.c_str(), &samples_.rate, &count, nullptr);
    if (data != nullptr) samples_.values.assign(data, data + count);
    std::free(data);
  }
  void TearDown() override { set_message_level(4); }

  // A decode with the package's settings and `settings` on top.
  Answer Decode(const Samples &samples, std::vector<std::string> settings) {
    settings.push_back("rec.GenConfidence=FALSE");
    int status = 0;
    auto config = PackageConfig("digits-16k", mivra_test::GrammarNodes("digits", "digits-16k"), settings, &status);
    if (config == nullptr) return {"<no configuration " + std::to_string(status) + ">"};
    PackageRecognizer recognizer(config.get());
    if (!recognizer.ok()) return {"<no recognizer " + std::to_string(recognizer.status()) + ">"};
    return recognizer.Decode(samples);
  }

  // The last frame of the last word of a decode without posteriors, from its segmentation.
  int LastWordEnd(const Samples &samples) {
    int status = 0;
    auto config = PackageConfig("digits-16k", mivra_test::GrammarNodes("digits", "digits-16k"),
                                {"rec.GenConfidence=FALSE", "rec.PPR=FALSE", "rec.SegmentResults=1"}, &status);
    if (config == nullptr) return -1;
    PackageRecognizer recognizer(config.get());
    if (!recognizer.ok()) return -1;
    RecResult *result = RecResultNew();
    RecStartUtterance(recognizer.object(), ".main", 0);
    RecProcessAllLinearSamples(recognizer.object(), samples.values.data(), static_cast<int>(samples.values.size()),
                               samples.rate);
    RecEndUtterance(recognizer.object(), result);
    SegmentInfo *info = SegmentInfoNew(16);
    int end = -1, words = 0;
    if (RecResultSegmentInfo(result, 0, info) == VOXIRA_OK && SegmentInfoGetNumWords(info, &words) == VOXIRA_OK &&
        words > 0) {
      Segment *segment = nullptr;
      if (SegmentInfoGetWordSegment(info, words - 1, &segment) == VOXIRA_OK) SegmentGetEnd(segment, &end);
    }
    SegmentInfoDelete(info);
    RecResultDelete(result);
    return end;
  }

  Samples samples_;
};

std::vector<std::string> Pruning(int window, const char *threshold) {
  return {"rec.PPR=TRUE",
          "rec.pass1.gp.ppr_startup_pruning=TRUE",
          "rec.pass1.gp.ppr_standard_pruning=TRUE",
          "rec.pass1.gp.ppr_window_size=" + std::to_string(window),
          std::string("rec.pass1.gp.ppr_startup_pruning_threshold=") + threshold,
          std::string("rec.pass1.gp.ppr_standard_pruning_threshold=") + threshold};
}

TEST_F(PprUtteranceEnd, LastFramesAreDecodedWhateverTheWindow) {
  ASSERT_EQ(samples_.rate, 16000);
  const int end = LastWordEnd(samples_);
  ASSERT_GT(end, 60);
  // The recording ends a few frames after its last word: fewer than a long window looks ahead.
  const int frames = static_cast<int>(samples_.values.size()) / kFrameSamples;
  ASSERT_LT(frames - end, 20);
  const Answer plain = Decode(samples_, {"rec.PPR=FALSE"});
  ASSERT_EQ(plain.text, "six four one");
  for (int window : {2, 20, 40, 50}) {
    SCOPED_TRACE(window);
    // A threshold of 0 prunes nothing: the decode must be the plain one, frame for frame.
    const Answer unpruned = Decode(samples_, Pruning(window, "0"));
    EXPECT_EQ(unpruned.text, plain.text);
    EXPECT_EQ(unpruned.frames, plain.frames);
    EXPECT_EQ(unpruned.probability, plain.probability);
  }
  // A window longer than the trailing silence at the default threshold: the last word is there.
  for (int window : {40, 50}) EXPECT_EQ(Decode(samples_, Pruning(window, "1e-5")).text, plain.text) << window;
}

}  // namespace
