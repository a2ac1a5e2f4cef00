// The frame computations from the waveform to the cepstrum, against straightforward
// computations written here from their definitions, and the filter warping.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "asdf_fixture.h"
#include "support/capture.h"

namespace asdf_test {
namespace {

using mivra_test::OutputCapture;
using Lines = std::vector<std::string>;

// Checks the record's frame features by computing them a second time in double precision, and
// checks ConvertFilterWeights on small filters worked by hand. Most of the tests follow one path:
// load a control file, add the structures, queue samples, then read features by name and frame.
// Reference starts from the same samples: spectrum feeds log_energies, which feeds cepstrum, and a
// running mean is carried between frames, so they have to be taken in order. The noise is clamped
// to 32000 either way before 300 is added, so that it fits a short and has a DC offset to remove.
std::vector<short> noise(int n, unsigned seed) {
  std::mt19937 generator(seed);
  std::normal_distribution<double> normal(0.0, 2000.0);
  std::vector<short> out;
  for (int i = 0; i < n; ++i) out.push_back(static_cast<short>(std::lround(std::clamp(normal(generator), -32000.0, 32000.0)) + 300));
  return out;
}

// The features of frames 0, 1, ... in double precision with a plain DFT.
struct Reference {
  int N, A, window_size;
  double p;
  std::vector<float> window;
  std::vector<mivra_test::OffsetVector> filterbank;
  std::vector<std::vector<float>> transform;
  // Sum of the frame means seen so far. spectrum adds to it on each call, so it must be called
  // once per frame, from frame 0 up; a skipped or repeated call shifts the mean taken off all
  // later frames.
  double sum_of_means = 0;

