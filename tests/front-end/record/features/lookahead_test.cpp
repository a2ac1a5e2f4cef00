// Lookahead normalisation of the record-based front end over scripted energies and cepstra.

#include <gtest/gtest.h>

#include <utility>

#include "features_fixture.h"
#include "support/capture.h"

namespace asdf_features_test {
namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;
// Number of values in a scripted cepstrum frame, (f, -2 f). It is passed both to the lookahead
// set-up and to the cepstrum features, so it has to match the vectors built in make().
constexpr int K = 2;

// The tests read features by name, and each read pulls in the ones it depends on: the normalised
// cepstrum is the raw one minus the lookahead average, the normalised energy the raw one minus the
// lookahead maximum. Both statistics come from the shared state in record->lookahead, whose
// counters show how far a read has run ahead.
class LookaheadTest : public FeaturesTest {
 protected:
  // A record with lookahead from the settings (energy and cepstrum lookahead on unless given)
  // over `energies`, frame f's cepstrum being (f, -2 f), with the four lookahead features.
  ASDF *make(const std::vector<float> &energies, Settings settings = {}) {
    mivra_test::ConfigPtr config(AllocConfigInternal());
    // The two switches go in front, so a case's own settings are added to the configuration after
    // them.
    settings.insert(settings.begin(), {{"fe.la.C0", "TRUE"}, {"fe.la.Cep", "TRUE"}});
    for (const auto &[name, value] : settings) {
      EXPECT_EQ(AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0), 0) << name;
    }
    ASDF *record = empty();
    // The set-up prints its settings as info messages, which are kept out of the test output here
    // and switched on again straight after.
    disable_info_messages();
    EXPECT_EQ(LookAheadInitializeConfiguration(record, config.get(), K), 0);
    enable_info_messages();
    EXPECT_NE(record->lookahead, nullptr);
    // A read of frame t may pull the sources up to the maximum lookahead past t, so each ring
    // grows by that many frames to still hold frame t afterwards.
    const int ring = asdf_test::kRing + LookAheadMaximumLookahead(record);
    std::vector<std::vector<float>> e, c;
    for (std::size_t f = 0; f < energies.size(); ++f) {
      e.push_back({energies[f]});
      c.push_back({static_cast<float>(f), -2.0f * static_cast<float>(f)});
    }
    source(record, "frame_unnormalized_cepstral_energy", FAST_UNNORMALIZED_CEPSTRAL_ENERGY, e, ring);
    source(record, "frame_unnormalized_cepstrum", -1, c, ring);
    add(record, frame_compute_lookahead_average_cepstrum, "frame_lookahead_average_cepstrum", K, -1, ring);
    add(record, frame_compute_lookahead_max_cepstral_energy, "frame_lookahead_max_cepstral_energy", 1, -1, ring);
    add(record, frame_compute_cepstrum_2, "frame_cepstrum", K, FAST_CEPSTRUM, ring);
    add(record, frame_compute_cepstral_energy_2, "frame_cepstral_energy", 1, -1, ring);
    return record;
  }
};

TEST_F(LookaheadTest, DefaultsOverLoudSpeechStartAtFrame4AndCoverFrames0To24) {
  ASDF *record = make(std::vector<float>(100, 400.0f));
  // 75 is the cap. Loud speech ends the horizon much sooner: start frame 4 plus 20 more frames
  // reaches frame 24, which leaves next_frame at 25.
  ASSERT_EQ(LookAheadMaximumLookahead(record), 75);
  const std::vector<float> average = values(record, "frame_lookahead_average_cepstrum", 0);
  EXPECT_EQ(record->lookahead->start_frame, 4);
  EXPECT_EQ(record->lookahead->next_frame, 25);
  EXPECT_EQ(record->lookahead->high_count, 25);
  // The mean of frames 0..24: (12, -24).
  EXPECT_EQ(average, (std::vector<float>{12.0f, -24.0f}));
  EXPECT_EQ(values(record, "frame_cepstrum", 0), (std::vector<float>{-12.0f, 24.0f}));
  // 25 loud frames: bias 50.
  EXPECT_EQ(values(record, "frame_lookahead_max_cepstral_energy", 0), std::vector<float>{450.0f});
  // 400 minus the biased maximum of 450.
  EXPECT_EQ(values(record, "frame_cepstral_energy", 0), std::vector<float>{-50.0f});
  // Frame 1 is already covered: nothing more is processed for it.
  EXPECT_EQ(values(record, "frame_cepstrum", 1), (std::vector<float>{-11.0f, 22.0f}));
  EXPECT_EQ(record->lookahead->next_frame, 25);
}

