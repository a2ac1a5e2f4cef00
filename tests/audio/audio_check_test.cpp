// The signal-quality analyser on synthetic buffers (8 kHz, window 205, advance 80 unless a case
// says otherwise): exact DC, extremes, RMS, SNR, level and truncation figures, the guarded
// degenerate cases, the level meter, the noise energy, the segmentation split, the suggested
// volumes and the "audiocheck." parameters.

#include "audio/audio_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "support/capture.h"
#include "client/results/segment_info.h"

using mivra_test::OutputCapture;

namespace {

// Appends a word segment and completes the segmentation again, so that it reads as the engine
// leaves it.
void AddWord(SegmentInfo &info, const char *name, int start, int end) {
  // A failed ASSERT returns from this helper alone: the test is marked as failed, but its caller
  // goes on with the segmentation as it stands.
  ASSERT_EQ(SegmentInfoAddSegment(&info, name, 0, SEGMENT_TYPE_WORD, start, end, 0, 0, 0, 0), 0);
  ASSERT_EQ(info.SetComplete(), 0);
}

// Lets unique_ptr free the object through the library's own function. The status of the deletion
// is dropped, and unique_ptr does not call the deleter for a null pointer, so a failed creation
// needs no special case.
struct CheckDeleter {
  void operator()(AudioCheck *check) const { AudioCheckDelete(check); }
};
using CheckPtr = std::unique_ptr<AudioCheck, CheckDeleter>;

// The default window of 205 is the distance from the first sample to the last, so a window covers
// 206 samples. Window and advance are not judged at creation: a case below passes an advance of 0
// and still gets status 0 here. The refusal comes later, from AudioCheckAnalyzeBuffer.
CheckPtr Make(int rate = 8000, int window = 205, int advance = 80) {
  int status = -1;
  CheckPtr check(AudioCheckNew(rate, window, advance, &status));
  EXPECT_EQ(status, 0);
  return check;
}

using Samples = std::vector<int16_t>;

Samples Constant(int n, int16_t value) { return Samples(static_cast<std::size_t>(n), value); }

// value, -value, value, ... so that every square is value squared and each even stretch sums to 0.
Samples Alternating(int n, int16_t value) {
  Samples s(static_cast<std::size_t>(n));
  // With an odd length one value is left over, and the mean is value / n, which truncates to 0
  // when n is greater than the value. The value -32768 must not be passed, for its negative does
  // not fit 16 bits.
  for (int i = 0; i < n; ++i) s[static_cast<std::size_t>(i)] = static_cast<int16_t>(i % 2 == 0 ? value : -value);
  return s;
}

// The first buffer is taken by value and extended, so a buffer passed by name stays as it was and
// can be used in the next case.
Samples Concat(Samples a, const Samples &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Analyses with standard output captured; returns its lines.
std::vector<std::string> Analyze(AudioCheck *check, Samples &samples, int endpointed = 0, int expected_status = 0) {
  // The analysis works in place and removes the DC offset from samples, so a caller that needs the
  // original passes a copy. The capture stops before the status is checked, which keeps a failure
  // message of the test itself out of the captured lines.
  OutputCapture capture;
  int status = AudioCheckAnalyzeBuffer(check, samples.data(), static_cast<int>(samples.size()), endpointed);
  capture.Stop();
  EXPECT_EQ(status, expected_status);
  return capture.OutLines();
}

// The odd starting value shows up in a failure if the getter never wrote its result. A refused
// getter writes 0 instead, as GetterStatusesBeforeAndAfterAnAnalysis checks. GetFloat works the
// same way.
int GetInt(AudioCheck *check, const char *name) {
  int value = -12345;
  EXPECT_EQ(AudioCheckGetIntParameter(check, name, &value), 0) << name;
  return value;
}

float GetFloat(AudioCheck *check, const char *name) {
  float value = -12345.0f;
  EXPECT_EQ(AudioCheckGetFloatParameter(check, name, &value), 0) << name;
  return value;
}

// The results that the degenerate and extreme cases require to be finite. The segment and
// endpointer groups belong here even when nothing set them, since their unset marks, -1 and -10,
// are finite too.
const char *const kFloatResults[] = {"audiocheck.RMS",         "audiocheck.SpeechSegRMS", "audiocheck.SilenceSegRMS",
                                     "audiocheck.SpeechEpRMS", "audiocheck.SilenceEpRMS", "audiocheck.SNR",
                                     "audiocheck.SegSNR",      "audiocheck.EpSNR",        "audiocheck.duration"};

// ---- The buffer analysis ----

struct VerdictCase {
  const char *what;
  // Each case owns its buffer, because the analysis overwrites it.
  Samples samples;
  // Minimum, maximum and clipping are those of the samples after the DC offset is gone: a constant
  // 500 has an offset of 500, and then 0 for each of the others.
  int dc_offset, min, max, abs_max, clipped;
  double rms;
  // The level is 0 when acceptable, 1 when too low, 2 when too high. The truncation adds 1 for the
  // beginning and 2 for the end, so 3 means both. All six are -1 when the buffer is too short to
  // be judged.
  int level, too_low, too_high, truncation, begin, end;
};

TEST(AudioCheckAnalysis, VerdictsOfSyntheticBuffers) {
  // Three samples at each of +-32001 clip; a zero-sum set keeps the DC offset from moving them.
  // They lie in the middle, away from the windows that the truncation check examines.
  Samples six = Constant(8000, 0);
  for (int i = 0; i < 3; ++i) six[static_cast<std::size_t>(4000 + i)] = 32001, six[static_cast<std::size_t>(4100 + i)] = -32001;
  Samples five = Constant(8000, 0);
  for (int i = 0; i < 3; ++i) five[static_cast<std::size_t>(4000 + i)] = 32001;
  for (int i = 0; i < 2; ++i) five[static_cast<std::size_t>(4100 + i)] = -32001;
  // These samples and the single -1 below balance the five clipped ones. Three at 32001 and two at
  // -32001 leave 32001, four at -8000 take off 32000, and the last -1 brings the sum to 0. With no
  // DC offset to remove, the clipped values stay exactly where they were put.
  for (int i = 0; i < 4; ++i) five[static_cast<std::size_t>(4200 + i)] = -8000;
  five[4300] = -1;
  // The leading 5.0 and 4.0 keep the products in double: five squares of 32001 come to about
  // 5.1e9, more than a 32-bit int holds.
  double five_rms = std::sqrt((5.0 * 32001 * 32001 + 4.0 * 8000 * 8000 + 1.0) / 8000);
  double six_rms = std::sqrt(6.0 * 32001 * 32001 / 8000);
  Samples quiet_then_tone = Concat(Constant(4000, 0), Alternating(4000, 1000));
  Samples tone_then_quiet = Concat(Alternating(4000, 1000), Constant(4000, 0));
  // Loud enough in the middle third and quiet at both ends, so that it passes the level and
  // truncation checks. One third of the 12000 samples carry a square of 1e8, hence the RMS of
  // sqrt(1e8 / 3), about 5773.5.
  Samples loud = Concat(Constant(4000, 0), Alternating(4000, 10000));
  loud = Concat(loud, Constant(4000, 0));
  // 200000 full-scale squares: their sum needs far more than 32 bits.
  Samples full_scale = Alternating(200000, 32767);

  // The pairs of neighbouring cases sit on the two sides of a limit. 8000 samples last exactly the
  // minimum of 1 second and are judged, 7999 are not. Five clipped samples are still allowed, six
  // make the level too high. A sample counts as clipped when it lies above 32000, so 32001 is the
  // smallest value that does.
  VerdictCase cases[] = {
      {"constant 500 for one second", Constant(8000, 500), 500, 0, 0, 0, 0, 0.0, 1, 1, 0, 0, 0, 0},
      {"constant 500 just short of a second", Constant(7999, 500), 500, 0, 0, 0, 0, 0.0, -1, -1, -1, -1, -1, -1},
      {"six clipped", six, 0, -32001, 32001, 32001, 6, six_rms, 2, 0, 1, 0, 0, 0},
      {"five clipped", five, 0, -32001, 32001, 32001, 5, five_rms, 0, 0, 0, 0, 0, 0},
      {"tone after silence", quiet_then_tone, 0, -1000, 1000, 1000, 0, std::sqrt(5e5), 1, 1, 0, 2, 0, 1},
      {"tone before silence", tone_then_quiet, 0, -1000, 1000, 1000, 0, std::sqrt(5e5), 1, 1, 0, 1, 1, 0},
      {"loud tone inside silence", loud, 0, -10000, 10000, 10000, 0, std::sqrt(1e8 / 3), 0, 0, 0, 0, 0, 0},
      {"full scale", full_scale, 0, -32767, 32767, 32767, 200000, 32767.0, 2, 0, 1, 0, 0, 0},
  };
  for (VerdictCase &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    Analyze(check.get(), c.samples);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.valid"), 1);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples"), static_cast<int>(c.samples.size()));
    EXPECT_EQ(GetInt(check.get(), "audiocheck.dc_offset"), c.dc_offset);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.min_sample_value"), c.min);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.max_sample_value"), c.max);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.abs_max_sample_value"), c.abs_max);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_clipped"), c.clipped);
    // The getter hands out a float, and near 32767 neighbouring floats lie about 0.002 apart. The
    // allowance therefore grows with the value: for full scale it is 0.001 + 0.033.
    EXPECT_NEAR(GetFloat(check.get(), "audiocheck.RMS"), c.rms, 1e-3 + c.rms * 1e-6);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.level"), c.level);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.level_too_low"), c.too_low);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.level_too_high"), c.too_high);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.truncation"), c.truncation);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.begin_truncation"), c.begin);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.end_truncation"), c.end);
    EXPECT_FLOAT_EQ(GetFloat(check.get(), "audiocheck.duration"), static_cast<float>(c.samples.size() / 8000.0));
  }
}

