#include "front-end/dsp/fft.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>

#include "utilities/messages.h"

bool fft_is_power_of_two(long n) {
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

// ---------------------------------------------------------------------------------------------
// The recurrence, step by step. Sizes outside the tables below (and direction -1) use it as it
// is; the tables hold exactly the values it produces, so every size gives the same figures.

// The transform proper, on data counted from 1 (d[1] is element 0), n already checked.
void complex_fft_recurrence(float *data, long n, int direction) {
  float *d = data - 1;
  const long top = 2 * n;

  // Bit reversal of the pair indices.
  long j = 1;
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
  while (top > mmax) {
    const long istep = 2 * mmax;
    const double theta = 6.28318530717959 / (static_cast<double>(mmax) * direction);
    const double half = std::sin(0.5 * theta);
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
      const float old_wr = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + old_wr * wpi + wi;
    }
    mmax = istep;
  }
}

void real_fft_recurrence(float *data, long n) {
  float *d = data - 1;
  const long N = 2 * n;
  const double theta = 3.141592653589793 / static_cast<double>(n);
  complex_fft_recurrence(data, n, 1);

  const double half = std::sin(0.5 * theta);
  const float wpr = static_cast<float>(-2.0 * half * half);
  const float wpi = static_cast<float>(std::sin(theta));
  float wr = 1.0f + wpr;
  float wi = wpi;
  const float c1 = 0.5f;
  const float c2 = -0.5f;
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
  d[1] = h + d[2];
  d[2] = h - d[2];
}

// ---------------------------------------------------------------------------------------------
// Tables of the recurrence's values, built at compile time.

// Sine for the table seeds: Taylor series in extended precision, rounded once to double. It
// gives the library sine's double on every argument whose value reaches a table (none above
// pi/2 + 1e-15); near pi, where cancellation spoils it, are only the seeds of the one-point
// stages, whose values the recurrence never uses. The tests compare every table size with the
// recurrence itself.
constexpr double seed_sine(double x) {
  const long double x2 = static_cast<long double>(x) * x;
  long double term = x;
  long double sum = x;
  for (int k = 1; k < 30; ++k) {
    term *= -x2 / (static_cast<long double>(2 * k) * (2 * k + 1));
    sum += term;
  }
  return static_cast<double>(sum);
}

struct Seed {
  float wpr;
  float wpi;
};

constexpr Seed seed(double theta) {
  const double half = seed_sine(0.5 * theta);
  return {static_cast<float>(-2.0 * half * half), static_cast<float>(seed_sine(theta))};
}

constexpr int kMaxLog = 12;
constexpr long kMaxComplex = 1L << kMaxLog;  // complex transforms from tables: up to 4096 points
constexpr long kMaxSplit = kMaxComplex / 2;  // real transforms: up to 4096 values (2048 points)
constexpr long kMinFast = 16;                // smaller ones take the recurrence
constexpr int kRevBits = kMaxLog - 2;        // widest index the kernels reverse

// Twiddles (wr, wi) laid out for the butterflies on (real, imaginary) pairs: wr2 holds wr twice,
// wi2 holds -wi then wi, so that w * (br, bi) is wr2 * (br, bi) + wi2 * (bi, br) with exactly the
// roundings of wr * br - wi * bi and wr * bi + wi * br.
template <long Count>
struct Twiddles {
  std::array<float, 2 * Count> wr2{};
  std::array<float, 2 * Count> wi2{};

  constexpr void put(long index, float wr, float wi) {
    wr2[2 * index] = wr;
    wr2[2 * index + 1] = wr;
    wi2[2 * index] = -wi;
    wi2[2 * index + 1] = wi;
  }
};

