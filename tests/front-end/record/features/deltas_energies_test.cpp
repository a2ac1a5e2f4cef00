// Cepstral energies and deltas of the record-based front end, over scripted sources.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "features_fixture.h"

namespace asdf_features_test {
namespace {

using Frames = std::vector<std::vector<float>>;

// Random values show an error in any weight or frame index, where a constant or a ramp could hide
// it. The seed is fixed, so a failure can be repeated.
Frames random_frames(int count, int length, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-20.0f, 20.0f);
  Frames out(static_cast<std::size_t>(count));
  for (auto &frame : out) {
    for (int i = 0; i < length; ++i) frame.push_back(uniform(generator));
  }
  return out;
}

// The delta by its definition: S(u) = x[|u-1|]/4 + x[|u|]/2 + x[|u+1|]/4 and S(t+h) - S(t-h).
float delta_by_definition(const Frames &x, int t, int h, int i) {
  // A frame before the first is read mirrored, so -1 is frame 1 and -2 is frame 2. There is no
  // such rule at the far end: the caller has to keep u + 1 below the number of frames.
  auto at = [&](int u) { return static_cast<double>(x[static_cast<std::size_t>(std::abs(u))][static_cast<std::size_t>(i)]); };
  auto smooth = [&](int u) { return 0.25 * at(u - 1) + 0.5 * at(u) + 0.25 * at(u + 1); };
  // At t = 0 the two sides mirror each other and the delta is 0 for every h. With h = 1, S(1) and
  // S(-1) both come to x[0]/4 + x[1]/2 + x[2]/4.
  return static_cast<float>(smooth(t + h) - smooth(t - h));
}

// One delta feature with the source it is computed from. The test hands these to add and source,
// so another delta needs only another row in the table.
struct DeltaCase {
  const char *name;
  ComputeFunction compute;
  const char *source;
  // The source is entered under its name and in this slot as well.
  FeFastSlot source_slot;
  int length;
  bool delta_delta;  // its distance is the delta-delta one
};

// A delta-delta is the same filter run over a delta. Here that delta is scripted rather than
// computed, so a fault in one feature can't spoil the check of the next.
const DeltaCase kDeltas[] = {
    {"frame_delta_cepstrum", frame_compute_delta_cepstrum, "frame_cepstrum", FAST_CEPSTRUM, 4, false},
    {"frame_delta_delta_cepstrum", frame_compute_delta_delta_cepstrum, "frame_delta_cepstrum", FAST_DELTA_CEPSTRUM, 4,
     true},
    {"frame_delta_cepstral_energy", frame_compute_delta_cepstral_energy, "frame_unnormalized_cepstral_energy",
     FAST_UNNORMALIZED_CEPSTRAL_ENERGY, 1, false},
    {"frame_delta_delta_cepstral_energy", frame_compute_delta_delta_cepstral_energy, "frame_delta_cepstral_energy",
     FAST_DELTA_CEPSTRAL_ENERGY, 1, true},
};

class DeltaTest : public FeaturesTest {};

TEST_F(DeltaTest, EachDeltaFollowsItsDefinitionOverItsSourceAndDistance) {
  for (const DeltaCase &c : kDeltas) {
    // The two distances differ, so a delta reading the other's distance is caught.
    for (auto [distance, other] : {std::pair{2, 6}, std::pair{5, 0}, std::pair{4, 2}}) {
      SCOPED_TRACE(std::string(c.name) + " distance " + std::to_string(distance));
      scripts().clear();
      ASDF *record = empty();
      // The distance under test goes into the attribute this delta should read, and the decoy into
      // the other one.
      record->attributes.delta_cepstrum_frame_difference = c.delta_delta ? other : distance;
      record->attributes.delta_delta_cepstrum_frame_difference = c.delta_delta ? distance : other;
      const int frames = 20;
      const Frames x = random_frames(frames, c.length, 7u + static_cast<unsigned>(distance));
      source(record, c.source, c.source_slot, x);
      add(record, c.compute, c.name, c.length);
      // The half distance is rounded down, so distance 5 reads the same frames as 4 would, with h
      // = 2.
      const int h = distance / 2;
      // The furthest frame read is t + h + 1. With 20 frames and h = 2 the last value is at t =
      // 16, and frame 17 would need source frame 20.
      for (int t = 0; t + h + 1 < frames; ++t) {
        const std::vector<float> d = values(record, c.name, t);
        ASSERT_EQ(d.size(), static_cast<std::size_t>(c.length)) << t;
        for (int i = 0; i < c.length; ++i) EXPECT_NEAR(d[static_cast<std::size_t>(i)], delta_by_definition(x, t, h, i), 1e-5) << t;
      }
      // The last frames wait for source frames that aren't there.
      EXPECT_TRUE(values(record, c.name, frames - h - 1).empty());
    }
  }
}

TEST_F(DeltaTest, DeltasOfARampAreTwiceTheHalfDistanceTimesTheSlope) {
  // Away from the start the delta is 3 * 2h: 6 for h = 1 and 12 for h = 2. Distance 3 rounds down
  // to h = 1, and distance 0 subtracts a value from itself. At frame 1 with distance 4 the mirror
  // shows: S(3) = 10 and S(-1) = 7/4 + 4/2 + 1/4 = 4, which leaves 6.
  struct Case {
    int distance, t;
    float expected;
  };
  // x[f] = 3 f + 1: S(u) = 3 u + 1 away from frame 0; at frame 0 both sides read the same frames.
  const Case cases[] = {{2, 0, 0.0f}, {2, 5, 6.0f}, {3, 5, 6.0f}, {4, 5, 12.0f}, {0, 5, 0.0f}, {4, 1, 6.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE("distance " + std::to_string(c.distance) + " frame " + std::to_string(c.t));
    scripts().clear();
    ASDF *record = empty();
    record->attributes.delta_cepstrum_frame_difference = c.distance;
    Frames ramp;
    // Twelve frames are enough, since the furthest read is frame 8, for t = 5 and h = 2.
    for (int f = 0; f < 12; ++f) ramp.push_back({3.0f * f + 1.0f});
    source(record, "frame_cepstrum", FAST_CEPSTRUM, ramp);
    add(record, frame_compute_delta_cepstrum, "frame_delta_cepstrum", 1);
    const std::vector<float> d = values(record, "frame_delta_cepstrum", c.t);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0], c.expected, 1e-5);
  }
}

