#pragma once
// Radix-2 FFTs and the power spectrum under the front end and the endpointer. Everything works
// in place or into caller-owned arrays, allocates nothing and keeps no state. The twiddle factors
// come from a recurrence in single precision, so the figures of the front end depend on the exact
// order of operations here: do not replace this with a library FFT. Up to 4096 points the
// recurrence's values come from tables built at compile time and the butterflies run on vectors,
// the same operations on the same values, so the results are the recurrence's bit for bit.

// True when n is a positive power of two (1 included).
bool fft_is_power_of_two(long n);

// In-place transform of n complex values stored as (real, imaginary) pairs in 2*n floats, with
// the exponent's sign positive: X[k] = sum_j x[j] * exp(+2*pi*i*j*k/n). Only direction +1 is
// used. Refuses (non-fatal error, false, data untouched) an n that is not a power of two.
bool complex_fft(float *data, long n, int direction);

// In-place forward transform of N = 2*n real values into the packed layout: element 0 holds the
// DC value, element 1 the Nyquist value, elements 2k and 2k+1 the real and imaginary parts of
// bin k for 1 <= k < N/2. Refuses an n that is not a power of two.
bool real_fft(float *data, long n);

// Power spectrum of N real samples (N a power of two, at least 2), transformed in place:
// out[0] = (X[0]/N)^2 and out[k] = |X[k]|^2 / N^2 for 1 <= k < bins; the Nyquist value is not
// used. bins must lie between 1 and N/2. Refusals leave out untouched and give false.
bool fft_power_spectrum(float *samples, long N, float *out, long bins);

// Instruction sets the transforms are compiled for. The functions above take the best one the
// processor runs; every path gives the same results, bit for bit.
enum class FftPath { baseline, avx2 };
bool fft_path_available(FftPath path);
FftPath fft_best_path();

// The functions above on a given path; a path the processor cannot run is refused (non-fatal
// error, false, data untouched).
bool complex_fft_on(FftPath path, float *data, long n, int direction);
bool real_fft_on(FftPath path, float *data, long n);
bool fft_power_spectrum_on(FftPath path, float *samples, long N, float *out, long bins);
