#pragma once
// Vector kernels of the front end's math library on typed vectors: the power spectrum of a work
// vector, filterbank integration, log energies, dot products, row-vector transforms, scaled sums,
// differences, scaling and the pre-emphasis with window that precedes the FFT. They work into
// caller-owned vectors, allocate nothing and keep no state. The first argument's length governs
// unless said otherwise; a vector too short for it is refused with a non-fatal error.

#include <climits>

#include "front-end/dsp/f_vector.h"

// Power spectrum of the work vector (N = its length, a power of two, transformed in place) into
// out (its length the number of bins, at most N/2); see fft_power_spectrum.
bool f_vector_power_spectrum(F_VECTOR *work, F_VECTOR *out);

// out[i] = sum_j spectrum[o_i + j] * w_i[j] for every output channel i, where channel i is the
// filterbank's OFFSET_F_VECTOR with weights w_i and first bin o_i; sums in double precision.
// Refuses a filterbank with fewer channels than out or a channel outside the spectrum.
bool filterbank_integration(const F_VECTOR *spectrum, const VECTOR_OF_OFFSET_F_VECTORS *filterbank, F_VECTOR *out);

// out = 10 * log10(in) through f_array_power_to_db.
bool log_energies(const F_VECTOR *in, F_VECTOR *out);

// sum a[i] * b[i] in double precision over a's length; 0 (with a non-fatal error) when b is
// shorter.
double f_vector_dot(const F_VECTOR *a, const F_VECTOR *b);

// out[i] = dot(in, rows[i]) for every output value i (cosine and other row transforms).
bool f_vector_transform(const F_VECTOR *in, const VECTOR_OF_F_VECTORS *rows, F_VECTOR *out);

// out = a * s + b; out = a - b; out = a * s.
bool f_vector_scaled_sum(const F_VECTOR *a, float s, const F_VECTOR *b, F_VECTOR *out);
bool f_vector_difference(const F_VECTOR *a, const F_VECTOR *b, F_VECTOR *out);
bool f_vector_scale(const F_VECTOR *a, float s, F_VECTOR *out);

// Pre-emphasis and window of a frame s into the FFT work vector y of N floats, with factor p and
// delay d (0 or 1): L = W when the window (W values) is shorter than the frame, otherwise the
// frame's length - d; y[i] = (p * s[i] + s[i + d]) * w[i] for i < min(L, N); the rest of y is 0
// when L < N; when L > N the values for i = N .. L-1 are added onto y[i mod N].
bool preemphasize_and_window(const F_VECTOR *frame, F_VECTOR *work, float factor, int delay,
                             const F_VECTOR *window);

// Absolute value of an integer (mirrors frame indices below 0).
inline int iabs(int value) {
  if (value == INT_MIN) return INT_MAX;  // no int holds the true value
  return value < 0 ? -value : value;
}