// With 100 frames that are all loud, the count of loud frames equals the count of frames
// processed, so where the horizon stops depends on the settings alone.
TEST_F(LookaheadTest, TheHorizonStopsAsTheSettingsSay) {
  struct Case {
    Settings settings;
    int next;  // frames processed after frame 0 is read
  };
  // Sufficient 3 stops after loud frames 0..2, and MinLa 6 pushes that out to frame 6. With
  // HighStart 2 the start is frame 1, the second loud one, and RecommendedLa 3 leads on to frame
  // 4, so next is 5. MaxLa 10 ends after ten frames, while AsMuch overrides Sufficient and goes on
  // through frame 0 + 10, so next is 11.
  const Case cases[] = {
      {{}, 25},
      {{{"fe.la.Sufficient", "3"}}, 3},
      {{{"fe.la.Sufficient", "3"}, {"fe.la.MinLa", "6"}}, 7},
      {{{"fe.la.HighStart", "2"}, {"fe.la.RecommendedLa", "3"}}, 5},
      {{{"fe.la.MaxLa", "10"}}, 10},
      {{{"fe.la.MaxLa", "10"}, {"fe.la.Sufficient", "3"}, {"fe.la.AsMuch", "TRUE"}}, 11},
  };
  for (const Case &c : cases) {
    std::string trace;
    for (const auto &[name, value] : c.settings) trace += name + "=" + value + " ";
    SCOPED_TRACE(trace);
    // Scripts are looked up by feature name and each case's record uses the same names, so those
    // of the previous case are dropped first.
    scripts().clear();
    ASDF *record = make(std::vector<float>(100, 400.0f), c.settings);
    ASSERT_EQ(values(record, "frame_lookahead_average_cepstrum", 0).size(), static_cast<std::size_t>(K));
    EXPECT_EQ(record->lookahead->next_frame, c.next);
    // The average is over exactly the frames processed.
    EXPECT_FLOAT_EQ(values(record, "frame_lookahead_average_cepstrum", 0)[0], (c.next - 1) / 2.0f);
  }
}

// The statistics belonging to a frame are fixed when either feature first asks for it. Were they
// taken from the running state at each read, frame 0's energy below would be normalised by 415 +
// 100 and not by 410 + 100.
TEST_F(LookaheadTest, BothFeaturesOfAFrameSeeTheStatisticsOfItsFirstRequest) {
  // Rising energies and a horizon that moves with the frame: the statistics change every frame.
  std::vector<float> energies;
  // Rising values keep the maximum at the newest frame processed, so an expected maximum tells
  // which frame the horizon had reached.
  for (int f = 0; f < 60; ++f) energies.push_back(400.0f + static_cast<float>(f));
  ASDF *record = make(energies, {{"fe.la.MaxLa", "10"}, {"fe.la.Sufficient", "100"}, {"fe.la.AsMuch", "TRUE"}});
  // The cepstrum runs ahead (as it does for the deltas) before the energy of frame 0 is read.
  for (int t = 0; t <= 5; ++t) ASSERT_FALSE(values(record, "frame_cepstrum", t).empty()) << t;
  // Frame 5 plus a lookahead of 10 has processed frames 0..15.
  EXPECT_EQ(record->lookahead->next_frame, 16);
  // Frame 0 was first asked for with frames 0..10 processed: maximum 410, 11 loud frames.
  EXPECT_EQ(values(record, "frame_lookahead_max_cepstral_energy", 0), std::vector<float>{410.0f + 100.0f});
  // Frames 0..15 give a maximum of 415 and 16 loud frames, which is still in the range with bias
  // 100.
  EXPECT_EQ(values(record, "frame_lookahead_max_cepstral_energy", 5), std::vector<float>{415.0f + 100.0f});
  // A frame first asked for by the energy is seen alike by the cepstrum.
  EXPECT_EQ(values(record, "frame_lookahead_max_cepstral_energy", 9), std::vector<float>{419.0f + 50.0f});
  // Frame 9 looks ahead to frame 19: 20 loud frames bring the bias down to 50, and the mean of
  // 0..19 is 9.5.
  EXPECT_EQ(values(record, "frame_lookahead_average_cepstrum", 9), (std::vector<float>{9.5f, -19.0f}));
  EXPECT_EQ(values(record, "frame_cepstrum", 9), (std::vector<float>{-0.5f, 1.0f}));
}