// The mean is cut toward zero, not rounded. {1, 2, 2} has the mean 1.67, so 1 is subtracted and
// {0, 1, 1} remains; {-1, -2, -2} has -1.67, so 1 is added and {0, -1, -1} remains. A remainder
// smaller than 1 therefore stays in the buffer.
TEST(AudioCheckAnalysis, RemovesTheTruncatedMeanInPlace) {
  struct Case {
    const char *what;
    Samples in;
    int dc_offset;
    Samples out;
  } cases[] = {
      {"constant", Constant(5, 500), 500, Constant(5, 0)},
      {"positive mean truncates down", {1, 2, 2}, 1, {0, 1, 1}},
      {"negative mean truncates toward zero", {-1, -2, -2}, -1, {0, -1, -1}},
      // -32769 / 3 truncates to -10923; 32767 + 10923 does not fit and stops at the edge.
      {"correction past the range saturates", {32767, -32768, -32768}, -10923, {32767, -21845, -21845}},
      {"single sample", {-7}, -7, {0}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    Analyze(check.get(), c.in);
    EXPECT_EQ(check->dc_offset, c.dc_offset);
    EXPECT_EQ(c.in, c.out);
  }
}

// The noise is the RMS of the quietest stretch, which spans (10 + 1) x 80 = 880 samples and starts
// at a multiple of the advance. The speech figure is the RMS of the whole buffer, and the ratio is
// 10 log10((S^2 - N^2) / N^2). In "hiss then tone" the mean square is (100 + 1000000) / 2 =
// 500050, which gives the printed 707.14.
TEST(AudioCheckAnalysis, SignalToNoiseAgainstTheQuietestWindow) {
  struct Case {
    const char *what;
    Samples samples;
    std::vector<std::string> lines;
    double snr;
  } cases[] = {
      // Digital silence: the noise power stops at 1e-5.
      {"silence then tone",
       Concat(Constant(4000, 0), Alternating(4000, 1000)),
       {"compute_SNR:  Noise[0, 880 (880)] = 0.00", "compute_SNR:  Speech = 707.11"},
       10.0 * std::log10((5e5 - 1e-5) / 1e-5)},
      {"hiss then tone",
       Concat(Alternating(4000, 10), Alternating(4000, 1000)),
       {"compute_SNR:  Noise[0, 880 (880)] = 10.00", "compute_SNR:  Speech = 707.14"},
       10.0 * std::log10((500050.0 - 100.0) / 100.0)},
      // The quietest stretch is found wherever it lies: here it starts at 4000 (a multiple of 80).
      {"tone, hiss, tone",
       Concat(Concat(Alternating(4000, 1000), Alternating(2000, 10)), Alternating(2000, 1000)),
       {"compute_SNR:  Noise[4000, 4880 (880)] = 10.00", "compute_SNR:  Speech = 866.04"},
       10.0 * std::log10((750025.0 - 100.0) / 100.0)},
      // A signal no louder than its quietest stretch has no positive ratio: 0 dB.
      {"flat", Alternating(8000, 300), {"compute_SNR:  Noise[0, 880 (880)] = 300.00", "compute_SNR:  Speech = 300.00"},
       0.0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    // The printed lines are compared as well as the result, for they show which stretch was
    // chosen, and the ratio alone does not.
    EXPECT_EQ(Analyze(check.get(), c.samples), c.lines);
    EXPECT_NEAR(GetFloat(check.get(), "audiocheck.SNR"), c.snr, 1e-3);
  }
  // Writes the digital-silence figure out as a plain number, since the table computes it by
  // formula: 5e5 / 1e-5 is 5e10, which is 106.99 dB.
  EXPECT_NEAR(10.0 * std::log10((5e5 - 1e-5) / 1e-5), 106.99, 0.005);
}

// A host may set a comma-decimal locale; the printed figures keep their points.
TEST(AudioCheckAnalysis, PrintedFiguresIgnoreTheProcessLocale) {
  // setlocale gives null when the locale is not installed, and without a decimal comma the test
  // would prove nothing.
  if (!std::setlocale(LC_ALL, "de_DE.utf8")) GTEST_SKIP() << "no German locale";
  CheckPtr check = Make();
  Samples s = Concat(Constant(4000, 0), Alternating(4000, 1000));
  std::vector<std::string> lines = Analyze(check.get(), s);
  OutputCapture capture;
  // The factor is 2200 / 707.11 = 3.11, and 50 x 3.11 = 155.56 is cut to 155. It has to follow
  // Analyze, whose maximum and RMS it uses.
  AutoVolume(check.get(), 50);
  capture.Stop();
  // The locale belongs to the whole process, so it is put back before the checks: an ASSERT that
  // returned early would leave the comma to the tests that run after this one.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(lines, (std::vector<std::string>{"compute_SNR:  Noise[0, 880 (880)] = 0.00", "compute_SNR:  Speech = 707.11"}));
  ASSERT_EQ(capture.OutLines().size(), 3u);
  EXPECT_EQ(capture.OutLines()[2], "AutoVolume(1):  Volume 50 x 3.11 = 155, Max 1000 -> 3111, RMS 707.1 -> 2200.0");
}

TEST(AudioCheckAnalysis, WindowsStepThroughTheBufferAndSortDescending) {
  // A ramp of squares: window k's mean square grows with k. Its mean (-0.5) truncates to 0, so
  // the samples are not changed.
  Samples ramp(1000);
  for (int i = 0; i < 1000; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<int16_t>(i % 2 == 0 ? i : -i);
  struct Geometry {
    // Window k covers the samples from k x advance to k x advance + window, both included, and it
    // exists only if that last sample lies inside the buffer.
    int window, advance, windows;
  } geometries[] = {
      {205, 80, 10},  // starts 0, 80, ..., 720: 205 + 720 lies below 1000, 205 + 800 does not
      {10, 50, 20},   // gaps between the windows
      {49, 50, 20},   // windows that just meet
      {0, 1, 1000},   // one sample each (RMS 0)
      {998, 1, 2},
  };
  for (const Geometry &g : geometries) {
    SCOPED_TRACE(g.window);
    CheckPtr check = Make(8000, g.window, g.advance);
    Samples s = ramp;
    Analyze(check.get(), s);
    ASSERT_EQ(check->num_windows, g.windows);
    // The arrays must have room for at least ten windows more than are in use.
    ASSERT_GE(check->window_capacity, g.windows + 10);
    for (int k = 0; k < g.windows; ++k) {
      double sum = 0;
      // The upper bound is included, so the sum has window + 1 terms and is divided by that number
      // below. The exception is a window of 0: a stretch of a single sample is given the RMS 0
      // instead of the size of its sample.
      for (int i = g.advance * k; i <= g.advance * k + g.window; ++i) {
        sum += static_cast<double>(ramp[static_cast<std::size_t>(i)]) * ramp[static_cast<std::size_t>(i)];
      }
      EXPECT_NEAR(check->window_rms[k], g.window == 0 ? 0.0 : std::sqrt(sum / (g.window + 1)), 1e-9) << k;
    }
    for (int k = 1; k < g.windows; ++k) EXPECT_GE(check->sorted_window_rms[k - 1], check->sorted_window_rms[k]);
    // The ramp grows, so the last window is the loudest and has to come first after sorting. For a
    // window of 0 the figures are all 0 and the check still holds.
    EXPECT_EQ(check->sorted_window_rms[0], check->window_rms[g.windows - 1]);
  }

  struct Count {
    // The counts change by one at the edges. With window 205 it takes 206 samples for the first
    // window and 80 more, 286, for the second. With window 0 and advance 3, ten samples have
    // windows at 0, 3, 6 and 9.
    int n, window, advance, windows;
  } counts[] = {{205, 205, 80, 0}, {206, 205, 80, 1}, {285, 205, 80, 1}, {286, 205, 80, 2}, {10, 0, 1, 10}, {10, 0, 3, 4}};
  for (const Count &c : counts) {
    SCOPED_TRACE(c.n);
    CheckPtr other = Make(8000, c.window, c.advance);
    Samples s = Alternating(c.n, 100);
    Analyze(other.get(), s);
    EXPECT_EQ(other->num_windows, c.windows);
  }
}

// Every RMS of the analysis is the square root of an exact integer sum of squares over the
// length: the window, overall and noise figures equal those of sums taken sample by sample, bit
// for bit, whatever the geometry, and a second analysis with the same object (its arrays kept)
// equals a first one with a fresh object.
TEST(AudioCheckAnalysis, WindowAndNoiseFiguresAreExactSumsOfSquares) {
  // The seed is fixed so that a failing round can be repeated. The values are taken with % because
  // the standard fixes the output of mt19937 but leaves that of the distributions to the library.
  std::mt19937 random(461219);
  CheckPtr reused = Make();
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    const int n = 1 + static_cast<int>(random() % 3000);
    // Up to 699 while the buffer may be as short as one sample, so rounds without a single window
    // occur too.
    const int window = static_cast<int>(random() % 700);
    // In every fourth round the step is 1 to 5, which makes neighbouring windows overlap almost
    // wholly; otherwise it can be up to 300, which also leaves gaps between short windows.
    const int advance = 1 + static_cast<int>(random() % (round % 4 == 0 ? 5 : 300));
    // From -3 to 21: the negative settings are part of the test, and the stretch length computed
    // below treats them as an empty span.
    const int frames = static_cast<int>(random() % 25) - 3;
    Samples original(static_cast<std::size_t>(n));
    // Every fifth round uses nothing but the two ends of the 16-bit range, which gives the largest
    // squares and lets the DC removal run into its limits.
    const bool extreme = round % 5 == 0;
    for (int16_t &x : original)
      x = extreme ? (random() % 2 ? INT16_MIN : INT16_MAX) : static_cast<int16_t>(static_cast<int>(random() % 20001) - 10000);

    CheckPtr fresh = Make(8000, window, advance);
    ASSERT_EQ(AudioCheckSetFrameParameters(reused.get(), 8000, window, advance), 0);
    for (AudioCheck *check : {fresh.get(), reused.get()})
      ASSERT_EQ(AudioCheckSetIntParameter(check, "audiocheck.noise_window_size_frames", frames), 0);
    // Two copies, because both analyses change their buffer. They must come out equal before the
    // figures are worth comparing.
    Samples s = original, again = original;
    Analyze(fresh.get(), s);
    Analyze(reused.get(), again);
    ASSERT_EQ(s, again);

    // s holds the samples as analysed (their DC removed).
    auto rms = [&s](int64_t first, int64_t last) {
      last = std::min<int64_t>(last, static_cast<int64_t>(s.size()) - 1);
      if (last <= first) return 0.0;
      int64_t sum = 0;
      // The sum is kept in integers. At most 3000 squares of at most 2^30 stay near 3.2e12, far
      // below 2^53, so the conversion to double loses nothing and the results can be compared with
      // ASSERT_EQ instead of a tolerance.
      for (int64_t i = first; i <= last; ++i) sum += int64_t{s[static_cast<std::size_t>(i)]} * s[static_cast<std::size_t>(i)];
      return std::sqrt(static_cast<double>(sum) / static_cast<double>(last - first + 1));
    };
    // The number of starts 0, advance, 2 x advance and so on whose last sample still lies in the
    // buffer: for n = 286, window 205 and advance 80 it is 80 / 80 + 1 = 2. The comparison comes
    // first because the subtraction would go negative for a window as long as the buffer.
    const int windows = window < n ? (n - 1 - window) / advance + 1 : 0;
    ASSERT_EQ(fresh->num_windows, windows);
    ASSERT_EQ(reused->num_windows, windows);
    for (int k = 0; k < windows; ++k) {
      const double expected = rms(int64_t{k} * advance, int64_t{k} * advance + window);
      ASSERT_EQ(fresh->window_rms[k], expected) << k;
      ASSERT_EQ(reused->window_rms[k], expected) << k;
    }
    EXPECT_EQ(fresh->rms, rms(0, n - 1));
    // The setting counts frames, and one more is added: 10 frames at an advance of 80 span 880
    // samples. A setting of -1 or below gives 0, so the stretch is one sample and the noise is 0.
    const int64_t span = std::max(0, frames + 1) * int64_t{advance};
    int64_t best_start = 0;
    double best = rms(0, span);
    // The first stretch is taken even when it runs past the buffer and has to be cut, while later
    // ones must fit whole. The strict comparison inside keeps the earliest of several equally
    // quiet stretches.
    for (int64_t start = advance; start + span < n; start += advance) {
      if (rms(start, start + span) < best) {
        best = rms(start, start + span);
        best_start = start;
      }
    }
    for (AudioCheck *check : {fresh.get(), reused.get()}) {
      EXPECT_EQ(check->noise_rms, best);
      EXPECT_EQ(check->noise_first_sample, best_start);
      // The cut of the first stretch shows here: when the span is longer than the buffer, the last
      // noise sample is n - 1.
      EXPECT_EQ(check->noise_last_sample, std::min<int64_t>(best_start + span, n - 1));
      EXPECT_EQ(check->snr, fresh->snr);
      EXPECT_EQ(check->rms, fresh->rms);
    }
  }
}

TEST(AudioCheckAnalysis, TruncationWithFewerWindowsThanExamined) {
  // Two windows (N = 286); the examined counts reach past both ends.
  Samples s = Concat(Constant(100, 0), Alternating(186, 3000));
  CheckPtr check = Make();
  // 286 samples last about 0.036 seconds. With the default minimum of 1 second the truncation
  // would be -1, not judged, and the test would say nothing.
  ASSERT_EQ(AudioCheckSetFloatParameter(check.get(), "audiocheck.minimum_acceptable_duration", 0.0f), 0);
  Analyze(check.get(), s);
  ASSERT_EQ(check->num_windows, 2);
  // The louder second window is both among the first five and among the last five.
  EXPECT_EQ(GetInt(check.get(), "audiocheck.truncation"), 3);

  // No windows at all: no verdict can find speech at either end.
  Samples short_one = Alternating(100, 3000);
  Analyze(check.get(), short_one);
  ASSERT_EQ(check->num_windows, 0);
  EXPECT_EQ(GetInt(check.get(), "audiocheck.truncation"), 0);

  // No window examined when the counts are negative.
  ASSERT_EQ(AudioCheckSetIntParameter(check.get(), "audiocheck.trunc_num_frames_begin", -3), 0);
  ASSERT_EQ(AudioCheckSetIntParameter(check.get(), "audiocheck.trunc_num_frames_end", -3), 0);
  Samples again = Concat(Constant(100, 0), Alternating(186, 3000));
  Analyze(check.get(), again);
  EXPECT_EQ(GetInt(check.get(), "audiocheck.truncation"), 0);
}

// The buffer is the "tone after silence" of the verdicts, where the truncation is 2 and the end
// truncation 1. With the endpointed argument at 1 both results stay 0, and the finding shows up in
// the printed lines alone.
TEST(AudioCheckAnalysis, EndTruncationIsOnlyPrintedWhenEndpointing) {
  CheckPtr check = Make();
  Samples s = Concat(Constant(4000, 0), Alternating(4000, 1000));
  std::vector<std::string> lines = Analyze(check.get(), s, 1);
  EXPECT_EQ(GetInt(check.get(), "audiocheck.truncation"), 0);
  EXPECT_EQ(GetInt(check.get(), "audiocheck.end_truncation"), 0);
  // The two SNR lines, then two lines for each of the last five windows.
  ASSERT_EQ(lines.size(), 12u);
  // Steps over pairs of lines, starting after the two lines of the noise figures.
  for (std::size_t i = 2; i < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "check_for_truncation:  Truncation at end!");
    EXPECT_EQ(lines[i + 1], "\t(Not being sent to application because we're endpointing!)");
  }
}

TEST(AudioCheckAnalysis, RefusesMissingDataAndWindowlessGeometry) {
  CheckPtr check = Make();
  Samples s = Alternating(8000, 1000);
  struct Case {
    const char *what;
    // The object and the buffer vary by case, so that a missing object, missing samples and a
    // useless count are each tried with the other arguments in order.
    AudioCheck *check;
    int16_t *samples;
    int count;
    const char *message;
  } cases[] = {
      {"no object", nullptr, s.data(), 8000, "Invalid ACD\n"},
      {"no samples", check.get(), nullptr, 8000, "No data!\n"},
      {"no count", check.get(), s.data(), 0, "No data!\n"},
      {"negative count", check.get(), s.data(), -5, "No data!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    OutputCapture capture;
    EXPECT_EQ(AudioCheckAnalyzeBuffer(c.check, c.samples, c.count, 0), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(), std::string("NON-FATAL ERROR: AudioCheckAnalyzeBuffer: ") + c.message);
  }
  // A step of 0 would never leave the first window; a negative length has no samples.
  for (auto [window, advance] : {std::pair{205, 0}, std::pair{205, -80}, std::pair{-1, 80}}) {
    SCOPED_TRACE(advance);
    // Creation succeeds with these settings, so the refusal has to come from the analysis.
    CheckPtr bad = Make(8000, window, advance);
    Samples offset = Constant(8000, 300);
    OutputCapture capture;
    EXPECT_EQ(AudioCheckAnalyzeBuffer(bad.get(), offset.data(), 8000, 0), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: AudioCheckAnalyzeBuffer: Error in compute_RMS_over_all_windows\n");
    EXPECT_EQ(offset, Constant(8000, 300)) << "a refused buffer is left as it was";
    float rms = 1;
    // Status 103 is the getters' answer when no analysis stands, so the refused call left no
    // half-finished results behind.
    EXPECT_EQ(AudioCheckGetFloatParameter(bad.get(), "audiocheck.RMS", &rms), 103);
  }
  // Windows of a one-sample step over the longest buffer would need more than one allocation may
  // take: refused before a sample is read (the buffer given is far shorter than the count says).
  {
    CheckPtr fine_step = Make(8000, 205, 1);
    Samples few = Constant(16, 300);
    OutputCapture capture;
    // The count is the largest int, and a step of 1 would give it more than two billion windows.
    EXPECT_EQ(AudioCheckAnalyzeBuffer(fine_step.get(), few.data(), 2147483647, 0), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: AudioCheckAnalyzeBuffer: Error in compute_RMS_over_all_windows\n");
    EXPECT_EQ(few, Constant(16, 300));
  }
  // A refused call changes nothing, not even the results of the analysis before.
  Analyze(check.get(), s);
  ASSERT_EQ(GetInt(check.get(), "audiocheck.valid"), 1);
  OutputCapture capture;
  EXPECT_EQ(AudioCheckAnalyzeBuffer(check.get(), s.data(), 0, 0), 1);
  capture.Stop();
  EXPECT_EQ(GetInt(check.get(), "audiocheck.valid"), 1);
}

// Degenerate buffers and settings: every result stays a finite number.
TEST(AudioCheckAnalysis, DegenerateInputsGiveFiniteResults) {
  struct Case {
    const char *what;
    // Lengths from a single sample to two seconds, so that some have no window, some no signal
    // left after the DC removal, and some too little duration to be judged.
    Samples samples;
    int window, advance;
  } cases[] = {
      {"one sample", {123}, 205, 80},
      {"digital silence", Constant(16000, 0), 205, 80},
      {"full-scale constant", Constant(8000, -32768), 205, 80},
      {"shorter than a window", Alternating(100, 20000), 205, 80},
      {"window of one sample", Alternating(500, 20000), 0, 1},
      {"huge window", Alternating(500, 20000), 2147483647, 2147483647},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make(8000, c.window, c.advance);
    std::vector<int16_t> pre = Constant(800, 0);
    // Noise has to be fed before the analysis to take part in it. Silence is the hard choice here,
    // since its power of 0 would be the divisor of the endpointer's ratio.
    ASSERT_EQ(AudioCheckUpdateNoiseEnergy(check.get(), pre.data(), 800, 1), 0);
    Analyze(check.get(), c.samples);
    SegmentInfo info(4);
    AddWord(info, "-pau-", 0, 3);
    // Frame numbers at the edge of int: turning them into sample positions by multiplying with the
    // advance would overflow in 32 bits.
    AddWord(info, "word", 3, 2147483647);
    AddWord(info, "@noise@", -2147483647, 0);
    ASSERT_EQ(AudioCheckAnalyzeSegmentation(check.get(), c.samples.data(), static_cast<int>(c.samples.size()), &info), 0);
    for (const char *name : kFloatResults) EXPECT_TRUE(std::isfinite(GetFloat(check.get(), name))) << name;
    OutputCapture capture;
    // A current volume of 0 has no factor to divide out, and the largest int is the other end of
    // the range.
    EXPECT_EQ(AutoVolume(check.get(), 0), 1);
    EXPECT_EQ(AutoVolume(check.get(), 2147483647), 1);
    capture.Stop();
    for (double f : check->suggested_volume_factor) EXPECT_TRUE(std::isfinite(f));
    // The printed text is searched as well, because some of its figures, such as the maximum and
    // RMS after the change, are not among the fields checked above.
    EXPECT_EQ(capture.out().find("nan"), std::string::npos);
    EXPECT_EQ(capture.out().find("inf"), std::string::npos);
  }
}

// Seeded random buffers under extreme settings, every operation in its calling order: the
// sanitizers see no overflow and every result stays finite.
TEST(AudioCheckAnalysis, ExtremeSettingsKeepEveryOperationDefined) {
  const int ints[] = {INT_MIN, -1, 0, 1, 5, 205, 32000, INT_MAX};
  const float floats[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), -1.0f, 0.0f, 0.1f, 1e30f};
  const char *const int_names[] = {"audiocheck.clipping_threshold",
                                   "audiocheck.clipping_threshold_num_samples",
                                   "audiocheck.minimum_acceptable_max_sample_value",
                                   "audiocheck.noise_window_size_frames",
                                   "audiocheck.window_size",
                                   "audiocheck.frame_advance_num_samples",
                                   "audiocheck.trunc_num_frames_begin",
                                   "audiocheck.trunc_num_frames_end"};
  const char *const float_names[] = {"audiocheck.minimum_acceptable_duration", "audiocheck.minimum_acceptable_rms",
                                     "audiocheck.trunc_energy_ratio"};
  std::mt19937 random(20261219);
  // The table is taken by reference so that it stays an array and std::size can give its length.
  auto pick = [&random](auto &table) { return table[random() % std::size(table)]; };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    CheckPtr check = Make(1 + static_cast<int>(random() % 48000), 205, 80);
    for (const char *name : int_names) {
      // A setting is replaced with a chance of one in three. Most rounds thus mix extreme values
      // with defaults, and the analysis is not refused at its first check each time.
      if (random() % 3 == 0) {
        ASSERT_EQ(AudioCheckSetIntParameter(check.get(), name, pick(ints)), 0);
      }
    }
    for (const char *name : float_names) {
      if (random() % 3 == 0) {
        ASSERT_EQ(AudioCheckSetFloatParameter(check.get(), name, pick(floats)), 0);
      }
    }
    // The length may be 0. The analysis then answers 1, and the segmentation further down is left
    // out.
    Samples s(random() % 3000);
    int16_t amplitude = static_cast<int16_t>(random() % 32768);
    int16_t offset = static_cast<int16_t>(static_cast<int>(random() % 65536) - 32768);
    for (int16_t &x : s) {
      // Noise of the given amplitude about the offset. The random part is turned into int before
      // the subtraction, so that it can go below zero, and the clamp keeps the sum within 16 bits.
      x = static_cast<int16_t>(std::clamp<int>(offset + static_cast<int>(random() % (2u * amplitude + 1)) - amplitude,
                                               INT16_MIN, INT16_MAX));
    }
    AudioCheckReset(check.get());
    AudioCheckLevel(check.get(), s.data(), static_cast<int>(s.size()));
    AudioCheckUpdateNoiseEnergy(check.get(), s.data(), static_cast<int>(s.size() / 2), 1);
    // Takes back the first quarter of the buffer after its first half was added, so neither the
    // count nor the energy can fall below zero.
    AudioCheckUpdateNoiseEnergy(check.get(), s.data(), static_cast<int>(s.size() / 4), 0);
    OutputCapture capture;
    int status = AudioCheckAnalyzeBuffer(check.get(), s.data(), static_cast<int>(s.size()), static_cast<int>(random() % 2));
    // Both answers are right here, since the random settings include steps of 0 and -1 as well as
    // workable ones.
    EXPECT_TRUE(status == 0 || status == 1);
    EXPECT_EQ(AutoVolume(check.get(), pick(ints)), 1);
    SegmentInfo info(4);
    // Start and end are picked independently, so a word may end before it starts or reach over the
    // whole range of int.
    for (int w = 0; w < 4; ++w) AddWord(info, w % 2 ? "word" : "-pau-", pick(ints), pick(ints));
    if (!s.empty()) {
      EXPECT_EQ(AudioCheckAnalyzeSegmentation(check.get(), s.data(), static_cast<int>(s.size()), &info), 0);
    }
    capture.Stop();
    for (double f : check->suggested_volume_factor) EXPECT_TRUE(std::isfinite(f));
    // After a refusal the getters would answer 103, and GetFloat would count that as a failure.
    if (status != 0) continue;
    for (const char *name : kFloatResults) EXPECT_TRUE(std::isfinite(GetFloat(check.get(), name))) << name;
    EXPECT_GE(GetInt(check.get(), "audiocheck.truncation"), -1);
    EXPECT_LE(GetInt(check.get(), "audiocheck.truncation"), 3);
  }
}

// ---- The endpointer group and the noise energy ----

TEST(AudioCheckEndpointer, SpeechAgainstTheDiscardedNoise) {
  Samples speech = Concat(Constant(4000, 0), Alternating(4000, 1000));
  struct Case {
    const char *what;
    // Run on a new object before the analysis, for the noise collected so far is what the analysis
    // compares the speech with. The last argument of the noise calls adds the chunk when 1 and
    // takes it away when 0: two chunks of 800 less a backup of 400 leave 1200 samples.
    void (*feed)(AudioCheck *);
    double silence_rms;
    int silence_count;
    // Here -10 stands for no ratio at all, as when the noise has no energy, while 0 is a real
    // result: noise as loud as the speech or louder.
    double ep_snr;
  } cases[] = {
      {"hiss before the start",
       [](AudioCheck *c) {
         Samples hiss = Alternating(800, 10);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 1);
       },
       10.0, 800, 10.0 * std::log10((5e5 - 100.0) / 100.0)},
      {"two chunks, backup removed",
       [](AudioCheck *c) {
         Samples hiss = Alternating(800, 20), backup = Alternating(400, 20);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 1);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 1);
         AudioCheckUpdateNoiseEnergy(c, backup.data(), 400, 0);
       },
       20.0, 1200, 10.0 * std::log10((5e5 - 400.0) / 400.0)},
      // Digital silence before the speech: no noise to compare with.
      {"silent wait",
       [](AudioCheck *c) {
         Samples zeros = Constant(800, 0);
         AudioCheckUpdateNoiseEnergy(c, zeros.data(), 800, 1);
       },
       0.0, 800, -10.0},
      // Noise louder than the speech gives the floor of the dB scale.
      {"noise above speech",
       [](AudioCheck *c) {
         Samples roar = Alternating(800, 2000);
         AudioCheckUpdateNoiseEnergy(c, roar.data(), 800, 1);
       },
       2000.0, 800, 0.0},
      // 64-bit sums: 100 full-scale chunks far exceed 32 bits.
      {"full-scale noise",
       [](AudioCheck *c) {
         Samples loud = Alternating(1000, 32767);
         for (int i = 0; i < 100; ++i) AudioCheckUpdateNoiseEnergy(c, loud.data(), 1000, 1);
       },
       32767.0, 100000, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    c.feed(check.get());
    Samples s = speech;
    Analyze(check.get(), s);
    // The whole analysed buffer counts as speech, its silent first half included, so the RMS is
    // sqrt(5e5) and the count 8000 in all cases.
    EXPECT_NEAR(GetFloat(check.get(), "audiocheck.SpeechEpRMS"), std::sqrt(5e5), 1e-3);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_speech_ep"), 8000);
    EXPECT_NEAR(GetFloat(check.get(), "audiocheck.SilenceEpRMS"), c.silence_rms, 1e-3);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_silence_ep"), c.silence_count);
    EXPECT_NEAR(GetFloat(check.get(), "audiocheck.EpSNR"), c.ep_snr, 1e-3);
  }
}