// The butterflies' twiddles of every stage: the stage pairing points h apart (h = 1, 2, ...,
// kMaxComplex / 2) uses w_h[0 .. h-1], stored from index h - 1. They depend on h alone, so one
// table serves every transform size.
constexpr long kStageEntries = kMaxComplex - 1;
constexpr Twiddles<kStageEntries> make_stage_twiddles() {
  Twiddles<kStageEntries> t;
  for (long h = 1; h <= kMaxComplex / 2; h *= 2) {
    const Seed w = seed(6.28318530717959 / static_cast<double>(2 * h));
    float wr = 1.0f;
    float wi = 0.0f;
    for (long k = 0; k < h; ++k) {
      t.put(h - 1 + k, wr, wi);
      const float old_wr = wr;
      wr = wr * w.wpr - wi * w.wpi + wr;
      wi = wi * w.wpr + old_wr * w.wpi + wi;
    }
  }
  return t;
}
constexpr Twiddles<kStageEntries> kStage = make_stage_twiddles();

// The real transform's split factors: for n complex points, entries k = 1 .. n/2 - 1 from index
// n/2 - 1 + k (entry 0 of each size is unused).
constexpr long kSplitEntries = kMaxSplit - 1;
constexpr Twiddles<kSplitEntries> make_split_twiddles() {
  Twiddles<kSplitEntries> t;
  for (long n = 2; n <= kMaxSplit; n *= 2) {
    const Seed w = seed(3.141592653589793 / static_cast<double>(n));
    float wr = 1.0f + w.wpr;
    float wi = w.wpi;
    t.put(n / 2 - 1, 1.0f, 0.0f);
    for (long k = 1; k < n / 2; ++k) {
      t.put(n / 2 - 1 + k, wr, wi);
      const float old_wr = wr;
      wr = wr * w.wpr - wi * w.wpi + wr;
      wi = wi * w.wpr + old_wr * w.wpi + wi;
    }
  }
  return t;
}
constexpr Twiddles<kSplitEntries> kSplit = make_split_twiddles();

constexpr std::array<uint16_t, 1 << kRevBits> make_reversal() {
  std::array<uint16_t, 1 << kRevBits> r{};
  for (unsigned v = 0; v < r.size(); ++v) {
    unsigned out = 0;
    for (int b = 0; b < kRevBits; ++b) out |= ((v >> b) & 1u) << (kRevBits - 1 - b);
    r[v] = static_cast<uint16_t>(out);
  }
  return r;
}
constexpr std::array<uint16_t, 1 << kRevBits> kReversed = make_reversal();

// v (below 2^bits) with its lowest `bits` bits in reverse order.
inline long reversed(long v, int bits) {
  return kReversed[static_cast<std::size_t>(v)] >> (kRevBits - bits);
}

// ---------------------------------------------------------------------------------------------
// Vector kernels. Each operation below is one of the recurrence's own roundings, lane by lane,
// merely several at a time: results are identical whatever the vector width. A vector holds four
// complex values as (re, im) pairs: one 32-byte register with AVX2, two 16-byte halves at the
// baseline. The bodies are templates on that type, always inlined into one entry point per
// instruction set.

#define FFT_INLINE [[gnu::always_inline]] inline

// The 32-byte vectors never cross a call between the two instruction sets (every function that
// takes or returns one is inlined), so the note on their calling convention does not apply; it is
// given at the end of the file, hence no pop.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float V8 __attribute__((vector_size(32)));
typedef float V4 __attribute__((vector_size(16)));

// Four complex values in two halves of two each, for instruction sets with 16-byte registers.
struct Halves {
  V4 lo;
  V4 hi;
};
FFT_INLINE Halves operator+(Halves a, Halves b) { return {a.lo + b.lo, a.hi + b.hi}; }
FFT_INLINE Halves operator-(Halves a, Halves b) { return {a.lo - b.lo, a.hi - b.hi}; }
FFT_INLINE Halves operator*(Halves a, Halves b) { return {a.lo * b.lo, a.hi * b.hi}; }

template <class V>
FFT_INLINE V load(const float *p) {
  V v;
  __builtin_memcpy(&v, p, sizeof v);
  return v;
}

