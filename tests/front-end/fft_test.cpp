// The transforms against a naive DFT computed here in double precision, and the refusals.

#include "front-end/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "support/capture.h"

namespace {

using Complex = std::complex<double>;

// X[k] = sum_j x[j] * exp(sign * 2 pi i j k / n).
std::vector<Complex> naive_dft(const std::vector<Complex> &x, int sign) {
  // Direct O(n^2) sum in double precision, the reference the float transforms are held to. Nothing
  // is divided by n, for either sign, so a transform compared with it must be unscaled too.
  const std::size_t n = x.size();
  std::vector<Complex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    Complex sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      // The exponential repeats every n steps, so reducing j * k modulo n leaves the term
      // unchanged and keeps the angle within one turn, where sin and cos lose the least. For n =
      // 8, j = 3, k = 5 the product 15 becomes 7.
      const double angle = sign * 2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
      sum += x[j] * Complex(std::cos(angle), std::sin(angle));
    }
    out[k] = sum;
  }
  return out;
}

// The fixed seed makes a failing size fail again with the same data.
std::vector<float> random_floats(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float &v : values) v = uniform(generator);
  return values;
}

// No DFT bin can be larger in magnitude than this sum, so it serves as the yardstick for the
// absolute tolerances below.
double sum_of_magnitudes(const std::vector<float> &values) {
  double sum = 0.0;
  for (float v : values) sum += std::fabs(v);
  return sum;
}

// Size 1 is left out, as its transform has its own test; a top of 1024 gives 2, 4, ... 1024.
std::vector<long> powers_of_two_up_to(long top) {
  std::vector<long> sizes;
  for (long n = 2; n <= top; n *= 2) sizes.push_back(n);
  return sizes;
}

TEST(ComplexFft, MatchesNaiveDftForEveryPowerOfTwo) {
  for (int direction : {1, -1}) {
    for (long n : powers_of_two_up_to(1024)) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", direction " + std::to_string(direction));
      // Real and imaginary parts alternate, hence 2 * n floats. The seed depends on n alone, so
      // both directions get the same input.
      std::vector<float> data = random_floats(static_cast<std::size_t>(2 * n), static_cast<unsigned>(n));
      std::vector<Complex> x(static_cast<std::size_t>(n));
      for (long j = 0; j < n; ++j) x[j] = Complex(data[2 * j], data[2 * j + 1]);
      const std::vector<Complex> expected = naive_dft(x, direction);
      // Single precision: errors grow with the size of the sums.
      const double tolerance = 2e-6 * sum_of_magnitudes(data);

      // The transform overwrites data, so the expected bins and the tolerance have to be computed
      // before this call.
      ASSERT_TRUE(complex_fft(data.data(), n, direction));
      for (long k = 0; k < n; ++k) {
        ASSERT_NEAR(data[2 * k], expected[k].real(), tolerance) << "bin " << k;
        ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << "bin " << k;
      }
    }
  }
}

// A one-point DFT is the identity, so the comparison can be exact. It also fixes 1 as an accepted
// size.
TEST(ComplexFft, SinglePointIsLeftAsItIs) {
  float data[2] = {0.75f, -2.5f};
  ASSERT_TRUE(complex_fft(data, 1, 1));
  EXPECT_EQ(data[0], 0.75f);
  EXPECT_EQ(data[1], -2.5f);
}

// real_fft takes half the number of reals. Bins 0 and N / 2 of a real signal have no imaginary
// part, so the real part of bin N / 2 travels in data[1]. For N = 8 the array holds X0, X4, then
// X1 to X3 as pairs; the bins above are conjugates of these and are not stored.
TEST(RealFft, PackedLayoutMatchesNaiveDft) {
  for (long N : powers_of_two_up_to(1024)) {
    SCOPED_TRACE("N = " + std::to_string(N));
    std::vector<float> data = random_floats(static_cast<std::size_t>(N), static_cast<unsigned>(N + 7));
    std::vector<Complex> x(data.begin(), data.end());
    const std::vector<Complex> expected = naive_dft(x, 1);
    const double tolerance = 2e-6 * sum_of_magnitudes(data);

    ASSERT_TRUE(real_fft(data.data(), N / 2));
    EXPECT_NEAR(data[0], expected[0].real(), tolerance);
    EXPECT_NEAR(data[1], expected[N / 2].real(), tolerance);
    for (long k = 1; k < N / 2; ++k) {
      ASSERT_NEAR(data[2 * k], expected[k].real(), tolerance) << "bin " << k;
      ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << "bin " << k;
    }
  }
}

