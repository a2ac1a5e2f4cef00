// The endpointer's frame analysis: band levels, DC removal, noise floors, votes, speech
// probabilities and the spectral and pitch measurements.

#include "audio/endpointer_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/endpointer.h"
#include "endpointer_signals.h"
#include "front-end/dsp/fft.h"
#include "support/capture.h"

using ep_test::EpPtr;
using ep_test::Make;
using ep_test::MakeSignal;
using mivra_test::OutputCapture;

namespace {

std::vector<int> Levels(const std::vector<float> &frame) {
  std::vector<int> db(EP_NUM_BANDS, -1);
  EXPECT_TRUE(ep_compute_frame_energy(frame.data(), static_cast<int>(frame.size()), db.data()));
  return db;
}

TEST(EndpointerBands, LevelsOfImpulseFrames) {
  struct Case {
    const char *what;
    int length;
    std::vector<std::pair<int, float>> impulses;
    int level;  // the same in every band
  };
  const Case cases[] = {
      {"zeros", 160, {}, 0},
      // (4000 x 0.08)^2 / 256 = 400 in one block of ten: 10 log10(40) = 16.02.
      {"one impulse", 160, {{0, 4000.0f}}, 16},
      // 400 in every block: 26.02.
      {"an impulse per block", 160,
       {{0, 4000.0f}, {16, 4000.0f}, {32, 4000.0f}, {48, 4000.0f}, {64, 4000.0f}, {80, 4000.0f}, {96, 4000.0f},
        {112, 4000.0f}, {128, 4000.0f}, {144, 4000.0f}},
       26},
      // (16 x 0.08)^2 / 256 = 0.0064, below 0 dB.
      {"small impulse", 16, {{0, 16.0f}}, 0},
      // The centre of the window: (4000 x 0.989948)^2 / 256 = 61240 in one of 20 blocks, 34.86 dB.
      {"centre impulse", 320, {{7, 4000.0f}}, 34},
      // 441-sample frames use 27 blocks (432 samples): the tail is ignored.
      {"441 tail", 441, {{435, 30000.0f}}, 0},
      // Last used block of 27: 400 / 27 = 14.8, 11.7 dB.
      {"441 last block", 441, {{416, 4000.0f}}, 11},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> frame(c.length, 0.0f);
    for (auto [at, value] : c.impulses) frame[at] = value;
    EXPECT_EQ(Levels(frame), std::vector<int>(EP_NUM_BANDS, c.level));
  }
}

TEST(EndpointerBands, TonesLandInTheirBandAndLoudFramesClamp) {
  for (int band = 0; band < EP_NUM_BANDS; band++) {
    SCOPED_TRACE(band);
    std::vector<float> frame(160);
    for (int n = 0; n < 160; n++) frame[n] = 1000.0f * static_cast<float>(std::cos(2.0 * M_PI * band * n / 16.0));
    std::vector<int> db = Levels(frame);
    for (int k = 0; k < EP_NUM_BANDS; k++) {
      if (k == band) continue;
      EXPECT_LT(db[k], db[band]) << k;
      // The window spreads a tone to its neighbours only.
      if (std::abs(k - band) > 1) {
        EXPECT_LE(db[k], db[band] - 20) << k;
      }
    }
  }
  std::vector<float> loud(160, 1.0e6f);
  EXPECT_EQ(Levels(loud)[0], 99);
  int db[EP_NUM_BANDS];
  EXPECT_FALSE(ep_compute_frame_energy(loud.data(), 15, db));
}

TEST(EndpointerBands, ConstantSignalIsRemovedOnlySlowly) {
  EpPtr ep = Make();
  for (int i = 0; i < 160; i++) ep_add_sample(ep.get(), 500, 0);
  ASSERT_TRUE(ep_frame_full(ep.get()));
  ep_process_frame(ep.get());
  EXPECT_EQ(ep->frame_fill, 0);
  // (500 x 8.18)^2 / 256 = 65344: 48 dB in band 0, where the window's sum is.
  EXPECT_EQ(ep->current_db[0], 48);
  EXPECT_LT(ep->current_db[2], 30);
  // 160 samples move the estimate 500 (1 - (1 - 1/65536)^160) = 1.22.
  EXPECT_NEAR(ep->dc_offset, 1.22f, 0.01f);
  // After 20 seconds the estimate has come most of the way (500 (1 - e^-2.44) = 456).
  for (int i = 0; i < 160000; i++) ep_add_sample(ep.get(), 500, 0);
  ep->frame_fill = 0;
  for (int i = 0; i < 160; i++) ep_add_sample(ep.get(), 500, 0);
  ep_process_frame(ep.get());
  EXPECT_NEAR(ep->dc_offset, 456.4f, 1.0f);
  EXPECT_EQ(ep->current_db[0], static_cast<int>(10 * std::log10(std::pow((500 - 456.4) * 8.18, 2) / 256)));
}

// The noise floor of band 0 after every frame of silence, as (frame, new value) at each change.
std::vector<std::pair<int, int>> FloorChanges(EpStruct *ep, int frames) {
  std::vector<int16_t> silence(ep->samples_per_frame, 0);
  std::vector<std::pair<int, int>> changes;
  int last = ep->noise_floor[0];
  for (int f = 1; f <= frames; f++) {
    EpResult r{};
    EpEndpointLinearSamples(ep, silence.data(), static_cast<int>(silence.size()), &r);
    EXPECT_EQ(r.start_found, 0);
    for (int b = 1; b < EP_NUM_BANDS; b++) EXPECT_EQ(ep->noise_floor[b], ep->noise_floor[0]);
    if (ep->noise_floor[0] != last) changes.push_back({f, ep->noise_floor[0]});
    last = ep->noise_floor[0];
  }
  return changes;
}

TEST(EndpointerNoise, FloorTimingWithTheDefaults) {
  EpPtr ep = Make();
  // Silence sits in bin 0, so its 20th percentile level is 1. The prior 20 is blended with it,
  // the prior's weight being 1 / (1 + 9c / 100) - 0.1 with c = 20% of the readings so far: early
  // measurements at 12 and 25 readings, then one per completed set of 50 frames.
  // 12: c=2, w=0.7475 -> 15.2; 25: c=5, w=0.5897 -> 12.2; 50: c=10, w=0.4263 -> 9.1;
  // 100: c=20 -> 5.9; 150: 4.2; 200: 3.2; 250: 2.5; 300: 2.07; 350: 1.7; 500: c=N, the level.
  std::vector<std::pair<int, int>> expected = {{12, 15}, {25, 12}, {50, 9}, {100, 5}, {150, 4},
                                               {200, 3}, {250, 2}, {350, 1}};
  EXPECT_EQ(FloorChanges(ep.get(), 700), expected);
  EXPECT_EQ(ep->completed_noise_sets, 10);
  EXPECT_EQ(ep->percentile_db[0], 1);
}

TEST(EndpointerNoise, FloorTimingFollowsTheFrameRate) {
  EpSettings s;
  s.frame_rate = 100;  // 100 readings per set: early at 25 and 50, then every 100 frames
  EpPtr ep = Make(s);
  std::vector<std::pair<int, int>> changes = FloorChanges(ep.get(), 300);
  ASSERT_GE(changes.size(), 4u);
  EXPECT_EQ(changes[0].first, 25);
  EXPECT_EQ(changes[1].first, 50);
  EXPECT_EQ(changes[2].first, 100);
  EXPECT_EQ(changes[3].first, 200);
}

TEST(EndpointerNoise, AveragedAndPooledPercentiles) {
  // One set of frames at 0 dB, one at 60 dB. Averaged: set levels 1 and 61, mean 31. Pooled: the
  // 20 readings needed are all in bin 0, level 1. Then c = 20 of N = 100 blends with the prior 20.
  struct Case {
    int dont_average;
    int level;
    int floor;
  };
  for (const Case &c : {Case{0, 31, 28}, Case{1, 1, 5}}) {
    SCOPED_TRACE(c.dont_average);
    EpSettings s;
    s.dont_average_percentile = c.dont_average;
    EpPtr ep = Make(s);
    for (int f = 0; f < 100; f++) {
      for (int b = 0; b < EP_NUM_BANDS; b++) ep->current_db[b] = f < 50 ? 0 : 60;
      ep_update_noise_estimate(ep.get());
      if (f == 49) {
        EXPECT_EQ(ep->noise_floor[0], 9);
      }
    }
    EXPECT_EQ(ep->completed_noise_sets, 2);
    EXPECT_EQ(ep->percentile_db[3], c.level);
    EXPECT_EQ(ep->noise_floor[3], c.floor);
    EXPECT_EQ(ep->current_noise_set, 2);
  }
}

TEST(EndpointerNoise, FloorBlendOfPriorAndLevel) {
  // N = 100 (the defaults). With c = 20 the prior's weight is 1 / 2.8 - 0.1 = 0.2571428..., so a
  // prior and a level that agree give that value again, and 35 x (1 - w) is 26 exactly; single
  // precision would give 10 and 25.
  struct Case {
    int previous, level, count, floor;
  };
  const Case cases[] = {
      {11, 11, 20, 11}, {0, 35, 20, 26}, {0, 70, 20, 52}, {20, 1, 2, 15},  // w = 0.7475
      {20, 1, 0, 20},   {20, 1, -3, 20}, {20, 1, 100, 1}, {20, 1, 250, 1},
  };
  EpPtr ep = Make();
  ASSERT_EQ(ep->full_weight_count, 100);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " " << c.level << " " << c.count);
    for (int b = 0; b < EP_NUM_BANDS; b++) {
      ep->previous_noise_floor[b] = c.previous;
      ep->percentile_db[b] = c.level;
      ep->noise_floor[b] = -1;
    }
    ep_update_noise_floor(ep.get(), c.count);
    for (int b = 0; b < EP_NUM_BANDS; b++) EXPECT_EQ(ep->noise_floor[b], c.floor) << b;
  }
}

