/*
 * Checks typed vectors and then runs the arithmetic on their raw arrays, either in the fft and
 * f_array kernels or in loops here. The functions chain through the caller's vectors:
 * preemphasize_and_window fills the work vector that f_vector_power_spectrum transforms in place,
 * and the bins can then pass through filterbank_integration and log_energies. Lengths are tested
 * before the arithmetic starts, so a refusal by these checks changes no output.
 */
#include "front-end/dsp/spectral.h"

#include "front-end/dsp/f_array.h"
#include "front-end/dsp/fft.h"
#include "utilities/messages.h"

namespace {

// An empty vector may have a null values pointer, because loops over length 0 never read it; a
// negative length is refused.
bool usable(const F_VECTOR *v) {
  return v != nullptr && v->length >= 0 && (v->length == 0 || v->values != nullptr);
}

// The common refusal of a vector that is missing or shorter than the governing length.
bool covers(const char *function, const F_VECTOR *v, int length) {
  if (usable(v) && v->length >= length) return true;
  // A missing vector is shown as length -1. If the printed length looks sufficient, the values
  // pointer was null.
  report_nonfatal_error(function, "vector of length %d where %d values are needed\n", v != nullptr ? v->length : -1,
                        length);
  return false;
}

}  // namespace

bool f_vector_power_spectrum(F_VECTOR *work, F_VECTOR *out) {
  if (!usable(work) || !usable(out)) {
    report_nonfatal_error("f_vector_power_spectrum", "missing vector\n");
    return false;
  }
  // The rules on N and on the number of bins are left to the kernel, whose result is passed on.
  return fft_power_spectrum(work->values, work->length, out->values, out->length);
}

bool filterbank_integration(const F_VECTOR *spectrum, const VECTOR_OF_OFFSET_F_VECTORS *filterbank, F_VECTOR *out) {
  const char *function = "filterbank_integration";
  if (!usable(spectrum) || !usable(out) || filterbank == nullptr || filterbank->length < out->length) {
    report_nonfatal_error(function, "filterbank has fewer channels than the output\n");
    return false;
  }
  // Check every channel first, so that a refusal leaves the output untouched.
  for (int i = 0; i < out->length; ++i) {
    const OFFSET_F_VECTOR *channel = filterbank->vectors[i];
    // A channel may end exactly on the last bin: with 129 bins, offset 120 and length 9 pass,
    // while length 10 is refused. A channel of length 0 passes and yields 0.
    if (channel == nullptr || channel->offset < 0 || channel->length < 0 ||
        static_cast<long>(channel->offset) + channel->length > spectrum->length) {
      report_nonfatal_error(function, "channel %d lies outside the spectrum of %d bins\n", i, spectrum->length);
      return false;
    }
  }
  for (int i = 0; i < out->length; ++i) {
    const OFFSET_F_VECTOR *channel = filterbank->vectors[i];
    const float *bins = spectrum->values + channel->offset;
    double sum = 0.0;
    for (int j = 0; j < channel->length; ++j) sum += static_cast<double>(bins[j]) * channel->values[j];
    out->values[i] = static_cast<float>(sum);
  }
  return true;
}

bool log_energies(const F_VECTOR *in, F_VECTOR *out) {
  // The check of in against 0 must come first: it proves in non-null before in->length is read for
  // the second check.
  if (!covers("log_energies", in, 0) || !covers("log_energies", out, in->length)) return false;
  f_array_power_to_db(in->length, in->values, out->values);
  return true;
}

double f_vector_dot(const F_VECTOR *a, const F_VECTOR *b) {
  if (!covers("f_vector_dot", a, 0) || !covers("f_vector_dot", b, a->length)) return 0.0;
  return f_array_dot(a->length, a->values, b->values);
}

bool f_vector_transform(const F_VECTOR *in, const VECTOR_OF_F_VECTORS *rows, F_VECTOR *out) {
  const char *function = "f_vector_transform";
  if (!usable(in) || !usable(out) || rows == nullptr || rows->length < out->length) {
    report_nonfatal_error(function, "transform has fewer rows than the output\n");
    return false;
  }
  // All rows are checked before the first write. A row longer than the input passes, and its
  // surplus values are ignored.
  for (int i = 0; i < out->length; ++i) {
    if (!covers(function, rows->vectors[i], in->length)) return false;
  }
  for (int i = 0; i < out->length; ++i) {
    // Each row reads the whole input, so out must not share storage with in: writing out[0] would
    // change what row 1 sees.
    out->values[i] = static_cast<float>(f_array_dot(in->length, in->values, rows->vectors[i]->values));
  }
  return true;
}

bool f_vector_scaled_sum(const F_VECTOR *a, float s, const F_VECTOR *b, F_VECTOR *out) {
  const char *function = "f_vector_scaled_sum";
  if (!covers(function, a, 0) || !covers(function, b, a->length) || !covers(function, out, a->length)) return false;
  f_array_scale_and_add(a->length, a->values, s, b->values, out->values);
  return true;
}

bool f_vector_difference(const F_VECTOR *a, const F_VECTOR *b, F_VECTOR *out) {
  const char *function = "f_vector_difference";
  if (!covers(function, a, 0) || !covers(function, b, a->length) || !covers(function, out, a->length)) return false;
  f_array_subtract(a->length, a->values, b->values, out->values);
  return true;
}

bool f_vector_scale(const F_VECTOR *a, float s, F_VECTOR *out) {
  if (!covers("f_vector_scale", a, 0) || !covers("f_vector_scale", out, a->length)) return false;
  f_array_scale(a->length, a->values, s, out->values);
  return true;
}

bool preemphasize_and_window(const F_VECTOR *frame, F_VECTOR *work, float factor, int delay,
                             const F_VECTOR *window) {
  const char *function = "preemphasize_and_window";
  if (!usable(frame) || !usable(work) || !usable(window) || work->length < 1 || delay < 0 ||
      delay > frame->length) {
    report_nonfatal_error(function, "unusable frame, work vector, window or delay %d\n", delay);
    return false;
  }
  const int W = window->length;
  // With a window of 400 and delay 1, a frame of 400 gives L = 399, so that s[i + 1] stays inside
  // the frame; a frame of 401 gives L = 400.
  const int L = W < frame->length ? W : frame->length - delay;
  const int N = work->length;
  // Every sample and window value that the sums below read must exist.
  if (L + delay > frame->length || L > W) {
    report_nonfatal_error(function, "window of %d values does not fit a frame of %d with delay %d\n", W,
                          frame->length, delay);
    return false;
  }
  const float *s = frame->values;
  const float *w = window->values;
  float *y = work->values;
  const int direct = L < N ? L : N;
  for (int i = 0; i < direct; ++i) y[i] = (factor * s[i] + s[i + delay]) * w[i];
  // The FFT transforms all N values, so what an earlier frame left behind the windowed samples
  // must be cleared.
  for (int i = direct; i < N; ++i) y[i] = 0.0f;
  // Folding keeps the samples beyond N in the spectrum: the N-point transform of the folded signal
  // equals the longer signal's transform at those N frequencies. With N = 256 and L = 400, samples
  // 256 to 399 are added onto y[0] to y[143], which the first loop must already have set.
  for (int i = N; i < L; ++i) y[i % N] += (factor * s[i] + s[i + delay]) * w[i];
  return true;
}
