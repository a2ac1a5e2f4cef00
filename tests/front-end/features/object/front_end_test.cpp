// The front-end handle and its default representation: construction, the pool identifier, the
// raw sample queue, feature indices, and forwarding to the features. Its own executable: test
// features join the process-wide registry here.

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "front-end/features/feature_registry.h"
#include "front-end/features/front_end_feature.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "utilities/config.h"
#include "utilities/version.h"

namespace {

using mivra_test::ConfigPtr;
using mivra_test::OutputCapture;
using Lines = std::vector<std::string>;

// Adds the pairs in the order given, so a test can choose the insertion order. An empty list gives
// a configuration with nothing set. The returned pointer owns the configuration and has to outlive
// a front end built on it, because settings are still looked up in it after construction.
ConfigPtr make_config(const std::vector<std::pair<std::string, std::string>> &settings) {
  ConfigPtr config(AllocConfigInternal());
  for (const auto &[name, value] : settings) {
    AddParameterToConfiguration(config.get(), name.c_str(), value.c_str(), "test", 0);
  }
  return config;
}

// ---- Test features, registered by name --------------------------------------------------------

int spy_creations = 0;
// Both counters are globals because the registered factories create the spies, out of the tests'
// reach. SetUp zeroes them; a test without the fixture has to do so itself.
int spy_reuse_resets = 0;

// A feature of two values per frame (n, -n) that records what happens to it.
class TestSpy : public FrontEndFeature {
 public:
  // Counts constructions, not live instances: an instance replaced by a larger one adds to the
  // count as well.
  TestSpy(int capacity) : FrontEndFeature(0, 4, 0, 0) {
    allocate(capacity, 2);
    ++spy_creations;
  }
  // Writes into the caller's buffer and returns it; a null return would mean that there is no such
  // frame. Since the values come from the frame number alone, frame 2 gives (2, -2) and a test can
  // tell which frame it was handed.
  void *compute(FrontEnd *, int frame, void *out) override {
    float *v = static_cast<float *>(out);
    v[0] = static_cast<float>(frame);
    v[1] = -static_cast<float>(frame);
    return out;
  }
  void reset_for_reuse() override { ++spy_reuse_resets; }
  String get_state() override { return String("spy;"); }
  // Accepts any text that contains "spy", so "spy;user;" passes and "user;" is refused. This lets
  // a test make restoring fail on purpose.
  int set_state(const String &state) override { return std::strstr(state.c_str(), "spy") != nullptr; }
  // This value and the leaf count below are non-zero, which sets a forwarded call apart from the 0
  // returned for a bad index.
  int get_checksum() override { return 1234; }
  int count_leaves() override { return 16; }
};

// A feature that reads "test_spy" (5 frames) and gives its first value doubled.
class TestUser : public FrontEndFeature {
 public:
  // The input is requested inside the constructor, before this feature has a place in the list.
  // That is why the spy gets index 0 and its user index 1 when the list was empty.
  explicit TestUser(FrontEnd *front_end, int capacity) : FrontEndFeature(0, 4, 0, 0) {
    input = front_end->get_feature_index("test_spy", 5, 0);
    allocate(capacity, 1);
  }
  void *compute(FrontEnd *front_end, int frame, void *out) override {
    // Reads the input through the front end, which computes it on demand, and passes a missing
    // frame on as null. For frame 3 the spy gives 3, so this feature gives 6.
    const float *v = front_end->get_frame(input, frame);
    if (v == nullptr) return nullptr;
    static_cast<float *>(out)[0] = 2 * v[0];
    return out;
  }
  String get_state() override { return String("user;"); }
  // An index, not a pointer: a later request for more capacity can replace the spy instance, but
  // the replacement keeps the index.
  int input;
};

// Registration happens while the program's globals are initialized, so the names can be looked up
// by the time the tests run.
FrontEndFeatureType spy_type("test_spy", [](FrontEnd *, int capacity) -> FrontEndFeature * {
  return new TestSpy(capacity);
}, front_end_feature_registry());
// Passes the front end on, unlike the spy's factory, because the constructor looks up its own
// input there.
FrontEndFeatureType user_type("test_user", [](FrontEnd *front_end, int capacity) -> FrontEndFeature * {
  return new TestUser(front_end, capacity);
}, front_end_feature_registry());
// A registered name whose factory declines to build anything. It separates a refusal from an
// unknown name.
FrontEndFeatureType refusing_type("test_refusing", [](FrontEnd *, int) -> FrontEndFeature * { return nullptr; },
                                  front_end_feature_registry());

class FrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Package version 2 is needed for the default representation to be built at all. The settings
    // tests read the FFT size back.
    config_ = make_config({{"mp.Version", "2"}, {"rec.SamplingRate", "8000"}, {"fe.FftSize", "256"}});
    front_end_ = FrontEndCreate(config_.get(), nullptr, "fe.ctl");
    ASSERT_NE(front_end_, nullptr);
    spy_creations = 0;
    spy_reuse_resets = 0;
  }
  void TearDown() override { delete front_end_; }

  void queue(const std::vector<short> &samples) {
    // A fatal assertion in a helper leaves only the helper: the calling test goes on after a
    // failure here.
    ASSERT_EQ(front_end_->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
  }
  // Sample i has the value i, so the first value of a window shows where it starts. Keep n at
  // 32768 or less, or the values no longer fit a short.
  void queue_ramp(int n) {
    std::vector<short> samples(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) samples[static_cast<std::size_t>(i)] = static_cast<short>(i);
    queue(samples);
  }

  // Members are destroyed after TearDown has run, so the configuration is still there when the
  // front end is deleted.
  ConfigPtr config_;
  FrontEnd *front_end_ = nullptr;
};

