// The transforms against a naive DFT computed here in double precision, against the two-sine
// recurrence step by step (bit for bit, on every instruction-set path), and the refusals.

#include "front-end/dsp/fft.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"

namespace {

using Complex = std::complex<double>;

// X[k] = sum_j x[j] * exp(sign * 2 pi i j k / n).
std::vector<Complex> naive_dft(const std::vector<Complex> &x, int sign) {
  const std::size_t n = x.size();
  std::vector<Complex> out(n);
  for (std::size_t k = 0; k < n; ++k) {
    Complex sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      // Taking j * k modulo n keeps the angle within one turn, where sine and cosine are most
      // accurate, and changes nothing because the exponential repeats every n steps. For n = 8 and
      // j = k = 7 the product 49 becomes 1, an eighth of a turn.
      const double angle = sign * 2.0 * M_PI * static_cast<double>((j * k) % n) / static_cast<double>(n);
      sum += x[j] * Complex(std::cos(angle), std::sin(angle));
    }
    out[k] = sum;
  }
  return out;
}

// Values lie in [-1, 1), and the same seed gives the same values again on a given standard
// library, so a failing size can be rerun.
std::vector<float> random_floats(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> values(count);
  for (float &v : values) v = uniform(generator);
  return values;
}

// No DFT bin can be larger in magnitude than this sum, since each twiddle has magnitude 1. The
// naive-DFT tests scale their tolerances by it.
double sum_of_magnitudes(const std::vector<float> &values) {
  double sum = 0.0;
  for (float v : values) sum += std::fabs(v);
  return sum;
}

// Starts at 2, so N / 2 is at least 1 for callers that pass a half size. A top of 8 gives 2, 4, 8.
std::vector<long> powers_of_two_up_to(long top) {
  std::vector<long> sizes;
  for (long n = 2; n <= top; n *= 2) sizes.push_back(n);
  return sizes;
}

