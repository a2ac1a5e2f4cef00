// The analysis of one whole utterance: DC offset, extremes and clipping, window RMS, the noise
// window and SNR, the level and truncation verdicts and the endpointer group.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "audio/audio_check.h"
#include "audio/audio_check_internal.h"
#include "audio/endpointer_frame.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kFunction = "AudioCheckAnalyzeBuffer";
constexpr const char *kAccount = "AudioCheck";

// A square of a 16-bit sample fits 31 bits, so the sum of any int count of them fits 64.
int64_t square(int16_t x) {
  int32_t v = x;
  return static_cast<int64_t>(v * v);
}

// RMS of samples s to e, both included, from their sum of squares; 0.0 for a stretch of one
// sample or none. e never passes the last sample.
template <typename SumOf>
double stretch_rms(int64_t count, int64_t s, int64_t e, SumOf sum_of) {
  if (e > count - 1) e = count - 1;
  if (s < 0) s = 0;
  if (e <= s) return 0.0;
  return std::sqrt(static_cast<double>(sum_of(s, e)) / static_cast<double>(e - s + 1));
}

// The sum of squares of a stretch that moves forward through the samples (windows, noise
// candidates): each step only drops the samples left behind and adds the new ones, so a pass
// costs two visits per sample whatever the window geometry, with no memory of its own. The
// fallback when the block sums below would not fit.
class SquareSum {
 public:
  SquareSum(const int16_t *samples, int count) : samples_(samples), count_(count) {}

  double Rms(int64_t s, int64_t e) {
    return stretch_rms(count_, s, e, [this](int64_t a, int64_t b) { return Sum(a, b); });
  }

 private:
  int64_t Sum(int64_t s, int64_t e) {
    if (first_ < 0 || s < first_ || e < last_ || s > last_ + 1) {
      first_ = s;
      last_ = s - 1;
      sum_ = 0;
    }
    for (; first_ < s; ++first_) sum_ -= square(samples_[first_]);
    while (last_ < e) sum_ += square(samples_[++last_]);
    return sum_;
  }

  const int16_t *samples_;
  int64_t count_;
  int64_t first_ = -1, last_ = -1;  // the stretch summed so far
  int64_t sum_ = 0;
};

int64_t sum_of_squares(const int16_t *samples, int64_t count) {
  int64_t sum = 0;
  for (int64_t i = 0; i < count; ++i) sum += square(samples[i]);
  return sum;
}

// Sums of squares from the first sample to every multiple of the frame advance, and to each such
// multiple plus the offset where the windows end, made in one visit of the samples. Windows and
// noise candidates start on the multiples, so the sum of a stretch is a difference of two of
// these plus the few samples, if any, past the last one before its end. Every sum is exact, so
// the figures are those of the sliding sums.
class BlockSums {
 public:
  // Both arrays have room for count / advance + 1 sums; offset lies below the advance.
  BlockSums(const int16_t *samples, int count, int64_t advance, int64_t offset, int64_t *at_block,
            int64_t *at_offset)
      : samples_(samples), count_(count), advance_(advance), offset_(offset), at_block_(at_block),
        at_offset_(at_offset) {
    int64_t blocks = count_ / advance_;
    at_block_[0] = 0;
    for (int64_t j = 0; j <= blocks; ++j) {
      const int16_t *block = samples_ + j * advance_;
      // The last sum at an offset counts only where its block reaches the offset.
      int64_t head = std::min(offset_, count_ - j * advance_);
      at_offset_[j] = at_block_[j] + sum_of_squares(block, head);
      if (j < blocks) at_block_[j + 1] = at_offset_[j] + sum_of_squares(block + offset_, advance_ - offset_);
    }
  }

  double Rms(int64_t s, int64_t e) {
    return stretch_rms(count_, s, e, [this](int64_t a, int64_t b) { return Prefix(b + 1) - Prefix(a); });
  }

 private:
  // Samples 0 to x - 1; x lies in [0, count].
  int64_t Prefix(int64_t x) const {
    int64_t j = x / advance_;
    int64_t from = j * advance_;
    int64_t sum = at_block_[j];
    if (x - from >= offset_) {
      from += offset_;
      sum = at_offset_[j];
    }
    return sum + sum_of_squares(samples_ + from, x - from);
  }

  const int16_t *samples_;
  int64_t count_, advance_, offset_;
  int64_t *at_block_, *at_offset_;
};

// Each window array stays within 2 GiB, so that a long buffer with a small frame advance is
// refused rather than ending the process in a failed allocation.
constexpr int64_t kMaxWindows = (int64_t{1} << 32) / (2 * sizeof(double)) - 10;

int64_t window_count(const AudioCheckParameters &p, int n) {
  int64_t w = p.window_size, a = p.frame_advance_num_samples;
  // Windows start at 0, A, 2A, ... as long as W + kA lies below N.
  return w < n ? (n - 1 - w) / a + 1 : 0;
}