  std::vector<double> spectrum(const std::vector<short> &samples, int t) {
    const int W = static_cast<int>(window.size());
    std::vector<double> x(samples.begin() + t * A, samples.begin() + t * A + W);
    double mean = 0;
    for (double v : x) mean += v;
    sum_of_means += mean / W;
    // The offset removed is the average of the means of frames 0 to t, not this frame's own: with
    // frame means of 300 and 310, frame 1 loses 305.
    const double dc = sum_of_means / (t + 1);
    std::vector<double> y(static_cast<std::size_t>(N), 0.0);
    // Each output needs the sample after it, so the loop ends at W - 2 and the last place stays 0.
    // With p = -0.97 a constant left in the input shrinks to 0.03 of itself before the window is
    // applied.
    for (int i = 0; i + 1 < W; ++i) y[i] = (p * (x[i] - dc) + (x[i + 1] - dc)) * window[i];
    double m2 = 0;
    for (int i = 0; i < window_size; ++i) m2 += y[i];
    // This mean is taken after windowing, over window_size places with the zero in the last one
    // counted, and comes off that place too.
    for (int i = 0; i < window_size; ++i) y[i] -= m2 / window_size;
    std::vector<double> P(static_cast<std::size_t>(N / 2));
    for (int k = 0; k < N / 2; ++k) {
      std::complex<double> Y = 0;
      for (int j = 0; j < N; ++j) Y += y[j] * std::polar(1.0, 2 * kPi * j * k / N);
      P[k] = std::norm(Y) / (static_cast<double>(N) * N);
    }
    return P;
  }
  std::vector<double> log_energies(const std::vector<double> &P) {
    std::vector<double> out;
    for (const auto &channel : filterbank) {
      double e = 0;
      for (std::size_t j = 0; j < channel.values.size(); ++j) e += P[channel.offset + j] * channel.values[j];
      // An empty channel gives 0 rather than minus infinity, so 0 dB stands both for an energy of
      // 1 and for none at all; an energy of 100 gives 20.
      out.push_back(e > 0 ? 10 * std::log10(e) : 0.0);
    }
    return out;
  }
  std::vector<double> cepstrum(const std::vector<double> &x) {
    std::vector<double> c;
    for (const auto &row : transform) {
      double v = 0;
      for (std::size_t j = 0; j < row.size(); ++j) v += row[j] * x[j];
      c.push_back(v);
    }
    return c;
  }
};

class FramesTest : public AsdfTest {
 protected:
  ASDF *standard(const std::string &extra = "") {
    ASDF *record = load(standard_entries() + extra);
    if (record != nullptr) add_structures(record);
    return record;
  }
  Reference reference() {
    return Reference{256, 80, 256, -0.97, hamming(256), mel_filterbank(8, 128, 8000), dct(4, 8)};
  }
};

TEST_F(FramesTest, SeededNoiseGivesTheDefinitionsFeatures) {
  ASDF *record = standard();
  ASSERT_NE(record, nullptr);
  // These 735 samples hold (735 - 256) / 80 + 1 = 6 frames and stop one short of a seventh, which
  // is why the single sample queued at the end makes frame 6 readable.
  const std::vector<short> samples = noise(256 + 80 * 5 + 79, 7);
  queue(record, samples);
  Reference ref = reference();
  // M samples give floor((M - W) / A) + 1 frames.
  for (int t = 0; t < 6; ++t) {
    const std::vector<double> P = ref.spectrum(samples, t);
    const F_VECTOR *spectrum = read(record, "frame_spectrum", t);
    ASSERT_NE(spectrum, nullptr) << t;
    ASSERT_EQ(spectrum->length, 128);
    double peak = 0;
    for (double v : P) peak = std::max(peak, v);
    // The bound scales with the frame's largest bin, because rounding errors in an FFT follow the
    // large values and a bound relative to each weak bin would be too tight.
    for (int k = 0; k < 128; ++k) ASSERT_NEAR(spectrum->values[k], P[k], 1e-5 * peak) << t << " " << k;
    const std::vector<double> L = ref.log_energies(P);
    const F_VECTOR *log_energy = read(record, "frame_filterbank_log_energy", t);
    ASSERT_NE(log_energy, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(log_energy->values[i], L[i], 1e-3) << t << " " << i;
    const std::vector<double> c = ref.cepstrum(L);
    const F_VECTOR *cepstrum = read(record, "frame_cepstrum", t);
    const F_VECTOR *unnormalized = read(record, "frame_unnormalized_cepstrum", t);
    ASSERT_NE(cepstrum, nullptr);
    ASSERT_NE(unnormalized, nullptr);
    for (int k = 0; k < 4; ++k) {
      EXPECT_NEAR(cepstrum->values[k], c[k], 1e-3) << t << " " << k;
      EXPECT_EQ(unnormalized->values[k], cepstrum->values[k]);
    }
    double total = 0;
    for (double v : P) total += v;
    const F_VECTOR *frame_energy = read(record, "frame_log_energy", t);
    ASSERT_NE(frame_energy, nullptr);
    EXPECT_NEAR(frame_energy->values[0], 10 * std::log10(total), 1e-3);
    double squares = 0;
    // The expected energy comes from the raw samples: no DC removal, preemphasis or window goes
    // into it.
    for (int i = 0; i < 256; ++i) squares += static_cast<double>(samples[t * 80 + i]) * samples[t * 80 + i];
    const F_VECTOR *rms = read(record, "energy", t);
    ASSERT_NE(rms, nullptr);
    EXPECT_NEAR(rms->values[0], std::sqrt(squares / 256), 1e-3 * rms->values[0]);
  }
  EXPECT_EQ(read(record, "frame_cepstrum", 6), nullptr);
  queue(record, {1});
  EXPECT_NE(read(record, "frame_cepstrum", 6), nullptr);
}

TEST_F(FramesTest, TheLastWindowValueIsNeverUsedWithDelayOne) {
  // L = W - 1: the FFT's last input is 0 whatever the window's last value.
  std::vector<float> changed_last = hamming(256);
  changed_last[255] = 100.0f;
  std::vector<float> changed_before = hamming(256);
  changed_before[254] = 100.0f;
  const std::vector<short> samples = noise(256, 3);
  std::vector<std::vector<float>> spectra;
  // The second window differs from the first only at index 255, which preemphasis with a delay of
  // one never reaches, and the third only at 254, which it does. Hence the first two spectra must
  // be equal and the third must differ.
  for (const auto &window : {hamming(256), changed_last, changed_before}) {
    const std::string number = std::to_string(spectra.size());
    const std::string path = dir_.Write(std::string("window") + number + ".txt", mivra_test::VectorFileText(window));
    ASDF *record = load(standard_entries() + "window_filename string " + path + "\n", true, number + ".ctl");
    ASSERT_NE(record, nullptr);
    add_structures(record);
    queue(record, samples);
    const F_VECTOR *P = read(record, "frame_spectrum", 0);
    ASSERT_NE(P, nullptr);
    spectra.emplace_back(P->values, P->values + P->length);
  }
  EXPECT_EQ(spectra[0], spectra[1]);
  EXPECT_NE(spectra[0], spectra[2]);
}

TEST_F(FramesTest, SilenceGivesZeroLogEnergiesWithOneWarningEach) {
  ASDF *record = standard();
  ASSERT_NE(record, nullptr);
  queue(record, std::vector<short>(256, 0));
  OutputCapture capture;
  // The read order fixes the order of the warnings. All eight channels are zero, yet the
  // conversion to dB warns just once for the frame.
  const F_VECTOR *frame_energy = read(record, "frame_log_energy", 0);
  const F_VECTOR *log_energy = read(record, "frame_filterbank_log_energy", 0);
  capture.Stop();
  ASSERT_NE(frame_energy, nullptr);
  ASSERT_NE(log_energy, nullptr);
  EXPECT_EQ(frame_energy->values[0], 0.0f);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(log_energy->values[i], 0.0f);
  EXPECT_EQ(capture.ErrLines(), (Lines{"WARNING: frame_compute_log_energy: zero or negative energy frame",
                                       "WARNING: f_array_power_to_db: Taking power (log10) of number 0.000000e+00"}));
}

TEST_F(FramesTest, RastaStartsAtZeroOrContinuesAcrossUtterances) {
  for (bool across : {false, true}) {
    ASDF *record = standard(across ? "rasta_across_sentences int 1\nrasta_filt int 1\n" : "rasta_filt int 1\n");
    ASSERT_NE(record, nullptr);
    queue(record, noise(256 + 80 * 3, 11));
    OutputCapture capture;
    const F_VECTOR *first = read(record, "frame_rasta_filterbank_log_energy", 0);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), Lines{across ? "INFO: frame_compute_rasta_filterbank_log_energy_1: Computing RASTA across sentences"
                                               : "INFO: frame_compute_rasta_filterbank_log_energy_1: NOT computing RASTA across sentences"});
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(first->values[i], 0.0f);
    std::vector<float> y_prev(first->values, first->values + 8);
    std::vector<float> x_prev(8);
    const F_VECTOR *x0 = read(record, "frame_filterbank_log_energy", 0);
    x_prev.assign(x0->values, x0->values + 8);
    for (int t = 1; t <= 3; ++t) {
      const F_VECTOR *x = read(record, "frame_filterbank_log_energy", t);
      const F_VECTOR *y = read(record, "frame_rasta_filterbank_log_energy", t);
      ASSERT_NE(y, nullptr);
      for (int i = 0; i < 8; ++i) {
        // The filter is y[t] = 0.94 y[t-1] + x[t] - x[t-1]. From y = 0, energies of 10, 12 and 11
        // give 2 and then 0.94 * 2 - 1 = 0.88. The product is formed in double and the result
        // rounded to float once, at the end.
        EXPECT_FLOAT_EQ(y->values[i], static_cast<float>(0.94f * static_cast<double>(y_prev[i]) + x->values[i] - x_prev[i]));
      }
      // The cepstrum reads the filtered energies when rasta_filt is on.
      const F_VECTOR *c = read(record, "frame_cepstrum", t);
      ASSERT_NE(c, nullptr);
      const std::vector<std::vector<float>> rows = dct(4, 8);
      for (int k = 0; k < 4; ++k) {
        double v = 0;
        for (int j = 0; j < 8; ++j) v += static_cast<double>(rows[k][j]) * y->values[j];
        EXPECT_NEAR(c->values[k], v, 1e-5);
      }
      y_prev.assign(y->values, y->values + 8);
      x_prev.assign(x->values, x->values + 8);
    }
    // The next utterance.
    AsdfResetRawSampleQueue(record);
    // Frames count from 0 again after the two resets, but y_prev and x_prev still hold frame 3 of
    // the first utterance. Filtering across sentences continues from these values; otherwise frame
    // 0 is zero once more.
    reset_asdf(record);
    queue(record, noise(256, 12));
    const F_VECTOR *x = read(record, "frame_filterbank_log_energy", 0);
    const F_VECTOR *y = read(record, "frame_rasta_filterbank_log_energy", 0);
    ASSERT_NE(y, nullptr);
    for (int i = 0; i < 8; ++i) {
      const float expected =
          across ? static_cast<float>(0.94f * static_cast<double>(y_prev[i]) + x->values[i] - x_prev[i]) : 0.0f;
      EXPECT_FLOAT_EQ(y->values[i], expected) << across << " " << i;
    }
  }
}

TEST_F(FramesTest, OffsetsAndTheFirstPassFilterbankChangeTheEnergies) {
  ASDF *plain = standard();
  ASDF *shifted = standard();
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(shifted, nullptr);
  shifted->filterbank_offset = 2.0f;
  const std::vector<short> samples = noise(256, 5);
  queue(plain, samples);
  queue(shifted, samples);
  const F_VECTOR *a = read(plain, "frame_filterbank_energy", 0);
  const F_VECTOR *b = read(shifted, "frame_filterbank_energy", 0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(b->values[i], a->values[i] + 2.0f);

  // A first-pass filterbank (one channel per filterbank channel) takes the filterbank's place.
  ASDF *first_pass = standard();
  ASSERT_NE(first_pass, nullptr);
  // Each filter is one bin with weight 1, so channel c must return bin 10 + c of the spectrum
  // unchanged, for example bin 13 for channel 3.
  VECTOR_OF_OFFSET_F_VECTORS *filters = alloc_vector_of_offset_f_vectors(8);
  for (int c = 0; c < 8; ++c) {
    filters->vectors[c] = alloc_offset_f_vector(1);
    filters->vectors[c]->offset = 10 + c;
    filters->vectors[c]->values[0] = 1.0f;
  }
  first_pass->attributes.first_pass_filterbank = filters;
  queue(first_pass, samples);
  const F_VECTOR *P = read(first_pass, "frame_spectrum", 0);
  const F_VECTOR *E = read(first_pass, "frame_filterbank_energy", 0);
  ASSERT_NE(E, nullptr);
  for (int c = 0; c < 8; ++c) EXPECT_FLOAT_EQ(E->values[c], P->values[10 + c]);
}

TEST_F(FramesTest, FeaturesThatCantBeComputedGiveNone) {
  ASDF *record = standard("noise_robust_estimation_p int 1\n");
  ASSERT_NE(record, nullptr);
  queue(record, noise(256, 1));
  OutputCapture capture;
  EXPECT_EQ(read(record, "frame_cepstrum", 0), nullptr);
  EXPECT_EQ(read(record, "waveform_cepstral_mean", 0), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (Lines{"gsf_fast_read has cs equal to NULL",
                                       "NON-FATAL ERROR: waveform_cepstral_mean_1: Not an acceptable live method"}));
  // The plain cepstrum does not depend on the noise-robust source.
  EXPECT_NE(read(record, "frame_unnormalized_cepstrum", 0), nullptr);

  // A control file without the window names what is missing.
  ASDF *bare = load("fft_size int 256\n", true, "bare.ctl");
  ASSERT_NE(bare, nullptr);
  // add_structures isn't called for this record, so the waveform structure is built by hand and
  // put in its slot before the read.
  COMPUTE_STRUCT *waveform = new_compute_struct(bare, frame_get_waveform_portion, 4, "frame_waveform_portion", 0, 256);
  bare->fast.slot[FAST_WAVEFORM_PORTION] = waveform;
  queue(bare, noise(256, 1));
  OutputCapture second;
  EXPECT_EQ(gsf_fast_read(bare, waveform, 0), nullptr);
  second.Stop();
  EXPECT_EQ(second.ErrLines(),
            Lines{"NON-FATAL ERROR: frame_get_waveform_portion: the front-end control file gives no window"});
}

TEST_F(FramesTest, EnergyIsTheRootMeanSquare) {
  ASDF *record = standard();
  ASSERT_NE(record, nullptr);
  // A constant signal tells a root mean square from a standard deviation: sqrt(256 * 100 * 100 /
  // 256) is 100, while removing the mean first would give 0.
  queue(record, std::vector<short>(256, 100));
  const F_VECTOR *e = read(record, "energy", 0);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->values[0], 100.0f);
}

TEST_F(FramesTest, WaveformFramesOutOfOrderAreABrokenProgram) {
  ASDF *record = standard();
  ASSERT_NE(record, nullptr);
  queue(record, noise(256 + 80, 2));
  ASSERT_NE(read(record, "frame_waveform_portion", 0), nullptr);
  F_VECTOR *out = alloc_f_vector(256);
  // EXPECT_DEATH runs the call in a child process, so the record here still stands at frame 0 and
  // out can be used again below.
  EXPECT_DEATH(frame_get_waveform_portion(record, 5, out), "Called for frame 0 then 5");
  // Frame 0 may start over at any time.
  EXPECT_EQ(frame_get_waveform_portion(record, 0, out), out);
  free_f_vector(out);
}

// One conversion and what must come of it. out_offset and out count only when result is 1, and err
// only when it is 0.
struct WarpCase {
  std::vector<float> weights;
  int offset;
  float scale;
  float shift;
  int bins;
  int result;
  int out_offset;
  std::vector<float> out;
  std::string err;
};

TEST(ConvertFilterWeights, MovesCornersAndRebuildsRamps) {
  // Scale multiplies the bin numbers and shift is added: bins 10, 11 and 12 at scale 2 land on 20,
  // 22 and 24, and the gaps are filled with 0.75. A corner stopped at the edge shortens its ramp:
  // 60, 62 and 64 become 60, 62 and 63 when there are 64 bins. The failing rows are a filter that
  // reaches past bin 63 of 64, one with no weight of exactly 1, and one that needs the 11 bins
  // from 50 to 60.
  const WarpCase cases[] = {
      {{0.5f, 1.0f, 0.5f}, 10, 1.0f, 0.0f, 64, 1, 10, {0.5f, 1.0f, 0.5f}, ""},
      {{0.5f, 1.0f, 0.5f}, 10, 2.0f, 0.0f, 64, 1, 20, {0.5f, 0.75f, 1.0f, 0.75f, 0.5f}, ""},
      // A flat top of two bins and zero ends; the filter is shifted by 3.
      {{0.0f, 0.2f, 1.0f, 1.0f, 0.6f, 0.0f}, 4, 1.0f, 3.0f, 64, 1, 8, {0.2f, 1.0f, 1.0f, 0.6f}, ""},
      // Corners past the last bin stop at it.
      {{0.5f, 1.0f, 0.5f}, 30, 2.0f, 0.0f, 64, 1, 60, {0.5f, 0.75f, 1.0f, 0.5f}, ""},
      // Corners left of bin 0 stay at 0.
      {{0.5f, 1.0f, 0.5f}, 2, 1.0f, -3.0f, 64, 1, 0, {1.0f, 0.5f}, ""},
      {{0.5f, 1.0f, 0.5f}, 62, 1.0f, 0.0f, 64, 0, 0, {}, "ConvertFilterWeights: input weights pass array bounds!"},
      {{0.5f, 0.9f, 0.5f}, 10, 1.0f, 0.0f, 64, 0, 0, {}, "ConvertFilterWeights: Couldn't find first 1.0"},
      {{0.5f, 1.0f, 0.5f}, 10, 5.0f, 0.0f, 200, 0, 0, {},
       "ConvertFilterWeights: moved filter of bins 50 to 60 doesn't fit its 8 values"},
  };
  for (const WarpCase &c : cases) {
    OFFSET_F_VECTOR *in = alloc_offset_f_vector(static_cast<int>(c.weights.size()));
    in->offset = c.offset;
    for (std::size_t i = 0; i < c.weights.size(); ++i) in->values[i] = c.weights[i];
    // Room for 8 values is the limit the last row runs into. On success length becomes the number
    // of bins used, and on failure it stays 8.
    OFFSET_F_VECTOR *out = alloc_offset_f_vector(8);
    OutputCapture capture;
    const int result = ConvertFilterWeights(in, out, c.scale, c.shift, c.bins);
    capture.Stop();
    EXPECT_EQ(result, c.result) << c.offset << " " << c.scale;
    if (c.result == 1) {
      EXPECT_EQ(out->offset, c.out_offset);
      EXPECT_EQ(std::vector<float>(out->values, out->values + out->length), c.out) << c.offset << " " << c.scale;
      EXPECT_EQ(capture.ErrLines(), Lines{});
    } else {
      EXPECT_EQ(capture.ErrLines(), Lines{c.err});
      EXPECT_EQ(out->length, 8);
    }
    free_offset_f_vector(in);
    free_offset_f_vector(out);
  }
}

}  // namespace
}  // namespace asdf_test