// ---- Construction -----------------------------------------------------------------------------

TEST(FrontEndCreate, DefaultRepresentationNeedsPackageVersionTwo) {
  const std::string version = VoxiraVersionName();
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    bool built;
    Lines err;
  };
  // A missing mp.Version counts as version 1, so the first two cases give the same messages.
  // Leaving fe.UseAsdfFrontEnd unset has the same outcome as FALSE. The INFO line is expected in
  // failing and successful cases alike, because it is written before the version is refused.
  const Case cases[] = {
      {{}, false,
       {"INFO: FrontEnd: constructing NEW front end",
        "NON-FATAL ERROR: FrontEnd: Voxira " + version + " requires a master-package version of 2 or more,",
        "the specified package has version 1."}},
      {{{"mp.Version", "1"}, {"fe.UseAsdfFrontEnd", "FALSE"}}, false,
       {"INFO: FrontEnd: constructing NEW front end",
        "NON-FATAL ERROR: FrontEnd: Voxira " + version + " requires a master-package version of 2 or more,",
        "the specified package has version 1."}},
      {{{"mp.Version", "2"}}, true, {"INFO: FrontEnd: constructing NEW front end"}},
      {{{"mp.Version", "3"}, {"fe.UseAsdfFrontEnd", "FALSE"}}, true, {"INFO: FrontEnd: constructing NEW front end"}},
      // The record-based representation with version 1: tests/front-end/asdf-create.
  };
  for (const Case &c : cases) {
    ConfigPtr config = make_config(c.settings);
    OutputCapture capture;
    FrontEnd *front_end = FrontEndCreate(config.get(), nullptr, "fe.ctl");
    // The capture ends before the checks, so it holds only what the construction wrote.
    capture.Stop();
    EXPECT_EQ(front_end != nullptr, c.built) << capture.err();
    EXPECT_EQ(capture.ErrLines(), c.err);
    if (front_end != nullptr) {
      EXPECT_EQ(front_end->get_asdf(), nullptr);
      EXPECT_EQ(front_end->end_of_data(), 0);
    }
    delete front_end;
  }
}