TEST(EndpointerVotes, NormalAndBargeInThresholds) {
  EpPtr ep = Make();
  struct Case {
    bool barge_in;
    int band, current, floor, prompt;
    float ratio;
    bool votes;
  };
  const Case cases[] = {
      {false, 0, 31, 20, 0, 0.0f, true},   // 11 above the floor
      {false, 0, 30, 20, 0, 0.0f, false},  // 10 is not enough
      {false, 5, 10, 0, 0, 0.0f, false},
      {true, 0, 21, 0, 0, 0.0f, true},     // a floor below 10 counts as 10; threshold 10
      {true, 0, 20, 0, 0, 0.0f, false},
      {true, 1, 23, 5, 0, 0.0f, true},     // band 1: threshold 12
      {true, 1, 22, 5, 0, 0.0f, false},
      {true, 4, 36, 20, 0, 0.0f, true},    // bands 2 to 7: threshold 15
      {true, 4, 35, 20, 0, 0.0f, false},
      // Prompt level 30: 30 x 0.5 + max(0, 30 - 15) + 10 = 40.
      {true, 0, 51, 10, 30, 0.5f, true},
      {true, 0, 50, 10, 30, 0.5f, false},
      // Prompt 10 is below the return path: 10 x 0.25 + 0 + 10 = 12.5, truncated to 12.
      {true, 0, 23, 10, 10, 0.25f, true},
      {true, 0, 22, 10, 10, 0.25f, false},
      // 20 x 0.35f is just below 7 when formed in double precision (single precision rounds it to
      // 7): 6.99999988 + 5 + 10 truncates to 21.
      {true, 0, 32, 10, 20, 0.35f, true},
      {true, 0, 31, 10, 20, 0.35f, false},
  };
  bool barge_in = false;
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.barge_in << " band " << c.band << " current " << c.current);
    if (c.barge_in && !barge_in) {
      ASSERT_EQ(EpPrepareForBargeIn(ep.get()), 1);
      ASSERT_EQ(EpReset(ep.get()), 1);  // weights back to 10, thresholds kept
      barge_in = true;
    }
    ep->settings.barge_in_prompt_adjustment_ratio = c.ratio;
    for (int b = 0; b < EP_NUM_BANDS; b++) {
      ep->current_db[b] = 0;
      ep->noise_floor[b] = 99;
      ep->prompt_db[b] = 0;
    }
    ep->current_db[c.band] = c.current;
    ep->noise_floor[c.band] = c.floor;
    ep->prompt_db[c.band] = c.prompt;
    EXPECT_EQ(ep_band_votes(ep.get()), c.votes ? 10 : 0);
  }
}

