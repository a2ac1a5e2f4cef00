// The bottom of the feature graph: framing, spectrum, filterbank energies and log energies,
// checked against straightforward computations written here from their definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "front-end/features/front_end.h"
#include "front-end/features/front_end_factory.h"
#include "front-end/features/front_end_filterbank.h"
#include "front-end/features/front_end_shared_files.h"
#include "front-end/features/front_end_spectrum.h"
#include "platform/sleep.h"
#include "support/capture.h"
#include "support/config_ptr.h"
#include "support/front_end_files.h"
#include "support/temp_dir.h"
#include "utilities/config.h"
#include "utilities/messages.h"

namespace {

using mivra_test::ConfigPtr;
using mivra_test::OffsetVector;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
using Settings = std::vector<std::pair<std::string, std::string>>;

constexpr double kPi = 3.14159265358979323846;

// Gives each test a front end built from a list of settings, along with the files they name. A
// test calls make(), then queue(), then requests feature indices and frames. Calling make() again
// replaces the front end but keeps the pool, so files already loaded can be shared.
class FramingTest : public ::testing::Test {
 protected:
  // A front end over the given settings (added to the package version and file names).
  FrontEnd *make(const Settings &settings) {
    // The old front end goes before the new one is built. One that a test has moved out is not
    // touched, since the pointer here is then null.
    front_end_.reset();
    // Every configuration stays until the test ends: front ends moved out of the fixture use theirs.
    configs_.emplace_back(AllocConfigInternal());
    VoxiraConfig *config = configs_.back().get();
    AddParameterToConfiguration(config, "mp.Version", "2", "test", 0);
    for (const auto &[name, value] : settings) {
      AddParameterToConfiguration(config, name.c_str(), value.c_str(), "test", 0);
    }
    // Information messages are silenced just for the construction; they are on again before a test
    // requests features.
    disable_info_messages();
    front_end_.reset(FrontEndCreate(config, &pool_, "fe.ctl"));
    enable_info_messages();
    // The fixture keeps ownership: the pointer is good until the next make() or until the test
    // ends.
    return front_end_.get();
  }
  // Writes the values to a file in the temporary directory and gives back what the settings use as
  // its name. A test that needs windows of several lengths gives each its own name, because the
  // front ends of one test share a pool of loaded files.
  std::string window_file(const std::vector<float> &w, const std::string &name = "window.txt") {
    return dir_.Write(name, mivra_test::VectorFileText(w));
  }
  std::string filterbank_file(const std::vector<OffsetVector> &channels, const std::string &name = "fb.txt") {
    return dir_.Write(name, mivra_test::OffsetVectorsFileText(channels));
  }
  void queue(const std::vector<short> &samples) {
    // A failed assertion leaves just this helper, not the test that called it, and it needs a
    // function returning void.
    ASSERT_EQ(front_end_->add_samples(static_cast<int>(samples.size()), samples.data()), 1);
  }

  // The order of these members matters. They are destroyed from the bottom up: the front end
  // first, then the configurations it reads, then the pool whose files it uses, and the directory
  // last.
  TempDir dir_;
  ResourcePool pool_;
  std::vector<ConfigPtr> configs_;
  std::unique_ptr<FrontEnd> front_end_;
};

// "w123.txt" and the like (built by appending: a text before a temporary string trips a false
// warning of the compiler's optimiser).
std::string numbered(const char *prefix, int n) {
  std::string name(prefix);
  name += std::to_string(n);
  name += ".txt";
  return name;
}

std::vector<float> ones(int n) { return std::vector<float>(static_cast<std::size_t>(n), 1.0f); }

std::vector<float> hamming(int n) {
  std::vector<float> w(static_cast<std::size_t>(n));
  // The divisor n - 1 requires at least two values; both ends come out as 0.08.
  for (int i = 0; i < n; ++i) w[static_cast<std::size_t>(i)] = static_cast<float>(0.54 - 0.46 * std::cos(2 * kPi * i / (n - 1)));
  return w;
}

std::vector<short> noise(int n, unsigned seed, int amplitude = 3000) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> value(-amplitude, amplitude);
  std::vector<short> samples(static_cast<std::size_t>(n));
  // With the default amplitude the samples run from -2800 to 3200 around a mean near 200. The
  // largest amplitude used here, 8000, still fits a short with ease.
  for (short &s : samples) s = static_cast<short>(value(generator) + 200);  // with an offset to remove
  return samples;
}