// Frames are handed to ProcessLookAheadFrame directly, since reads through the features would ask
// for them in order.
TEST_F(LookaheadTest, FramesOutOfSequenceAreReportedAndToleratedOnce) {
  ASDF *record = make({400, 100, 500, 200, 350});
  LOOKAHEAD *la = record->lookahead;
  const char *energy = "frame_unnormalized_cepstral_energy";
  const char *cepstrum = "frame_unnormalized_cepstrum";
  mivra_test::OutputCapture capture;
  ASSERT_EQ(ProcessLookAheadFrame(record, la, 0, energy, cepstrum), 1);
  // Ahead of the next frame: reported, and taken.
  ASSERT_EQ(ProcessLookAheadFrame(record, la, 2, energy, cepstrum), 1);
  // Taking frame 2 moves next_frame past frame 1, which is therefore never added to the
  // statistics, even when it is passed in later.
  EXPECT_EQ(la->next_frame, 3);
  // Behind it: reported, and not counted again.
  ASSERT_EQ(ProcessLookAheadFrame(record, la, 1, energy, cepstrum), 1);
  ASSERT_EQ(ProcessLookAheadFrame(record, la, 2, energy, cepstrum), 1);
  // Past the samples: nothing changes.
  ASSERT_EQ(ProcessLookAheadFrame(record, la, 3, energy, cepstrum), 1);
  ASSERT_EQ(ProcessLookAheadFrame(record, la, 4, energy, cepstrum), 1);
  EXPECT_EQ(ProcessLookAheadFrame(record, la, 5, energy, cepstrum), 0);
  capture.Stop();
  // One report each for frame 2 when 1 was due, then for frames 1 and 2 when 3 was due. Running
  // out of samples at frame 5 isn't reported.
  EXPECT_EQ(capture.ErrLines(), std::vector<std::string>(3, "NON-FATAL ERROR: ProcessLookAheadFrame: Out of sequence"));
  EXPECT_EQ(la->next_frame, 5);
  EXPECT_EQ(la->high_count, 3);  // 400, 500 and 350
  EXPECT_EQ(la->max_energy, 500.0f);
  // Frames 0, 2, 3 and 4: cepstrum sums (9, -18).
  EXPECT_EQ(la->cepstrum_sums[0], 9.0f);
  EXPECT_EQ(la->cepstrum_sums[1], -18.0f);
}

TEST_F(LookaheadTest, BiasFallsWithTheNumberOfLoudFrames) {
  // Both edges of each step: 0..4 loud frames give 250, 5..9 give 200, 10..19 give 100, 20..29
  // give 50, and from 30 on there is no bias.
  const std::pair<int, float> table[] = {{0, 250}, {4, 250}, {5, 200}, {9, 200}, {10, 100},
                                         {19, 100}, {20, 50}, {29, 50}, {30, 0}, {1000, 0}};
  LOOKAHEAD la{};
  for (const auto &[count, bias] : table) {
    la.high_count = count;
    la.correct_bias = 1;
    EXPECT_EQ(LookAheadEnergyBias(&la), bias) << count;
    la.correct_bias = 0;
    EXPECT_EQ(LookAheadEnergyBias(&la), 0.0f) << count;
  }
}

TEST_F(LookaheadTest, FewLoudFramesRaiseTheMaximumBy250) {
  std::vector<float> energies(40, 100.0f);
  energies[3] = 420.0f;
  energies[7] = 380.0f;
  energies[9] = 301.0f;
  // 300 itself isn't loud.
  energies[10] = 300.0f;
  // The 40 frames end before the horizon does, so with Fail on the read would wait for the end of
  // data.
  ASDF *record = make(energies, {{"fe.la.Fail", "FALSE"}});
  // The loudest frame is 420, and three loud frames are below the first step of 5, so the bias is
  // 250.
  EXPECT_EQ(values(record, "frame_lookahead_max_cepstral_energy", 0), std::vector<float>{670.0f});
  EXPECT_EQ(record->lookahead->high_count, 3);
  EXPECT_EQ(values(record, "frame_cepstral_energy", 0), std::vector<float>{100.0f - 670.0f});
}

TEST_F(LookaheadTest, TheLastFramesWaitForTheEndOfDataUnlessFailIsOff) {
  for (bool fail : {true, false}) {
    SCOPED_TRACE(fail ? "fail" : "no fail");
    scripts().clear();
    // 30 quiet frames: the horizon wants all 75.
    ASDF *record = make(std::vector<float>(30, 100.0f), {{"fe.la.Fail", fail ? "TRUE" : "FALSE"}});
    if (fail) {
      // An empty result means that the frame can't be normalised yet. It isn't final: the same
      // read succeeds once the end of data is set.
      EXPECT_TRUE(values(record, "frame_cepstrum", 0).empty());
      EXPECT_EQ(SetLookAheadEndOfData(record), 1);
    }
    EXPECT_EQ(values(record, "frame_cepstrum", 0), (std::vector<float>{-14.5f, 29.0f}));
    EXPECT_EQ(record->lookahead->next_frame, 30);
    // The horizon of frame 29 finds no further samples, so the average stays that of frames 0..29,
    // (14.5, -29).
    EXPECT_EQ(values(record, "frame_cepstrum", 29), (std::vector<float>{29.0f - 14.5f, -58.0f + 29.0f}));
    // Past the samples there is nothing to normalise.
    EXPECT_TRUE(values(record, "frame_cepstrum", 30).empty());
  }
}