// The straightforward transforms: bit reversal, then radix-2 stages whose twiddles come from the
// two-sine recurrence in single precision, then the real split pass by the same recurrence. The
// library's figures must be exactly these.
namespace recurrence {

// Transforms n interleaved complex values in place, without scaling, so a pass in each direction
// multiplies the data by n. n must be a power of two and is not checked here. With n = 1 neither
// the swap nor a stage runs and the data stays as it was.
void complex_fft(float *data, long n, int direction) {
  // Shifts to one-based indexes: d[1] is data[0], so real parts sit at odd indexes and the
  // imaginary part follows at the next even one.
  float *d = data - 1;
  const long top = 2 * n;
  long j = 1;
  for (long i = 1; i < top; i += 2) {
    // Each pair is met twice, once from either side. Swapping only when j is ahead of i keeps the
    // second meeting from undoing the first.
    if (j > i) {
      std::swap(d[j], d[i]);
      std::swap(d[j + 1], d[i + 1]);
    }
    // Adds one to a bit-reversed counter: set bits are cleared from the top down, then the next
    // clear one is set. For n = 4, j runs 1, 5, 3, 7 while i runs 1, 3, 5, 7, so complex values 1
    // and 2 change places.
    long m = n;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }
  // mmax is the distance in floats between the two inputs of a butterfly. It doubles with each
  // stage: for n = 8 (top = 16) the stages use 2, 4 and 8.
  for (long mmax = 2; top > mmax; mmax *= 2) {
    const long istep = 2 * mmax;
    const double theta = 6.28318530717959 / (static_cast<double>(mmax) * direction);
    const double half = std::sin(0.5 * theta);
    // This is cos(theta) - 1 written as -2 sin^2(theta / 2), which avoids the cancellation of
    // subtracting nearly equal numbers at small angles. The sines are taken in double and rounded
    // to float once. For mmax = 4 and direction 1 the pair is about (-1, 1), a quarter turn.
    const float wpr = static_cast<float>(-2.0 * half * half);
    const float wpi = static_cast<float>(std::sin(theta));
    float wr = 1.0f;
    float wi = 0.0f;
    for (long m = 1; m < mmax; m += 2) {
      // Visits the butterflies that share the current twiddle, one in each block of istep floats,
      // so the recurrence advances only once per m.
      for (long i = m; i <= top; i += istep) {
        const long k = i + mmax;
        const float tr = wr * d[k] - wi * d[k + 1];
        const float ti = wr * d[k + 1] + wi * d[k];
        // The lower output must be written first, because it needs d[i] before the sum below
        // replaces it.
        d[k] = d[i] - tr;
        d[k + 1] = d[i + 1] - ti;
        d[i] += tr;
        d[i + 1] += ti;
      }
      // The update of wi needs wr from before this step. The order and grouping of these float
      // operations also matter: the tests compare bits, so an algebraically equal rewrite can
      // round differently and change the reference.
      const float old_wr = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + old_wr * wpi + wi;
    }
  }
}

// n is half the number of real samples. The N = 2n samples are transformed as n complex values,
// even samples as real parts and odd ones as imaginary parts, and the loop then separates the two
// halves and combines them. The result is packed: data[0] is bin 0, data[1] is bin n, and bin k
// between them is at data[2k] and data[2k + 1].
void real_fft(float *data, long n) {
  float *d = data - 1;
  const long N = 2 * n;
  const double theta = 3.141592653589793 / static_cast<double>(n);
  complex_fft(data, n, 1);
  const double half = std::sin(0.5 * theta);
  const float wpr = static_cast<float>(-2.0 * half * half);
  const float wpi = static_cast<float>(std::sin(theta));
  // The twiddle starts at one step, not at 1, because the loop begins with bin 1. Bin 0 is handled
  // after it.
  float wr = 1.0f + wpr;
  float wi = wpi;
  const float c1 = 0.5f;
  const float c2 = -0.5f;
  // Each pass rewrites bin i - 1 and its mirror n - i + 1 together, since each needs the other's
  // old value. For n = 8 the pairs are 1 and 7, 2 and 6, 3 and 5. Bin 4 is its own mirror and
  // already holds its final value. For n below 4 the loop does not run.
  for (long i = 2; i <= n / 2; ++i) {
    const long i1 = 2 * i - 1;
    const long i2 = i1 + 1;
    // Index of the mirror bin's real part. With n = 8 and i = 2, i1 and i2 are 3 and 4, and i3 and
    // i4 are 15 and 16, which is bin 7.
    const long i3 = N + 3 - i2;
    const long i4 = i3 + 1;
    // The four inputs are all read into h1 and h2 before any is overwritten. h1 is the transform
    // of the even samples at this bin, and h2 that of the odd samples, still to be turned by the
    // twiddle.
    const float h1r = c1 * (d[i1] + d[i3]);
    const float h1i = c1 * (d[i2] - d[i4]);
    const float h2r = -c2 * (d[i2] + d[i4]);
    const float h2i = c2 * (d[i1] - d[i3]);
    d[i1] = h1r + wr * h2r - wi * h2i;
    d[i2] = h1i + wr * h2i + wi * h2r;
    d[i3] = h1r - wr * h2r + wi * h2i;
    d[i4] = -h1i + wr * h2i + wi * h2r;
    const float old_wr = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + old_wr * wpi + wi;
  }
  // Here d[1] is the sum of the even samples and d[2] that of the odd ones. Their sum is bin 0 and
  // their difference bin n. Both are real, so they share the first pair. h keeps the old d[1] for
  // the second line.
  const float h = d[1];
  d[1] = h + d[2];
  d[2] = h - d[2];
}

// Overwrites samples with the packed transform and writes out[k] = |X[k] / N|^2 for the first bins
// values. bins may be at most N / 2, because bin N / 2 is packed in samples[1] and has no pair of
// its own.
void power_spectrum(float *samples, long N, float *out, long bins) {
  real_fft(samples, N / 2);
  const double inverse = 1.0 / static_cast<double>(N);
  const float s = static_cast<float>(inverse);
  // The factor for a squared magnitude is 1 / N^2. For N = 4, s is 0.25 and q is 0.0625. Bin 0 is
  // scaled before squaring instead, and the kernels are held to that same order.
  const float q = static_cast<float>(inverse * s);
  const float dc = samples[0] * s;
  out[0] = dc * dc;
  for (long k = 1; k < bins; ++k) {
    const float re = samples[2 * k];
    const float im = samples[2 * k + 1];
    out[k] = (re * re + im * im) * q;
  }
}

}  // namespace recurrence