// The spectrum of frame n by its definition, in double precision with a direct DFT.
std::vector<double> reference_spectrum(const std::vector<short> &samples, int frame, int advance,
                                       const std::vector<float> &w, int fft_size, double p, int window_size,
                                       bool second_dc, double *sum_of_means, int frames_before) {
  const int length = static_cast<int>(w.size());
  std::vector<double> x(static_cast<std::size_t>(length));
  // Frame n starts at sample n * advance and covers as many samples as the window has values.
  for (int k = 0; k < length; ++k) x[static_cast<std::size_t>(k)] = samples[static_cast<std::size_t>(frame * advance + k)];
  double mean = 0;
  for (double v : x) mean += v;
  *sum_of_means += mean / length;
  // The offset removed is the average of the means of all frames so far, not of this frame alone.
  // If the first two frames have means of 200 and 210, the second one loses 205. The caller must
  // therefore go through the frames in order from 0, keep the sum between calls and pass the
  // number of earlier frames.
  const double offset = *sum_of_means / (frames_before + 1);
  // Starts as zeros, so whatever the frame does not fill is padding.
  std::vector<double> b(static_cast<std::size_t>(fft_size), 0.0);
  // Each output needs the sample before it, so a frame of L samples gives L - 1 values and the
  // last window value goes unused. That is how a window of 257 fits an FFT of 256. With p = -0.97
  // the sum becomes s - 0.97 * s_before.
  for (int k = 1; k < length; ++k) {
    const double s = x[static_cast<std::size_t>(k)] - offset, s_before = x[static_cast<std::size_t>(k - 1)] - offset;
    b[static_cast<std::size_t>(k - 1)] = (s + p * s_before) * w[static_cast<std::size_t>(k - 1)];
  }
  // The second removal averages over window_size values, whatever the length of the frame. With
  // 200 samples and a size of 256 the mean covers 199 values and 57 zeros, and the subtraction
  // then makes the padding non-zero. A size below the frame length leaves the tail as it was. The
  // size must not exceed fft_size.
  if (second_dc) {
    double m2 = 0;
    for (int k = 0; k < window_size; ++k) m2 += b[static_cast<std::size_t>(k)];
    m2 /= window_size;
    for (int k = 0; k < window_size; ++k) b[static_cast<std::size_t>(k)] -= m2;
  }
  std::vector<double> power(static_cast<std::size_t>(fft_size / 2));
  for (int bin = 0; bin < fft_size / 2; ++bin) {
    std::complex<double> sum = 0;
    // Computes each bin straight from the definition, which is slow but shares no steps with a
    // fast transform.
    for (int j = 0; j < fft_size; ++j) sum += b[static_cast<std::size_t>(j)] * std::polar(1.0, -2 * kPi * bin * j / fft_size);
    // The squared magnitude is divided by the square of the FFT size. The bin at half the sampling
    // rate is left out, which gives fft_size / 2 bins.
    power[static_cast<std::size_t>(bin)] = std::norm(sum) / (double(fft_size) * fft_size);
  }
  return power;
}

TEST_F(FramingTest, CosineInBinEightGivesItsPowerAndTheOffsetsShare) {
  // 65 samples leave 64 values once the first has served as the predecessor, exactly one FFT. With
  // a flat window, no preemphasis and no second removal, the spectrum can be worked out by hand.
  ASSERT_NE(make({{"fe.WindowFilename", window_file(ones(65))},
                  {"fe.FrameAdvanceNumSamples", "65"},
                  {"fe.FftSize", "64"},
                  {"fe.WindowSize", "64"},
                  {"fe.Preemphasis", "0"},
                  {"fe.SecondDCRemoval", "FALSE"}}),
            nullptr);
  std::vector<short> samples(65);
  // Eight cycles in 64 samples is a period of 8: 1000, 707, 0, -707, -1000 and so on.
  for (int n = 0; n < 65; ++n) samples[static_cast<std::size_t>(n)] = static_cast<short>(std::lround(1000 * std::cos(2 * kPi * 8 * n / 64)));
  queue(samples);
  const int spectrum = front_end_->get_feature_index("frame_spectrum", 1, 0);
  ASSERT_GE(spectrum, 0);
  EXPECT_EQ(front_end_->length(spectrum), 32);
  const float *p = front_end_->get_frame(spectrum, 0);
  ASSERT_NE(p, nullptr);
  // The samples are the cosine rounded to integers: an error of at most 0.5 a sample moves the
  // ideal figures by at most 0.1 % (the peak) and 0.25 (any bin's power), and the rounded
  // samples' own spectrum, computed directly, is matched closely.
  EXPECT_NEAR(p[8], 250000.0, 250.0);
  // The 65th sample begins a new period, so the 65 samples sum to 1000 and their mean is 1000 /
  // 65, about 15.4. Samples 1 to 64 sum to zero by themselves, so removing that mean leaves it,
  // negated, in bin 0.
  EXPECT_NEAR(p[0], (1000.0 / 65) * (1000.0 / 65), 1e-3);
  double sum_of_means = 0;
  const std::vector<double> exact =
      reference_spectrum(samples, 0, 65, ones(65), 64, 0.0, 64, false, &sum_of_means, 0);
  for (int k = 0; k < 32; ++k) {
    // A small absolute allowance covers the bins near zero, and a relative one the peak.
    EXPECT_NEAR(p[k], exact[static_cast<std::size_t>(k)], 0.01 + 2e-6 * exact[static_cast<std::size_t>(k)]) << k;
    if (k != 8 && k != 0) {
      EXPECT_LT(p[k], 0.25) << k;
    }
  }
  // An advance of 65 would need 130 samples for a second frame.
  EXPECT_EQ(front_end_->get_frame(spectrum, 1), nullptr);
}