// The group is filled only when both the count and the energy left over make sense. In "more
// energy removed than added" the count is still 10 - 1 = 9, but the energy is 0 - 1000000, so
// there is no noise power to take a root of.
TEST(AudioCheckEndpointer, NoUsableNoiseLeavesTheGroupUnset) {
  struct Case {
    const char *what;
    void (*feed)(AudioCheck *);
  } cases[] = {
      {"nothing fed", [](AudioCheck *) {}},
      {"added then removed",
       [](AudioCheck *c) {
         Samples hiss = Alternating(800, 10);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 1);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 0);
       }},
      {"removed without adding",
       [](AudioCheck *c) {
         Samples hiss = Alternating(800, 10);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 0);
       }},
      {"more energy removed than added",
       [](AudioCheck *c) {
         Samples zeros = Constant(10, 0), loud = Constant(1, 1000);
         AudioCheckUpdateNoiseEnergy(c, zeros.data(), 10, 1);
         AudioCheckUpdateNoiseEnergy(c, loud.data(), 1, 0);
       }},
      {"reset after adding",
       [](AudioCheck *c) {
         Samples hiss = Alternating(800, 10);
         AudioCheckUpdateNoiseEnergy(c, hiss.data(), 800, 1);
         AudioCheckReset(c);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    c.feed(check.get());
    Samples s = Concat(Constant(4000, 0), Alternating(4000, 1000));
    Analyze(check.get(), s);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.EpSNR"), -10.0f);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_speech_ep"), -1);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_silence_ep"), -1);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.SpeechEpRMS"), -1.0f);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.SilenceEpRMS"), -1.0f);
  }
}

