// The typed-vector kernels: power spectrum, filterbank integration, log energies, transforms,
// sums and the pre-emphasis with window, with their refusals of vectors that do not fit.

#include "front-end/dsp/spectral.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "front-end/dsp/fft.h"
#include "support/capture.h"

namespace {

using mivra_test::OutputCapture;
using Floats = std::vector<float>;
using Lines = std::vector<std::string>;

// Allocates a vector and fills it. The caller releases it with free_f_vector.
F_VECTOR *vector_of(const Floats &values) {
  F_VECTOR *v = alloc_f_vector(static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) v->values[i] = values[i];
  return v;
}

// Copies length values into a standard vector for comparison. v must not be null.
Floats values_of(const F_VECTOR *v) {
  return Floats(v->values, v->values + v->length);
}

// The tests store the result in a bank and free just the bank, so a channel placed there must not
// be freed separately.
OFFSET_F_VECTOR *channel(int offset, const Floats &weights) {
  OFFSET_F_VECTOR *c = alloc_offset_f_vector(static_cast<int>(weights.size()));
  c->offset = offset;
  for (std::size_t i = 0; i < weights.size(); ++i) c->values[i] = weights[i];
  return c;
}

TEST(Spectral, VectorPowerSpectrumEqualsTheArrayForm) {
  Floats samples(256);
  for (int j = 0; j < 256; ++j) samples[j] = static_cast<float>(std::sin(0.3 * j) + 0.1 * (j % 7));
  Floats expected(128);
  // The transform works in place, so the array form gets a copy and the original samples stay
  // available for the vector form.
  Floats copy = samples;
  ASSERT_TRUE(fft_power_spectrum(copy.data(), 256, expected.data(), 128));

  F_VECTOR *work = vector_of(samples);
  F_VECTOR *out = alloc_f_vector(128);
  ASSERT_TRUE(f_vector_power_spectrum(work, out));
  EXPECT_EQ(values_of(out), expected);

  // 256 samples give at most 128 bins. The refusal comes from the array function underneath, whose
  // name is in the message. work already holds a transform by now, which does not matter, since
  // the sizes decide.
  F_VECTOR *too_many = alloc_f_vector(129);
  OutputCapture capture;
  EXPECT_FALSE(f_vector_power_spectrum(work, too_many));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), Lines{"NON-FATAL ERROR: fft_power_spectrum: 129 bins do not fit a spectrum of size 256"});
  free_f_vector(work);
  free_f_vector(out);
  free_f_vector(too_many);
}

TEST(Spectral, FilterbankIntegrationWeighsBinsFromEachChannelsOffset) {
  Floats spectrum(16);
  // Every bin has a different value, so an offset that is wrong by one changes the sums. Channel 0
  // gives 0.5 * 25.5 + 36.5 = 49.25.
  for (int k = 0; k < 16; ++k) spectrum[k] = static_cast<float>(k * k) + 0.5f;
  F_VECTOR *p = vector_of(spectrum);
  VECTOR_OF_OFFSET_F_VECTORS *bank = alloc_vector_of_offset_f_vectors(3);
  bank->vectors[0] = channel(5, {0.5f, 1.0f});
  bank->vectors[1] = channel(0, {1.0f});
  bank->vectors[2] = channel(13, {0.25f, 0.5f, 1.0f});  // ends on the last bin
  F_VECTOR *out = alloc_f_vector(3);
  ASSERT_TRUE(filterbank_integration(p, bank, out));
  EXPECT_FLOAT_EQ(out->values[0], 0.5f * spectrum[5] + 1.0f * spectrum[6]);
  EXPECT_FLOAT_EQ(out->values[1], spectrum[0]);
  EXPECT_FLOAT_EQ(out->values[2], 0.25f * spectrum[13] + 0.5f * spectrum[14] + spectrum[15]);
  free_f_vector(out);
  free_f_vector(p);
  free_vector_of_offset_f_vectors(bank);
}

TEST(Spectral, FilterbankIntegrationSumsInDoublePrecision) {
  // 2^24 + 1 + 1 - 2^24: single-precision sums would lose both ones.
  F_VECTOR *p = vector_of({16777216.0f, 1.0f, 1.0f, -16777216.0f});
  VECTOR_OF_OFFSET_F_VECTORS *bank = alloc_vector_of_offset_f_vectors(1);
  bank->vectors[0] = channel(0, {1, 1, 1, 1});
  F_VECTOR *out = alloc_f_vector(1);
  ASSERT_TRUE(filterbank_integration(p, bank, out));
  EXPECT_EQ(out->values[0], 2.0f);
  free_f_vector(out);
  free_f_vector(p);
  free_vector_of_offset_f_vectors(bank);
}