TEST_F(FramingTest, SpectraAgreeWithADirectTransformOnNoise) {
  struct Case {
    int length, fft_size, advance, window_size;
    double preemphasis;
    bool second_dc;
  };
  // The cases differ in how the frame fills the FFT: padded with zeros, a second removal over just
  // part of the frame, a frame whose 256 values fill the FFT completely, and a frame of 128 values
  // in an FFT four times as long.
  const Case cases[] = {
      {200, 256, 80, 256, -0.97, true},
      {256, 256, 80, 200, -0.97, true},
      {257, 256, 100, 256, 0.5, false},
      {129, 512, 160, 512, -0.9, true},
  };
  for (const Case &c : cases) {
    const std::vector<float> w = hamming(c.length);
    ASSERT_NE(make({{"fe.WindowFilename", window_file(w, numbered("w", c.length))},
                    {"fe.FrameAdvanceNumSamples", std::to_string(c.advance)},
                    {"fe.FftSize", std::to_string(c.fft_size)},
                    {"fe.WindowSize", std::to_string(c.window_size)},
                    {"fe.Preemphasis", std::to_string(c.preemphasis)},
                    {"fe.SecondDCRemoval", c.second_dc ? "TRUE" : "FALSE"}}),
              nullptr);
    // Four advances beyond the first frame make exactly five frames, so the request for frame 5
    // after the loop must give null.
    const std::vector<short> samples = noise(c.length + 4 * c.advance, static_cast<unsigned>(c.length));
    queue(samples);
    const int spectrum = front_end_->get_feature_index("frame_spectrum", 1, 0);
    ASSERT_GE(spectrum, 0);
    // Starts from zero for each case, as the new front end does, and then grows from frame to
    // frame inside reference_spectrum().
    double sum_of_means = 0;
    for (int frame = 0; frame < 5; ++frame) {
      const std::vector<double> expected = reference_spectrum(samples, frame, c.advance, w, c.fft_size, c.preemphasis,
                                                              c.window_size, c.second_dc, &sum_of_means, frame);
      const float *p = front_end_->get_frame(spectrum, frame);
      ASSERT_NE(p, nullptr) << frame;
      double peak = 0;
      for (double v : expected) peak = std::max(peak, v);
      for (int k = 0; k < c.fft_size / 2; ++k) {
        // The tolerance follows the largest bin of the frame, because single-precision rounding
        // from strong bins spreads into weak ones, where a relative limit would be too tight.
        ASSERT_NEAR(p[k], expected[static_cast<std::size_t>(k)], 2e-5 * peak) << "length " << c.length << " frame " << frame << " bin " << k;
      }
    }
    EXPECT_EQ(front_end_->get_frame(spectrum, 5), nullptr);
  }
}