TEST(AudioCheckEndpointer, NoiseEnergyRefusals) {
  CheckPtr check = Make();
  Samples s = Alternating(10, 10);
  EXPECT_EQ(AudioCheckUpdateNoiseEnergy(nullptr, s.data(), 10, 1), 1);
  EXPECT_EQ(AudioCheckUpdateNoiseEnergy(check.get(), nullptr, 10, 1), 1);
  // A count of 0 or less is accepted as nothing to do, even without samples. The null pointer is
  // refused only when there is something to read through it.
  EXPECT_EQ(AudioCheckUpdateNoiseEnergy(check.get(), nullptr, 0, 1), 0);
  EXPECT_EQ(AudioCheckUpdateNoiseEnergy(check.get(), s.data(), -4, 1), 0);
  EXPECT_EQ(check->noise_energy_count, 0);
  EXPECT_EQ(check->noise_energy_sum, 0);
  // The mark is cleared on a copy, so that the original stays whole and its unique_ptr can still
  // delete it.
  AudioCheck copy = *check;
  copy.valid_mark = 0;
  EXPECT_EQ(AudioCheckUpdateNoiseEnergy(&copy, s.data(), 10, 1), 1);
  EXPECT_EQ(copy.noise_energy_count, 0);
}

// ---- The level meter ----