// The windows need a step of at least one sample, a length that is not negative, and arrays
// that can be allocated.
bool window_geometry_ok(const AudioCheckParameters &p, int n) {
  return p.frame_advance_num_samples >= 1 && p.window_size >= 0 && window_count(p, n) <= kMaxWindows;
}

void remove_dc_and_measure(AudioCheck *c, int16_t *samples, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += samples[i];
  // Integer division truncates toward zero; the mean of 16-bit samples fits 16 bits.
  int32_t dc = static_cast<int32_t>(sum / n);
  c->dc_offset = static_cast<int16_t>(dc);
  // A threshold beyond the 16-bit range counts the same samples as the nearest value just outside
  // it, so the loop can compare in 32 bits without a branch, and vectorises.
  int32_t threshold = static_cast<int32_t>(std::clamp<int64_t>(c->params.clipping_threshold, -32769, 32768));
  int32_t lo = INT16_MAX, hi = INT16_MIN, clipped = 0;
  for (int i = 0; i < n; ++i) {
    // A correction that would leave the 16-bit range stops at its edge rather than wrapping.
    int32_t x = std::clamp<int32_t>(samples[i] - dc, INT16_MIN, INT16_MAX);
    samples[i] = static_cast<int16_t>(x);
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    clipped += static_cast<int32_t>(x > threshold) | static_cast<int32_t>(x < -threshold);
  }
  c->min_sample_value = lo;
  c->max_sample_value = hi;
  c->abs_max_sample_value = std::max(hi, -lo);
  c->num_clipped = clipped;
}

// Every analysis rewrites the windows, so growing needs no copy.
void reserve_windows(AudioCheck *c, int n) {
  if (n <= c->window_capacity) return;
  int capacity = n + 10;
  FREE(c->window_rms);
  FREE(c->sorted_window_rms);
  c->window_rms = static_cast<double *>(MALLOC(static_cast<std::size_t>(capacity), sizeof(double), kAccount));
  c->sorted_window_rms = static_cast<double *>(MALLOC(static_cast<std::size_t>(capacity), sizeof(double), kAccount));
  c->window_capacity = capacity;
}

// The two arrays of block sums, one after the other in a block kept for the next analysis; null
// when either would pass the limit of a window array. Needs window_geometry_ok.
int64_t *reserve_block_sums(AudioCheck *c, int n) {
  int64_t needed = n / c->params.frame_advance_num_samples + 1;
  if (needed > kMaxWindows) return nullptr;
  if (needed > c->block_capacity) {
    int capacity = static_cast<int>(needed);
    FREE(c->block_prefix);
    c->block_prefix = static_cast<int64_t *>(MALLOC(2 * static_cast<std::size_t>(capacity), sizeof(int64_t), kAccount));
    c->block_capacity = capacity;
  }
  return c->block_prefix;
}

// Needs window_geometry_ok.
template <typename Sums>
void compute_RMS_over_all_windows(AudioCheck *c, Sums &sums, int n) {
  int64_t w = c->params.window_size, a = c->params.frame_advance_num_samples;
  int64_t windows = window_count(c->params, n);
  c->num_windows = static_cast<int>(windows);
  reserve_windows(c, c->num_windows);
  for (int64_t k = 0; k < windows; ++k) c->window_rms[k] = sums.Rms(k * a, std::min<int64_t>(w + k * a, n - 1));
  std::copy(c->window_rms, c->window_rms + c->num_windows, c->sorted_window_rms);
  std::sort(c->sorted_window_rms, c->sorted_window_rms + c->num_windows, std::greater<double>());
}

// The quietest stretch of noise_window_size_frames + 1 frame advances; the earliest on ties.
template <typename Sums>
void find_noise_window(AudioCheck *c, Sums &sums, int n) {
  int64_t a = c->params.frame_advance_num_samples;
  int64_t span = std::max<int64_t>(0, static_cast<int64_t>(c->params.noise_window_size_frames) + 1) * a;
  int64_t best_start = 0;
  double best = sums.Rms(0, span);
  if (span < n) {
    for (int64_t s = a; s + span < n; s += a) {
      double r = sums.Rms(s, s + span);
      if (r < best) {
        best = r;
        best_start = s;
      }
    }
  }
  c->noise_first_sample = static_cast<int>(best_start);
  c->noise_last_sample = static_cast<int>(std::min<int64_t>(best_start + span, n - 1));
  c->noise_rms = best;
}

void compute_SNR(AudioCheck *c) {
  double pn = std::max(c->noise_rms * c->noise_rms, 1e-5);
  double ps = c->rms * c->rms;
  c->snr = audio_check_db((std::max(ps, 0.1 * pn) - pn) / pn);
  ep_print("compute_SNR:  Noise[%d, %d (%d)] = %.2f\n", c->noise_first_sample, c->noise_last_sample,
           c->noise_last_sample - c->noise_first_sample, c->noise_rms);
  ep_print("compute_SNR:  Speech = %.2f\n", c->rms);
}