TEST_F(FramingTest, FramesHoldTheirSamplesAndCountAsTheAdvanceAllows) {
  struct Case {
    int samples, length, advance;
  };
  // These settle the edges of the count: 1000 samples give 744 / 80 + 1 = 10 frames, 256 give one,
  // and 255 give none. With 100 and 100, 400 samples give four frames and 399 just three. The last
  // case has overlapping frames and a remainder: 40 / 3 + 1 = 14.
  for (const Case &c : {Case{1000, 256, 80}, Case{256, 256, 80}, Case{255, 256, 80}, Case{400, 100, 100},
                        Case{399, 100, 100}, Case{50, 10, 3}}) {
    // The settings of the spectrum can be left out, since the test requests no feature above the
    // waveform.
    ASSERT_NE(make({{"fe.WindowFilename", window_file(ones(c.length), numbered("w", c.length))},
                    {"fe.FrameAdvanceNumSamples", std::to_string(c.advance)}}),
              nullptr);
    std::vector<short> ramp(static_cast<std::size_t>(c.samples));
    // Each sample holds its own position, so the first and last values of a frame tell where it
    // was cut. Numbers this small are exact as floats and can be compared for equality.
    for (int i = 0; i < c.samples; ++i) ramp[static_cast<std::size_t>(i)] = static_cast<short>(i);
    queue(ramp);
    const int wave = front_end_->get_feature_index("frame_waveform_portion", 1, 0);
    ASSERT_GE(wave, 0);
    EXPECT_EQ(front_end_->length(wave), c.length);
    // The test on the length is needed because integer division rounds towards zero: 255 samples
    // would give -1 / 80 + 1 = 1 frame instead of none.
    const int frames = c.samples >= c.length ? (c.samples - c.length) / c.advance + 1 : 0;
    for (int n = 0; n < frames; ++n) {
      const float *v = front_end_->get_frame(wave, n);
      ASSERT_NE(v, nullptr) << n;
      EXPECT_EQ(v[0], static_cast<float>(n * c.advance));
      EXPECT_EQ(v[c.length - 1], static_cast<float>(n * c.advance + c.length - 1));
    }
    EXPECT_EQ(front_end_->get_frame(wave, frames), nullptr) << c.samples << " samples";
  }
}

TEST_F(FramingTest, MissingSamplesStopTheChainAndFramesComeWhenTheyArrive) {
  ASSERT_NE(make({{"fe.WindowFilename", window_file(ones(100))}, {"fe.FrameAdvanceNumSamples", "50"}}), nullptr);
  const int wave = front_end_->get_feature_index("frame_waveform_portion", 6, 0);
  std::vector<short> samples(400);
  for (int i = 0; i < 400; ++i) samples[static_cast<std::size_t>(i)] = static_cast<short>(i);
  queue(std::vector<short>(samples.begin(), samples.begin() + 200));  // frames 0 to 2
  // Frame 5 needs samples 250 to 349, which have not come yet. The request fails, but the three
  // frames computed on the way remain readable.
  EXPECT_EQ(front_end_->get_frame(wave, 5), nullptr);
  for (int n = 0; n < 3; ++n) ASSERT_NE(front_end_->get_frame(wave, n), nullptr) << n;
  queue(std::vector<short>(samples.begin() + 200, samples.end()));
  const float *v = front_end_->get_frame(wave, 5);
  // The same request now succeeds: the failure was not remembered, and the new samples joined on
  // to the earlier ones.
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v[0], 250.0f);
  front_end_->reset();
  // The reset drops the queued samples as well as the frames, so nothing is available until new
  // samples arrive, and numbering starts again at 0.
  EXPECT_EQ(front_end_->get_frame(wave, 0), nullptr);
  queue(samples);
  ASSERT_NE(front_end_->get_frame(wave, 0), nullptr);
  EXPECT_EQ(front_end_->get_frame(wave, 0)[0], 0.0f);
}

TEST(Filterbank, TrimmingDropsZeroWeightsAtBothEnds) {
  auto *bank = new VectorOfOffsetFVector();
  const float a[] = {0, 0, 0.5f, 1, 0.5f, 0};
  const float zeros[] = {0, 0, 0};
  const float inner[] = {1, 0, 2};
  bank->Append(new OffsetFVector(3, a, 6));
  bank->Append(new OffsetFVector(7, zeros, 3));
  bank->Append(new OffsetFVector(0, inner, 3));
  VectorOfOffsetFVector *trimmed = trim_filterbank(bank);
  ASSERT_EQ(trimmed->Count(), 3);
  // Two leading zeros are cut, so the offset moves from 3 to 5 and each weight stays on its bin;
  // the trailing zero just shortens the channel to three values.
  EXPECT_EQ((*trimmed)[0].offset, 5);
  EXPECT_EQ(std::vector<float>((*trimmed)[0].Data(), (*trimmed)[0].Data() + 3), (std::vector<float>{0.5f, 1, 0.5f}));
  EXPECT_EQ((*trimmed)[0].Count(), 3);
  // A channel with no weight at all stays in the bank, empty and at its old offset, so the numbers
  // of the channels after it do not shift.
  EXPECT_EQ((*trimmed)[1].offset, 7);
  EXPECT_EQ((*trimmed)[1].Count(), 0);
  EXPECT_EQ((*trimmed)[2].offset, 0);
  // A zero between two weights is kept, as trimming works from the ends inwards.
  EXPECT_EQ((*trimmed)[2].Count(), 3);
  delete trimmed;
}