int LevelOfPair(int peak) {
  CheckPtr check = Make();
  int16_t pair[2] = {static_cast<int16_t>(peak), static_cast<int16_t>(-peak)};
  return AudioCheckLevel(check.get(), pair, 2);
}

// Levels run from 0 for a peak of 0 or 1 up to 13, the number that "audiocheck.NumLEDs" reports.
// The table holds both ends of the scale and its last step, between 30152 and 30153; the loop
// after it walks the eleven steps between.
TEST(AudioCheckMeter, LevelScaleAtItsThresholds) {
  struct Case {
    int peak, level;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {128, 1}, {129, 2}, {30152, 12}, {30153, 13}, {32767, 13}};
  for (const Case &c : cases) EXPECT_EQ(LevelOfPair(c.peak), c.level) << c.peak;
  // Each step k -> k + 1 lies between the last peak whose 100 log2 is at or below the step's bound
  // and the next one.
  const double bounds[] = {700, 800, 900, 1000, 1100, 1200, 1300, 1355, 1400, 1433, 1462};
  for (int k = 0; k < 11; ++k) {
    // Turns a bound on the 100 log2 scale back into a peak: 700 gives 2^7 = 128, which is still
    // level 1, while 129 is already level 2.
    int below = static_cast<int>(std::floor(std::exp2(bounds[k] / 100.0)));
    EXPECT_EQ(LevelOfPair(below), k + 1) << bounds[k];
    EXPECT_EQ(LevelOfPair(below + 1), k + 2) << bounds[k];
  }
}

TEST(AudioCheckMeter, PeakIsMeasuredAgainstTheRunningMean) {
  CheckPtr check = Make();
  Samples zeros = Constant(1000, 0);
  int16_t pair[2] = {1128, 872};
  EXPECT_EQ(AudioCheckLevel(check.get(), zeros.data(), 1000), 0);
  // (0 x 1000 + 2000) / 1002 truncates to 1: the peak is 1127 (100 log2 = 1013.8).
  EXPECT_EQ(AudioCheckLevel(check.get(), pair, 2), 5);
  EXPECT_EQ(check->level_mean, 1);
  EXPECT_EQ(check->level_num_samples, 1002);
  ASSERT_EQ(AudioCheckReset(check.get()), 0);
  // Afresh the mean is the pair's own 1000: the peak is 128.
  EXPECT_EQ(AudioCheckLevel(check.get(), pair, 2), 1);
  EXPECT_EQ(check->level_mean, 1000);
  // A long run at full scale keeps the running sum exact.
  Samples full = Constant(100000, 32767);
  for (int i = 0; i < 50; ++i) AudioCheckLevel(check.get(), full.data(), 100000);
  // The pair measured before still counts: (2000 + 5000000 x 32767) / 5000002 lies just below
  // 32767 and is cut to 32766.
  EXPECT_EQ(check->level_mean, 32766);
  EXPECT_EQ(check->level_num_samples, 5000002);

  // Unusable arguments give level 0, the same as silence, so the meter has no separate sign for an
  // error.
  EXPECT_EQ(AudioCheckLevel(nullptr, pair, 2), 0);
  EXPECT_EQ(AudioCheckLevel(check.get(), nullptr, 2), 0);
  EXPECT_EQ(AudioCheckLevel(check.get(), pair, 0), 0);
  EXPECT_EQ(AudioCheckLevel(check.get(), pair, -1), 0);
}

TEST(AudioCheckMeter, RmsAboutTheTruncatedMean) {
  Samples big = Alternating(1000000, 32767);
  // The changed sample makes the sum -65535. Over a million samples that mean is cut to 0, so
  // nothing is shifted and the expected value is simply the root of the mean square.
  big[0] = -32768;
  struct Case {
    const char *what;
    Samples samples;
    double rms;
  } cases[] = {
      {"single", {5}, 0.0},
      {"mean truncates toward zero, positive", {1, 2}, std::sqrt(0.5)},
      {"mean truncates toward zero, negative", {-1, -2}, std::sqrt(0.5)},
      {"offset removed", {1000, 1010, 990, 1000}, std::sqrt(50.0)},
      // Deviations of 65535 do not fit a 32-bit square.
      {"extremes", {32767, -32768}, std::sqrt((32767.0 * 32767 + 32768.0 * 32768) / 2)},
      {"a million full-scale samples", big, std::sqrt((999999.0 * 32767 * 32767 + 32768.0 * 32768) / 1e6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(AudioCheckComputeRMS(c.samples.data(), static_cast<int>(c.samples.size())), c.rms, 1e-9 * (1 + c.rms));
  }
  int16_t one = 4;
  // An RMS is never negative, which leaves -1 free to mean that there was nothing to measure.
  EXPECT_EQ(AudioCheckComputeRMS(nullptr, 3), -1.0);
  EXPECT_EQ(AudioCheckComputeRMS(&one, 0), -1.0);
  EXPECT_EQ(AudioCheckComputeRMS(&one, -2), -1.0);
}

// ---- The segmentation split ----

// Speech of amplitude 1000 in samples [862, 3982), hiss of amplitude 10 elsewhere: the word
// segment frames 10 to 50 with window 205 and advance 80 (offset (205 - 80) / 2 = 62).
Samples SegmentFixture() {
  Samples s = Alternating(8000, 10);
  // A start frame f lies at sample 80 x f + 62, and an end frame e at 80 x (e - 1) + 62. Frame 10
  // gives 862, and end frame 50 gives 80 x 49 + 62 = 3982.
  for (int i = 862; i < 3982; ++i) s[static_cast<std::size_t>(i)] = static_cast<int16_t>(i % 2 == 0 ? 1000 : -1000);
  return s;
}

TEST(AudioCheckSegmentation, SplitsSpeechAndSilenceByWordNames) {
  Samples s = SegmentFixture();
  CheckPtr check = Make();
  Analyze(check.get(), s);
  SegmentInfo info(4);
  AddWord(info, "-pau-", 0, 10);     // samples 62 to 782
  AddWord(info, "hello", 10, 50);    // samples 862 to 3982
  AddWord(info, "@reject@", 50, 60);  // samples 4062 to 4782
  ASSERT_EQ(AudioCheckAnalyzeSegmentation(check.get(), s.data(), 8000, &info), 0);
  // The sums cover s to e - 1 and each segment adds e - s + 1 to a count that starts at 1.
  double speech_count = 1 + 3121, silence_count = 1 + 721 + 721;
  // The energy covers one sample less than a segment adds to the count: 3120 squares of 1000 are
  // divided by 3122, and 1440 squares of 10 by 1443. The expected RMS is therefore slightly below
  // 1000 and 10.
  double speech = std::sqrt(3120 * 1e6 / speech_count), silence = std::sqrt(1440 * 100.0 / silence_count);
  EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_speech_seg"), 3122);
  EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_silence_seg"), 1443);
  EXPECT_NEAR(GetFloat(check.get(), "audiocheck.SpeechSegRMS"), speech, 1e-3);
  EXPECT_NEAR(GetFloat(check.get(), "audiocheck.SilenceSegRMS"), silence, 1e-4);
  EXPECT_NEAR(GetFloat(check.get(), "audiocheck.SegSNR"),
              10 * std::log10((speech * speech - silence * silence) / (silence * silence)), 1e-3);
}

// Two ways to end up without noise. Names that merely resemble a pause put all three words on the
// speech side, so the silence count stays at its starting 1. A real pause over zeros adds 721
// samples and no energy. In both the ratio keeps its unset mark of -10.
TEST(AudioCheckSegmentation, WithoutPausesOrWithSilentPausesThereIsNoSegmentSnr) {
  struct Case {
    const char *what;
    Samples samples;
    std::vector<const char *> names;
    int silence_count;
    double silence_rms;
  } cases[] = {
      {"no pause names", SegmentFixture(), {"pause", "hello", "xpau"}, 1, 0.0},
      {"pauses in digital silence", Concat(Constant(862, 0), Alternating(7138, 1000)), {"-pau-", "hello", "world"}, 722, 0.0},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    Analyze(check.get(), c.samples);
    SegmentInfo info(4);
    AddWord(info, c.names[0], 0, 10);
    AddWord(info, c.names[1], 10, 50);
    AddWord(info, c.names[2], 50, 60);
    ASSERT_EQ(AudioCheckAnalyzeSegmentation(check.get(), c.samples.data(), 8000, &info), 0);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_silence_seg"), c.silence_count);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.SilenceSegRMS"), c.silence_rms);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.SegSNR"), -10.0f);
    EXPECT_GT(GetFloat(check.get(), "audiocheck.SpeechSegRMS"), 100.0f);
  }
}