// On a processor without AVX2 the list holds just the baseline, so the tests that loop over it
// pass there without having run the other path.
std::vector<FftPath> available_paths() {
  std::vector<FftPath> paths{FftPath::baseline};
  if (fft_path_available(FftPath::avx2)) paths.push_back(FftPath::avx2);
  return paths;
}

const char *path_name(FftPath path) { return path == FftPath::avx2 ? "avx2" : "baseline"; }

// Index of the first value whose bits differ (signed zeros included), or -1.
long first_difference(const std::vector<float> &a, const std::vector<float> &b) {
  // Vectors of different sizes count as differing at index 0, so a comparison with -1 fails for
  // them as well.
  if (a.size() != b.size()) return 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Comparing bits also treats NaNs with equal bits as equal, which == would not.
    if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) return static_cast<long>(i);
  }
  return -1;
}

// Seeded frames of the kinds the callers pass: noise at the level of 16-bit samples, a windowed
// frame zero-padded to the size (as the endpointer's is), one with signed zeros and values of
// every magnitude, and an impulse (whose transform is the twiddles themselves).
std::vector<std::vector<float>> seeded_frames(long count, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-32768.0f, 32767.0f);
  std::uniform_int_distribution<int> exponent(-60, 60);
  // All four frames start as zeros. The windowed frame relies on this for its padding and the
  // impulse frame for everything but its one sample.
  std::vector<std::vector<float>> frames(4, std::vector<float>(static_cast<std::size_t>(count)));
  for (float &v : frames[0]) v = uniform(generator);
  // The first five eighths are filled: 320 of 512 samples, or 1 of 2.
  for (long j = 0; j < count * 5 / 8; ++j) {
    const double window = 0.54 - 0.46 * std::cos(2.0 * M_PI * j / (count * 5 / 8.0));
    frames[1][j] = static_cast<float>(window * uniform(generator));
  }
  for (long j = 0; j < count; ++j) {
    // The noise is brought into [-1, 1) and multiplied by a power of two from 2^-60 to 2^60, so
    // large and tiny values meet in the same butterflies and rounding differences show.
    const float v = std::ldexp(uniform(generator) / 32768.0f, exponent(generator));
    // Negative zero wins where both patterns match, as at j = 38.
    frames[2][j] = j % 7 == 3 ? -0.0f : (j % 11 == 5 ? 0.0f : v);
  }
  // The impulse goes to index 1 because at index 0 every bin would be 1 whatever the twiddles
  // were.
  frames[3][count > 1 ? 1 : 0] = 1.0f;
  return frames;
}

TEST(FftRecurrence, TransformsMatchTheRecurrenceBitForBitOnEveryPath) {
  for (FftPath path : available_paths()) {
    for (long N : powers_of_two_up_to(8192)) {
      const long n = N / 2;
      unsigned seed = static_cast<unsigned>(N);
      // The frames are built once, before the first pass, so the seed++ in the trace below only
      // numbers them. For N = 8 they are reported as frames 8 to 11.
      for (const std::vector<float> &frame : seeded_frames(N, seed)) {
        SCOPED_TRACE(std::string(path_name(path)) + ", N = " + std::to_string(N) + ", frame " +
                     std::to_string(seed++));
        std::vector<float> expected = frame;
        recurrence::real_fft(expected.data(), n);
        std::vector<float> ours = frame;
        ASSERT_TRUE(real_fft_on(path, ours.data(), n));
        ASSERT_EQ(first_difference(ours, expected), -1) << "real transform";

        // The same frame as N complex values (imaginary parts from the frame reversed).
        std::vector<float> pairs(static_cast<std::size_t>(2 * N));
        for (long j = 0; j < N; ++j) {
          pairs[2 * j] = frame[j];
          // For N = 4 the complex values are (f0, f3), (f1, f2), (f2, f1), (f3, f0), so the
          // imaginary parts are not all zero.
          pairs[2 * j + 1] = frame[N - 1 - j];
        }
        expected = pairs;
        recurrence::complex_fft(expected.data(), N, 1);
        ours = pairs;
        ASSERT_TRUE(complex_fft_on(path, ours.data(), N, 1));
        ASSERT_EQ(first_difference(ours, expected), -1) << "complex transform";
      }
    }
  }
}