Settings silent_settings(const std::string &window, const std::string &bank) {
  // A complete set of settings up to the filterbank, with frames of 64 samples that do not
  // overlap. Each name occurs once, which lets a test take one out and put another value in its
  // place.
  return {{"fe.WindowFilename", window},  {"fe.FrameAdvanceNumSamples", "64"}, {"fe.FftSize", "64"},
          {"fe.WindowSize", "64"},        {"fe.Preemphasis", "-0.97"},
          {"fe.FilterbankEnergyIntegrationFilename", bank}};
}

TEST_F(FramingTest, SilenceGivesZerosOrTheChannelOffsets) {
  const std::string window = window_file(hamming(64));
  // Channel weights summing to 2 and to 0.5.
  const std::string bank = filterbank_file({{3, {0, 0, 0.5f, 1, 0.5f, 0}}, {10, {0.25f, 0.25f}}});
  struct Case {
    std::string spectral, filterbank;
    float energy0, energy1;
  };
  const Case cases[] = {
      {"", "", 0, 0}, {"0", "0", 0, 0}, {"-1", "-3", 0, 0}, {"1", "2", 4, 2.5f}, {"0", "2", 2, 2}, {"3", "-1", 5, 0.5f},
  };
  for (const Case &c : cases) {
    Settings settings = silent_settings(window, bank);
    // An empty text leaves the setting out, so the first case covers the defaults, which act like
    // offsets of 0.
    if (!c.spectral.empty()) settings.push_back({"fe.SpectralEnergyOffset", c.spectral});
    if (!c.filterbank.empty()) settings.push_back({"fe.FilterbankEnergyOffset", c.filterbank});
    ASSERT_NE(make(settings), nullptr);
    // One frame of silence, exactly as long as the window.
    queue(std::vector<short>(64, 0));
    const int log_energy = front_end_->get_feature_index("frame_filterbank_log_energy", 1, 0);
    const int energy = front_end_->get_feature_index("frame_filterbank_energy", 1, 0);
    const int spectrum = front_end_->get_feature_index("frame_spectrum", 1, 0);
    ASSERT_GE(log_energy, 0);
    EXPECT_EQ(front_end_->length(energy), 2);
    EXPECT_EQ(front_end_->length(log_energy), 2);
    const float *l = front_end_->get_frame(log_energy, 0);
    ASSERT_NE(l, nullptr);
    const float *e = front_end_->get_frame(energy, 0);
    const float *p = front_end_->get_frame(spectrum, 0);
    // The spectrum itself stays at zero even with a spectral offset: the offset shows up in the
    // channel energies, not in this feature.
    for (int k = 0; k < 32; ++k) EXPECT_EQ(p[k], 0.0f);
    EXPECT_FLOAT_EQ(e[0], c.energy0) << c.spectral << " " << c.filterbank;
    EXPECT_FLOAT_EQ(e[1], c.energy1) << c.spectral << " " << c.filterbank;
    // An energy of 0 has no logarithm and is expected to give 0 instead of minus infinity. An
    // energy of 4 gives about 6.02.
    EXPECT_NEAR(l[0], c.energy0 > 0 ? 10 * std::log10(c.energy0) : 0.0, 1e-5);
    EXPECT_NEAR(l[1], c.energy1 > 0 ? 10 * std::log10(c.energy1) : 0.0, 1e-5);
  }
  EXPECT_NEAR(10 * std::log10(4.0), 6.0206, 1e-4);
}