TEST(EndpointerVotes, BargeInPreparationAndReset) {
  EpPtr ep = Make();
  ASSERT_EQ(EpPrepareForBargeIn(ep.get()), 1);
  EXPECT_EQ(ep->barge_in, 1);
  EXPECT_EQ(ep->vote_score_needed, 25);
  const int weights[] = {7, 7, 7, 7, 3, 3, 3, 3};
  const int thresholds[] = {10, 12, 15, 15, 15, 15, 15, 15};
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    EXPECT_EQ(ep->noise_floor[b], 50);
    EXPECT_EQ(ep->percentile_db[b], 50);
    EXPECT_EQ(ep->previous_noise_floor[b], 50);
    EXPECT_EQ(ep->vote_weight[b], weights[b]);
    EXPECT_EQ(ep->old_snr[b], thresholds[b]);
  }
  ASSERT_EQ(EpReset(ep.get()), 1);
  EXPECT_EQ(ep->barge_in, 1);
  EXPECT_EQ(ep->vote_score_needed, 30);
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    EXPECT_EQ(ep->vote_weight[b], 10);
    EXPECT_EQ(ep->noise_floor[b], 20);
    EXPECT_EQ(ep->old_snr[b], thresholds[b]);
  }
}

TEST(EndpointerLifecycle, NewAudioChannel) {
  struct Case {
    int use_voice_histogram;
    int floor;
    std::vector<std::string> lines;
  };
  // After 50 silent frames the floors are 9; a new channel blends them with 20: trunc(14.5).
  for (const Case &c : {Case{0, 14, {}},
                        Case{1, 20,
                             {"INFO: EpNewAudioChannel: Calling EpReset so that each call can be exactly "
                              "reproduced"}}}) {
    SCOPED_TRACE(c.use_voice_histogram);
    EpSettings s;
    s.use_voice_histogram = c.use_voice_histogram;
    EpPtr ep = Make(s);
    std::vector<int16_t> silence(8000, 0);
    EpResult r{};
    EpEndpointLinearSamples(ep.get(), silence.data(), 8000, &r);
    ASSERT_EQ(ep->noise_floor[0], 9);
    EpNewUtterance(ep.get());
    ASSERT_EQ(ep->num_utt_processed, 2);
    OutputCapture capture;
    ASSERT_EQ(EpNewAudioChannel(ep.get()), 1);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), c.lines);
    EXPECT_EQ(ep->noise_floor[0], c.floor);
    EXPECT_EQ(ep->previous_noise_floor[0], c.use_voice_histogram ? 20 : 9);
    EXPECT_EQ(ep->percentile_db[0], 20);
    EXPECT_EQ(ep->num_utt_processed, 0);
    EXPECT_EQ(ep->completed_noise_sets, 0);
    EXPECT_EQ(ep->readings_in_set, 0);
    EXPECT_EQ(ep->dc_offset, 0.0f);
    EXPECT_EQ(ep->current_index, 0);
    EXPECT_EQ(ep->voice_histogram[30][0], c.use_voice_histogram ? 15.0f : 0.0f);
  }
}

