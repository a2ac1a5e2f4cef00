// The AUDIOCHECK paragraph of a request, over an analyser whose results are set by hand.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "audio/audio_check.h"
#include "client/requests/audio_check_summary.h"

namespace {

// A fixture fills an AudioCheck record with fixed results, and each test compares the paragraph
// that RtRecAudioCheckSummary makes of it with the expected text. No audio passes through the
// analyser, so any difference comes from the formatting alone. Tests change just the fields they
// are about before asking for the text, and the record is deleted after each test. A record whose
// results_valid is 0 gives one fixed sentence in place of the paragraph.
class SummaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int status = -1;
    check_ = AudioCheckNew(8000, 205, 80, &status);
    ASSERT_NE(check_, nullptr);
    AudioCheck &c = *check_;
    c.results_valid = 1;
    c.truncation = 2;
    c.level = 1;
    // These have more digits than the text shows, so rounding to two places is tested too:
    // 1234.567 prints as 1234.57 and 20.004 as 20.00.
    c.rms = 1234.567;
    c.snr = 20.004;
    c.duration = 1.5f;
    c.max_sample_value = 30000;
    c.min_sample_value = -29000;
    c.dc_offset = -3;
    c.num_clipped = 7;
    c.num_samples = 12000;
    // The speech share is taken over both kinds together: 3000 / (3000 + 9000) prints as 25.00.
    c.num_samples_speech_seg = 3000;
    c.num_samples_silence_seg = 9000;
    c.speech_seg_rms = 2000.0;
    c.silence_seg_rms = 10.5;
    c.seg_snr = 45.6;
    // These two add up to 3 and not to num_samples, so 1 / 3 = 33.33 shows that the share uses its
    // own pair of counts.
    c.num_samples_speech_ep = 1;
    c.num_samples_silence_ep = 2;
    c.speech_ep_rms = 1500.25;
    c.silence_ep_rms = 12.0;
    c.ep_snr = 41.9;
  }
  void TearDown() override { AudioCheckDelete(check_); }
  AudioCheck *check_ = nullptr;
};

TEST_F(SummaryTest, EveryResultHasItsPlace) {
  EXPECT_EQ(RtRecAudioCheckSummary(check_),
            "Truncation= END, Level= TOO_LOW, RMS= 1234.57, SNR= 20.00\n"
            "\tDuration= 1.50, Max= 30000, Min= -29000, DC_offset= -3\n"
            "\tNum_Clipped= 7, Num_Samples= 12000\n"
            "\tSegSpeechSamples=3000, SegSilenceSamples=9000, %SegSpeech=25.00\n"
            "\tSegSpeechRMS=2000.00, SegNoiseRMS=10.50, SegSNR=45.60\n"
            "\tEpSpeechSamples=1, EpSilenceSamples=2, %EpSpeech=33.33\n"
            "\tEp_S+N_RMS=1500.25, Ep_N_RMS=12.00, EpSNR=41.90");
}

TEST_F(SummaryTest, NoSamplesOfEitherKindIsNoSpeech) {
  // With both counts of a pair at 0 the share would be 0 / 0; the text must show 0.00 there.
  check_->num_samples_speech_seg = 0;
  check_->num_samples_silence_seg = 0;
  check_->num_samples_speech_ep = 0;
  check_->num_samples_silence_ep = 0;
  std::string text = RtRecAudioCheckSummary(check_);
  EXPECT_NE(text.find("SegSpeechSamples=0, SegSilenceSamples=0, %SegSpeech=0.00\n"), std::string::npos) << text;
  EXPECT_NE(text.find("EpSpeechSamples=0, EpSilenceSamples=0, %EpSpeech=0.00\n"), std::string::npos) << text;
}

TEST_F(SummaryTest, VerdictsOutsideTheirNamesAreUnknown) {
  // Truncation has names for 0 to 3 but level only for 0 to 2, so a 3 is BOTH for the one and
  // UNKNOWN for the other.
  struct Case {
    int truncation, level;
    const char *start;
  } cases[] = {{0, 0, "Truncation= NONE, Level= NORMAL,"},
               {1, 2, "Truncation= START, Level= TOO_HIGH,"},
               {3, 3, "Truncation= BOTH, Level= UNKNOWN,"},
               {-1, -1, "Truncation= UNKNOWN, Level= UNKNOWN,"}};
  for (const Case &c : cases) {
    check_->truncation = c.truncation;
    check_->level = c.level;
    // A search backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(RtRecAudioCheckSummary(check_).rfind(c.start, 0), 0u) << c.start;
  }
}

TEST_F(SummaryTest, WithoutAnAnalysisThereIsNoStatus) {
  check_->results_valid = 0;
  EXPECT_EQ(RtRecAudioCheckSummary(check_), "Audio status not available!");
  EXPECT_EQ(RtRecAudioCheckSummary(nullptr), "Audio status not available!");
}

TEST_F(SummaryTest, DecimalPointsStayPointsInAnyLocale) {
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the string that the query returned.
  std::string saved = previous ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
    GTEST_SKIP() << "no comma-decimal locale installed";
  std::string text = RtRecAudioCheckSummary(check_);
  // The locale belongs to the whole process, so it is put back before the expectation can fail.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NE(text.find("RMS= 1234.57, SNR= 20.00"), std::string::npos) << text;
}

}  // namespace