template <class V>
FFT_INLINE void store(float *p, V v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// Half by half, so that the halves stay in registers.
template <>
FFT_INLINE Halves load<Halves>(const float *p) {
  return {load<V4>(p), load<V4>(p + 4)};
}
template <>
FFT_INLINE void store<Halves>(float *p, Halves v) {
  store(p, v.lo);
  store(p + 4, v.hi);
}

// (a, b, a, b, ...).
template <class V>
FFT_INLINE V alternate(float a, float b);
template <>
FFT_INLINE V8 alternate<V8>(float a, float b) {
  return V8{a, b, a, b, a, b, a, b};
}
template <>
FFT_INLINE Halves alternate<Halves>(float a, float b) {
  return {V4{a, b, a, b}, V4{a, b, a, b}};
}

template <class V>
FFT_INLINE V splat(float x) {
  return alternate<V>(x, x);
}

// (re, im) pairs exchanged: (im, re).
FFT_INLINE V8 swap_pairs(V8 v) { return __builtin_shufflevector(v, v, 1, 0, 3, 2, 5, 4, 7, 6); }
FFT_INLINE Halves swap_pairs(Halves v) {
  return {__builtin_shufflevector(v.lo, v.lo, 1, 0, 3, 2), __builtin_shufflevector(v.hi, v.hi, 1, 0, 3, 2)};
}

// The four complex values in reverse order.
FFT_INLINE V8 reverse_pairs(V8 v) { return __builtin_shufflevector(v, v, 6, 7, 4, 5, 2, 3, 0, 1); }
FFT_INLINE Halves reverse_pairs(Halves v) {
  return {__builtin_shufflevector(v.hi, v.hi, 2, 3, 0, 1), __builtin_shufflevector(v.lo, v.lo, 2, 3, 0, 1)};
}

// y[j] = complex value j of each of x[0..3], in that order.
FFT_INLINE void transpose(const V8 x[4], V8 y[4]) {
  const V8 t0 = __builtin_shufflevector(x[0], x[1], 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 t1 = __builtin_shufflevector(x[0], x[1], 2, 3, 10, 11, 6, 7, 14, 15);
  const V8 t2 = __builtin_shufflevector(x[2], x[3], 0, 1, 8, 9, 4, 5, 12, 13);
  const V8 t3 = __builtin_shufflevector(x[2], x[3], 2, 3, 10, 11, 6, 7, 14, 15);
  y[0] = __builtin_shufflevector(t0, t2, 0, 1, 2, 3, 8, 9, 10, 11);
  y[1] = __builtin_shufflevector(t1, t3, 0, 1, 2, 3, 8, 9, 10, 11);
  y[2] = __builtin_shufflevector(t0, t2, 4, 5, 6, 7, 12, 13, 14, 15);
  y[3] = __builtin_shufflevector(t1, t3, 4, 5, 6, 7, 12, 13, 14, 15);
}
FFT_INLINE void transpose(const Halves x[4], Halves y[4]) {
  for (int half = 0; half < 2; ++half) {
    const V4 a = half == 0 ? x[0].lo : x[0].hi;
    const V4 b = half == 0 ? x[1].lo : x[1].hi;
    const V4 c = half == 0 ? x[2].lo : x[2].hi;
    const V4 d = half == 0 ? x[3].lo : x[3].hi;
    // Complex values 2*half and 2*half + 1 of each block.
    Halves &first = y[2 * half];
    Halves &second = y[2 * half + 1];
    first.lo = __builtin_shufflevector(a, b, 0, 1, 4, 5);
    first.hi = __builtin_shufflevector(c, d, 0, 1, 4, 5);
    second.lo = __builtin_shufflevector(a, b, 2, 3, 6, 7);
    second.hi = __builtin_shufflevector(c, d, 2, 3, 6, 7);
  }
}

// The even and the odd lanes of a followed by b.
FFT_INLINE V8 even_lanes(V8 a, V8 b) { return __builtin_shufflevector(a, b, 0, 2, 4, 6, 8, 10, 12, 14); }
FFT_INLINE V8 odd_lanes(V8 a, V8 b) { return __builtin_shufflevector(a, b, 1, 3, 5, 7, 9, 11, 13, 15); }
FFT_INLINE Halves even_lanes(Halves a, Halves b) {
  return {__builtin_shufflevector(a.lo, a.hi, 0, 2, 4, 6), __builtin_shufflevector(b.lo, b.hi, 0, 2, 4, 6)};
}
FFT_INLINE Halves odd_lanes(Halves a, Halves b) {
  return {__builtin_shufflevector(a.lo, a.hi, 1, 3, 5, 7), __builtin_shufflevector(b.lo, b.hi, 1, 3, 5, 7)};
}

// w * b for four complex b, w given as wr2 / wi2 lanes (see Twiddles).
template <class V>
FFT_INLINE V rotate(V b, V wr2, V wi2) {
  return wr2 * b + wi2 * swap_pairs(b);
}

// One radix-2 stage of an n-point transform whose points are still in natural order: the stage
// that pairs positions 2^s apart pairs storage D = n / 2^(s+1) apart, with the twiddle of the
// group's reversed index. D is at least 4, so every access is a whole vector.
template <class V>
FFT_INLINE void natural_order_stage(float *d, long n, int s) {
  const long distance = 2 * (n >> (s + 1));  // in floats
  const long groups = 1L << s;
  const float *wr2 = kStage.wr2.data() + 2 * (groups - 1);
  const float *wi2 = kStage.wi2.data() + 2 * (groups - 1);
  for (long g = 0; g < groups; ++g) {
    const long k = 2 * reversed(g, s);
    const V wr = splat<V>(wr2[k]);
    const V wi = alternate<V>(wi2[k], wi2[k + 1]);
    float *a = d + 2 * g * distance;
    float *b = a + distance;
    for (long j = 0; j < distance; j += 8) {
      const V x = load<V>(a + j);
      const V t = rotate(load<V>(b + j), wr, wi);
      store(a + j, x + t);
      store(b + j, x - t);
    }
  }
}

// Two such stages at once, s and s + 1 (s + 1 <= log2(n) - 3): the four quarters of each group
// of stage s go through both with one load and one store.
template <class V>
FFT_INLINE void natural_order_stage_pair(float *d, long n, int s) {
  const long distance = 2 * (n >> (s + 1));  // stage s, in floats
  const long quarter = distance / 2;         // stage s + 1
  const long groups = 1L << s;
  const float *wr2 = kStage.wr2.data() + 2 * (groups - 1);
  const float *wi2 = kStage.wi2.data() + 2 * (groups - 1);
  const float *next_wr2 = kStage.wr2.data() + 2 * (2 * groups - 1);
  const float *next_wi2 = kStage.wi2.data() + 2 * (2 * groups - 1);
  for (long g = 0; g < groups; ++g) {
    const long k = 2 * reversed(g, s);
    const long k0 = 2 * reversed(2 * g, s + 1);
    const long k1 = 2 * reversed(2 * g + 1, s + 1);
    const V wr = splat<V>(wr2[k]);
    const V wi = alternate<V>(wi2[k], wi2[k + 1]);
    const V wr0 = splat<V>(next_wr2[k0]);
    const V wi0 = alternate<V>(next_wi2[k0], next_wi2[k0 + 1]);
    const V wr1 = splat<V>(next_wr2[k1]);
    const V wi1 = alternate<V>(next_wi2[k1], next_wi2[k1 + 1]);
    float *p0 = d + 2 * g * distance;
    float *p1 = p0 + quarter;
    float *p2 = p0 + distance;
    float *p3 = p2 + quarter;
    for (long j = 0; j < quarter; j += 8) {
      const V x0 = load<V>(p0 + j);
      const V x1 = load<V>(p1 + j);
      const V t2 = rotate(load<V>(p2 + j), wr, wi);
      const V t3 = rotate(load<V>(p3 + j), wr, wi);
      const V z0 = x0 + t2;
      const V z2 = x0 - t2;
      const V z1 = x1 + t3;
      const V z3 = x1 - t3;
      const V u1 = rotate(z1, wr0, wi0);
      const V u3 = rotate(z3, wr1, wi1);
      store(p0 + j, z0 + u1);
      store(p1 + j, z0 - u1);
      store(p2 + j, z2 + u3);
      store(p3 + j, z2 - u3);
    }
  }
}

// The last two stages on four blocks of four complex values, leaving them in natural order:
// out[j] gets the block that belongs at position block (j reversed over 2 bits) * n/16 + c. The
// blocks read are those at x * n/16 + cr, cr being c reversed over log2(n/16) bits.
template <class V>
FFT_INLINE void last_stages_block(const float *d, long n, long c, long cr, V out[4]) {
  const long quarter = 2 * (n / 4);  // floats in n/4 complex values
  const float *base = d + 8 * cr;
  // Block x of the four holds storage 4 G_x .. 4 G_x + 3, G_x = (x reversed) * n/16 + cr.
  const V x[4] = {load<V>(base), load<V>(base + 2 * quarter), load<V>(base + quarter),
                  load<V>(base + 3 * quarter)};
  V y[4];
  transpose(x, y);

  const long a = 2 * (n / 4 - 1) + 8 * c;  // w_{n/4}[4c .. 4c+3]
  const V war = load<V>(kStage.wr2.data() + a);
  const V wai = load<V>(kStage.wi2.data() + a);
  const V ta2 = rotate(y[2], war, wai);
  const V ta3 = rotate(y[3], war, wai);
  const V z0 = y[0] + ta2;
  const V z2 = y[0] - ta2;
  const V z1 = y[1] + ta3;
  const V z3 = y[1] - ta3;

  const long b = 2 * (n / 2 - 1) + 8 * c;  // w_{n/2}[4c ..] and w_{n/2}[n/4 + 4c ..]
  const V tb1 = rotate(z1, load<V>(kStage.wr2.data() + b), load<V>(kStage.wi2.data() + b));
  const V tb3 = rotate(z3, load<V>(kStage.wr2.data() + b + quarter), load<V>(kStage.wi2.data() + b + quarter));
  out[0] = z0 + tb1;
  out[1] = z0 - tb1;
  out[2] = z2 + tb3;
  out[3] = z2 - tb3;
}

template <class V>
FFT_INLINE void store_last_stages(float *d, long n, long c, const V out[4]) {
  const long quarter = 2 * (n / 4);
  float *x = d + 8 * c;
  store(x, out[0]);
  store(x + 2 * quarter, out[1]);
  store(x + quarter, out[2]);
  store(x + 3 * quarter, out[3]);
}

// The complex transform, kMinFast <= n <= kMaxComplex, direction +1. The recurrence reverses the
// bits of the indices first and then runs its stages; here the stages run on the points where
// they lie and the reversal is folded into the last two, the same butterflies on the same values.
template <class V>
FFT_INLINE void complex_fft_body(float *d, long n) {
  const int m = __builtin_ctzl(static_cast<unsigned long>(n));
  int s = 0;
  for (; s + 1 <= m - 3; s += 2) natural_order_stage_pair<V>(d, n, s);
  if (s == m - 3) natural_order_stage<V>(d, n, s);
  const int cbits = m - 4;
  for (long c = 0; c < n / 16; ++c) {
    const long cr = reversed(c, cbits);
    if (cr < c) continue;
    V mine[4];
    V theirs[4];
    last_stages_block(d, n, c, cr, mine);
    if (cr != c) last_stages_block(d, n, cr, c, theirs);
    store_last_stages(d, n, c, mine);
    if (cr != c) store_last_stages(d, n, cr, theirs);
  }
}

// One step of the split pass in the recurrence's own order of operations; x and y point at
// bins k and n - k.
FFT_INLINE void split_step(float *x, float *y, float wr, float wi) {
  const float c1 = 0.5f;
  const float c2 = -0.5f;
  const float h1r = c1 * (x[0] + y[0]);
  const float h1i = c1 * (x[1] - y[1]);
  const float h2r = -c2 * (x[1] + y[1]);
  const float h2i = c2 * (x[0] - y[0]);
  x[0] = h1r + wr * h2r - wi * h2i;
  x[1] = h1i + wr * h2i + wi * h2r;
  y[0] = h1r - wr * h2r + wi * h2i;
  y[1] = -h1i + wr * h2i + wi * h2r;
}

// The real transform of 2n values, kMinFast <= n <= kMaxSplit.
template <class V>
FFT_INLINE void real_fft_body(float *d, long n) {
  complex_fft_body<V>(d, n);
  const float *wr2 = kSplit.wr2.data() + 2 * (n / 2 - 1);
  const float *wi2 = kSplit.wi2.data() + 2 * (n / 2 - 1);
  const V half = splat<V>(0.5f);
  const V half_signed = alternate<V>(0.5f, -0.5f);
  const V odd_negated = alternate<V>(1.0f, -1.0f);
  const V even_negated = alternate<V>(-1.0f, 1.0f);
  long k = 1;
  for (; k + 3 < n / 2; k += 4) {
    float *px = d + 2 * k;
    float *py = d + 2 * (n - k - 3);
    const V x = load<V>(px);
    const V y = reverse_pairs(load<V>(py));
    // (h1r, h1i) = 0.5 (xr + yr, xi - yi); (h2r, h2i) = (0.5 (xi + yi), -0.5 (xr - yr)).
    const V h1 = half * (x + odd_negated * y);
    const V h2 = half_signed * (swap_pairs(x) + odd_negated * swap_pairs(y));
    const V h2_swapped = swap_pairs(h2);
    const V wr = load<V>(wr2 + 2 * k);
    const V wi = load<V>(wi2 + 2 * k);
    store(px, (h1 + wr * h2) + wi * h2_swapped);
    store(py, reverse_pairs((odd_negated * h1 + (even_negated * wr) * h2) + (even_negated * wi) * h2_swapped));
  }
  for (; k < n / 2; ++k) split_step(d + 2 * k, d + 2 * (n - k), wr2[2 * k], wi2[2 * k + 1]);
  const float h = d[0];
  d[0] = h + d[1];
  d[1] = h - d[1];
}

// out[0] = (d[0] s)^2, out[k] = (d[2k]^2 + d[2k+1]^2) q for 1 <= k < bins.
template <class V>
FFT_INLINE void power_body(const float *d, long bins, float *out, float s, float q) {
  const float dc = d[0] * s;
  out[0] = dc * dc;
  const V scale = splat<V>(q);
  long k = 1;
  for (; k + 8 <= bins; k += 8) {
    const V a = load<V>(d + 2 * k);
    const V b = load<V>(d + 2 * k + 8);
    const V a2 = a * a;
    const V b2 = b * b;
    store(out + k, (even_lanes(a2, b2) + odd_lanes(a2, b2)) * scale);
  }
  for (; k < bins; ++k) {
    const float re = d[2 * k];
    const float im = d[2 * k + 1];
    out[k] = (re * re + im * im) * q;
  }
}

void complex_fft_baseline(float *d, long n) { complex_fft_body<Halves>(d, n); }
void real_fft_baseline(float *d, long n) { real_fft_body<Halves>(d, n); }
void power_baseline(const float *d, long bins, float *out, float s, float q) {
  power_body<Halves>(d, bins, out, s, q);
}

[[gnu::target("avx2")]] void complex_fft_avx2(float *d, long n) { complex_fft_body<V8>(d, n); }
[[gnu::target("avx2")]] void real_fft_avx2(float *d, long n) { real_fft_body<V8>(d, n); }
[[gnu::target("avx2")]] void power_avx2(const float *d, long bins, float *out, float s, float q) {
  power_body<V8>(d, bins, out, s, q);
}

#undef FFT_INLINE

struct Kernels {
  void (*complex_fft)(float *, long);
  void (*real_fft)(float *, long);
  void (*power)(const float *, long, float *, float, float);
};

constexpr Kernels kBaseline = {complex_fft_baseline, real_fft_baseline, power_baseline};
constexpr Kernels kAvx2 = {complex_fft_avx2, real_fft_avx2, power_avx2};

bool processor_has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}

const Kernels &kernels_of(FftPath path) { return path == FftPath::avx2 ? kAvx2 : kBaseline; }

bool path_usable(const char *function, FftPath path) {
  if (fft_path_available(path)) return true;
  report_nonfatal_error(function, "this processor cannot run the requested instruction set\n");
  return false;
}

void complex_fft_checked(const Kernels &k, float *data, long n, int direction) {
  if (direction == 1 && n >= kMinFast && n <= kMaxComplex) {
    k.complex_fft(data, n);
  } else {
    complex_fft_recurrence(data, n, direction);
  }
}

void real_fft_checked(const Kernels &k, float *data, long n) {
  if (n >= kMinFast && n <= kMaxSplit) {
    k.real_fft(data, n);
  } else {
    real_fft_recurrence(data, n);
  }
}

}  // namespace