TEST_F(FramingTest, EnergiesIntegrateTheSpectrumOverTheTrimmedChannels) {
  // The channels touch both ends of the 32 bins, 0 and 31, and the middle one has zeros at its
  // ends that trimming removes. The sum below uses the untrimmed weights, which changes nothing
  // because those zeros add nothing.
  const std::vector<OffsetVector> channels = {{0, {1, 0.5f}}, {2, {0, 0.2f, 0.7f, 0.2f, 0}}, {30, {0.3f, 0.1f}}};
  ASSERT_NE(make({{"fe.WindowFilename", window_file(hamming(64))},
                  {"fe.FrameAdvanceNumSamples", "32"},
                  {"fe.FftSize", "64"},
                  {"fe.WindowSize", "64"},
                  {"fe.Preemphasis", "-0.97"},
                  {"fe.FilterbankEnergyIntegrationFilename", filterbank_file(channels)}}),
            nullptr);
  // 160 samples make (160 - 64) / 32 + 1 = 4 frames.
  queue(noise(64 + 32 * 3, 7));
  const int log_energy = front_end_->get_feature_index("frame_filterbank_log_energy", 1, 0);
  const int energy = front_end_->get_feature_index("frame_filterbank_energy", 4, 0);
  const int spectrum = front_end_->get_feature_index("frame_spectrum", 4, 0);
  for (int frame = 0; frame < 4; ++frame) {
    // Requesting the top feature first pulls the frame through the features below it; the spectrum
    // and the energies are then read for the same frame.
    const float *l = front_end_->get_frame(log_energy, frame);
    ASSERT_NE(l, nullptr);
    const float *p = front_end_->get_frame(spectrum, frame);
    const float *e = front_end_->get_frame(energy, frame);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(e, nullptr);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      double sum = 0;
      // The channel's offset is the bin of its first weight, so weight j belongs to bin offset +
      // j.
      for (std::size_t j = 0; j < channels[c].values.size(); ++j) sum += double(p[channels[c].offset + j]) * channels[c].values[j];
      EXPECT_FLOAT_EQ(e[c], static_cast<float>(sum)) << frame << " " << c;
      EXPECT_NEAR(l[c], 10 * std::log10(sum), 1e-4);
    }
  }
}

TEST_F(FramingTest, FilesAreSharedByTheFrontEndsOfAPool) {
  const Settings settings = silent_settings(window_file(hamming(64)), filterbank_file({{1, {1}}}));
  ASSERT_NE(make(settings), nullptr);
  // Moving the front end out keeps it alive through the next make(), which would otherwise destroy
  // it.
  std::unique_ptr<FrontEnd> first = std::move(front_end_);
  ASSERT_NE(make(settings), nullptr);
  const int a = first->get_feature_index("frame_filterbank_energy", 1, 0);
  const int b = front_end_->get_feature_index("frame_filterbank_energy", 1, 0);
  auto *energy_a = dynamic_cast<FrontEndFilterBankEnergy *>(first->rep()->feature(a));
  auto *energy_b = dynamic_cast<FrontEndFilterBankEnergy *>(front_end_->rep()->feature(b));
  ASSERT_NE(energy_a, nullptr);
  ASSERT_NE(energy_b, nullptr);
  // Compares addresses, not contents: both features must refer to one loaded filterbank.
  EXPECT_EQ(energy_a->filterbank.get(), energy_b->filterbank.get());
  // input is the index of the feature that feeds this one, so it leads from the energies down to
  // the spectrum, where the window is compared in the same way.
  auto *spectrum_a = dynamic_cast<FrontEndSpectralEnergy *>(first->rep()->feature(energy_a->input));
  auto *spectrum_b = dynamic_cast<FrontEndSpectralEnergy *>(front_end_->rep()->feature(energy_b->input));
  ASSERT_NE(spectrum_a, nullptr);
  EXPECT_EQ(spectrum_a->window.get(), spectrum_b->window.get());
  // Freed by the pool, not by the features: both front ends can go first.
  first.reset();
  EXPECT_EQ(energy_b->filterbank.get()->Count(), 1);
}

// Triangular channels equally spaced on the mel scale between 0 and the Nyquist frequency.
std::vector<OffsetVector> mel_filterbank(int channels, int bins, double rate) {
  auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
  auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
  const double top = mel(rate / 2);
  std::vector<double> edges;
  // Gives channels + 2 edges in units of bins, as each channel needs a left edge, a centre and a
  // right edge. With 128 bins at 8000 Hz, 1000 Hz becomes 1000 / 8000 * 256 = 32.
  for (int i = 0; i <= channels + 1; ++i) edges.push_back(hz(top * i / (channels + 1)) / rate * 2 * bins);
  std::vector<OffsetVector> bank;
  for (int c = 0; c < channels; ++c) {
    OffsetVector channel{0, {}};
    for (int k = 0; k < bins; ++k) {
      const double left = edges[static_cast<std::size_t>(c)], centre = edges[static_cast<std::size_t>(c + 1)],
                   right = edges[static_cast<std::size_t>(c + 2)];
      double w = 0;
      // A bin exactly at the centre belongs to the rising side alone and gets weight 1; one at an
      // outer edge gets 0.
      if (k > left && k <= centre) w = (k - left) / (centre - left);
      if (k > centre && k < right) w = (right - k) / (right - centre);
      // Zeros are stored too, so each channel starts at bin 0 and has one value for each bin. The
      // caller can index the weights by bin, and the front end gets a bank with plenty to trim.
      channel.values.push_back(static_cast<float>(w));
    }
    bank.push_back(channel);
  }
  return bank;
}