TEST_F(LookaheadTest, AResetStartsTheStatisticsAfresh) {
  // Fail is off because the reset clears the end-of-data mark and the ten frames scripted
  // afterwards are fewer than the horizon wants.
  ASDF *record = make(std::vector<float>(100, 400.0f), {{"fe.la.Fail", "FALSE"}});
  ASSERT_FALSE(values(record, "frame_cepstrum", 50).empty());
  ASSERT_EQ(SetLookAheadEndOfData(record), 1);
  // Resetting the record resets its lookahead too.
  reset_asdf(record);
  EXPECT_EQ(record->lookahead->end_of_data, 0);
  EXPECT_EQ(record->lookahead->last_requested, -1);
  scripts()["frame_unnormalized_cepstral_energy"].frames = std::vector<std::vector<float>>(10, {100.0f});
  // Ten quiet frames give 100 + 250. A maximum or loud count left over from the 400s would show
  // here.
  EXPECT_EQ(values(record, "frame_lookahead_max_cepstral_energy", 0), std::vector<float>{350.0f});
  // The cepstrum script still has 100 frames, so the shorter energy script is what ends the
  // processing.
  EXPECT_EQ(record->lookahead->next_frame, 10);
}

TEST_F(LookaheadTest, NoLookaheadUnlessAnEnergyOrCepstrumSwitchIsOn) {
  // The last case shows that a lookahead setting other than the two switches doesn't turn the
  // lookahead on.
  const Settings cases[] = {{}, {{"fe.la.C0", "FALSE"}, {"fe.la.Cep", "FALSE"}}, {{"fe.la.MaxLa", "40"}}};
  for (const Settings &settings : cases) {
    mivra_test::ConfigPtr config(AllocConfigInternal());
    for (const auto &[name, value] : settings) {
      AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0);
    }
    ASDF *record = empty();
    EXPECT_EQ(LookAheadInitializeConfiguration(record, config.get(), K), 0);
    EXPECT_EQ(record->lookahead, nullptr);
    // Without a lookahead these calls accept the record and return 0.
    EXPECT_EQ(LookAheadMaximumLookahead(record), 0);
    EXPECT_EQ(SetLookAheadEndOfData(record), 0);
  }
  // Either switch alone sets it up, with only that normalisation on.
  for (const char *name : {"fe.la.C0", "fe.la.Cep"}) {
    mivra_test::ConfigPtr config(AllocConfigInternal());
    AddParameterToConfiguration(config.get(), name, "TRUE", "test", 0);
    ASDF *record = empty();
    mivra_test::OutputCapture capture;
    EXPECT_EQ(LookAheadInitializeConfiguration(record, config.get(), K), 0);
    capture.Stop();
    ASSERT_NE(record->lookahead, nullptr) << name;
    EXPECT_EQ(LookAheadEnergyOn(record), std::string(name) == "fe.la.C0");
    EXPECT_EQ(LookAheadCepstrumOn(record), std::string(name) == "fe.la.Cep");
    // The info text arrives on the captured error stream. Only its opening lines are compared,
    // which also pins the defaults for the bias and the maximum lookahead.
    EXPECT_NE(capture.err().find("Initializing lookahead with\n\tcorrect_bias 1\n\tmax_lookahead 75\n"),
              std::string::npos)
        << capture.err();
  }
}

TEST_F(LookaheadTest, MissingConfigurationOrRecordIsANonFatalError) {
  ASDF *record = empty();
  mivra_test::OutputCapture capture;
  // Set-up returns 1 on failure and 0 on success, also when it leaves the lookahead off.
  EXPECT_EQ(LookAheadInitializeConfiguration(record, nullptr, K), 1);
  add(record, frame_compute_lookahead_average_cepstrum, "frame_lookahead_average_cepstrum", K);
  EXPECT_TRUE(values(record, "frame_lookahead_average_cepstrum", 0).empty());
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: LookAheadInitializeConfiguration: Configuration is NULL!",
                                    "NON-FATAL ERROR: LookAhead: Lookahead not setup"}));
}

}  // namespace
}  // namespace asdf_features_test
