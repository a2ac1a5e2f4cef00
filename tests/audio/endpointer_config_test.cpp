// Creating the endpointer from a configuration: the "ep." family, its refusals and messages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/endpointer.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"

using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;

namespace {

// Turns short lists of name and value strings into configurations, creates endpointers from them,
// and compares the resulting settings, derived values and messages with fixed expectations.
// Records go from the helper below into EpInitialize, and the tests then read the settings back
// out of the returned structure. Where messages matter, a capture is opened just before the
// creation and stopped before its text is read, so gtest's own output stays out of it. Created
// endpointers are released with EpFree, while the configuration stays with its ConfigPtr until the
// end of the scope.
ConfigPtr MakeConfig(const std::vector<std::pair<const char *, const char *>> &records) {
  ConfigPtr config(AllocConfigInternal());
  // Records go in one by one in list order, so a later test can place a good key ahead of the one
  // it is probing.
  for (auto [name, value] : records) AddParameterToConfiguration(config.get(), name, value, "test", 0);
  return config;
}

TEST(EndpointerConfig, NoConfigurationGivesTheBuiltInSettings) {
  EpStruct *from_none = EpInitialize(nullptr, 8000);
  EpStruct *from_defaults = EpInitializeWithSettings(EpSettings{}, 8000);
  ASSERT_NE(from_none, nullptr);
  ASSERT_NE(from_defaults, nullptr);
  // Comparing the printed form checks the printed settings together without naming fields. The
  // std::string wrappers make it a comparison of characters; two bare char pointers would be
  // compared by address.
  EXPECT_EQ(std::string(EpPrintConfiguration(from_none)), std::string(EpPrintConfiguration(from_defaults)));
  EXPECT_EQ(EpFree(from_none), 1);
  EXPECT_EQ(EpFree(from_defaults), 1);
  // An empty configuration, and one with only other families, change nothing either.
  ConfigPtr other = MakeConfig({{"rec.Pruning", "700"}, {"audio.Format", "8K-16bit-linear"}});
  EpStruct *ep = EpInitialize(other.get(), 16000);
  ASSERT_NE(ep, nullptr);
  // These expectations are literals and not read from EpSettings{}, so a changed built-in value
  // shows up here, while the comparison above would still pass.
  EXPECT_EQ(ep->settings.frame_rate, 50);
  EXPECT_EQ(ep->settings.end_seconds, 0.35f);
  EpFree(ep);
}

TEST(EndpointerConfig, EveryKeyIsReadIntoItsSetting) {
  // Values unlike the built-in ones, so that a key read into the wrong field shows.
  ConfigPtr config = MakeConfig({
      {"ep.StartSeconds", "0.25"},
      {"ep.EndSeconds", "0.7"},
      {"ep.AdditionalStartSilence", "0.125"},
      {"ep.AdditionalEndSilence", "0.375"},
      {"ep.EnergyPreemphasis", "0.5"},
      {"ep.DcOffsetNumSamples", "1024"},
      {"ep.FrameRate", "100"},
      {"ep.NoisePeriod", "20"},
      {"ep.Percentile", "30"},
      {"ep.ThresholdSnr", "12"},
      {"ep.BargeInInitialNoiseFloor", "40"},
      {"ep.BargeInLowFreqWeight", "6"},
      {"ep.BargeInHighFreqWeight", "2"},
      {"ep.BargeInMinVoteScore", "21"},
      {"ep.BargeInPromptAdjustmentRatio", "0.75"},
      {"ep.BargeInPromptReturnPathDB", "-11"},
      {"ep.DontAveragePercentile", "TRUE"},
      {"ep.Verbosity", "0"},
      {"ep.UsePercentage", "FALSE"},
      {"ep.StartPercentage", "0.2"},
      {"ep.EndPercentage", "0.9"},
      {"ep.AdditionalStartPercentage", "0.4"},
      {"ep.StricterUntilNumUtt", "3"},
      {"ep.MinProbPassed", "0.8"},
      {"ep.UseVoiceHistogram", "FALSE"},
      {"ep.VoiceThreshold", "4"},
      {"ep.InSpeechVoiceThreshold", "8"},
      {"ep.VoicePercentile", "60"},
      {"ep.VoiceVotesRequired", "2"},
      {"ep.VoiceCountVotesUpto", "5"},
      {"ep.VoiceHistogramFilterCoeff", "0.99"},
      {"ep.InitialVoiceBin", "35"},
      {"ep.InitialVoiceCount", "12.5"},
      {"ep.SpectralMatchThreshold", "70"},
      {"ep.MaxFrameZCR", "700"},
      {"ep.MinFrameZCR", "3"},
      {"ep.MinPitchPeriod", "25"},
      {"ep.PitchPeriodXcorr", "0.6"},
      {"ep.HighLowEnergyRatio", "15"},
      {"ep.ProvideSpeechProb", "TRUE"},
  });
  OutputCapture capture;
  EpStruct *ep = EpInitialize(config.get(), 16000);
  capture.Stop();
  // The captured text is added to the failure message, because a refused key is named only there.
  // The assertion must stop the test, since the lines below dereference ep.
  ASSERT_NE(ep, nullptr) << capture.err();
  EXPECT_EQ(capture.err(), "");
  const EpSettings &s = ep->settings;
  // Equality is exact, so the f suffix matters: 0.7 has no exact binary form, and 0.7f differs
  // from the double 0.7.
  EXPECT_EQ(s.start_seconds, 0.25f);
  EXPECT_EQ(s.end_seconds, 0.7f);
  EXPECT_EQ(s.additional_start_silence, 0.125f);
  EXPECT_EQ(s.additional_end_silence, 0.375f);
  EXPECT_EQ(s.energy_preemphasis, 0.5f);
  EXPECT_EQ(s.dc_offset_num_samples, 1024.0f);
  EXPECT_EQ(s.frame_rate, 100);
  EXPECT_EQ(s.noise_period, 20);
  EXPECT_EQ(s.percentile, 30);
  EXPECT_EQ(s.threshold_snr, 12);
  EXPECT_EQ(s.barge_in_initial_noise_floor, 40);
  EXPECT_EQ(s.barge_in_low_freq_weight, 6);
  EXPECT_EQ(s.barge_in_high_freq_weight, 2);
  EXPECT_EQ(s.barge_in_min_vote_score, 21);
  EXPECT_EQ(s.barge_in_prompt_adjustment_ratio, 0.75f);
  EXPECT_EQ(s.barge_in_prompt_return_path_db, -11);
  // The words TRUE and FALSE arrive as the integers 1 and 0.
  EXPECT_EQ(s.dont_average_percentile, 1);
  EXPECT_EQ(s.verbosity, 0);
  EXPECT_EQ(s.use_percentage, 0);
  EXPECT_EQ(s.start_percentage, 0.2f);
  EXPECT_EQ(s.end_percentage, 0.9f);
  EXPECT_EQ(s.additional_start_percentage, 0.4f);
  EXPECT_EQ(s.stricter_until_num_utt, 3);
  EXPECT_EQ(s.min_prob_passed, 0.8f);
  EXPECT_EQ(s.use_voice_histogram, 0);
  EXPECT_EQ(s.voice_threshold, 4);
  EXPECT_EQ(s.in_speech_voice_threshold, 8);
  EXPECT_EQ(s.voice_percentile, 60);
  EXPECT_EQ(s.voice_votes_required, 2);
  EXPECT_EQ(s.voice_count_votes_upto, 5);
  EXPECT_EQ(s.voice_histogram_filter_coeff, 0.99f);
  EXPECT_EQ(s.initial_voice_bin, 35);
  EXPECT_EQ(s.initial_voice_count, 12.5f);
  EXPECT_EQ(s.spectral_match_threshold, 70);
  EXPECT_EQ(s.max_frame_zcr, 700);
  EXPECT_EQ(s.min_frame_zcr, 3);
  EXPECT_EQ(s.min_pitch_period, 25);
  EXPECT_EQ(s.pitch_period_xcorr, 0.6f);
  EXPECT_EQ(s.high_low_energy_ratio, 15);
  EXPECT_EQ(s.provide_speech_prob, 1);
  // Derived values follow the configured frame rate and durations.
  EXPECT_EQ(ep->samples_per_frame, 160);
  // 0.25 x 100 = 25; 0.25 is exact in binary, so nothing is lost to truncation.
  EXPECT_EQ(ep->nfrs_needed_for_start, 25);
  // 0.7 in single precision lies just below 0.7: 100 x 0.7f truncates to 69.
  EXPECT_EQ(ep->nframes_needed_for_end, 69);
  // The same as the longer of the two counts above, 25 and 69.
  EXPECT_EQ(ep->status_window, 69);
  // NoisePeriod x FrameRate / 10 = 20 x 100 / 10 = 200, which stays under the limit of 255.
  EXPECT_EQ(ep->readings_per_set, 200);
  // 30 percent of ten sets of 200 readings; the defaults give 100 in the same way, 20 percent of
  // ten sets of 50.
  EXPECT_EQ(ep->full_weight_count, 600);
  // The configuration turns on both the pitch test and the stored speech probabilities, and their
  // buffers must exist from creation on.
  EXPECT_NE(ep->double_frame_buffer, nullptr);
  EXPECT_NE(ep->frame_speech_prob, nullptr);
  EpFree(ep);
}

TEST(EndpointerConfig, RefusalsAndWarningsThroughTheConfiguration) {
  struct Case {
    const char *name;
    const char *value;
    bool created;
    // Compared with the end of the error output only, in order.
    std::vector<std::string> last_lines;
  };
  // The first four cases fail while the keys are read, which gives two lines: the cause, then the
  // report from EpInitialize. The next four parse but are refused by the range checks in
  // ep_initialize, with a single line. The last two are accepted: bin 99 is the highest allowed,
  // next to the refused 100, and a NoisePeriod of 60 gives 60 x 50 / 10 = 300 readings, which is
  // cut to 255 with a warning.
  const Case cases[] = {
      // Known to the parameter table but not one of the endpointer's keys.
      {"ep.BargeInMinNoiseFloor", "10", false,
       {"NON-FATAL ERROR: epReadConfiguration: Unknown EP parameter = \"ep.BargeInMinNoiseFloor\".",
        "NON-FATAL ERROR: EpInitialize: epReadConfiguration() failed!"}},
      {"ep.NoSuchKey", "1", false,
       {"NON-FATAL ERROR: epReadConfiguration: Unknown EP parameter = \"ep.NoSuchKey\".",
        "NON-FATAL ERROR: EpInitialize: epReadConfiguration() failed!"}},
      {"ep.FrameRate", "fast", false,
       {"NON-FATAL ERROR: epReadConfiguration: Configuration error when getting EP parameter = \"ep.FrameRate\".",
        "NON-FATAL ERROR: EpInitialize: epReadConfiguration() failed!"}},
      {"ep.StartSeconds", "soon", false,
       {"NON-FATAL ERROR: epReadConfiguration: Configuration error when getting EP parameter = \"ep.StartSeconds\".",
        "NON-FATAL ERROR: EpInitialize: epReadConfiguration() failed!"}},
      {"ep.FrameRate", "0", false, {"NON-FATAL ERROR: ep_initialize: ep.FrameRate 0 must be at least 1"}},
      {"ep.DcOffsetNumSamples", "0", false,
       {"NON-FATAL ERROR: ep_initialize: ep.DcOffsetNumSamples 0.000000 must be a number of samples of at least 1"}},
      {"ep.VoiceCountVotesUpto", "20", false,
       {"NON-FATAL ERROR: ep_initialize: ep.VoiceCountVotesUpto 20 exceeds the 8 bands"}},
      {"ep.InitialVoiceBin", "100", false,
       {"NON-FATAL ERROR: ep_initialize: ep->initial_voice_bin 100 out of bound 0 100"}},
      {"ep.InitialVoiceBin", "99", true, {}},
      {"ep.NoisePeriod", "60", true,
       {"WARNING: ep_initialize: Bad readings_per_set (300 = 60.000000 * 50 / 10) - using 255!"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    // The good key goes in first: it must not rescue a bad second key, and it must still take
    // effect when the second is accepted.
    ConfigPtr config = MakeConfig({{"ep.ThresholdSnr", "12"}, {c.name, c.value}});
    OutputCapture capture;
    EpStruct *ep = EpInitialize(config.get(), 8000);
    capture.Stop();
    EXPECT_EQ(ep != nullptr, c.created);
    std::vector<std::string> lines = capture.ErrLines();
    // The getters may add their own warning before the endpointer's lines.
    ASSERT_GE(lines.size(), c.last_lines.size());
    // Leaves room for one getter warning and no more.
    EXPECT_LE(lines.size(), c.last_lines.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.end() - c.last_lines.size(), lines.end()), c.last_lines);
    if (ep) {
      EXPECT_EQ(ep->settings.threshold_snr, 12);
      EpFree(ep);
    }
  }
}

// Both the rate and the key are bad here, so the message that appears tells which check ran first.
TEST(EndpointerConfig, RateIsCheckedBeforeTheConfiguration) {
  ConfigPtr config = MakeConfig({{"ep.NoSuchKey", "1"}});
  OutputCapture capture;
  EXPECT_EQ(EpInitialize(config.get(), 11025), nullptr);
  capture.Stop();
  // The whole output is compared, so a complaint about the unknown key beside the rate message
  // would fail the test.
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{"NON-FATAL ERROR: epNew: Illegal sampling rate! (11025)"});
}

}  // namespace