TEST(FftRecurrence, PowerSpectrumMatchesTheRecurrenceBitForBitOnEveryPath) {
  for (FftPath path : available_paths()) {
    for (long N : powers_of_two_up_to(8192)) {
      unsigned seed = static_cast<unsigned>(3 * N);
      for (const std::vector<float> &frame : seeded_frames(N, seed)) {
        // Every bin count below 17 exercises the scalar tail next to the vector loop.
        for (long bins : {N / 2, N / 2 - 1, std::min<long>(N / 2, 9), 1L}) {
          // N = 2 yields a bin count of 0 from N / 2 - 1. The entry point refuses that, so it is
          // skipped here.
          if (bins < 1) continue;
          SCOPED_TRACE(std::string(path_name(path)) + ", N = " + std::to_string(N) + ", " +
                       std::to_string(bins) + " bins, frame " + std::to_string(seed));
          std::vector<float> expected_work = frame;
          // Both outputs start at -1, a value no power can take, and are compared over their full
          // length. A kernel that writes past bins is therefore caught.
          std::vector<float> expected(static_cast<std::size_t>(N / 2), -1.0f);
          recurrence::power_spectrum(expected_work.data(), N, expected.data(), bins);
          std::vector<float> work = frame;
          std::vector<float> out(static_cast<std::size_t>(N / 2), -1.0f);
          ASSERT_TRUE(fft_power_spectrum_on(path, work.data(), N, out.data(), bins));
          ASSERT_EQ(first_difference(out, expected), -1) << "spectrum";
          // The samples must end up as the complete packed transform even when only one bin was
          // asked for.
          ASSERT_EQ(first_difference(work, expected_work), -1) << "transformed samples";
        }
        ++seed;
      }
    }
  }
}

// The public entry points take the processor's best path, and it gives what the others give.
TEST(FftRecurrence, BestPathIsAvailableAndAgreesWithTheBaseline) {
  const FftPath best = fft_best_path();
  EXPECT_TRUE(fft_path_available(best));
  EXPECT_TRUE(fft_path_available(FftPath::baseline));
  for (long N : {256L, 512L}) {
    const std::vector<float> frame = seeded_frames(N, 99)[0];
    std::vector<float> on_baseline = frame;
    std::vector<float> through_public = frame;
    std::vector<float> spectrum_baseline(static_cast<std::size_t>(N / 2));
    std::vector<float> spectrum_public(static_cast<std::size_t>(N / 2));
    ASSERT_TRUE(fft_power_spectrum_on(FftPath::baseline, on_baseline.data(), N, spectrum_baseline.data(), N / 2));
    ASSERT_TRUE(fft_power_spectrum(through_public.data(), N, spectrum_public.data(), N / 2));
    EXPECT_EQ(first_difference(spectrum_public, spectrum_baseline), -1) << N;
  }
}