TEST(Spectral, FilterbankChannelsOutsideTheSpectrumAreRefused) {
  struct Case {
    const char *what;
    int offset;
    int length;
    int channels;
    int outputs;
    const char *line;
  };
  // With 8 bins the last index is 7, so offset 7 with length 2 reaches one too far. INT_MAX plus a
  // length of 1 does not fit in an int, so a bounds check that simply adds the two as ints cannot
  // be relied on for the third case.
  const Case cases[] = {
      {"past the end", 7, 2, 1, 1, "NON-FATAL ERROR: filterbank_integration: channel 0 lies outside the spectrum of 8 bins"},
      {"negative offset", -1, 2, 1, 1, "NON-FATAL ERROR: filterbank_integration: channel 0 lies outside the spectrum of 8 bins"},
      {"huge offset", INT_MAX, 1, 1, 1, "NON-FATAL ERROR: filterbank_integration: channel 0 lies outside the spectrum of 8 bins"},
      {"fewer channels than outputs", 0, 1, 1, 2, "NON-FATAL ERROR: filterbank_integration: filterbank has fewer channels than the output"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    F_VECTOR *p = alloc_f_vector(8);
    VECTOR_OF_OFFSET_F_VECTORS *bank = alloc_vector_of_offset_f_vectors(c.channels);
    bank->vectors[0] = channel(c.offset, Floats(static_cast<std::size_t>(c.length), 1.0f));
    // The outputs start at -1 so that the comparison after the refusal shows that none was
    // written.
    F_VECTOR *out = vector_of(Floats(static_cast<std::size_t>(c.outputs), -1.0f));
    OutputCapture capture;
    EXPECT_FALSE(filterbank_integration(p, bank, out));
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), Lines{c.line});
    EXPECT_EQ(values_of(out), Floats(static_cast<std::size_t>(c.outputs), -1.0f));
    free_f_vector(p);
    free_f_vector(out);
    free_vector_of_offset_f_vectors(bank);
  }
}

TEST(Spectral, LogEnergiesInDecibelsWithOneWarning) {
  F_VECTOR *e = vector_of({100, 0, 1, -5});
  F_VECTOR *out = alloc_f_vector(4);
  OutputCapture capture;
  ASSERT_TRUE(log_energies(e, out));
  capture.Stop();
  // 100 becomes 10 * log10(100) = 20 and 1 becomes a true 0. The values 0 and -5 have no logarithm
  // and are also set to 0. The call still succeeds, with a single warning that names the first of
  // them.
  EXPECT_EQ(values_of(out), (Floats{20, 0, 0, 0}));
  EXPECT_EQ(capture.ErrLines(), Lines{"WARNING: f_array_power_to_db: Taking power (log10) of number 0.000000e+00"});
  free_f_vector(e);
  free_f_vector(out);
}

TEST(Spectral, DotAndTransform) {
  F_VECTOR *x = vector_of({1, 2, 3});
  F_VECTOR *y = vector_of({0.5f, -1, 2, 99});  // longer than x: x's length governs
  EXPECT_DOUBLE_EQ(f_vector_dot(x, y), 0.5 - 2 + 6);

  VECTOR_OF_F_VECTORS *rows = alloc_vector_of_f_vectors(2);
  rows->vectors[0] = vector_of({1, 1, 1});
  rows->vectors[1] = vector_of({1, 0, -1});
  F_VECTOR *out = alloc_f_vector(2);
  ASSERT_TRUE(f_vector_transform(x, rows, out));
  // Each output is the dot product of x with one row: 1 + 2 + 3 = 6 and 1 - 3 = -2.
  EXPECT_EQ(values_of(out), (Floats{6, -2}));

  // The old row is freed before its slot is reused, since the bank holds the only pointer to it.
  free_f_vector(rows->vectors[1]);
  rows->vectors[1] = vector_of({1, 0});
  OutputCapture capture;
  EXPECT_FALSE(f_vector_transform(x, rows, out));
  // A refused dot product returns 0, which is also a possible result, so only the error line tells
  // the two apart.
  EXPECT_EQ(f_vector_dot(x, rows->vectors[1]), 0.0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (Lines{"NON-FATAL ERROR: f_vector_transform: vector of length 2 where 3 values are needed",
                   "NON-FATAL ERROR: f_vector_dot: vector of length 2 where 3 values are needed"}));
  free_f_vector(x);
  free_f_vector(y);
  free_f_vector(out);
  free_vector_of_f_vectors(rows);
}