TEST(FrontEndCreate, SamplingRateIsReadOnceAtConstruction) {
  ConfigPtr config = make_config({{"mp.Version", "2"}, {"rec.SamplingRate", "16000"}});
  FrontEnd *front_end = FrontEndCreate(config.get(), nullptr, "x");
  ASSERT_NE(front_end, nullptr);
  // The rate was taken during construction, so a value added later must not show: the result stays
  // 16000.
  AddParameterToConfiguration(config.get(), "rec.SamplingRate", "8000", "test", 0);
  EXPECT_EQ(front_end->get_sampling_rate(), 16000);
  delete front_end;

  ConfigPtr without = make_config({{"mp.Version", "2"}});
  front_end = FrontEndCreate(without.get(), nullptr, "x");
  ASSERT_NE(front_end, nullptr);
  // A missing sampling rate is no construction error; it reads as 0.
  EXPECT_EQ(front_end->get_sampling_rate(), 0);
  delete front_end;
}

// ---- Identifier -------------------------------------------------------------------------------

const char *const kIdentifierKeys[] = {
    "fe.UseAsdfFrontEnd", "fe.la.C0", "fe.la.Cep", "fe.la.HighEgy", "fe.la.MaxLa", "fe.la.RecommendedLa",
    "fe.la.HighStart", "fe.la.Sufficient", "fe.la.Bias", "fe.la.Fail", "fe.la.AsMuch", "rec.SamplingRate",
    "fe.RastaFilt", "fe.RastaTimeConstant", "fe.RastaAcrossSentences", "fe.WindowSize", "fe.FftSize",
    "fe.Preemphasis", "fe.SpectralEnergyOffset", "fe.FilterbankEnergyOffset", "fe.FrameAdvanceNumSamples",
    "fe.DeltaCepstrumFrameDifference", "fe.DeltaDeltaCepstrumFrameDifference",
    "fe.FilterbankEnergyIntegrationFilename", "fe.MelCepstraCosineTransformFilename", "fe.WindowFilename",
    "fe.SingleFeatureBinaryTreeFilename"};

TEST(FrontEndIdentifier, ListsTheSetValuesInTheFixedOrder) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> settings;
    std::string expected;
  };
  // Keys that are not in the list, such as mp.Version and obs.FramesToBuffer, leave no trace. A
  // listed key that is unset is skipped without an empty field, so with only the rate and the
  // window size set, 8000 is followed directly by 256.
  const Case cases[] = {
      {{}, "FrontEnd:fe.ctl"},
      {{{"mp.Version", "2"}, {"obs.FramesToBuffer", "10"}}, "FrontEnd:fe.ctl"},
      {{{"rec.SamplingRate", "8000"}, {"fe.WindowSize", "256"}}, "FrontEnd:fe.ctl:8000:256"},
      // Set in another order: the identifier's order is its own.
      {{{"fe.WindowSize", "256"}, {"rec.SamplingRate", "8000"}, {"fe.UseAsdfFrontEnd", "TRUE"}},
       "FrontEnd:fe.ctl:TRUE:8000:256"},
      {{{"fe.WindowFilename", "/pkg/ham.txt"}, {"fe.Preemphasis", "-0.97"}},
       "FrontEnd:fe.ctl:-0.97:/pkg/ham.txt"},
  };
  for (const Case &c : cases) {
    ConfigPtr config = make_config(c.settings);
    EXPECT_STREQ(FrontEnd::identifier(config.get(), "fe.ctl").c_str(), c.expected.c_str());
  }
}

TEST(FrontEndIdentifier, AllTwentySevenKeysInOrder) {
  ConfigPtr config(AllocConfigInternal());
  std::string expected = "FrontEnd:ctl";
  // Stored in reverse, each with a value naming its position.
  for (int i = 26; i >= 0; --i) {
    std::string value = "v";
    value += std::to_string(i);
    // The last key is stored first and the first key last. An identifier that followed insertion
    // order would begin with v26 instead of v0.
    AddParameterToConfiguration(config.get(), kIdentifierKeys[i], value.c_str(), "test", 0);
  }
  // The bound is the length of kIdentifierKeys and the loop above starts at one less; both have to
  // change with the list.
  for (int i = 0; i < 27; ++i) {
    expected += ":v";
    expected += std::to_string(i);
  }
  EXPECT_STREQ(FrontEnd::identifier(config.get(), "ctl").c_str(), expected.c_str());
}