// 50 silent frames, one quiet noise frame (about 22 dB: above the floor of 9 by more than 10,
// but below the voice level 31 less 5), 5 silent frames, one loud frame, 5 silent frames.
std::vector<int16_t> ProbabilitySignal() {
  return MakeSignal({{50 * 160, 0}, {160, 140}, {5 * 160, 0}, {160, 10000}, {5 * 160, 0}});
}

TEST(EndpointerProbability, StoredProbabilitiesWithTheVoiceHistogramOnAndOff) {
  struct Case {
    int use_voice_histogram;
    float quiet_stored;  // probability stored for the quiet frame
    float quiet_seen;    // what the start test saw
  };
  for (const Case &c : {Case{1, 5.0f / 6.0f, 0.0f}, Case{0, 1.0f, 1.0f}}) {
    SCOPED_TRACE(c.use_voice_histogram);
    EpSettings s;
    s.use_voice_histogram = c.use_voice_histogram;
    s.provide_speech_prob = 1;
    EpPtr ep = Make(s);
    std::vector<int16_t> signal = ProbabilitySignal();
    EpResult r{};
    ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 51 * 160, &r), 1);
    ASSERT_GT(ep->current_db[0] - ep->noise_floor[0], 10);
    EXPECT_EQ(ep->speech_status[ep->status_window - 1], c.quiet_seen);
    ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data() + 51 * 160, 11 * 160, &r), 1);
    EXPECT_EQ(ep->nframe_speech_prob_stored, 62);
    struct Probe {
      int sample;
      float probability;
    };
    for (const Probe &p : {Probe{10 * 160 + 3, 0.0f}, Probe{50 * 160, c.quiet_stored},
                           Probe{50 * 160 + 159, c.quiet_stored}, Probe{51 * 160, 0.0f}, Probe{56 * 160 + 80, 1.0f},
                           Probe{61 * 160 + 159, 0.0f}}) {
      SCOPED_TRACE(p.sample);
      float value = -1.0f;
      EXPECT_EQ(EpFrameSpeechProbability(ep.get(), p.sample, &value), 0);
      EXPECT_EQ(value, p.probability);
    }
    if (c.use_voice_histogram) {
      EXPECT_EQ(ep->frame_speech_prob[50], 0.8333333f);
    }
  }
}