TEST_F(DeltaTest, DeltaEnergyReadsTheRastaEnergyOnlyWithRastaAndNoLookahead) {
  struct Case {
    bool rasta, lookahead;
    FeFastSlot expected;
  };
  for (const Case &c : {Case{false, false, FAST_UNNORMALIZED_CEPSTRAL_ENERGY},
                        Case{true, false, FAST_RASTA_CEPSTRAL_ENERGY},
                        Case{true, true, FAST_UNNORMALIZED_CEPSTRAL_ENERGY}}) {
    SCOPED_TRACE(std::string(c.rasta ? "rasta" : "plain") + (c.lookahead ? " with lookahead" : ""));
    scripts().clear();
    ASDF *record = empty();
    record->attributes.delta_cepstrum_frame_difference = 2;
    // The given flag is set in all three cases, so they differ only in the value of the setting
    // and in the lookahead.
    record->attributes.rasta_filt_given = 1;
    record->attributes.rasta_filt = c.rasta ? 1 : 0;
    if (c.lookahead) {
      mivra_test::ConfigPtr config(AllocConfigInternal());
      AddParameterToConfiguration(config.get(), "fe.la.C0", "TRUE", "test", 0);
      disable_info_messages();
      ASSERT_EQ(LookAheadInitializeConfiguration(record, config.get(), 4), 0);
      enable_info_messages();
    }
    // Two sources of different slopes: the delta tells which one it read.
    Frames slow, fast;
    // With distance 2 the delta is twice the slope: 2 from the slow ramp and 20 from the fast one.
    for (int f = 0; f < 10; ++f) {
      slow.push_back({1.0f * f});
      fast.push_back({10.0f * f});
    }
    // The fast ramp goes to the source that should be read, so 20 is right in every case and 2
    // would mean the wrong source.
    const bool rasta_read = c.expected == FAST_RASTA_CEPSTRAL_ENERGY;
    source(record, "frame_rasta_cepstral_energy", FAST_RASTA_CEPSTRAL_ENERGY, rasta_read ? fast : slow);
    source(record, "frame_unnormalized_cepstral_energy", FAST_UNNORMALIZED_CEPSTRAL_ENERGY, rasta_read ? slow : fast);
    add(record, frame_compute_delta_cepstral_energy, "frame_delta_cepstral_energy", 1);
    const std::vector<float> d = values(record, "frame_delta_cepstral_energy", 4);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0], 20.0f, 1e-5);
  }
}