TEST(Spectral, ScaledSumDifferenceAndScaling) {
  F_VECTOR *a = vector_of({1, -2, 4});
  F_VECTOR *b = vector_of({0.5f, 0.5f, -1});
  F_VECTOR *out = alloc_f_vector(3);
  ASSERT_TRUE(f_vector_scaled_sum(a, 2.0f, b, out));
  // The factor applies to the first vector, not the second: 2 * 1 + 0.5 = 2.5. The values are
  // exact in binary, so they can be compared with ==.
  EXPECT_EQ(values_of(out), (Floats{2.5f, -3.5f, 7}));
  ASSERT_TRUE(f_vector_difference(a, b, out));
  EXPECT_EQ(values_of(out), (Floats{0.5f, -2.5f, 5}));
  ASSERT_TRUE(f_vector_scale(a, -0.5f, a));  // in place
  EXPECT_EQ(values_of(a), (Floats{-0.5f, 1, -2}));

  F_VECTOR *short_out = alloc_f_vector(2);
  OutputCapture capture;
  EXPECT_FALSE(f_vector_difference(a, b, short_out));
  // A null vector is reported as having length -1.
  EXPECT_FALSE(f_vector_scale(nullptr, 2.0f, out));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (Lines{"NON-FATAL ERROR: f_vector_difference: vector of length 2 where 3 values are needed",
                                       "NON-FATAL ERROR: f_vector_scale: vector of length -1 where 0 values are needed"}));
  free_f_vector(a);
  free_f_vector(b);
  free_f_vector(out);
  free_f_vector(short_out);
}

// y[i] = (p * s[i] + s[i + d]) * w[i], computed here directly.
Floats emphasised(const Floats &s, const Floats &w, float p, int d, int count) {
  Floats y(static_cast<std::size_t>(count));
  // Reads s up to index count - 1 + d, so count + d must not exceed the length of s. With p =
  // -0.97 and d = 1, the first value for the data below is (-0.97 * 1 + 2) * 0.5 = 0.515.
  for (int i = 0; i < count; ++i) y[i] = (p * s[i] + s[i + d]) * w[i];
  return y;
}

TEST(Spectral, PreemphasisAndWindowIntoTheWorkVector) {
  const Floats s = {1, 2, 4, 8, 16, 32, 64, 128};
  const Floats w = {0.5f, 1, 1, 0.5f, 0.25f, 1, 2, 3};
  const float p = -0.97f;

  // Window as long as the frame, delay 1: L = 7 values, the eighth of y is 0.
  F_VECTOR *frame = vector_of(s);
  F_VECTOR *window = vector_of(w);
  // The work vectors start at 42 so that positions left unwritten would show up against the
  // expected zeros.
  F_VECTOR *y = vector_of(Floats(8, 42.0f));
  ASSERT_TRUE(preemphasize_and_window(frame, y, p, 1, window));
  Floats expected = emphasised(s, w, p, 1, 7);
  expected.push_back(0.0f);
  EXPECT_EQ(values_of(y), expected);

  // A work vector longer than the frame is padded with zeros.
  F_VECTOR *long_y = vector_of(Floats(12, 42.0f));
  ASSERT_TRUE(preemphasize_and_window(frame, long_y, p, 0, window));
  expected = emphasised(s, w, p, 0, 8);
  expected.resize(12, 0.0f);
  EXPECT_EQ(values_of(long_y), expected);

  // A shorter work vector folds the values beyond it onto the start.
  F_VECTOR *short_y = vector_of(Floats(4, 42.0f));
  ASSERT_TRUE(preemphasize_and_window(frame, short_y, p, 1, window));
  const Floats all = emphasised(s, w, p, 1, 7);
  // Value i is added at position i modulo 4. Seven values leave the last position with one term
  // while the others get two.
  EXPECT_EQ(values_of(short_y), (Floats{all[0] + all[4], all[1] + all[5], all[2] + all[6], all[3]}));

  // A window shorter than the frame sets L itself.
  F_VECTOR *short_window = vector_of({1, 1, 1});
  // short_y still holds the folded result. The expected values show that the call replaces it and
  // does not add to it.
  ASSERT_TRUE(preemphasize_and_window(frame, short_y, p, 1, short_window));
  expected = emphasised(s, {1, 1, 1}, p, 1, 3);
  expected.push_back(0.0f);
  EXPECT_EQ(values_of(short_y), expected);

  OutputCapture capture;
  EXPECT_FALSE(preemphasize_and_window(frame, y, p, -1, window));
  F_VECTOR *seven = vector_of({1, 1, 1, 1, 1, 1, 1});
  // A window as long as the frame is cut to the frame length minus the delay, but a shorter one is
  // used whole and has to fit. Seven values with delay 2 need 9 samples and the frame has 8.
  EXPECT_FALSE(preemphasize_and_window(frame, y, p, 2, seven));  // would read past the frame
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (Lines{"NON-FATAL ERROR: preemphasize_and_window: unusable frame, work vector, window or delay -1",
                   "NON-FATAL ERROR: preemphasize_and_window: window of 7 values does not fit a frame of 8 with delay 2"}));

  for (F_VECTOR *v : {frame, window, y, long_y, short_y, short_window, seven}) free_f_vector(v);
}

TEST(Spectral, IntegerAbsoluteValue) {
  EXPECT_EQ(iabs(-3), 3);
  EXPECT_EQ(iabs(0), 0);
  EXPECT_EQ(iabs(7), 7);
  // The magnitude of INT_MIN is one more than an int can hold, so the result is capped at INT_MAX.
  EXPECT_EQ(iabs(INT_MIN), INT_MAX);
}

}  // namespace