TEST(EndpointerProbability, RefusedQuestions) {
  EpSettings s;
  s.provide_speech_prob = 1;
  EpPtr ep = Make(s);
  std::vector<int16_t> signal = ProbabilitySignal();
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 62 * 160, &r), 1);
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), 80, &r), 1);  // half a frame
  ASSERT_EQ(ep->current_index, 62 * 160 + 80);
  EpPtr off = Make();
  struct Case {
    EpStruct *ep;
    int sample;
    std::string line;
  };
  const Case cases[] = {
      {ep.get(), 62 * 160 + 81, "WARNING: EpFrameSpeechProbability: Sample index 10001 > ep->current_index 10000"},
      {ep.get(), -1, "WARNING: EpFrameSpeechProbability: Sample index -1 < 0"},
      {ep.get(), 62 * 160 + 10,
       "WARNING: EpFrameSpeechProbability: Trying to access speech probability for a sample that has not been "
       "calculated sample_index 9930 samples_per_frame 160 nframe_speech_prob_stored 62"},
      {off.get(), 0,
       "WARNING: EpFrameSpeechProbability: Can't provide frame speech probability because ep.ProvideSpeechProb is "
       "not TRUE"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sample);
    float value = -1.0f;
    OutputCapture capture;
    EXPECT_EQ(EpFrameSpeechProbability(c.ep, c.sample, &value), 1);
    capture.Stop();
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{c.line});
  }
}

TEST(EndpointerProbability, StoreGrowsPastItsFirstThousandFrames) {
  EpSettings s;
  s.provide_speech_prob = 1;
  EpPtr ep = Make(s);
  std::vector<int16_t> silence(2500 * 160, 0);
  silence[2400 * 160 + 5] = 30000;  // a click in frame 2400, well above the floor
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), silence.data(), static_cast<int>(silence.size()), &r), 1);
  EXPECT_EQ(ep->nframe_speech_prob_stored, 2500);
  EXPECT_GE(ep->frame_speech_prob_capacity, 2500);
  float value = -1.0f;
  EXPECT_EQ(EpFrameSpeechProbability(ep.get(), 2499 * 160, &value), 0);
  EXPECT_EQ(value, 0.0f);
  EXPECT_EQ(EpFrameSpeechProbability(ep.get(), 2400 * 160, &value), 0);
  EXPECT_GT(value, 0.0f);
}