class EnergyTest : public FeaturesTest {};

TEST_F(EnergyTest, UnnormalizedEnergySumsTheSelectedLogEnergies) {
  for (bool robust : {false, true}) {
    SCOPED_TRACE(robust ? "noise-robust" : "plain");
    scripts().clear();
    ASDF *record = empty();
    record->attributes.noise_robust_estimation_p_given = 1;
    record->attributes.noise_robust_estimation_p = robust ? 1 : 0;
    // The names aren't those of the real chain, so the sources can be reached only through their
    // fast slots. The values are sums of powers of two, which makes the totals exact: 1.5 + 2.25 -
    // 0.5 = 3.25.
    source(record, "plain_log_energy", FAST_FILTERBANK_LOG_ENERGY, {{1.5f, 2.25f, -0.5f}, {10, 20, 30}});
    source(record, "robust_log_energy", FAST_NOISE_ROBUST_LOG_ENERGY, {{100, 200, 300}, {-1, -2, -3}});
    add(record, frame_compute_unnormalized_cepstral_energy, "frame_unnormalized_cepstral_energy", 1);
    EXPECT_EQ(values(record, "frame_unnormalized_cepstral_energy", 0), std::vector<float>{robust ? 600.0f : 3.25f});
    EXPECT_EQ(values(record, "frame_unnormalized_cepstral_energy", 1), std::vector<float>{robust ? -6.0f : 60.0f});
    // Both sources have two frames, so a third has nothing to sum.
    EXPECT_TRUE(values(record, "frame_unnormalized_cepstral_energy", 2).empty());
  }
}

TEST_F(EnergyTest, RastaEnergyIsAOnePoleFilterOfTheEnergyStartingAtZero) {
  ASDF *record = empty();
  record->attributes.rasta_time_constant = 0.5f;
  const std::vector<float> e = {10, 14, 11, 11, 20};
  Frames frames;
  for (float v : e) frames.push_back({v});
  source(record, "frame_unnormalized_cepstral_energy", FAST_UNNORMALIZED_CEPSTRAL_ENERGY, frames);
  add(record, frame_compute_rasta_cepstral_energy, "frame_rasta_cepstral_energy", 1, FAST_RASTA_CEPSTRAL_ENERGY);
  float y = 0.0f;
  // Each output needs the one before it, so the frames are read in order. The energies give 0, 4,
  // -1, -0.5 and 8.75, all exact in float, hence EXPECT_EQ.
  for (int t = 0; t < 5; ++t) {
    if (t > 0) y = e[static_cast<std::size_t>(t)] - e[static_cast<std::size_t>(t) - 1] + 0.5f * y;
    EXPECT_EQ(values(record, "frame_rasta_cepstral_energy", t), std::vector<float>{y}) << t;
  }
  // A new utterance starts at 0 again, whatever the last output was.
  reset_asdf(record);
  // Only the frames are replaced; the structure added above stays in use. Had the filter kept its
  // last output of 8.75, frame 1 would not come to 52 - 50 = 2.
  scripts()["frame_unnormalized_cepstral_energy"].frames = {{50}, {52}};
  EXPECT_EQ(values(record, "frame_rasta_cepstral_energy", 0), std::vector<float>{0.0f});
  EXPECT_EQ(values(record, "frame_rasta_cepstral_energy", 1), std::vector<float>{2.0f});
}

