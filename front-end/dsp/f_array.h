#pragma once
// Element-wise operations and reductions on plain float arrays (n floats, count passed apart).
// Output convention: an operation's out may be null, and then a new zeroed array of n floats is
// made (account "Front End") and returned; out may also be one of the inputs (in place). For
// n <= 0 nothing is made or touched and a null out stays null.

// n zeroed floats; null for n <= 0. Release with FREE.
float *f_array_alloc(int n);
float *f_array_copy(int n, const float *in, float *out);
void f_array_fill(int n, float *a, float value);
void f_array_zero(int n, float *a);

// Largest and smallest element; n < 2 gives element 0 and n < 1 gives 0 without reading.
float f_array_max(int n, const float *a);
float f_array_min(int n, const float *a);
// Sums in double precision; 0 for n < 1.
double f_array_sum(int n, const float *a);
double f_array_sum_of_squares(int n, const float *a);
// sum / n, and the square root of (sum of squares / n); 0 for n < 1.
double f_array_mean(int n, const float *a);
double f_array_rms(int n, const float *a);

float *f_array_square(int n, const float *in, float *out);
float *f_array_sqrt(int n, const float *in, float *out);
// Natural logarithm; an element <= 0 gives 0 and the first one of the call a WARNING.
float *f_array_log_e(int n, const float *in, float *out);
// 10 * log10; an element <= 0 gives 0 and the first one of the call a WARNING.
float *f_array_power_to_db(int n, const float *in, float *out);
float *f_array_clip_below(int n, float floor, const float *in, float *out);
float *f_array_subtract_scalar(int n, const float *in, float s, float *out);
float *f_array_scale(int n, const float *in, float s, float *out);
// out = in * (1/s); s = 0 multiplies by 1.
float *f_array_divide_by_scalar(int n, const float *in, float s, float *out);
float *f_array_remove_mean(int n, const float *in, float *out);
float *f_array_reverse(int n, const float *in, float *out);

// Heap sort of the keys carrying the companion array, descending unless ascending is non-zero;
// gives the companion.
float *f_array_sort_with_index(int n, float *keys, float *companion, int ascending);

float *f_array_add(int n, const float *a, const float *b, float *out);
float *f_array_subtract(int n, const float *a, const float *b, float *out);
float *f_array_multiply(int n, const float *a, const float *b, float *out);
// out = x * s + y.
float *f_array_scale_and_add(int n, const float *x, float s, const float *y, float *out);

// Sums in double precision.
double f_array_dot(int n, const float *a, const float *b);
// sqrt(sum w[i] * (a[i] - b[i])^2); 0 for n < 1.
double f_array_weighted_distance(int n, const float *a, const float *b, const float *w);