TEST(EndpointerProbability, TheSixTests) {
  // One frame judged on its own: every band at `level` dB over a floor of 0, so the band votes
  // pass unless the level is 10 or less; the voice level after the update is bin 31 (the seed of
  // 15 at bin 30 reaches half of the total). 5/6 stays 5/6 with "ep.MinProbPassed" at 0.5.
  struct Case {
    const char *what;
    void (*change)(EpSettings &);
    int level;
    float probability;
  };
  const Case cases[] = {
      {"all pass", [](EpSettings &) {}, 60, 1.0f},
      {"band votes fail", [](EpSettings &) {}, 10, 0.0f},
      {"voice votes fail", [](EpSettings &) {}, 26, 5.0f / 6.0f},
      {"voice votes pass", [](EpSettings &) {}, 27, 1.0f},
      {"two voice votes needed of one", [](EpSettings &s) { s.voice_count_votes_upto = 1; s.voice_votes_required = 2; },
       60, 5.0f / 6.0f},
      {"zero crossings too many", [](EpSettings &s) { s.max_frame_zcr = 100; }, 60, 5.0f / 6.0f},
      {"zero crossings in range", [](EpSettings &s) { s.max_frame_zcr = 800; s.min_frame_zcr = 158; }, 60, 1.0f},
      {"zero crossings too few", [](EpSettings &s) { s.max_frame_zcr = 800; s.min_frame_zcr = 159; }, 60,
       5.0f / 6.0f},
      // hi - lo is 0 for a flat frame.
      {"balance fails", [](EpSettings &s) { s.high_low_energy_ratio = 0; }, 60, 5.0f / 6.0f},
      {"balance passes", [](EpSettings &s) { s.high_low_energy_ratio = 1; }, 60, 1.0f},
      {"two fail", [](EpSettings &s) { s.high_low_energy_ratio = 0; s.max_frame_zcr = 100; }, 60, 4.0f / 6.0f},
      {"histogram off, votes pass", [](EpSettings &s) { s.use_voice_histogram = 0; s.max_frame_zcr = 100; }, 26,
       1.0f},
      {"histogram off, votes fail", [](EpSettings &s) { s.use_voice_histogram = 0; }, 10, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EpSettings s;
    s.min_prob_passed = 0.5f;
    c.change(s);
    EpPtr ep = Make(s);
    // An alternating frame: 159 zero crossings.
    for (int i = 0; i < ep->samples_per_frame; i++) ep->frame_buffer[i] = i % 2 ? 1000.0f : -1000.0f;
    for (int b = 0; b < EP_NUM_BANDS; b++) {
      ep->current_db[b] = c.level;
      ep->noise_floor[b] = 0;
    }
    EXPECT_FLOAT_EQ(epFrameIsSpeech(ep.get()), c.probability);
  }
}

TEST(EndpointerProbability, VoiceHistogramDecayAndPercentile) {
  struct Case {
    float coeff;
    int percentile;
    float seed_after;  // the seed cell after one speech-like frame
    int voice_db;
  };
  const Case cases[] = {
      {1.0f, 50, 15.0f, 31},  // total 16, half is reached at bin 30
      {0.5f, 50, 7.5f, 31},   // total 8.5, 4.25 reached at bin 30
      {1.0f, 99, 15.0f, 61},  // 15.84 needs the new reading at bin 60
      {0.05f, 50, 0.75f, 61}, // total 1.75: the seed alone is below half
      {1.0f, 0, 15.0f, 0},    // a zero target walks no bin
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.coeff << " " << c.percentile);
    EpSettings s;
    s.voice_histogram_filter_coeff = c.coeff;
    s.voice_percentile = c.percentile;
    EpPtr ep = Make(s);
    for (int b = 0; b < EP_NUM_BANDS; b++) {
      ep->current_db[b] = 60;
      ep->noise_floor[b] = 0;
    }
    epFrameIsSpeech(ep.get());
    for (int b = 0; b < EP_NUM_BANDS; b++) {
      EXPECT_FLOAT_EQ(ep->voice_histogram[30][b], c.seed_after);
      EXPECT_FLOAT_EQ(ep->voice_histogram[60][b], 1.0f);
      EXPECT_EQ(ep->voice_db_array[b], c.voice_db);
    }
  }
}