// ---- Raw sample queue -------------------------------------------------------------------------

TEST_F(FrontEndTest, NextFrameNeedsAWholeWindowAndConsumesTheAdvance) {
  struct Case {
    int queued, n, advance;
    std::vector<int> results;  // of successive calls
    int left;
  };
  // A call succeeds when at least n samples are queued, and then removes the advance or whatever
  // is left, if that is less. With 416 samples the queue goes 416, 336, 256, 176, which gives
  // three windows. With 10 samples, a window of 4 and an advance of 6, the second call finds 4
  // samples and removes just those, leaving 0. A refused call removes nothing, as the case with
  // 255 shows.
  const Case cases[] = {
      {255, 256, 80, {0, 0}, 255},
      {256, 256, 80, {1, 0}, 176},
      {300, 256, 80, {1, 0}, 220},
      {416, 256, 80, {1, 1, 1, 0}, 176},
      {10, 4, 6, {1, 1, 0}, 0},
      {9, 4, 6, {1, 0}, 3},
      {10, 4, 2, {1, 1, 1, 1, 0}, 2},
  };
  for (const Case &c : cases) {
    // The cases share one front end, so leftovers of the previous case have to go first.
    front_end_->reset();
    queue_ramp(c.queued);
    // Filled with -1, a value the ramp does not contain, so an output that was not written is
    // noticed.
    std::vector<float> out(static_cast<std::size_t>(c.n), -1.0f);
    for (std::size_t call = 0; call < c.results.size(); ++call) {
      // Each successful call moves the start by one advance: with an advance of 6 the second
      // window holds samples 6 to 9.
      const int start = static_cast<int>(call) * c.advance;
      ASSERT_EQ(front_end_->get_next_frame(out.data(), c.n, c.advance), c.results[call])
          << c.queued << " samples, call " << call;
      if (c.results[call] == 1) {
        for (int i = 0; i < c.n; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], static_cast<float>(start + i));
      }
    }
    EXPECT_EQ(front_end_->rep()->queued_samples(), c.left) << c.queued << " samples";
  }
}