TEST(AudioCheckSegmentation, SegmentsAreClampedToTheBuffer) {
  Samples s = Alternating(1000, 100);
  CheckPtr check = Make();
  Analyze(check.get(), s);
  struct Case {
    const char *what;
    // Start and end frame before clamping. Frame -5 would lie at sample -338 and is moved to 0,
    // while end frame 2 lies at 142, so 142 samples are summed and 143 counted. A segment that is
    // empty, reversed or outside the buffer still adds 1 to the count, but no energy.
    int f0, f1;
    int count;       // added to the starting 1
    double energy;   // sum of squares
  } cases[] = {
      {"runs past the end", 10, 1000, 1000 - 862 + 1, (1000 - 862) * 1e4},
      {"starts before the start", -5, 2, 62 + 80 + 1, (62 + 80) * 1e4},
      {"ends where it starts", 3, 4, 1, 0},
      {"ends before it starts", 8, 2, 1, 0},
      {"end frame 0", 0, 0, 1, 0},
      {"wholly past the end", 5000, 6000, 1, 0},
      {"extreme frames", -2147483647 - 1, 2147483647, 1001, 1000 * 1e4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SegmentInfo info(4);
    AddWord(info, "word", c.f0, c.f1);
    // The same object serves all cases: the sums start afresh with each call, so nothing from the
    // previous case is carried over.
    ASSERT_EQ(AudioCheckAnalyzeSegmentation(check.get(), s.data(), 1000, &info), 0);
    EXPECT_EQ(check->num_samples_speech_seg, 1 + c.count);
    EXPECT_NEAR(check->speech_seg_rms, std::sqrt(c.energy / (1 + c.count)), 1e-9);
  }
}

// A name is silent if it begins with "-pau" or with "@"; the rest does not matter. That is why
// "-pause" and a lone "@" count as silence, while "-pa" is too short and a leading space or letter
// spoils the match.
TEST(AudioCheckSegmentation, SilenceIsTheNamesOfPauses) {
  struct Case {
    const char *name;
    int silent;
  } cases[] = {{"-pau-", 1}, {"-pau", 1}, {"-pause", 1}, {"@reject@", 1}, {"@", 1},  {"-pa", 0},
               {"pau", 0},   {" -pau", 0}, {"hello", 0},  {"", 0},         {"a@", 0}};
  for (const Case &c : cases) {
    Segment segment(c.name, 0, SEGMENT_TYPE_WORD, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(AudioCheckSegmentIsSilent(&segment), c.silent) << c.name;
  }
  // The whole name is not needed: a long one is cut to the buffer.
  Segment long_pause((std::string("-pau") + std::string(1000, 'x')).c_str(), 0, SEGMENT_TYPE_WORD, 0, 1, 0, 0, 0, 0);
  EXPECT_EQ(AudioCheckSegmentIsSilent(&long_pause), 1);
  OutputCapture capture;
  // The answer -1 keeps a failure apart from both 0 for speech and 1 for silence, so a caller must
  // not treat the result as a plain truth value.
  EXPECT_EQ(AudioCheckSegmentIsSilent(nullptr), -1);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: AudioCheckSegmentIsSilent: Error in SegmentGetName because 'VOXIRA_ERROR'\n");
}

TEST(AudioCheckSegmentation, FailedSegmentationCallsAreReportedAndChangeNothing) {
  Samples s = SegmentFixture();
  SegmentInfo empty(4), damaged_info(4), damaged_word(4);
  AddWord(damaged_info, "hello", 10, 50);
  damaged_info.validity = 0;
  AddWord(damaged_word, "-pau-", 0, 10);
  AddWord(damaged_word, "hello", 10, 50);
  // The second word is damaged, not the first, so one word has already been read when the failure
  // comes. The results must stay unset all the same.
  damaged_word.words[1]->validity = 0;
  struct Case {
    const char *what;
    const SegmentInfo *info;
    std::string message;
  } cases[] = {
      {"no words", &empty, "AudioCheckAnalyzeSegmentation: Error in SegmentInfoGetNumWords because 'VOXIRA_ERROR'\n"},
      {"damaged segmentation", &damaged_info,
       "AudioCheckAnalyzeSegmentation: Error in SegmentInfoGetNumWords because 'VOXIRA_ERROR'\n"},
      {"damaged word", &damaged_word, "AudioCheckAnalyzeSegmentation: Error in SegmentGetStart because 'VOXIRA_ERROR'\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    Samples copy = s;
    Analyze(check.get(), copy);
    OutputCapture capture;
    EXPECT_EQ(AudioCheckAnalyzeSegmentation(check.get(), copy.data(), 8000, c.info), 1);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: " + c.message);
    // Still the marks of a group that was never set: the sums of the words read before the failure
    // did not reach the object.
    EXPECT_EQ(GetInt(check.get(), "audiocheck.num_samples_speech_seg"), -1);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.SpeechSegRMS"), -1.0f);
    EXPECT_EQ(GetFloat(check.get(), "audiocheck.SegSNR"), -10.0f);
  }
  // Whole again, so that both free their segments.
  damaged_info.validity = kSegmentInfoValid;
  damaged_word.words[1]->validity = kSegmentValid;
  SegmentInfo info(4);
  AddWord(info, "hello", 10, 50);
  CheckPtr check = Make();
  OutputCapture quiet;
  // Unusable arguments are answered with 1 and nothing is printed, unlike the failures of the
  // segment calls above.
  EXPECT_EQ(AudioCheckAnalyzeSegmentation(nullptr, s.data(), 8000, &info), 1);
  EXPECT_EQ(AudioCheckAnalyzeSegmentation(check.get(), nullptr, 8000, &info), 1);
  EXPECT_EQ(AudioCheckAnalyzeSegmentation(check.get(), s.data(), 0, &info), 1);
  EXPECT_EQ(AudioCheckAnalyzeSegmentation(check.get(), s.data(), 8000, nullptr), 1);
  quiet.Stop();
  EXPECT_EQ(quiet.err(), "");
}

// ---- Suggested volumes ----

TEST(AudioCheckVolume, ThreeSuggestionsFromTheLastAnalysis) {
  // Two lone peaks in silence: the maximum is high and the RMS only 316.2, so the method that
  // works from the RMS asks for more than the maximum allows.
  Samples spikes = Constant(8000, 0);
  spikes[100] = 20000;
  spikes[200] = -20000;
  struct Case {
    const char *what;
    Samples samples;
    int current;
    // Stored by method number less 1, while the printed lines come in the order 2, 3, 1. Method 1
    // aims at an RMS of 2200, method 2 takes its percentage from the range between minimum and
    // maximum, and method 3 aims at a maximum of 20000. Volumes are cut to whole numbers: 100 x
    // 0.381 gives 38.
    int volumes[3];     // methods 1, 2, 3
    double factors[3];  // methods 1, 2, 3
    std::vector<std::string> lines;
  } cases[] = {
      {"loud tone inside silence",
       Concat(Concat(Constant(4000, 0), Alternating(4000, 10000)), Constant(4000, 0)),
       100,
       // 2: 300 - trunc(0.7 sqrt(20000)) = 202; 3: 100 x 20000 / 10000; 1: 100 x 2200 / 5773.5.
       {38, 202, 200},
       {2200.0 / std::sqrt(1e8 / 3), 2.02, 2.0},
       {"AutoVolume(2):  Volume 100 x 2.02 = 202, Max 10000 -> 20200, RMS 5773.5 -> 11662.5",
        "AutoVolume(3):  Volume 100 x 2.00 = 200, Max 10000 -> 20000, RMS 5773.5 -> 11547.0",
        "AutoVolume(1):  Volume 100 x 0.38 = 38, Max 10000 -> 3810, RMS 5773.5 -> 2200.0"}},
      // The RMS factor would take the spikes past 30000: the maximum limits it to 1.5.
      {"spikes",
       spikes,
       100,
       {150, 160, 100},
       {1.5, 1.6, 1.0},
       {"AutoVolume(2):  Volume 100 x 1.60 = 160, Max 20000 -> 32000, RMS 316.2 -> 506.0",
        "AutoVolume(3):  Volume 100 x 1.00 = 100, Max 20000 -> 20000, RMS 316.2 -> 316.2",
        "AutoVolume(1):  Volume 100 x 1.50 = 150, Max 20000 -> 30000, RMS 316.2 -> 474.3"}},
      // Above 255 the volume stops and the factor is 255 / V.
      {"quiet tone",
       Concat(Constant(4000, 0), Alternating(4000, 1000)),
       100,
       {255, 255, 255},
       {2.55, 2.55, 2.55},
       {"AutoVolume(2):  Volume 100 x 2.55 = 255, Max 1000 -> 2550, RMS 707.1 -> 1803.1",
        "AutoVolume(3):  Volume 100 x 2.55 = 255, Max 1000 -> 2550, RMS 707.1 -> 1803.1",
        "AutoVolume(1):  Volume 100 x 2.55 = 255, Max 1000 -> 2550, RMS 707.1 -> 1803.1"}},
      // 2: 300 - trunc(0.7 sqrt(65534)) = 121, the least a 16-bit range can give.
      {"full-scale square wave",
       Alternating(8000, 32767),
       200,
       {13, 121, 122},
       {2200.0 / 32767, 0.605, 20000.0 / 32767},
       {"AutoVolume(2):  Volume 200 x 0.60 = 121, Max 32767 -> 19824, RMS 32767.0 -> 19824.0",
        "AutoVolume(3):  Volume 200 x 0.61 = 122, Max 32767 -> 20000, RMS 32767.0 -> 20000.0",
        "AutoVolume(1):  Volume 200 x 0.07 = 13, Max 32767 -> 2200, RMS 32767.0 -> 2200.0"}},
      // Silence asks for the highest volume; a current volume of 0 has no factor.
      {"silence", Constant(8000, 500), 100, {255, 255, 255}, {2.55, 2.55, 2.55},
       {"AutoVolume(2):  Volume 100 x 2.55 = 255, Max 0 -> 0, RMS 0.0 -> 0.0",
        "AutoVolume(3):  Volume 100 x 2.55 = 255, Max 0 -> 0, RMS 0.0 -> 0.0",
        "AutoVolume(1):  Volume 100 x 2.55 = 255, Max 0 -> 0, RMS 0.0 -> 0.0"}},
      {"silence at volume 0", Constant(8000, 500), 0, {255, 255, 255}, {0.0, 0.0, 0.0},
       {"AutoVolume(2):  Volume 0 x 0.00 = 255, Max 0 -> 0, RMS 0.0 -> 0.0",
        "AutoVolume(3):  Volume 0 x 0.00 = 255, Max 0 -> 0, RMS 0.0 -> 0.0",
        "AutoVolume(1):  Volume 0 x 0.00 = 255, Max 0 -> 0, RMS 0.0 -> 0.0"}},
      {"tone at volume 0", Concat(Constant(4000, 0), Alternating(4000, 1000)), 0, {0, 255, 0},
       {2200.0 / std::sqrt(5e5), 0.0, 20.0},
       {"AutoVolume(2):  Volume 0 x 0.00 = 255, Max 1000 -> 0, RMS 707.1 -> 0.0",
        "AutoVolume(3):  Volume 0 x 20.00 = 0, Max 1000 -> 20000, RMS 707.1 -> 14142.1",
        "AutoVolume(1):  Volume 0 x 3.11 = 0, Max 1000 -> 3111, RMS 707.1 -> 2200.0"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.what);
    CheckPtr check = Make();
    Analyze(check.get(), c.samples);
    OutputCapture capture;
    // AutoVolume answers 1 when it has worked and 0 for a missing object, the reverse of the
    // statuses of AudioCheckAnalyzeBuffer.
    EXPECT_EQ(AutoVolume(check.get(), c.current), 1);
    capture.Stop();
    EXPECT_EQ(capture.OutLines(), c.lines);
    for (int m = 0; m < 3; ++m) {
      EXPECT_EQ(check->suggested_volume[m], c.volumes[m]) << "method " << m + 1;
      EXPECT_NEAR(check->suggested_volume_factor[m], c.factors[m], 1e-9) << "method " << m + 1;
    }
    // Computed, printed, and still not handed out.
    int value = 7;
    // The getter knows the name but answers 125 and sets the value to 0, so the test reads the
    // fields of the object for the volumes themselves.
    EXPECT_EQ(AudioCheckGetIntParameter(check.get(), "audiocheck.suggested_volume_2", &value), 125);
    EXPECT_EQ(value, 0);
  }
  EXPECT_EQ(AutoVolume(nullptr, 100), 0);
}

// ---- Object and parameters ----

TEST(AudioCheckObject, CreationAndFrameGeometry) {
  int status = -1;
  EXPECT_EQ(AudioCheckNew(0, 205, 80, &status), nullptr);
  EXPECT_EQ(status, 1);
  status = -1;
  EXPECT_EQ(AudioCheckNew(-8000, 205, 80, &status), nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(AudioCheckNew(8000, 205, 80, nullptr), nullptr);

  struct Case {
    // The last figure follows from the rate alone: it is a twentieth of a second, cut to whole
    // samples, so 22050 gives 1102 and 11025 gives 551. The window and advance have no part in it.
    int rate, window, advance, noise_samples;
  } cases[] = {{8000, 205, 80, 400}, {16000, 371, 160, 800}, {22050, 511, 220, 1102}, {11025, 255, 110, 551}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rate);
    CheckPtr check = Make(c.rate, c.window, c.advance);
    // Long enough to exceed the minimum of 1 second at the highest rate of the table: 30000 /
    // 22050 is about 1.36 seconds.
    Samples s = Alternating(30000, 1000);
    Analyze(check.get(), s);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.noise_window_size_samples"), c.noise_samples);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.window_size"), c.window);
    EXPECT_EQ(GetInt(check.get(), "audiocheck.frame_advance_num_samples"), c.advance);
    // New geometry applies and withdraws the results.
    CheckPtr other = Make();
    Analyze(other.get(), s);
    ASSERT_EQ(AudioCheckSetFrameParameters(other.get(), c.rate, c.window, c.advance), 0);
    int value = 9;
    // Results computed with the old geometry would no longer match the settings, so they can't be
    // read until the next analysis.
    EXPECT_EQ(AudioCheckGetIntParameter(other.get(), "audiocheck.valid", &value), 103);
    Analyze(other.get(), s);
    EXPECT_EQ(GetInt(other.get(), "audiocheck.noise_window_size_samples"), c.noise_samples);
    EXPECT_FLOAT_EQ(GetFloat(other.get(), "audiocheck.duration"), static_cast<float>(30000.0 / c.rate));
  }
  CheckPtr check = Make();
  EXPECT_EQ(AudioCheckSetFrameParameters(check.get(), 0, 205, 80), 1);
  EXPECT_EQ(AudioCheckSetFrameParameters(nullptr, 8000, 205, 80), 1);
  // A refused rate leaves the earlier geometry in force.
  EXPECT_EQ(check->params.sampling_rate, 8000);

  AudioCheck copy = *check;
  copy.valid_mark = 1234325;
  EXPECT_EQ(AudioCheckReset(&copy), 1);
  // The copy lives on the stack, so the wrong mark has to stop the deletion before anything is
  // freed.
  EXPECT_EQ(AudioCheckDelete(&copy), 1);
  EXPECT_EQ(AudioCheckDelete(nullptr), 1);
  EXPECT_EQ(AudioCheckReset(nullptr), 1);
}

TEST(AudioCheckObject, DefaultSettings) {
  CheckPtr check = Make();
  Samples s = Alternating(8000, 1000);
  // The settings can be read only while an analysis stands; before one, their getters answer 103
  // like those of the results.
  Analyze(check.get(), s);
  struct Int {
    const char *name;
    int value;
  } ints[] = {{"audiocheck.clipping_threshold", 32000},
              {"audiocheck.clipping_threshold_num_samples", 5},
              {"audiocheck.minimum_acceptable_max_sample_value", 4000},
              {"audiocheck.noise_window_size_frames", 10},
              {"audiocheck.trunc_num_frames_begin", 5},
              {"audiocheck.trunc_num_frames_end", 5}};
  for (const Int &i : ints) EXPECT_EQ(GetInt(check.get(), i.name), i.value) << i.name;
  EXPECT_EQ(GetFloat(check.get(), "audiocheck.minimum_acceptable_duration"), 1.0f);
  EXPECT_EQ(GetFloat(check.get(), "audiocheck.minimum_acceptable_rms"), 100.0f);
  EXPECT_EQ(GetFloat(check.get(), "audiocheck.trunc_energy_ratio"), 0.1f);
}

TEST(AudioCheckObject, ResetWithdrawsResultsAndUnsetsTheGroups) {
  CheckPtr check = Make();
  Samples hiss = Alternating(800, 10);
  // Noise, level, analysis and segmentation are all filled first, so that the values checked after
  // the reset cannot be leftovers of a new object.
  AudioCheckUpdateNoiseEnergy(check.get(), hiss.data(), 800, 1);
  AudioCheckLevel(check.get(), hiss.data(), 800);
  Samples s = SegmentFixture();
  Analyze(check.get(), s);
  SegmentInfo info(4);
  AddWord(info, "-pau-", 0, 10);
  AddWord(info, "hello", 10, 50);
  ASSERT_EQ(AudioCheckAnalyzeSegmentation(check.get(), s.data(), 8000, &info), 0);
  ASSERT_GT(GetInt(check.get(), "audiocheck.num_samples_silence_ep"), 0);
  // More than 1, because the segment count starts at 1 even when no pause was found.
  ASSERT_GT(GetInt(check.get(), "audiocheck.num_samples_silence_seg"), 1);

  ASSERT_EQ(AudioCheckReset(check.get()), 0);
  float rms = 5.0f;
  EXPECT_EQ(AudioCheckGetFloatParameter(check.get(), "audiocheck.RMS", &rms), 103);
  EXPECT_EQ(rms, 0.0f);
  // The fields are read directly from here on, since the getters refuse to hand them out after a
  // reset.
  EXPECT_EQ(check->speech_seg_rms, -1.0);
  EXPECT_EQ(check->silence_seg_rms, -1.0);
  EXPECT_EQ(check->num_samples_speech_seg, -1);
  EXPECT_EQ(check->num_samples_silence_seg, -1);
  EXPECT_EQ(check->seg_snr, -10.0);
  EXPECT_EQ(check->speech_ep_rms, -1.0);
  EXPECT_EQ(check->silence_ep_rms, -1.0);
  EXPECT_EQ(check->num_samples_speech_ep, -1);
  EXPECT_EQ(check->num_samples_silence_ep, -1);
  EXPECT_EQ(check->ep_snr, -10.0);
  EXPECT_EQ(check->noise_energy_sum, 0);
  EXPECT_EQ(check->noise_energy_count, 0);
  EXPECT_EQ(check->level_mean, 0);
  EXPECT_EQ(check->level_num_samples, 0);
}

TEST(AudioCheckParameters, GetterStatusesBeforeAndAfterAnAnalysis) {
  // The two getters know different names: a float result asked for as an int is as unknown as a
  // misspelt one, and the reverse.
  enum Kind { INT, FLOAT };
  struct Case {
    Kind kind;
    const char *name;
    // Four refusals are told apart: 39 for a name without the "audiocheck." prefix, 52 for a name
    // unknown to that getter, 103 for a known name while no analysis stands, and 125 for the
    // suggested volumes. Names are compared whole and by case, down to the closing dot of
    // "audiocheck.NumRedLEDs.".
    int before;  // status after a reset
    int after;   // status after an analysis
    double value;  // the value after an analysis, when its status is 0
  } cases[] = {
      {INT, "audiocheck.NumLEDs", 0, 0, 13},
      {INT, "audiocheck.NumGreenLEDs", 0, 0, 9},
      {INT, "audiocheck.NumOrangeLEDs", 0, 0, 3},
      {INT, "audiocheck.NumRedLEDs.", 0, 0, 1},
      {INT, "audiocheck.NumRedLEDs", 52, 52, 0},
      {INT, "audiocheck.valid", 103, 0, 1},
      {INT, "audiocheck.num_samples", 103, 0, 8000},
      {INT, "audiocheck.clipping_threshold", 103, 0, 32000},
      {INT, "audiocheck.suggested_volume_1", 103, 125, 0},
      {INT, "audiocheck.suggested_volume_3", 103, 125, 0},
      {INT, "audiocheck.suggested_volume_4", 52, 52, 0},
      {INT, "audiocheck.RMS", 52, 52, 0},
      {INT, "audiocheck.sampling_rate", 52, 52, 0},
      {INT, "audiocheck.", 52, 52, 0},
      {INT, "foo.RMS", 39, 39, 0},
      {INT, "Audiocheck.level", 39, 39, 0},
      {INT, "", 39, 39, 0},
      {FLOAT, "audiocheck.RMS", 103, 0, 1000},
      {FLOAT, "audiocheck.duration", 103, 0, 1},
      {FLOAT, "audiocheck.trunc_energy_ratio", 103, 0, 0.1f},
      {FLOAT, "audiocheck.NumLEDs", 52, 52, 0},
      {FLOAT, "audiocheck.level", 52, 52, 0},
      {FLOAT, "audiocheck.rms", 52, 52, 0},
      {FLOAT, "foo.RMS", 39, 39, 0},
  };
  CheckPtr check = Make();
  Samples s = Alternating(8000, 1000);
  // The first pass runs on a new object, which answers just like one that was reset; the second
  // runs after an analysis.
  for (int analysed = 0; analysed < 2; ++analysed) {
    if (analysed) Analyze(check.get(), s);
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(c.name) + (analysed ? " after" : " before"));
      int expected = analysed ? c.after : c.before;
      if (c.kind == INT) {
        int value = -99;
        EXPECT_EQ(AudioCheckGetIntParameter(check.get(), c.name, &value), expected);
        // The starting -99 must be gone after a refusal too: the getter then writes 0, so a caller
        // that ignores the status reads no stale number.
        EXPECT_EQ(value, expected == 0 ? static_cast<int>(c.value) : 0);
      } else {
        float value = -99.0f;
        EXPECT_EQ(AudioCheckGetFloatParameter(check.get(), c.name, &value), expected);
        if (expected == 0) {
          EXPECT_FLOAT_EQ(value, static_cast<float>(c.value));
        } else {
          EXPECT_EQ(value, 0.0f);
        }
      }
    }
  }
  int i = 3;
  float f = 3.0f;
  EXPECT_EQ(AudioCheckGetIntParameter(nullptr, "audiocheck.NumLEDs", &i), 1);
  // The value is set to 0 even when the object is missing.
  EXPECT_EQ(i, 0);
  EXPECT_EQ(AudioCheckGetIntParameter(check.get(), nullptr, &i), 1);
  EXPECT_EQ(AudioCheckGetIntParameter(check.get(), "audiocheck.NumLEDs", nullptr), 1);
  EXPECT_EQ(AudioCheckGetFloatParameter(nullptr, "audiocheck.RMS", &f), 1);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(AudioCheckGetFloatParameter(check.get(), nullptr, &f), 1);
  EXPECT_EQ(AudioCheckGetFloatParameter(check.get(), "audiocheck.RMS", nullptr), 1);
  AudioCheck copy = *check;
  copy.valid_mark = 0;
  EXPECT_EQ(AudioCheckGetIntParameter(&copy, "audiocheck.NumLEDs", &i), 1);
}