// The kernels keep no state: threads transforming different frames at once each get the
// recurrence's figures (and ThreadSanitizer sees nothing shared being written).
TEST(FftRecurrence, ConcurrentTransformsKeepTheirFigures) {
  constexpr int kThreads = 4;
  std::vector<std::vector<float>> frames;
  std::vector<std::vector<float>> expected;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread gets its own size: 128, 256, 512 and 1024.
    const long N = 128L << t;
    frames.push_back(seeded_frames(N, 1000u + t)[0]);
    std::vector<float> work = frames.back();
    expected.emplace_back(static_cast<std::size_t>(N / 2));
    recurrence::power_spectrum(work.data(), N, expected.back().data(), N / 2);
  }
  // Each thread writes only its own element, so the counters need no lock. They are read after the
  // joins.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run. The
    // vectors captured by reference are not resized until all threads are joined.
    threads.emplace_back([&, t] {
      const long N = static_cast<long>(frames[t].size());
      for (int round = 0; round < 200; ++round) {
        for (FftPath path : available_paths()) {
          std::vector<float> work = frames[t];
          std::vector<float> out(static_cast<std::size_t>(N / 2));
          if (!fft_power_spectrum_on(path, work.data(), N, out.data(), N / 2) ||
              first_difference(out, expected[t]) != -1) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

TEST(ComplexFft, MatchesNaiveDftForEveryPowerOfTwo) {
  for (int direction : {1, -1}) {
    for (long n : powers_of_two_up_to(1024)) {
      SCOPED_TRACE("n = " + std::to_string(n) + ", direction " + std::to_string(direction));
      std::vector<float> data = random_floats(static_cast<std::size_t>(2 * n), static_cast<unsigned>(n));
      std::vector<Complex> x(static_cast<std::size_t>(n));
      for (long j = 0; j < n; ++j) x[j] = Complex(data[2 * j], data[2 * j + 1]);
      // Computed before the call below, which overwrites data with the result.
      const std::vector<Complex> expected = naive_dft(x, direction);
      // Single precision: errors grow with the size of the sums.
      const double tolerance = 2e-6 * sum_of_magnitudes(data);

      ASSERT_TRUE(complex_fft(data.data(), n, direction));
      for (long k = 0; k < n; ++k) {
        ASSERT_NEAR(data[2 * k], expected[k].real(), tolerance) << "bin " << k;
        ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << "bin " << k;
      }
    }
  }
}

TEST(ComplexFft, SinglePointIsLeftAsItIs) {
  float data[2] = {0.75f, -2.5f};
  ASSERT_TRUE(complex_fft(data, 1, 1));
  EXPECT_EQ(data[0], 0.75f);
  EXPECT_EQ(data[1], -2.5f);
}

TEST(RealFft, PackedLayoutMatchesNaiveDft) {
  for (long N : powers_of_two_up_to(1024)) {
    SCOPED_TRACE("N = " + std::to_string(N));
    std::vector<float> data = random_floats(static_cast<std::size_t>(N), static_cast<unsigned>(N + 7));
    // Each float becomes a complex value with a zero imaginary part.
    std::vector<Complex> x(data.begin(), data.end());
    const std::vector<Complex> expected = naive_dft(x, 1);
    const double tolerance = 2e-6 * sum_of_magnitudes(data);

    ASSERT_TRUE(real_fft(data.data(), N / 2));
    EXPECT_NEAR(data[0], expected[0].real(), tolerance);
    // Bins 0 and N / 2 of a real signal have no imaginary part, so the packed layout keeps the
    // second in the slot where bin 0's would be.
    EXPECT_NEAR(data[1], expected[N / 2].real(), tolerance);
    for (long k = 1; k < N / 2; ++k) {
      ASSERT_NEAR(data[2 * k], expected[k].real(), tolerance) << "bin " << k;
      ASSERT_NEAR(data[2 * k + 1], expected[k].imag(), tolerance) << "bin " << k;
    }
  }
}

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
    // An upper bound for |X[k] / N|. The spectrum holds squares, so the tolerance follows the
    // square of this bound.
    const double scale = sum_of_magnitudes(data) / static_cast<double>(N);
    const double tolerance = 1e-5 * scale * scale;

    std::vector<float> out(static_cast<std::size_t>(N / 2), -1.0f);
    ASSERT_TRUE(fft_power_spectrum(data.data(), N, out.data(), N / 2));
    for (long k = 0; k < N / 2; ++k) {
      // std::norm gives the squared magnitude, not the magnitude, hence the division by N squared.
      const double expected = std::norm(spectrum[k]) / (static_cast<double>(N) * N);
      ASSERT_NEAR(out[k], expected, tolerance) << "bin " << k;
    }
  }
}

TEST(PowerSpectrum, CosineLandsInItsBin) {
  for (long N : {64L, 256L, 512L}) {
    SCOPED_TRACE("N = " + std::to_string(N));
    std::vector<float> data(static_cast<std::size_t>(N));
    for (long j = 0; j < N; ++j) data[j] = static_cast<float>(std::cos(2.0 * M_PI * 8.0 * j / N));
    std::vector<float> out(static_cast<std::size_t>(N / 2));
    ASSERT_TRUE(fft_power_spectrum(data.data(), N, out.data(), N / 2));
    // A cosine of 8 whole cycles splits evenly between bins 8 and N - 8, N / 2 in each. Divided by
    // N and squared that is 0.25. The mirror bin lies beyond the N / 2 bins written.
    for (long k = 0; k < N / 2; ++k) EXPECT_NEAR(out[k], k == 8 ? 0.25 : 0.0, 1e-6) << "bin " << k;
  }
}

TEST(PowerSpectrum, ConstantLandsInBinZero) {
  const float c = -1.5f;
  std::vector<float> data(256, c);
  std::vector<float> out(128);
  ASSERT_TRUE(fft_power_spectrum(data.data(), 256, out.data(), 128));
  // The sum is 256 * -1.5 = -384. Divided by 256 and squared it gives 2.25, so the sign is lost.
  EXPECT_NEAR(out[0], c * c, 1e-6);
  for (long k = 1; k < 128; ++k) EXPECT_NEAR(out[k], 0.0, 1e-10) << "bin " << k;
}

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
  // Size 8 has room for 4 bins, so 5 is the first count too many. 1L << 62 is a power of two and
  // is refused for its magnitude, with a longer message. The buffers hold 8 floats, so the refusal
  // must come before any sample is touched.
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
  // 1 is absent because it is a valid size. The buffer of 2048 floats would hold even the 1000
  // complex values.
  for (long n : {0L, 3L, 6L, 12L, 1000L, -4L}) {
    SCOPED_TRACE(n);
    std::vector<float> data(2048, 0.5f);
    mivra_test::OutputCapture capture;
    EXPECT_FALSE(complex_fft(data.data(), n, 1));
    EXPECT_FALSE(real_fft(data.data(), n));
    capture.Stop();
    // Both calls run under one capture, so their lines appear in call order. real_fft reports the
    // half size it was given, not the number of samples.
    EXPECT_EQ(capture.ErrLines(),
              (std::vector<std::string>{
                  "NON-FATAL ERROR: complex_fft: size " + std::to_string(n) + " is not a power of 2",
                  "NON-FATAL ERROR: real_fft: half size " + std::to_string(n) + " is not a power of 2"}));
    EXPECT_EQ(data, std::vector<float>(2048, 0.5f));
  }
}

TEST(ComplexFft, RefusesOtherDirections) {
  float data[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  mivra_test::OutputCapture capture;
  // Size 2 is valid, so the direction alone causes the refusal.
  EXPECT_FALSE(complex_fft(data, 2, 0));
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            std::vector<std::string>{"NON-FATAL ERROR: complex_fft: direction 0 is neither 1 nor -1"});
  EXPECT_EQ(data[0], 1.0f);
}

TEST(FftSizes, PowerOfTwoTest) {
  for (long n : {1L, 2L, 4L, 1024L, 1L << 40}) EXPECT_TRUE(fft_is_power_of_two(n)) << n;
  // Zero is the case to watch: it passes the bare n & (n - 1) test, so a predicate built on that
  // needs a check for positive values too.
  for (long n : {0L, -1L, -2L, 3L, 6L, 1023L, 1025L}) EXPECT_FALSE(fft_is_power_of_two(n)) << n;
}

}  // namespace