std::vector<float> PowerSpectrum(const std::vector<float> &frame, int fft_size) {
  std::vector<float> work(fft_size, 0.0f);
  std::copy(frame.begin(), frame.end(), work.begin());
  std::vector<float> out(fft_size / 2);
  EXPECT_TRUE(fft_power_spectrum(work.data(), fft_size, out.data(), fft_size / 2));
  return out;
}

TEST(EndpointerSpectralMatch, DotProductOfNeighbouringSpectra) {
  EpSettings s;
  s.spectral_match_threshold = 70;
  EpPtr ep = Make(s);
  const int frame = ep->samples_per_frame;
  // A zero frame against a zero frame: the dot is replaced by 1e-6.
  ep->current_index = frame - 1;
  EXPECT_FLOAT_EQ(epFrameSpectralMatch(ep.get()), -30.0f);

  ep_test::Noise noise(7);
  std::vector<float> a(frame), b(frame);
  for (int i = 0; i < frame; i++) {
    a[i] = noise.Next(1000);
    b[i] = noise.Next(1000);
  }
  std::vector<float> pa = PowerSpectrum(a, ep->fft_size);
  std::vector<float> pb = PowerSpectrum(b, ep->fft_size);
  auto dot = [](const std::vector<float> &x, const std::vector<float> &y) {
    double d = 0;
    for (std::size_t i = 0; i < x.size(); i++) d += static_cast<double>(x[i]) * y[i];
    return static_cast<float>(5.0 * std::log10(d));
  };
  // Not one frame after the stored spectrum: the previous frame's spectrum is computed afresh.
  std::copy(a.begin(), a.end(), ep->frame_buffer);
  std::copy(b.begin(), b.end(), ep->previous_frame_buffer);
  ep->current_index = 5 * frame - 1;
  EXPECT_FLOAT_EQ(epFrameSpectralMatch(ep.get()), dot(pa, pb));
  // One frame later the stored spectrum (of a) is used, whatever the previous buffer holds.
  std::copy(a.begin(), a.end(), ep->frame_buffer);
  std::fill(ep->previous_frame_buffer, ep->previous_frame_buffer + frame, 0.0f);
  ep->current_index = 6 * frame - 1;
  EXPECT_FLOAT_EQ(epFrameSpectralMatch(ep.get()), dot(pa, pa));
}

TEST(EndpointerSpectralMatch, TestTakesPartInTheProbability) {
  // With the match on, a burst still starts; the match of noise with noise is far above the
  // voice level less the threshold.
  EpSettings s;
  s.spectral_match_threshold = 70;
  s.provide_speech_prob = 1;
  EpPtr ep = Make(s);
  std::vector<int16_t> signal = ep_test::Burst(8000);
  EpResult r{};
  ASSERT_EQ(EpEndpointLinearSamples(ep.get(), signal.data(), static_cast<int>(signal.size()), &r), 1);
  EXPECT_EQ(r.start_index, 8000);
  float value = 0;
  EXPECT_EQ(EpFrameSpeechProbability(ep.get(), 8500, &value), 0);
  EXPECT_EQ(value, 1.0f);
}