// The peak rule, step by step: follows a higher energy, decays by 1/6000 towards a lower one.
float move_peak(float &peak, float e) {
  if (e <= peak) {
    // Since e is at most the peak, this moves the peak down by a 6000th of the gap: from 176 with
    // an energy of 100 it drops by 76/6000 to about 175.987. An equal energy leaves it where it
    // is.
    peak = peak - (e - peak) * -0.00016666666f;
  } else {
    peak = e;
  }
  // The peak has moved by now, so an energy that sets a new peak gives 0, and no result is above
  // 0.
  return e - peak;
}

TEST_F(EnergyTest, NormalizedEnergyIsTheEnergyBelowAPeakThatStartsAt44PerChannel) {
  ASDF *record = empty();
  record->attributes.filterbank_channels = 4;  // peak 176
  // Equal to the peak, below it, above it, equal to the new peak.
  const std::vector<float> sums = {176, 100, 300, 300, -50};
  Frames frames;
  // Each sum is split over two channels, so the function has to add them up before it compares
  // with the peak.
  for (float s : sums) frames.push_back({s / 2, s / 2});
  source(record, "frame_filterbank_log_energy", FAST_FILTERBANK_LOG_ENERGY, frames);
  add(record, frame_compute_normalized_cepstral_energy, "frame_normalized_cepstral_energy", 1);
  // Frame 1 is measured from the peak after its decay, 100 - 175.9873. Measured from the old 176
  // it would be off by about 0.013, far beyond the tolerance.
  const std::vector<float> outputs = {0.0f, 100.0f - (176.0f - 76.0f / 6000.0f), 0.0f, 0.0f};
  for (int t = 0; t < 4; ++t) {
    EXPECT_NEAR(values(record, "frame_normalized_cepstral_energy", t)[0], outputs[static_cast<std::size_t>(t)], 1e-4)
        << t;
  }
  // This has to come before frame 4 is read, because that read lowers the peak again.
  EXPECT_FLOAT_EQ(record->function_data.energy_peak, 300.0f);
  EXPECT_NEAR(values(record, "frame_normalized_cepstral_energy", 4)[0], -350.0f + 350.0f / 6000.0f, 1e-4);
}

TEST_F(EnergyTest, BothNormalizedEnergiesMoveOnePeakThatOutlivesTheUtterance) {
  ASDF *record = empty();
  record->attributes.filterbank_channels = 1;  // peak 44
  const std::vector<float> sums = {40, 20, 50, 10};
  Frames frames;
  for (float s : sums) frames.push_back({s});
  source(record, "frame_filterbank_log_energy", FAST_FILTERBANK_LOG_ENERGY, frames);
  // The same function is entered under two names. Each structure computes its own frames, but both
  // work on the one peak in the record's function data.
  add(record, frame_compute_normalized_cepstral_energy, "frame_normalized_cepstral_energy", 1,
      FAST_NORMALIZED_CEPSTRAL_ENERGY);
  add(record, frame_compute_normalized_cepstral_energy, "frame_cepstral_energy", 1);
  // A model of the shared peak, which has to be moved in exactly the order in which the two
  // features are read below.
  float peak = 44.0f;
  // Each frame of either feature moves the peak once, in the order the frames are computed.
  for (int t = 0; t < 4; ++t) {
    const float e = sums[static_cast<std::size_t>(t)];
    const float first = move_peak(peak, e);
    EXPECT_FLOAT_EQ(values(record, "frame_normalized_cepstral_energy", t)[0], first) << t;
    const float second = move_peak(peak, e);
    EXPECT_FLOAT_EQ(values(record, "frame_cepstral_energy", t)[0], second) << t;
    if (t == 1) {
      // Frame 1 is the one to look at: its energy of 20 lies below the peak, so the two reads
      // differ by about 0.004. At frame 2 the energy sets a new peak and both results are 0.
      EXPECT_NE(first, second);  // the second read saw the peak the first one moved
    }
  }
  reset_asdf(record);
  // The reset starts the frames again but leaves the peak near 50, not at the 44 of a new record.
  // Only one feature is read here, so the model moves once.
  EXPECT_FLOAT_EQ(values(record, "frame_cepstral_energy", 0)[0], move_peak(peak, sums[0]));
  EXPECT_FLOAT_EQ(record->function_data.energy_peak, peak);
}

}  // namespace
}  // namespace asdf_features_test