TEST_F(FrontEndTest, SamplesBecomeFloatsExactly) {
  const std::vector<short> samples = {-32768, -1, 0, 1, 32767, 12345};
  queue(samples);
  std::vector<float> out(samples.size());
  // The samples include both ends of the short range, and a float holds each of them exactly, so
  // equality is the right check. They arrive unscaled: -32768 stays -32768.
  ASSERT_EQ(front_end_->get_next_frame(out.data(), static_cast<int>(samples.size()), 0), 1);
  for (std::size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(out[i], static_cast<float>(samples[i]));
}

TEST_F(FrontEndTest, WindowsSpanQueueBlocks) {
  // More than one 8192-byte block of samples, read in overlapping windows.
  queue_ramp(10000);
  std::vector<float> out(4000);
  for (int frame = 0; frame < 4; ++frame) {
    ASSERT_EQ(front_end_->get_next_frame(out.data(), 4000, 2000), 1);
    EXPECT_EQ(out[0], 2000.0f * frame);
    EXPECT_EQ(out[3999], 2000.0f * frame + 3999);
  }
  // Four advances of 2000 leave 2000 samples, half a window, so the fifth call is refused and they
  // stay queued.
  EXPECT_EQ(front_end_->get_next_frame(out.data(), 4000, 2000), 0);
  EXPECT_EQ(front_end_->rep()->queued_samples(), 2000);
}

TEST_F(FrontEndTest, RefusedSamplesAreReported) {
  OutputCapture capture;
  // A negative count is refused, and so is a positive count without data. A count of 0 needs no
  // data and succeeds, as checked further down.
  EXPECT_EQ(front_end_->add_samples(-3, nullptr), 0);
  EXPECT_EQ(front_end_->add_samples(4, nullptr), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (Lines{"NON-FATAL ERROR: FrontEnd::add_samples: Couldn't add -3 shorts to queue.",
                                       "NON-FATAL ERROR: FrontEnd::add_samples: Couldn't add 4 shorts to queue."}));
  EXPECT_EQ(front_end_->add_samples(0, nullptr), 1);
  EXPECT_EQ(front_end_->rep()->queued_samples(), 0);
}

TEST_F(FrontEndTest, ResetClearsEndOfDataAndEmptiesTheQueue) {
  queue_ramp(500);
  front_end_->set_end_of_data();
  EXPECT_EQ(front_end_->end_of_data(), 1);
  // Reuse by the pool keeps both.
  front_end_->reset_for_reuse();
  EXPECT_EQ(front_end_->end_of_data(), 1);
  EXPECT_EQ(front_end_->rep()->queued_samples(), 500);
  // Unlike the reuse reset, a full reset drops both the queued samples and the end-of-data mark.
  EXPECT_EQ(front_end_->reset(), 1);
  EXPECT_EQ(front_end_->end_of_data(), 0);
  EXPECT_EQ(front_end_->rep()->queued_samples(), 0);
  float out[1];
  EXPECT_EQ(front_end_->get_next_frame(out, 1, 1), 0);
}

// ---- Feature indices --------------------------------------------------------------------------

TEST_F(FrontEndTest, SameNameAndArgReuseTheInstanceWhileItIsLargeEnough) {
  const int first = front_end_->get_feature_index("test_spy", 4, 0);
  ASSERT_EQ(first, 0);
  FrontEndFeature *instance = front_end_->rep()->feature(first);
  // Neither the name nor the arg is passed to the spy's constructor; both are filled in from the
  // request.
  EXPECT_STREQ(instance->name, "test_spy");
  EXPECT_EQ(instance->arg, 0);
  // An equal or smaller capacity, even 0, is met by the existing instance, so nothing new is
  // built.
  for (int capacity : {4, 3, 0}) EXPECT_EQ(front_end_->get_feature_index("test_spy", capacity, 0), first);
  EXPECT_EQ(front_end_->rep()->feature(first), instance);
  EXPECT_EQ(spy_creations, 1);
  EXPECT_EQ(front_end_->rep()->feature_count(), 1);
}

TEST_F(FrontEndTest, LargerCapacityReplacesTheInstanceAtItsIndex) {
  ASSERT_EQ(front_end_->get_feature_index("test_spy", 2, 0), 0);
  ASSERT_EQ(front_end_->get_feature_index("test_spy", 2, 7), 1);
  ASSERT_EQ(front_end_->rep()->feature(1)->arg, 7);
  // Name and arg together identify an instance. The one for arg 0 has capacity 2, less than the 9
  // asked for, so a third spy is built and takes over index 0 instead of being appended.
  EXPECT_EQ(front_end_->get_feature_index("test_spy", 9, 0), 0);
  EXPECT_EQ(spy_creations, 3);
  EXPECT_EQ(front_end_->rep()->feature_count(), 2);
  // Fetched by index after the replacement; a pointer taken earlier would refer to the old
  // instance.
  FrontEndFeature *replaced = front_end_->rep()->feature(0);
  EXPECT_EQ(replaced->capacity, 9);
  EXPECT_EQ(replaced->arg, 0);
  EXPECT_STREQ(replaced->name, "test_spy");
  // The other arg's instance is untouched.
  EXPECT_EQ(front_end_->rep()->feature(1)->capacity, 2);
}

TEST_F(FrontEndTest, InputsStandBeforeTheirUsers) {
  const int user = front_end_->get_feature_index("test_user", 1, 0);
  EXPECT_EQ(user, 1);
  // The user already asked for this spy with capacity 5, so the same request finds it and the
  // creation count stays 1.
  EXPECT_EQ(front_end_->get_feature_index("test_spy", 5, 0), 0);
  EXPECT_EQ(spy_creations, 1);
  const float *v = front_end_->get_frame(user, 3);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0], 6.0f);
  EXPECT_EQ(front_end_->length(user), 1);
  EXPECT_EQ(front_end_->length(0), 2);
}