// With N = 2 only the two packed real bins exist: 3 + 1 = 4 and 3 - 1 = 2, exact in float.
TEST(RealFft, TwoPointsGiveSumAndDifference) {
  float data[2] = {3.0f, 1.0f};
  ASSERT_TRUE(real_fft(data, 1));
  EXPECT_EQ(data[0], 4.0f);
  EXPECT_EQ(data[1], 2.0f);
}

TEST(PowerSpectrum, MatchesNaiveDftForEveryPowerOfTwo) {
  for (long N : powers_of_two_up_to(1024)) {
    SCOPED_TRACE("N = " + std::to_string(N));
    std::vector<float> data = random_floats(static_cast<std::size_t>(N), static_cast<unsigned>(3 * N));
    std::vector<Complex> x(data.begin(), data.end());
    const std::vector<Complex> spectrum = naive_dft(x, 1);
    // The power is |X[k] / N|^2, which cannot exceed scale squared, so the tolerance is relative
    // to the largest possible bin.
    const double scale = sum_of_magnitudes(data) / static_cast<double>(N);
    const double tolerance = 1e-5 * scale * scale;

    // A power is never negative, so a bin left unwritten would keep -1 and fail the comparison.
    std::vector<float> out(static_cast<std::size_t>(N / 2), -1.0f);
    ASSERT_TRUE(fft_power_spectrum(data.data(), N, out.data(), N / 2));
    for (long k = 0; k < N / 2; ++k) {
      // std::norm is already the squared magnitude, so it is divided by N squared.
      const double expected = std::norm(spectrum[k]) / (static_cast<double>(N) * N);
      ASSERT_NEAR(out[k], expected, tolerance) << "bin " << k;
    }
  }
}

// A cosine of 8 cycles splits evenly between bins 8 and N - 8, each with X = N / 2. The power in
// bin 8 is therefore (1/2)^2 = 0.25 for every N, and the mirror bin lies beyond the N / 2 bins
// returned.
TEST(PowerSpectrum, CosineLandsInItsBin) {
  for (long N : {64L, 256L, 512L}) {
    SCOPED_TRACE("N = " + std::to_string(N));
    std::vector<float> data(static_cast<std::size_t>(N));
    for (long j = 0; j < N; ++j) data[j] = static_cast<float>(std::cos(2.0 * M_PI * 8.0 * j / N));
    std::vector<float> out(static_cast<std::size_t>(N / 2));
    ASSERT_TRUE(fft_power_spectrum(data.data(), N, out.data(), N / 2));
    for (long k = 0; k < N / 2; ++k) EXPECT_NEAR(out[k], k == 8 ? 0.25 : 0.0, 1e-6) << "bin " << k;
  }
}

// Bin 0 sums to 256 * -1.5 = -384; divided by 256 and squared that is 2.25, so the sign is lost.
TEST(PowerSpectrum, ConstantLandsInBinZero) {
  const float c = -1.5f;
  std::vector<float> data(256, c);
  std::vector<float> out(128);
  ASSERT_TRUE(fft_power_spectrum(data.data(), 256, out.data(), 128));
  EXPECT_NEAR(out[0], c * c, 1e-6);
  for (long k = 1; k < 128; ++k) EXPECT_NEAR(out[k], 0.0, 1e-10) << "bin " << k;
}

// The second slot lies past the one bin asked for; the difference bin, (2 / 2)^2 = 1, must not
// appear there.
TEST(PowerSpectrum, FewerBinsThanHalfTheSizeWriteOnlyThose) {
  float data[2] = {3.0f, 1.0f};
  float out[2] = {-7.0f, -7.0f};
  ASSERT_TRUE(fft_power_spectrum(data, 2, out, 1));
  EXPECT_FLOAT_EQ(out[0], 4.0f);  // (4 / 2)^2
  EXPECT_EQ(out[1], -7.0f);
}