TEST_F(FramingTest, CepstraAgreeWithAStraightforwardComputationOnNoise) {
  const int channels = 20, rows = 12, fft_size = 256, advance = 80;
  const std::vector<float> w = hamming(256);
  const std::vector<OffsetVector> bank = mel_filterbank(channels, fft_size / 2, 8000);
  std::vector<std::vector<float>> dct(rows, std::vector<float>(channels));
  for (int r = 0; r < rows; ++r) {
    for (int j = 0; j < channels; ++j) {
      // This matrix has no scale factor in front of the cosine, so the cepstra are larger than
      // with a normalised transform; the front end must use the values just as the file gives
      // them.
      dct[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)] =
          static_cast<float>(std::cos(kPi * (r + 1) * (j + 0.5) / channels));
    }
  }
  ASSERT_NE(make({{"fe.WindowFilename", window_file(w)},
                  {"fe.FrameAdvanceNumSamples", std::to_string(advance)},
                  {"fe.FftSize", std::to_string(fft_size)},
                  {"fe.WindowSize", "256"},
                  {"fe.Preemphasis", "-0.97"},
                  {"fe.FilterbankEnergyIntegrationFilename", filterbank_file(bank)},
                  {"fe.MelCepstraCosineTransformFilename", dir_.Write("dct.txt", mivra_test::VectorOfVectorsFileText(dct))},
                  {"fe.DeltaCepstrumFrameDifference", "2"},
                  {"fe.DeltaDeltaCepstrumFrameDifference", "2"},
                  {"fe.RastaFilt", "FALSE"}}),
            nullptr);
  const int frames = 30;
  // 256 + 80 * 29 = 2576 samples, exactly the 30 frames compared.
  const std::vector<short> samples = noise(256 + advance * (frames - 1), 11, 8000);
  queue(samples);
  const int cepstrum = front_end_->get_feature_index("frame_cepstrum", 1, 0);
  ASSERT_GE(cepstrum, 0);
  double sum_of_means = 0, largest = 0;
  for (int frame = 0; frame < frames; ++frame) {
    // The settings above do not mention the second offset removal, yet the reference applies it:
    // the test relies on it being on by default.
    const std::vector<double> power =
        reference_spectrum(samples, frame, advance, w, fft_size, -0.97, 256, true, &sum_of_means, frame);
    std::vector<double> log_energy(channels);
    for (int c = 0; c < channels; ++c) {
      double e = 0;
      for (int k = 0; k < fft_size / 2; ++k) e += power[static_cast<std::size_t>(k)] * bank[static_cast<std::size_t>(c)].values[static_cast<std::size_t>(k)];
      // The noise puts some power into each channel, so the logarithm is defined and no offset is
      // needed.
      log_energy[static_cast<std::size_t>(c)] = 10 * std::log10(e);
    }
    const float *c = front_end_->get_frame(cepstrum, frame);
    ASSERT_NE(c, nullptr) << frame;
    for (int r = 0; r < rows; ++r) {
      double expected = 0;
      // The cepstrum is the product of the matrix and the log energies, one row for each
      // coefficient.
      for (int j = 0; j < channels; ++j) expected += log_energy[static_cast<std::size_t>(j)] * dct[static_cast<std::size_t>(r)][static_cast<std::size_t>(j)];
      largest = std::max(largest, std::fabs(expected));
      ASSERT_NEAR(c[r], expected, 2e-3) << "frame " << frame << " row " << r;
    }
  }
  // Makes sure the absolute tolerance above was tried on coefficients of real size, not on values
  // near zero.
  EXPECT_GT(largest, 1.0);
}

int sleeps = 0;
// Stands in for the platform's sleep through the hook set below, so that a wait on a refused file
// costs no time.
void no_sleep(unsigned) { ++sleeps; }