TEST(AudioCheckParameters, SettersChangeTheAnalysisAndWithdrawResults) {
  // Six clipped samples: level 2 by default, but not once six are allowed.
  Samples six = Constant(8000, 0);
  for (int i = 0; i < 3; ++i) six[static_cast<std::size_t>(10 + i)] = 32001, six[static_cast<std::size_t>(20 + i)] = -32001;
  struct Case {
    // The setting that is changed, and below it the result that must follow. Clipping counts
    // samples above the threshold, so 32001 finds none and 20000 finds six. A required maximum of
    // 40000 can't be met, yet the level stays 2, for too much clipping outweighs too low. A window
    // of 8000 needs 8001 samples, so no window is left to show a truncation.
    const char *name;
    bool is_float;
    double value;
    const char *result;
    int expected;
  } cases[] = {
      {"audiocheck.clipping_threshold_num_samples", false, 6, "audiocheck.level", 0},
      {"audiocheck.clipping_threshold", false, 32001, "audiocheck.num_clipped", 0},
      {"audiocheck.clipping_threshold", false, 20000, "audiocheck.num_clipped", 6},
      {"audiocheck.minimum_acceptable_duration", true, 2.0, "audiocheck.level", -1},
      {"audiocheck.minimum_acceptable_max_sample_value", false, 40000, "audiocheck.level", 2},
      {"audiocheck.window_size", false, 8000, "audiocheck.truncation", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CheckPtr check = Make();
    Samples s = six;
    Analyze(check.get(), s);
    ASSERT_EQ(GetInt(check.get(), "audiocheck.valid"), 1);
    int status = c.is_float ? AudioCheckSetFloatParameter(check.get(), c.name, static_cast<float>(c.value))
                            : AudioCheckSetIntParameter(check.get(), c.name, static_cast<int>(c.value));
    ASSERT_EQ(status, 0);
    int valid = 5;
    EXPECT_EQ(AudioCheckGetIntParameter(check.get(), "audiocheck.valid", &valid), 103);
    // The first analysis worked on s in place, so the second starts from the original samples
    // again.
    s = six;
    Analyze(check.get(), s);
    EXPECT_EQ(GetInt(check.get(), c.result), c.expected);
    if (c.is_float) {
      // The setting is read back after the second analysis, which shows that analysing does not
      // put the default back.
      EXPECT_FLOAT_EQ(GetFloat(check.get(), c.name), static_cast<float>(c.value));
    } else {
      EXPECT_EQ(GetInt(check.get(), c.name), static_cast<int>(c.value));
    }
  }
  // Refusals leave the results valid.
  CheckPtr check = Make();
  Samples s = six;
  Analyze(check.get(), s);
  struct Refusal {
    AudioCheck *check;
    const char *name;
    // A status of 0 marks a name that this setter would accept. The loop leaves that call out,
    // since it would succeed and withdraw the results that the other checks depend on.
    int int_status, float_status;
  } refusals[] = {
      {nullptr, "audiocheck.window_size", 1, 1},
      {check.get(), nullptr, 1, 1},
      {check.get(), "ep.window_size", 39, 39},
      {check.get(), "audiocheck.RMS", 52, 52},
      {check.get(), "audiocheck.valid", 52, 52},
      {check.get(), "audiocheck.NumLEDs", 52, 52},
      {check.get(), "audiocheck.sampling_rate", 52, 52},
      {check.get(), "audiocheck.minimum_acceptable_rms", 52, 0},
      {check.get(), "audiocheck.window_size", 0, 52},
  };
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    if (r.int_status != 0) {
      EXPECT_EQ(AudioCheckSetIntParameter(r.check, r.name, 1), r.int_status);
    }
    if (r.float_status != 0) {
      EXPECT_EQ(AudioCheckSetFloatParameter(r.check, r.name, 1.0f), r.float_status);
    }
    // Checked after each refusal, so that a setter that withdrew the results before it refused
    // would be caught at the name concerned.
    EXPECT_EQ(GetInt(check.get(), "audiocheck.valid"), 1);
  }
  EXPECT_EQ(GetInt(check.get(), "audiocheck.window_size"), 205);
}

}  // namespace