TEST(EndpointerStatistics, MeanDeviationAndCorrelation) {
  std::vector<float> x = {1, 2, 3, 4, 5, 6};
  std::vector<float> minus = {-1, -2, -3, -4, -5, -6};
  std::vector<float> flat(6, 2.0f);
  EXPECT_FLOAT_EQ(epCalcMean(x.data(), 6), 3.5f);
  EXPECT_FLOAT_EQ(epCalcSD(x.data(), 6, 3.5f), std::sqrt(17.5f / 5.0f));
  EXPECT_FLOAT_EQ(epCalcXcorr(x.data(), x.data(), 6), 1.0f);
  EXPECT_FLOAT_EQ(epCalcXcorr(x.data(), minus.data(), 6), -1.0f);
  struct Case {
    float (*call)(const std::vector<float> &, const std::vector<float> &);
    std::string line;
  };
  const Case cases[] = {
      {[](const std::vector<float> &a, const std::vector<float> &) { return epCalcMean(a.data(), 0); },
       "WARNING: epCalcMean: Length 0 <= 0"},
      {[](const std::vector<float> &a, const std::vector<float> &) { return epCalcSD(a.data(), 1, 0.0f); },
       "WARNING: epCalcSD: Length 1 <= 1"},
      {[](const std::vector<float> &a, const std::vector<float> &b) { return epCalcXcorr(a.data(), b.data(), 6); },
       "WARNING: epCalcXcorr: sd1 1.870829 sd2 0.000000 <= 0.0, returning 0.0"},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(c.call(x, flat), 0.0f);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{c.line});
  }
}

TEST(EndpointerPitch, PeriodOfAToneAndNoneForNoise) {
  EpSettings s;
  s.min_pitch_period = 20;
  EpPtr ep = Make(s);
  const int frame = ep->samples_per_frame;
  for (int i = 0; i < frame; i++) {
    ep->previous_frame_buffer[i] = 1000.0f * static_cast<float>(std::sin(2.0 * M_PI * i / 40.0));
    ep->frame_buffer[i] = 1000.0f * static_cast<float>(std::sin(2.0 * M_PI * (i + frame) / 40.0));
  }
  OutputCapture capture;
  int period = epFramePitchPeriod(ep.get());
  capture.Stop();
  // The lag search of the second stage matches any period near a multiple of 40; the first stage
  // only lets through periods whose plain correlation, cos(2 pi p / 40), exceeds 0.5.
  EXPECT_GE(period, 20);
  EXPECT_GT(std::cos(2.0 * M_PI * period / 40.0), 0.5) << period;
  std::vector<std::string> out = capture.OutLines();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind("Temporal slope ", 0), 0u);
  EXPECT_NE(out.back().find(" for pitch_period " + std::to_string(period)), std::string::npos);

  ep_test::Noise noise(3);
  for (int i = 0; i < frame; i++) {
    ep->previous_frame_buffer[i] = noise.Next(1000);
    ep->frame_buffer[i] = noise.Next(1000);
  }
  OutputCapture quiet;
  EXPECT_EQ(epFramePitchPeriod(ep.get()), 0);
  quiet.Stop();
  EXPECT_EQ(quiet.out(), "");
}

TEST(EndpointerPitch, ShortFramesAndTheWholeLoop) {
  // 16-sample frames: no period of 20 or more fits twice into the double frame.
  EpSettings s;
  s.min_pitch_period = 20;
  s.frame_rate = 500;
  OutputCapture capture;
  EpPtr ep = Make(s);
  ASSERT_TRUE(ep);
  for (int i = 0; i < 16; i++) ep->frame_buffer[i] = ep->previous_frame_buffer[i] = static_cast<float>(i % 5);
  EXPECT_EQ(epFramePitchPeriod(ep.get()), 0);
  // A tone through the whole loop with the pitch test on at 16000 Hz (ASan watches the reads past
  // the double frame).
  EpSettings t;
  t.min_pitch_period = 30;
  EpPtr wide = Make(t, 16000);
  std::vector<int16_t> tone(32000);
  for (int i = 0; i < 32000; i++)
    tone[i] = i < 16000 ? 0 : static_cast<int16_t>(8000 * std::sin(2.0 * M_PI * i / 80.0));
  EpResult r{};
  EXPECT_EQ(EpEndpointLinearSamples(wide.get(), tone.data(), 32000, &r), 1);
  capture.Stop();
  EXPECT_EQ(r.start_found, 1);
}

}  // namespace
