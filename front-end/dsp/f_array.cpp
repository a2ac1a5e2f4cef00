/*
 * Does arithmetic on float arrays whose length is passed separately. Element-wise operations first
 * send out through output(), which allocates only when out is null, and the caller then owns the
 * new array. Their result at an index needs only the inputs at that index, so out may be an input;
 * reversing, where this does not hold, treats that case apart. Sums are accumulated in double, and
 * the mean and its removal build on them.
 */
#include "front-end/dsp/f_array.h"

#include <cmath>

#include "front-end/dsp/f_vector.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// The output convention: a null out becomes a new zeroed array.
float *output(int n, float *out) {
  return out != nullptr ? out : f_array_alloc(n);
}

}  // namespace

float *f_array_alloc(int n) {
  if (n <= 0) return nullptr;
  return static_cast<float *>(CALLOC(static_cast<std::size_t>(n), sizeof(float), FRONT_END_ACCOUNT));
}

float *f_array_copy(int n, const float *in, float *out) {
  out = output(n, out);
  if (out != in) {
    for (int i = 0; i < n; ++i) out[i] = in[i];
  }
  return out;
}

void f_array_fill(int n, float *a, float value) {
  for (int i = 0; i < n; ++i) a[i] = value;
}

void f_array_zero(int n, float *a) {
  f_array_fill(n, a, 0.0f);
}

float f_array_max(int n, const float *a) {
  if (n < 1) return 0.0f;
  float best = a[0];
  for (int i = 1; i < n; ++i) {
    if (a[i] > best) best = a[i];
  }
  return best;
}

float f_array_min(int n, const float *a) {
  if (n < 1) return 0.0f;
  float best = a[0];
  for (int i = 1; i < n; ++i) {
    if (a[i] < best) best = a[i];
  }
  return best;
}

double f_array_sum(int n, const float *a) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += a[i];
  return sum;
}