TEST_F(FramingTest, UnusableSettingsAndFilesAreRefused) {
  const std::string window = window_file(hamming(64));
  const std::string bank = filterbank_file({{0, {1}}});
  const std::string empty_window = window_file({}, "empty.txt");
  struct Case {
    const char *what;
    std::string set, value;  // a value of "" removes the setting
    std::string message;     // the first line of standard error
  };
  // Each case changes one setting of a working set and names the first message expected. The
  // limits follow from the base values: an FFT of 64 has 32 bins, so three weights from bin 30
  // reach bin 32, one past the last, and two weights from -1 begin before the first. The last case
  // names the window's own file as the filterbank.
  const Case cases[] = {
      {"no window", "fe.WindowFilename", "",
       "NON-FATAL ERROR: FrontEndWaveform: Couldn't get Voxira parameter: fe.WindowFilename"},
      {"no advance", "fe.FrameAdvanceNumSamples", "",
       "NON-FATAL ERROR: FrontEndWaveform: Couldn't get Voxira parameter: fe.FrameAdvanceNumSamples"},
      {"zero advance", "fe.FrameAdvanceNumSamples", "0",
       "NON-FATAL ERROR: FrontEndWaveform: fe.FrameAdvanceNumSamples is 0; it must be at least 1"},
      {"empty window", "fe.WindowFilename", empty_window,
       "NON-FATAL ERROR: FrontEndWaveform: the window file \"" + empty_window + "\" holds no values"},
      {"no preemphasis", "fe.Preemphasis", "",
       "NON-FATAL ERROR: FrontEndSpectralEnergy: Couldn't get Voxira parameter: fe.Preemphasis"},
      {"odd fft size", "fe.FftSize", "48",
       "NON-FATAL ERROR: FrontEndSpectralEnergy: fe.FftSize is 48; it must be a power of two of at least 2"},
      {"window past the fft", "fe.FftSize", "32",
       "NON-FATAL ERROR: FrontEndSpectralEnergy: a frame of 64 samples with a window of 64 values does not fit an FFT "
       "of 32"},
      {"window size past the fft", "fe.WindowSize", "65",
       "NON-FATAL ERROR: FrontEndSpectralEnergy: fe.WindowSize is 65; it must lie between 1 and fe.FftSize (64)"},
      {"zero window size", "fe.WindowSize", "0",
       "NON-FATAL ERROR: FrontEndSpectralEnergy: fe.WindowSize is 0; it must lie between 1 and fe.FftSize (64)"},
      {"channel past the spectrum", "fe.FilterbankEnergyIntegrationFilename",
       filterbank_file({{0, {1}}, {30, {0.5f, 1, 0.5f}}}, "wide.txt"),
       "NON-FATAL ERROR: FrontEndFilterBankEnergy: channel 1 of \"" + dir_.File("wide.txt") +
           "\" (bins 30 to 32) lies outside the spectrum of 32 bins"},
      {"channel before the spectrum", "fe.FilterbankEnergyIntegrationFilename",
       filterbank_file({{-1, {1, 1}}}, "before.txt"),
       "NON-FATAL ERROR: FrontEndFilterBankEnergy: channel 0 of \"" + dir_.File("before.txt") +
           "\" (bins -1 to 0) lies outside the spectrum of 32 bins"},
      {"filterbank of another type", "fe.FilterbankEnergyIntegrationFilename", window,
       "NON-FATAL ERROR: FrontEndFilterBankEnergy: Couldn't GetOrLock FilterbankPool"},
  };
  // The earlier hook is kept so that it can be put back after the loop.
  PlatformSleepHook previous = platform_set_sleep_hook(no_sleep);
  for (const Case &c : cases) {
    Settings settings;
    // The setting under test is taken out first and then added with its new value, so its name
    // never occurs twice. An empty value leaves it missing.
    for (const auto &setting : silent_settings(window, bank)) {
      if (setting.first != c.set) settings.push_back(setting);
    }
    if (!c.value.empty()) settings.push_back({c.set, c.value});
    // The front end itself can still be made: a bad setting shows up when a feature that reads it
    // is requested.
    ASSERT_NE(make(settings), nullptr);
    OutputCapture capture;
    // The topmost feature is requested, so a refusal anywhere below it has to travel up and end as
    // -1 here.
    const int index = front_end_->get_feature_index("frame_filterbank_log_energy", 1, 0);
    capture.Stop();
    EXPECT_EQ(index, -1) << c.what;
    const auto lines = capture.ErrLines();
    ASSERT_FALSE(lines.empty()) << c.what;
    // Just the first line is compared, the one from the feature that found the problem; more may
    // follow as the refusal moves up.
    EXPECT_EQ(lines[0], c.message) << c.what;
    // What was built before the refusal stays usable.
    EXPECT_LE(front_end_->rep()->feature_count(), 2) << c.what;
  }
  platform_set_sleep_hook(previous);
}

}  // namespace