bool fft_path_available(FftPath path) {
  return path == FftPath::baseline || (path == FftPath::avx2 && processor_has_avx2());
}

FftPath fft_best_path() { return processor_has_avx2() ? FftPath::avx2 : FftPath::baseline; }

bool complex_fft_on(FftPath path, float *data, long n, int direction) {
  if (data == nullptr || !transformable(n)) {
    report_nonfatal_error("complex_fft", "size %ld is not a power of 2%s\n", n, too_large(n));
    return false;
  }
  if (direction != 1 && direction != -1) {
    report_nonfatal_error("complex_fft", "direction %d is neither 1 nor -1\n", direction);
    return false;
  }
  if (!path_usable("complex_fft", path)) return false;
  complex_fft_checked(kernels_of(path), data, n, direction);
  return true;
}

bool real_fft_on(FftPath path, float *data, long n) {
  if (data == nullptr || !transformable(n)) {
    report_nonfatal_error("real_fft", "half size %ld is not a power of 2%s\n", n, too_large(n));
    return false;
  }
  if (!path_usable("real_fft", path)) return false;
  real_fft_checked(kernels_of(path), data, n);
  return true;
}

bool fft_power_spectrum_on(FftPath path, float *samples, long N, float *out, long bins) {
  if (samples == nullptr || out == nullptr || N < 2 || !transformable(N)) {
    report_nonfatal_error("fft_power_spectrum", "size %ld is not a power of 2 of at least 2%s\n", N, too_large(N));
    return false;
  }
  if (bins < 1 || bins > N / 2) {
    report_nonfatal_error("fft_power_spectrum", "%ld bins do not fit a spectrum of size %ld\n", bins,
                          N);
    return false;
  }
  if (!path_usable("fft_power_spectrum", path)) return false;
  const Kernels &k = kernels_of(path);
  real_fft_checked(k, samples, N / 2);
  const double inverse = 1.0 / static_cast<double>(N);
  const float s = static_cast<float>(inverse);
  const float q = static_cast<float>(inverse * s);
  k.power(samples, bins, out, s, q);
  return true;
}

bool complex_fft(float *data, long n, int direction) { return complex_fft_on(fft_best_path(), data, n, direction); }

bool real_fft(float *data, long n) { return real_fft_on(fft_best_path(), data, n); }

bool fft_power_spectrum(float *samples, long N, float *out, long bins) {
  return fft_power_spectrum_on(fft_best_path(), samples, N, out, bins);
}