double f_array_sum_of_squares(int n, const float *a) {
  double sum = 0.0;
  // Widened before multiplying: 1e20f squared is 1e40, beyond float but well inside double.
  for (int i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * a[i];
  return sum;
}

double f_array_mean(int n, const float *a) {
  if (n < 1) return 0.0;
  return f_array_sum(n, a) / n;
}

double f_array_rms(int n, const float *a) {
  if (n < 1) return 0.0;
  return std::sqrt(f_array_sum_of_squares(n, a) / n);
}

float *f_array_square(int n, const float *in, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = in[i] * in[i];
  return out;
}

float *f_array_sqrt(int n, const float *in, float *out) {
  out = output(n, out);
  // A negative element gives NaN without a warning, unlike in the logarithms below.
  for (int i = 0; i < n; ++i) out[i] = std::sqrt(in[i]);
  return out;
}

// Applies a logarithm to every element; non-positive elements give 0, with one warning per call.
template <typename Log>
static float *log_of_each(int n, const float *in, float *out, const char *function, const char *format, Log log) {
  out = output(n, out);
  bool warned = false;
  for (int i = 0; i < n; ++i) {
    const float x = in[i];
    if (x <= 0.0f) {
      if (!warned) {
        report_warning(function, format, static_cast<double>(x));
        warned = true;
      }
      out[i] = 0.0f;
    } else {
      out[i] = static_cast<float>(log(static_cast<double>(x)));
    }
  }
  return out;
}

float *f_array_log_e(int n, const float *in, float *out) {
  return log_of_each(n, in, out, "f_array_log_e", "Taking log_e of number %e\n", [](double x) { return std::log(x); });
}

// 100 gives 20 and 0.1 gives -10, so a zero element, set to 0, ends up above any element between 0
// and 1.
float *f_array_power_to_db(int n, const float *in, float *out) {
  return log_of_each(n, in, out, "f_array_power_to_db", "Taking power (log10) of number %e\n",
                     [](double x) { return 10.0 * std::log10(x); });
}

float *f_array_clip_below(int n, float floor, const float *in, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = in[i] <= floor ? floor : in[i];
  return out;
}

float *f_array_subtract_scalar(int n, const float *in, float s, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = in[i] - s;
  return out;
}

float *f_array_scale(int n, const float *in, float s, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = in[i] * s;
  return out;
}

float *f_array_divide_by_scalar(int n, const float *in, float s, float *out) {
  // One division serves the whole array: s = 4 scales by 0.25. The result can differ in the last
  // bits from dividing each element.
  const float factor = s == 0.0f ? 1.0f : 1.0f / s;
  return f_array_scale(n, in, factor, out);
}

float *f_array_remove_mean(int n, const float *in, float *out) {
  // Taken before any output is written, so that in place the mean still comes from the original
  // values: 1, 2, 6 has mean 3 and becomes -2, -1, 3.
  const float mean = static_cast<float>(f_array_mean(n, in));
  return f_array_subtract_scalar(n, in, mean, out);
}

float *f_array_reverse(int n, const float *in, float *out) {
  out = output(n, out);
  // Copying from the far end in place would overwrite elements still to be read, so pairs are
  // swapped from both ends inwards; with odd n the middle one stays.
  if (out == in) {
    for (int i = 0, j = n - 1; i < j; ++i, --j) {
      const float t = out[i];
      out[i] = out[j];
      out[j] = t;
    }
  } else {
    for (int i = 0; i < n; ++i) out[i] = in[n - 1 - i];
  }
  return out;
}

float *f_array_sort_with_index(int n, float *keys, float *companion, int ascending) {
  // The loop needs at least two elements: with r = 1 the decrement would give 0 and miss the stop
  // at 1.
  if (n > 1) {
    // Positions count from 1, as the heap is usually written.
    float *ka = keys - 1;
    float *ca = companion - 1;
    // Positions above n / 2 have no children, so building the heap starts just below l; while l >
    // 1 each round sinks one more parent.
    int l = n / 2 + 1;
    int r = n;
    for (;;) {
      float k;
      float c;
      if (l > 1) {
        --l;
        k = ka[l];
        c = ca[l];
      } else {
        // The heap is built: its largest key, at position 1, moves to the end, and the key it
        // displaces is sunk again from the top. Keys 2, 3, 1 become the heap 3, 2, 1, then 2, 1,
        // 3, and finally 1, 2, 3.
        k = ka[r];
        c = ca[r];
        ka[r] = ka[1];
        ca[r] = ca[1];
        if (--r == 1) {
          ka[1] = k;
          ca[1] = c;
          break;
        }
      }
      int i = l;
      int j = 2 * l;
      while (j <= r) {
        // The larger child is followed, so that the key moved up is not below its sibling.
        if (j < r && ka[j] < ka[j + 1]) ++j;
        if (k < ka[j]) {
          ka[i] = ka[j];
          ca[i] = ca[j];
          i = j;
          j = 2 * j;
        } else {
          break;
        }
      }
      ka[i] = k;
      ca[i] = c;
    }
    // The heap leaves ascending order; both arrays are reversed so that pairs stay together. Equal
    // keys come out in no particular order.
    if (!ascending) {
      f_array_reverse(n, keys, keys);
      f_array_reverse(n, companion, companion);
    }
  }
  return companion;
}

float *f_array_add(int n, const float *a, const float *b, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = a[i] + b[i];
  return out;
}

float *f_array_subtract(int n, const float *a, const float *b, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = a[i] - b[i];
  return out;
}

float *f_array_multiply(int n, const float *a, const float *b, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = a[i] * b[i];
  return out;
}

float *f_array_scale_and_add(int n, const float *x, float s, const float *y, float *out) {
  out = output(n, out);
  for (int i = 0; i < n; ++i) out[i] = x[i] * s + y[i];
  return out;
}

double f_array_dot(int n, const float *a, const float *b) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(a[i]) * b[i];
  return sum;
}

double f_array_weighted_distance(int n, const float *a, const float *b, const float *w) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const double d = static_cast<double>(a[i]) - b[i];
    // A weight of 0 leaves its element out. With weights of 1, the arrays 1, 2 and 4, 6 give
    // sqrt(9 + 16) = 5.
    sum += w[i] * d * d;
  }
  return std::sqrt(sum);
}