TEST(PowerSpectrum, RefusesSizesItCannotTransform) {
  struct Case {
    long size;
    long bins;
    const char *line;
  };
  // Size 8 allows 1 to 4 bins, so 5 and 0 fall just outside. 1L << 62 is a power of two and is
  // refused for its magnitude alone, hence the longer message.
  const Case cases[] = {
      {6, 3, "NON-FATAL ERROR: fft_power_spectrum: size 6 is not a power of 2 of at least 2"},
      {1, 1, "NON-FATAL ERROR: fft_power_spectrum: size 1 is not a power of 2 of at least 2"},
      {0, 1, "NON-FATAL ERROR: fft_power_spectrum: size 0 is not a power of 2 of at least 2"},
      {-8, 4, "NON-FATAL ERROR: fft_power_spectrum: size -8 is not a power of 2 of at least 2"},
      {8, 5, "NON-FATAL ERROR: fft_power_spectrum: 5 bins do not fit a spectrum of size 8"},
      {8, 0, "NON-FATAL ERROR: fft_power_spectrum: 0 bins do not fit a spectrum of size 8"},
      {1L << 62, 4, "NON-FATAL ERROR: fft_power_spectrum: size 4611686018427387904 is not a power of 2 of at least 2 small enough to transform"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    // The buffers hold 8 floats whatever size the case claims, so the refusal has to come before
    // any element is touched.
    std::vector<float> data(8, 1.0f);
    std::vector<float> out(8, -1.0f);
    mivra_test::OutputCapture capture;
    EXPECT_FALSE(fft_power_spectrum(data.data(), c.size, out.data(), c.bins));
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(), std::vector<std::string>{c.line});
    EXPECT_EQ(data, std::vector<float>(8, 1.0f));
    EXPECT_EQ(out, std::vector<float>(8, -1.0f));
  }
}

TEST(ComplexFft, RefusesSizesThatAreNotPowersOfTwo) {
  for (long n : {0L, 3L, 6L, 12L, 1000L, -4L}) {
    SCOPED_TRACE(n);
    // Size 1000 would take 2000 floats as complex pairs, which this buffer covers.
    std::vector<float> data(2048, 0.5f);
    mivra_test::OutputCapture capture;
    EXPECT_FALSE(complex_fft(data.data(), n, 1));
    EXPECT_FALSE(real_fft(data.data(), n));
    capture.Stop();
    EXPECT_EQ(capture.ErrLines(),
              (std::vector<std::string>{
                  "NON-FATAL ERROR: complex_fft: size " + std::to_string(n) + " is not a power of 2",
                  "NON-FATAL ERROR: real_fft: half size " + std::to_string(n) + " is not a power of 2"}));
    EXPECT_EQ(data, std::vector<float>(2048, 0.5f));
  }
}

TEST(ComplexFft, RefusesOtherDirections) {
  // Four floats are two complex points, a valid size, so only the direction can be the cause of
  // the refusal.
  float data[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  mivra_test::OutputCapture capture;
  EXPECT_FALSE(complex_fft(data, 2, 0));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: complex_fft: direction 0 is neither 1 nor -1"});
  EXPECT_EQ(data[0], 1.0f);
}

TEST(FftSizes, PowerOfTwoTest) {
  // 1 counts as a power of two here, although fft_power_spectrum refuses it. 1L << 40 would become
  // 0 if cut to 32 bits.
  for (long n : {1L, 2L, 4L, 1024L, 1L << 40}) EXPECT_TRUE(fft_is_power_of_two(n)) << n;
  // 0 has to be ruled out separately, since it passes the usual n & (n - 1) test.
  for (long n : {0L, -1L, -2L, 3L, 6L, 1023L, 1025L}) EXPECT_FALSE(fft_is_power_of_two(n)) << n;
}

}  // namespace