TEST_F(FrontEndTest, UnknownOrRefusedNamesGiveMinusOneAndChangeNothing) {
  ASSERT_EQ(front_end_->get_feature_index("test_spy", 1, 0), 0);
  // The names cover an unregistered name, a factory that returns null, an empty name, and a
  // registered name with one character added, which must not match as a prefix.
  for (const char *name : {"frame_no_such_feature", "test_refusing", "", "test_spy_"}) {
    EXPECT_EQ(front_end_->get_feature_index(name, 1, 0), -1) << name;
  }
  EXPECT_EQ(front_end_->get_feature_index(nullptr, 1, 0), -1);
  EXPECT_EQ(front_end_->rep()->feature_count(), 1);
}

TEST_F(FrontEndTest, AccessorsForwardByIndexAndRefuseOtherIndices) {
  const int spy = front_end_->get_feature_index("test_spy", 3, 0);
  EXPECT_EQ(front_end_->get_checksum(spy), 1234);
  EXPECT_EQ(front_end_->count_leaves(spy), 16);
  const float *v = front_end_->get_frame(spy, 2);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[1], -2.0f);
  // One index below the list, the first one past its single entry, and one far beyond. Each
  // accessor answers with null or 0 instead of reaching a feature.
  for (int bad : {-1, 1, 1000}) {
    EXPECT_EQ(front_end_->get_frame(bad, 0), nullptr) << bad;
    EXPECT_EQ(front_end_->length(bad), 0) << bad;
    EXPECT_EQ(front_end_->get_checksum(bad), 0) << bad;
    EXPECT_EQ(front_end_->count_leaves(bad), 0) << bad;
  }
}

TEST_F(FrontEndTest, ResetsReachEveryFeature) {
  const int spy = front_end_->get_feature_index("test_spy", 3, 0);
  front_end_->get_feature_index("test_spy", 3, 1);
  // Asking for frame 8 moves the ring of 3 frames past the start, so frame 0 can no longer be had
  // until a reset.
  ASSERT_NE(front_end_->get_frame(spy, 8), nullptr);
  EXPECT_EQ(front_end_->get_frame(spy, 0), nullptr);
  front_end_->reset();
  // After a reset the ring starts again at frame 0.
  const float *v = front_end_->get_frame(spy, 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0], 0.0f);
  front_end_->reset_for_reuse();
  // Two instances exist, one for each arg, and each is told once.
  EXPECT_EQ(spy_reuse_resets, 2);
}

TEST_F(FrontEndTest, StateIsTheFeaturesStatesInListOrder) {
  front_end_->get_feature_index("test_user", 1, 0);
  // Only the user was requested, but its constructor brought in the spy first, so the spy's state
  // leads.
  EXPECT_STREQ(front_end_->get_state().c_str(), "spy;user;");
  EXPECT_EQ(front_end_->set_state(String("spy;user;")), 1);
  OutputCapture capture;
  // The spy does not find its part in this text and refuses. The whole call then gives 0 and the
  // message names the feature that failed.
  EXPECT_EQ(front_end_->set_state(String("user;")), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (Lines{"NON-FATAL ERROR: FrontEnd::set_state: failed for: test_spy"}));
}

// ---- Settings ---------------------------------------------------------------------------------

TEST_F(FrontEndTest, MandatorySettingsReportWhatIsMissing) {
  // Recognizable starting values, to show that a failed lookup leaves its output alone.
  int i = -5;
  float f = -5.0f;
  String s("old");
  // The second argument is the name of the asking feature; it serves only as the prefix of the
  // error message.
  EXPECT_TRUE(front_end_->get_int("fe.FftSize", "FrontEndSpectralEnergy", &i));
  EXPECT_EQ(i, 256);
  OutputCapture capture;
  EXPECT_FALSE(front_end_->get_int("fe.WindowSize", "FrontEndWaveform", &i));
  EXPECT_FALSE(front_end_->get_float("fe.Preemphasis", "FrontEndSpectralEnergy", &f));
  EXPECT_FALSE(front_end_->get_string("fe.WindowFilename", "FrontEndWaveform", &s));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (Lines{"NON-FATAL ERROR: FrontEndWaveform: Couldn't get Voxira parameter: fe.WindowSize",
                   "NON-FATAL ERROR: FrontEndSpectralEnergy: Couldn't get Voxira parameter: fe.Preemphasis",
                   "NON-FATAL ERROR: FrontEndWaveform: Couldn't get Voxira parameter: fe.WindowFilename"}));
  // Still the value from the successful lookup, not overwritten by the failed one.
  EXPECT_EQ(i, 256);
  EXPECT_EQ(f, -5.0f);
  EXPECT_STREQ(s.c_str(), "old");
}