bool too_short(const AudioCheck *c) { return c->duration < c->params.minimum_acceptable_duration; }

void judge_level(AudioCheck *c) {
  c->level = c->level_too_low = c->level_too_high = 0;
  if (too_short(c)) {
    c->level = c->level_too_low = c->level_too_high = -1;
  } else if (c->num_clipped > c->params.clipping_threshold_num_samples) {
    c->level = 2;
    c->level_too_high = 1;
  } else if (c->abs_max_sample_value < c->params.minimum_acceptable_max_sample_value ||
             c->rms < c->params.minimum_acceptable_rms) {
    c->level = 1;
    c->level_too_low = 1;
  }
}

// Speech reaching into the first or the last windows means the utterance was cut off there. An
// utterance with fewer windows than examined has each of its windows examined by position.
void check_for_truncation(AudioCheck *c) {
  c->truncation = c->begin_truncation = c->end_truncation = -1;
  if (too_short(c)) return;
  int bits = 0;
  int n = c->num_windows;
  if (n > 0) {
    double lowest = c->sorted_window_rms[n - 1], highest = c->sorted_window_rms[0];
    double threshold = lowest + c->params.trunc_energy_ratio * (highest - lowest);
    int begin = std::clamp(c->params.trunc_num_frames_begin, 0, n);
    for (int k = 0; k < begin; ++k) {
      if (c->window_rms[k] > threshold) bits |= 1;
    }
    int end = std::clamp(c->params.trunc_num_frames_end, 0, n);
    for (int k = n - end; k < n; ++k) {
      if (c->window_rms[k] <= threshold) continue;
      if (c->endpointed) {
        ep_print("check_for_truncation:  Truncation at end!\n\t(Not being sent to application because we're "
                 "endpointing!)\n");
      } else {
        bits |= 2;
      }
    }
  }
  c->truncation = bits;
  c->begin_truncation = (bits & 1) ? 1 : 0;
  c->end_truncation = (bits & 2) ? 1 : 0;
}

// Speech against the energy of the samples discarded before the start of speech.
void endpointer_group(AudioCheck *c, int n) {
  c->speech_ep_rms = c->rms;
  c->num_samples_speech_ep = n;
  // A negative sum can only come from removing more than was added: no usable measurement.
  if (c->noise_energy_count < 1 || c->noise_energy_sum < 0) {
    c->ep_snr = -10.0;
    c->num_samples_speech_ep = c->num_samples_silence_ep = -1;
    c->speech_ep_rms = c->silence_ep_rms = -1.0;
    return;
  }
  c->silence_ep_rms =
      std::sqrt(static_cast<double>(c->noise_energy_sum) / static_cast<double>(c->noise_energy_count));
  c->num_samples_silence_ep = c->noise_energy_count;
  double silence_power = c->silence_ep_rms * c->silence_ep_rms;
  // Digital silence before the speech leaves no noise to compare with, as for the segmentation.
  c->ep_snr = c->silence_ep_rms >= 1e-7 ? audio_check_db((c->rms * c->rms - silence_power) / silence_power) : -10.0;
}

}  // namespace

int AudioCheckAnalyzeBuffer(AudioCheck *check, int16_t *samples, int count, int endpointed) {
  if (!audio_check_is_valid(check)) {
    report_nonfatal_error(kFunction, "Invalid ACD\n");
    return VOXIRA_ERROR;
  }
  if (samples == nullptr || count <= 0) {
    report_nonfatal_error(kFunction, "No data!\n");
    return VOXIRA_ERROR;
  }
  check->results_valid = 0;
  // The only way the window step can fail; checked before the buffer is touched, so that a
  // refused analysis leaves it as it was.
  if (!window_geometry_ok(check->params, count)) {
    report_nonfatal_error(kFunction, "Error in compute_RMS_over_all_windows\n");
    return VOXIRA_ERROR;
  }
  check->num_samples = count;
  check->endpointed = endpointed;
  check->duration = static_cast<float>(static_cast<double>(count) / check->params.sampling_rate);

  remove_dc_and_measure(check, samples, count);
  if (int64_t *prefix = reserve_block_sums(check, count)) {
    // Windows cover window_size + 1 samples from a multiple of the advance.
    int64_t advance = check->params.frame_advance_num_samples;
    int64_t offset = (int64_t{check->params.window_size} + 1) % advance;
    BlockSums sums(samples, count, advance, offset, prefix, prefix + check->block_capacity);
    compute_RMS_over_all_windows(check, sums, count);
    check->rms = sums.Rms(0, count - 1);
    find_noise_window(check, sums, count);
  } else {
    SquareSum windows(samples, count), noise(samples, count);
    compute_RMS_over_all_windows(check, windows, count);
    check->rms = SquareSum(samples, count).Rms(0, count - 1);
    find_noise_window(check, noise, count);
  }
  compute_SNR(check);
  judge_level(check);
  check_for_truncation(check);
  endpointer_group(check, count);
  check->results_valid = 1;
  return VOXIRA_OK;
}
