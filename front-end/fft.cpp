/*
 * Transforms complex or real data in place and turns real samples into a scaled power spectrum.
 * The public functions check sizes and pointers and report a refusal; the inner functions rely on
 * those checks. Real input of 2n values is run through the complex transform as n pairs and then
 * separated into its own spectrum, which fft_power_spectrum() squares and scales.
 */
#include "front-end/fft.h"

#include <climits>
#include <cmath>

#include "utilities/messages.h"

bool fft_is_power_of_two(long n) {
  // A power of two has one bit set, which n & (n - 1) clears: 8 & 7 is 0, while 12 & 11 is 8.
  return n > 0 && (n & (n - 1)) == 0;
}

namespace {

// Sizes whose index arithmetic (2n + 3) stays far inside a long.
bool transformable(long n) {
  return fft_is_power_of_two(n) && n <= LONG_MAX / 8;
}

// The tail of the refusal message for a power of two beyond transformable().
const char *too_large(long n) {
  return fft_is_power_of_two(n) && !transformable(n) ? " small enough to transform" : "";
}

// The transform proper, on data counted from 1 (d[1] is element 0), n already checked.
void complex_fft_checked(float *data, long n, int direction) {
  float *d = data - 1;
  const long top = 2 * n;

  // Bit reversal of the pair indices.
  long j = 1;
  // j is the bit-reversed partner of i. With n = 4, i runs 1, 3, 5, 7 and j runs 1, 5, 3, 7, so
  // only the two middle pairs change places; the test j > i stops them from being swapped back.
  for (long i = 1; i < top; i += 2) {
    if (j > i) {
      float t = d[j];
      d[j] = d[i];
      d[i] = t;
      t = d[j + 1];
      d[j + 1] = d[i + 1];
      d[i + 1] = t;
    }
    long m = n;
    while (m >= 2 && j > m) {
      j -= m;
      m /= 2;
    }
    j += m;
  }

  // Danielson-Lanczos butterflies, twiddles by the two-sine recurrence in single precision.
  long mmax = 2;
  // mmax counts floats, two to a complex value. With n = 8 the passes have mmax 2, 4 and 8, and
  // each doubles the length of the finished transforms. No pass scales, so a transform in one
  // direction and then the other multiplies the data by n.
  while (top > mmax) {
    const long istep = 2 * mmax;
    const double theta = 6.28318530717959 / (static_cast<double>(mmax) * direction);
    const double half = std::sin(0.5 * theta);
    // This is cos(theta) - 1 in a form that loses no digits for small angles; the recurrence adds
    // it to the old factor.
    const float wpr = static_cast<float>(-2.0 * half * half);
    const float wpi = static_cast<float>(std::sin(theta));
    float wr = 1.0f;
    float wi = 0.0f;
    for (long m = 1; m < mmax; m += 2) {
      for (long i = m; i <= top; i += istep) {
        const long k = i + mmax;
        const float tr = wr * d[k] - wi * d[k + 1];
        const float ti = wr * d[k + 1] + wi * d[k];
        d[k] = d[i] - tr;
        d[k + 1] = d[i + 1] - ti;
        d[i] += tr;
        d[i + 1] += ti;
      }
      // The update of wi needs the real part from before this step.
      const float old_wr = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + old_wr * wpi + wi;
    }
    mmax = istep;
  }
}

void real_fft_checked(float *data, long n) {
  float *d = data - 1;
  const long N = 2 * n;
  const double theta = 3.141592653589793 / static_cast<double>(n);
  // Even-numbered samples serve as real parts and odd-numbered ones as imaginary parts.
  complex_fft_checked(data, n, 1);

  const double half = std::sin(0.5 * theta);
  const float wpr = static_cast<float>(-2.0 * half * half);
  const float wpi = static_cast<float>(std::sin(theta));
  float wr = 1.0f + wpr;
  float wi = wpi;
  const float c1 = 0.5f;
  const float c2 = -0.5f;
  // Bins i - 1 and n - i + 1 are separated together, since each needs the other's old value. With
  // n = 8, bins 1, 2, 3 pair with 7, 6, 5, and bin 4 is already right. h1 is the spectrum of the
  // even samples, h2 that of the odd ones, which w turns before they are joined.
  for (long i = 2; i <= n / 2; ++i) {
    const long i1 = 2 * i - 1;
    const long i2 = i1 + 1;
    const long i3 = N + 3 - i2;
    const long i4 = i3 + 1;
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
  const float h = d[1];
  // The zero-frequency bin and bin n are both purely real, so they share the first pair: the sum
  // goes first, the difference second.
  d[1] = h + d[2];
  d[2] = h - d[2];
}

}  // namespace

bool complex_fft(float *data, long n, int direction) {
  if (data == nullptr || !transformable(n)) {
    report_nonfatal_error("complex_fft", "size %ld is not a power of 2%s\n", n, too_large(n));
    return false;
  }
  if (direction != 1 && direction != -1) {
    report_nonfatal_error("complex_fft", "direction %d is neither 1 nor -1\n", direction);
    return false;
  }
  complex_fft_checked(data, n, direction);
  return true;
}

bool real_fft(float *data, long n) {
  if (data == nullptr || !transformable(n)) {
    report_nonfatal_error("real_fft", "half size %ld is not a power of 2%s\n", n, too_large(n));
    return false;
  }
  real_fft_checked(data, n);
  return true;
}

bool fft_power_spectrum(float *samples, long N, float *out, long bins) {
  if (samples == nullptr || out == nullptr || N < 2 || !transformable(N)) {
    report_nonfatal_error("fft_power_spectrum", "size %ld is not a power of 2 of at least 2%s\n", N, too_large(N));
    return false;
  }
  if (bins < 1 || bins > N / 2) {
    report_nonfatal_error("fft_power_spectrum", "%ld bins do not fit a spectrum of size %ld\n", bins,
                          N);
    return false;
  }
  // The caller's samples are overwritten by the transform.
  real_fft_checked(samples, N / 2);
  const double inverse = 1.0 / static_cast<double>(N);
  const float s = static_cast<float>(inverse);
  // Power scales with the square of amplitude, so q is 1/N². Four samples of 1 give samples[0] =
  // 4, dc = 1 and out[0] = 1.
  const float q = static_cast<float>(inverse * s);
  const float dc = samples[0] * s;
  out[0] = dc * dc;
  // Bin 0 is handled apart because samples[1] belongs to bin N / 2, which is not output: k stays
  // below bins, at most N / 2.
  for (long k = 1; k < bins; ++k) {
    const float re = samples[2 * k];
    const float im = samples[2 * k + 1];
    out[k] = (re * re + im * im) * q;
  }
  return true;
}