TEST_F(FrontEndTest, OptionalSettingsKeepTheDefaultWhenAbsent) {
  // These settings are added after construction and are still found: they are looked up at the
  // time of the call, unlike the sampling rate.
  AddParameterToConfiguration(config_.get(), "fe.la.MaxLa", "40", "test", 0);
  AddParameterToConfiguration(config_.get(), "fe.RastaTimeConstant", "0.94", "test", 0);
  AddParameterToConfiguration(config_.get(), "fe.WindowFilename", "/pkg/w.txt", "test", 0);
  int i = 7;
  float f = 1.5f;
  // Here 0 means found and non-zero means absent, the reverse of the mandatory getters, which
  // return true on success.
  EXPECT_NE(front_end_->try_get_int("fe.la.Sufficient", &i), 0);
  EXPECT_EQ(i, 7);
  EXPECT_NE(front_end_->try_get_float("fe.SpectralEnergyOffset", &f), 0);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(front_end_->try_get_int("fe.la.MaxLa", &i), 0);
  EXPECT_EQ(i, 40);
  EXPECT_EQ(front_end_->try_get_float("fe.RastaTimeConstant", &f), 0);
  EXPECT_EQ(f, 0.94f);
  String s;
  EXPECT_TRUE(front_end_->get_string("fe.WindowFilename", "x", &s));
  EXPECT_STREQ(s.c_str(), "/pkg/w.txt");
}

// ---- The pool ---------------------------------------------------------------------------------

TEST(FrontEndPool, HandedOutAgainUnderItsIdentifierAndResetForReuse) {
  ConfigPtr config = make_config({{"mp.Version", "2"}, {"rec.SamplingRate", "8000"}});
  ResourcePool pool;
  // Declared after the pool so that the client is destroyed before the pool it points to.
  ResourcePoolClient client(&pool);
  const String id = FrontEnd::identifier(config.get(), "fe.ctl");
  FrontEnd *front_end = nullptr;
  ResourceType<FrontEnd> holder(&front_end);
  // The pool is still empty, so it has nothing to hand out under this identifier and the caller
  // has to create the object.
  ASSERT_EQ(client.Get(holder, id.c_str()), RESOURCE_POOL_NO_SCRATCH);
  // The holder refers to this variable, so assigning the new front end here is enough for Put to
  // find it.
  front_end = FrontEndCreate(config.get(), &pool, "fe.ctl");
  ASSERT_NE(front_end, nullptr);
  EXPECT_EQ(front_end->pool(), &pool);
  // Put clears front_end, so the address is kept for comparing with what comes back.
  FrontEnd *made = front_end;
  made->get_feature_index("test_spy", 1, 0);
  // This test has no fixture to zero the counter, and other tests may have raised it.
  spy_reuse_resets = 0;
  ASSERT_EQ(client.Put(holder, id.c_str()), RESOURCE_POOL_OK);
  EXPECT_EQ(front_end, nullptr);
  ASSERT_EQ(client.Get(holder, id.c_str()), RESOURCE_POOL_OK);
  EXPECT_EQ(front_end, made);
  // One round of Put and Get resets the features exactly once.
  EXPECT_EQ(spy_reuse_resets, 1);
  // Handing the front end back takes the place of the delete that the other tests need.
  ASSERT_EQ(client.Put(holder, id.c_str()), RESOURCE_POOL_OK);
}

}  // namespace
