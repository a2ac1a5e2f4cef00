/*
 * Analyses one frame of samples at a time and estimates how likely it is to be speech. Samples
 * lose their DC offset on the way into the frame buffer; a full frame is turned into decibel
 * levels per band, which feed noise histograms and a slowly adapting noise floor. epFrameIsSpeech
 * then compares those levels with the floor and, if configured, adds voice-level, spectral,
 * zero-crossing, pitch and energy-balance tests. All state lives in the EpStruct. ep_process_frame
 * has to run before epFrameIsSpeech, which must finish before new samples overwrite the frame
 * buffer.
 */
#include "audio/endpointer_frame.h"

#include <locale.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "front-end/dsp/fft.h"
#include "utilities/c_locale.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// 16-point Hamming window 0.54 - 0.46 cos(2 pi n / 15), to six decimals.
constexpr float kWindow[EP_BLOCK_SIZE] = {0.08f,     0.119769f, 0.2322f,   0.397852f, 0.588083f, 0.77f,
                                          0.912148f, 0.989948f, 0.989948f, 0.912148f, 0.77f,     0.588083f,
                                          0.397852f, 0.2322f,   0.119769f, 0.08f};

// cos and sin of 2 pi m / 16.
constexpr float kC1 = 0.923879532511287f;
constexpr float kC2 = 0.707106781186548f;
constexpr float kC3 = 0.382683432365090f;
constexpr float kCos[EP_BLOCK_SIZE] = {1.0f, kC1,  kC2,  kC3,  0.0f,  -kC3, -kC2, -kC1,
                                       -1.0f, -kC1, -kC2, -kC3, 0.0f, kC3,  kC2,  kC1};
constexpr float kSin[EP_BLOCK_SIZE] = {0.0f, kC3,   kC2,   kC1,   1.0f,  kC1,   kC2,   kC3,
                                       0.0f, -kC3,  -kC2,  -kC1,  -1.0f, -kC1,  -kC2,  -kC3};

// Room past the double frame that the pitch test's last comparisons reach into (at most 29).
constexpr int kPitchMargin = 32;
// Pitch periods are counted in samples, so the range in Hz moves with the sampling rate: 20 to 160
// samples is 400 down to 50 Hz at 8000 Hz, but 800 down to 100 Hz at 16000 Hz.
constexpr int kMinPitchPeriod = 20;
constexpr int kMaxPitchPeriod = 160;
// Number of shifts tried around each expected repetition, from 8 samples early to 9 samples late.
constexpr int kPitchLags = 18;

// Truncation toward zero of a value formed in double precision, kept inside int range (settings
// are outside input and may be extreme).
int trunc_to_int(double v) {
  // NaN is the one value that differs from itself. It is caught first because converting it to int
  // is undefined, as is converting a value outside the int range.
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

// Switches the locale of the calling thread alone and restores it afterwards, so decimal points do
// not depend on the user's locale. The return value is that of vsnprintf: the length the full text
// needs, which can exceed what fitted. With a size of 0 or less nothing is written.
int ep_vformat(char *buffer, int size, const char *format, va_list args) {
  locale_t c = CLocale();
  locale_t old = c ? uselocale(c) : static_cast<locale_t>(0);
  int n = std::vsnprintf(buffer, size > 0 ? static_cast<std::size_t>(size) : 0, format, args);
  if (c) uselocale(old);
  return n;
}

// Text beyond 2047 characters is cut off.
void ep_print(const char *format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  ep_vformat(text, sizeof text, format, args);
  va_end(args);
  std::fputs(text, stdout);
}

// The offset is a running average that moves by 1/dc_offset_num_samples of the difference per
// sample, and the stored value uses the offset from before the move. With an offset of 0 and a
// divisor of 100, a sample of 1000 is stored as 1000 and lifts the offset to 10; the same sample
// again is stored as 990. Once the frame is full, samples still move the offset but are not
// stored, so the caller has to process the frame first.
void ep_add_sample(EpStruct *ep, int16_t sample, int16_t prompt_sample) {
  float x = static_cast<float>(sample);
  float d = x - ep->dc_offset;
  ep->dc_offset = ep->dc_offset + d / ep->settings.dc_offset_num_samples;
  if (ep->frame_fill < ep->samples_per_frame) {
    ep->frame_buffer[ep->frame_fill] = d;
    ep->prompt_frame_buffer[ep->frame_fill] = static_cast<float>(prompt_sample);
    ep->frame_fill++;
  }
}

bool ep_frame_full(const EpStruct *ep) { return ep->frame_fill >= ep->samples_per_frame; }

// Averages the power spectra of consecutive 16-sample blocks. Samples after the last whole block
// are ignored: a count of 100 gives 6 blocks and leaves 4 samples out. When there is not even one
// block, db is left untouched.
bool ep_compute_frame_energy(const float *frame, int count, int db[EP_NUM_BANDS]) {
  int blocks = count / EP_BLOCK_SIZE;
  if (blocks < 1) return false;
  float energy[EP_NUM_BANDS] = {};
  for (int blk = 0; blk < blocks; blk++) {
    const float *x = frame + blk * EP_BLOCK_SIZE;
    float xw[EP_BLOCK_SIZE];
    for (int n = 0; n < EP_BLOCK_SIZE; n++) xw[n] = x[n] * kWindow[n];
    for (int k = 0; k < EP_NUM_BANDS; k++) {
      float re = 0.0f;
      float im = 0.0f;
      for (int n = 0; n < EP_BLOCK_SIZE; n++) {
        // The angle repeats every 16 steps, so masking replaces a modulo and keeps the table index
        // in range. For n = 5 and k = 7 the product 35 becomes 3.
        int m = (n * k) & (EP_BLOCK_SIZE - 1);
        re += xw[n] * kCos[m];
        im -= xw[n] * kSin[m];
      }
      // Dividing by 16 squared removes the transform's gain from the block length.
      energy[k] += (re * re + im * im) / 256.0f;
    }
  }
  for (int k = 0; k < EP_NUM_BANDS; k++) {
    float e = energy[k] / static_cast<float>(blocks);
    // An average power of 1000 gives level 30. Zero power skips the logarithm, and power below 1
    // would give a negative level. The clamps that follow matter beyond tidiness: these levels
    // index the noise and voice histograms directly.
    int level = e > 0.0f ? static_cast<int>(10.0 * std::log10(static_cast<double>(e))) : 0;
    if (level < 0) level = 0;
    if (level > EP_NUM_DB_BINS - 1) level = EP_NUM_DB_BINS - 1;
    db[k] = level;
  }
  return true;
}

// The frame enters the noise histograms without any speech decision; it is the percentile that
// picks a floor out of the mixture. Clearing frame_fill discards only the count, so the samples
// stay in frame_buffer for the later speech tests.
void ep_process_frame(EpStruct *ep) {
  if (ep_compute_frame_energy(ep->frame_buffer, ep->frame_fill, ep->current_db)) {
    ep_update_noise_estimate(ep);
  } else {
    // Creation refuses frames shorter than one block, so this is an internal fault.
    report_fatal_error("ep_compute_frame_energy", "endpointer frame (%d) too small for FFT size (%d) \n",
                       ep->samples_per_frame, EP_BLOCK_SIZE);
  }
  // The sample interface supplies no prompt signal, so the prompt levels stay 0.
  ep->frame_fill = 0;
}

namespace {

// Percentile level of one band over the given noise sets: averaged over the sets, or pooled
// (the bin where the running count reaches `count`).
int percentile_level(const EpStruct *ep, int band, const int *sets, int nsets, int count) {
  if (nsets <= 0) return 0;
  // Averaging takes a percentile from each set's own total and does not use `count`; pooling
  // relies on `count` alone.
  if (ep->settings.dont_average_percentile == 0) {
    const float share = static_cast<float>(ep->settings.percentile * 0.01);
    int sum_levels = 0;
    for (int i = 0; i < nsets; i++) {
      const int set = sets[i];
      int total = 0;
      for (int bin = 0; bin < EP_NUM_DB_BINS; bin++) total += ep->noise_histogram[set][bin][band];
      // With 200 readings and a percentile of 20 the target is 40. If bin 10 holds 25 readings and
      // bin 11 holds 20, with nothing below, the running sum passes 40 in bin 11 and the level
      // ends at 12, one above that bin. A target of 0 gives level 0.
      int target = static_cast<int>(static_cast<double>(total) * static_cast<double>(share));
      int level = 0;
      if (target > 0) {
        int running = 0;
        while (level < EP_NUM_DB_BINS && running < target) {
          running += ep->noise_histogram[set][level][band];
          level++;
        }
      }
      sum_levels += level;
    }
    return sum_levels / nsets;
  }
  int running = 0;
  for (int bin = 0; bin < EP_NUM_DB_BINS; bin++) {
    for (int i = 0; i < nsets; i++) {
      running += ep->noise_histogram[sets[i]][bin][band];
      // Returns one above the bin as well, to agree with the averaged mode. A count of 0 or less
      // is met at once and gives 1, not 0.
      if (running >= count) return bin + 1;
    }
  }
  return EP_NUM_DB_BINS;
}

// Fills percentile_db, which ep_update_noise_floor reads, so it has to run first.
void measure_percentiles(EpStruct *ep, const int *sets, int nsets, int count) {
  for (int b = 0; b < EP_NUM_BANDS; b++) ep->percentile_db[b] = percentile_level(ep, b, sets, nsets, count);
}

}  // namespace

// Moves the floor from the previous one towards the measured percentile as evidence grows. `count`
// is the number of readings behind the percentile, and full_weight_count is the point at which the
// previous floor loses all influence.
void ep_update_noise_floor(EpStruct *ep, int count) {
  const int full = ep->full_weight_count;
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    if (count >= full) {
      ep->noise_floor[b] = ep->percentile_db[b];
    } else if (count <= 0) {
      ep->noise_floor[b] = ep->previous_noise_floor[b];
    } else {
      // Here 0 < count < full, so the division is safe. The blend is formed in double precision:
      // in single precision a prior and a level that agree (11 and 11) could truncate to one less.
      const double w = 1.0 / (1.0 + 9.0 * count / full) - 0.1;
      // The weight of the previous floor falls from just under 0.9 to 0 as count approaches full,
      // so it meets the first branch without a jump. With count 10 of 100, w is 1 / 1.9 - 0.1,
      // about 0.426; a previous floor of 30 and a percentile level of 20 blend to 24.26, stored as
      // 24.
      ep->noise_floor[b] = trunc_to_int(static_cast<double>(ep->previous_noise_floor[b]) * w +
                                        static_cast<double>(ep->percentile_db[b]) * (1.0 - w));
    }
  }
}

// Keeps the readings in a ring of histogram sets, so old noise is forgotten one set at a time. The
// floor is normally updated when a set fills up.
void ep_update_noise_estimate(EpStruct *ep) {
  const int set = ep->current_noise_set;
  for (int b = 0; b < EP_NUM_BANDS; b++) ep->noise_histogram[set][ep->current_db[b]][b]++;
  ep->readings_in_set++;
  const int rps = ep->readings_per_set;
  if (ep->readings_in_set < rps) {
    // During the very first set, waiting for it to fill would leave the starting floor in use too
    // long, so two early estimates are made. With 100 readings per set and a percentile of 20 they
    // come at readings 25 and 50, with counts of 5 and 10.
    if (ep->completed_noise_sets == 0 &&
        (ep->readings_in_set == rps / 4 || ep->readings_in_set == rps / 2)) {
      int count = ep->settings.percentile * ep->readings_in_set / 100;
      int sets[1] = {set};
      measure_percentiles(ep, sets, 1, count);
      ep_update_noise_floor(ep, count);
    }
    return;
  }
  int count;
  if (ep->completed_noise_sets < EP_NUM_NOISE_SETS) {
    ep->completed_noise_sets++;
    // The target grows with the number of finished sets: percentile 20, two sets and 100 readings
    // per set give 40. The product is formed in 64 bits so that it cannot overflow before the
    // division.
    count = static_cast<int>(static_cast<long long>(ep->settings.percentile) * ep->completed_noise_sets * rps / 100);
  } else {
    count = ep->full_weight_count;
  }
  int sets[EP_NUM_NOISE_SETS];
  // Taking sets 0 upwards relies on the ring being filled in index order from set 0. The set just
  // finished is included.
  for (int i = 0; i < ep->completed_noise_sets; i++) sets[i] = i;
  // Must come before the next set is cleared: once the ring has wrapped, that set holds the oldest
  // readings and still counts in this measurement.
  measure_percentiles(ep, sets, ep->completed_noise_sets, count);
  ep->readings_in_set = 0;
  ep->current_noise_set = (ep->current_noise_set + 1) % EP_NUM_NOISE_SETS;
  std::memset(ep->noise_histogram[ep->current_noise_set], 0, sizeof ep->noise_histogram[0]);
  ep_update_noise_floor(ep, count);
}

// Adds up the weights of the bands that stand out from the noise floor; epFrameIsSpeech compares
// the sum with vote_score_needed. In barge-in mode the margin is built per band from old_snr and
// the prompt level, and threshold_snr is not used.
int ep_band_votes(EpStruct *ep) {
  const EpSettings &s = ep->settings;
  // Differences and sums are taken in 64 bits: floors, thresholds and weights come from settings.
  long long votes = 0;
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    if (ep->barge_in) {
      int floor = ep->noise_floor[b] > EP_BARGE_IN_MIN_NOISE_FLOOR ? ep->noise_floor[b] : EP_BARGE_IN_MIN_NOISE_FLOOR;
      // Level at which the prompt is expected back in the input. With a prompt level of 40, a
      // return path of -30, a ratio of 0.5 and an old_snr of 8, the margin is 20 + 10 + 8 = 38.
      // With a prompt level of 0 and a negative return path only old_snr remains.
      double echo = static_cast<double>(ep->prompt_db[b]) + s.barge_in_prompt_return_path_db;
      if (echo < 0.0) echo = 0.0;
      // The prompt share is formed in double precision, like every setting times an integer.
      int threshold = trunc_to_int(static_cast<double>(ep->prompt_db[b]) *
                                       static_cast<double>(s.barge_in_prompt_adjustment_ratio) +
                                   echo + ep->old_snr[b]);
      if (s.verbosity > 0) {
        ep_print("Band %d old_snr %d prompt_db %d new_snr %d current_db %d noise_floor %d\n", b, ep->old_snr[b],
                 ep->prompt_db[b], threshold, ep->current_db[b], ep->noise_floor[b]);
      }
      if (static_cast<long long>(ep->current_db[b]) - floor > threshold) votes += ep->vote_weight[b];
    } else {
      if (s.verbosity > 0) ep_print("Band %d %3d %3d\n", b, ep->current_db[b], ep->noise_floor[b]);
      // The margin has to be exceeded, not just met: with a floor of 30 and a threshold of 15,
      // level 45 casts no vote and 46 does.
      if (static_cast<long long>(ep->current_db[b]) - ep->noise_floor[b] > s.threshold_snr)
        votes += ep->vote_weight[b];
    }
  }
  const int total = votes > INT_MAX ? INT_MAX : votes < INT_MIN ? INT_MIN : static_cast<int>(votes);
  if (s.verbosity > 0) ep_print("votes %3d\n", total);
  return total;
}

namespace {

// Runs only for frames that passed the band test, so the histogram describes the levels of likely
// speech, not of the background.
void update_voice_histogram(EpStruct *ep) {
  const float coeff = ep->settings.voice_histogram_filter_coeff;
  // Fading the old counts before adding the new frame makes recent speech weigh more. With a
  // coefficient of 0.99 a band's total settles near 100 frames' worth. A coefficient of 1 keeps
  // all history, so the pass over the table is skipped.
  if (coeff != 1.0f) {
    for (auto &bin : ep->voice_histogram)
      for (float &cell : bin) cell *= coeff;
  }
  for (int b = 0; b < EP_NUM_BANDS; b++) ep->voice_histogram[ep->current_db[b]][b] += 1.0f;
  for (int b = 0; b < EP_NUM_BANDS; b++) {
    float total = 0.0f;
    for (int bin = 0; bin < EP_NUM_DB_BINS; bin++) total += ep->voice_histogram[bin][b];
    // Uses the same convention as the noise percentile: the result is one above the bin where the
    // running count reaches the target, and 0 for a target of 0.
    double target = static_cast<double>(total) * ep->settings.voice_percentile * 0.01;
    int walked = 0;
    if (target > 0.0) {
      float running = 0.0f;
      while (walked < EP_NUM_DB_BINS && running < target) {
        running += ep->voice_histogram[walked][b];
        walked++;
      }
    }
    ep->voice_db_array[b] = walked;
  }
}

// Loops over samples_per_frame because frame_fill is already 0 by now. The product must be
// negative, so an exact zero hides a crossing: 5, 0, -5 counts none.
int zero_crossings(const EpStruct *ep) {
  int crossings = 0;
  for (int i = 1; i < ep->samples_per_frame; i++)
    if (ep->frame_buffer[i - 1] * ep->frame_buffer[i] < 0.0f) crossings++;
  return crossings;
}

// Stores the frame's probability when asked to; false when the store cannot grow.
bool store_speech_prob(EpStruct *ep, float prob) {
  // The slot follows from the position in the stream: sample index 1600 with 80 samples per frame
  // is frame 20.
  int frame = ep->current_index / ep->samples_per_frame;
  if (frame < 0) return false;
  if (frame >= ep->frame_speech_prob_capacity) {
    // Doubles from 1000 until the frame fits, so frame 2500 leads to a capacity of 4000. The bound
    // keeps the doubling within int; if the frame still does not fit, the request is handled like
    // a failed allocation.
    int capacity = ep->frame_speech_prob_capacity > 0 ? ep->frame_speech_prob_capacity : 1000;
    while (frame >= capacity && capacity < (1 << 29)) capacity *= 2;
    // The result goes into a separate pointer so that a failure leaves the existing store and its
    // capacity valid.
    void *grown = frame < capacity ? REALLOC(ep->frame_speech_prob, sizeof(float) * capacity, "ep: frame_speech_prob",
                                             sizeof(float) * ep->frame_speech_prob_capacity)
                                   : nullptr;
    if (!grown) {
      report_nonfatal_error("epFrameIsSpeech", "Failed REALLOC for frame_speech_prob\n");
      return false;
    }
    ep->frame_speech_prob = static_cast<float *>(grown);
    // Frames that are skipped, and so never stored, read as probability 0.
    for (int i = ep->frame_speech_prob_capacity; i < capacity; i++) ep->frame_speech_prob[i] = 0.0f;
    ep->frame_speech_prob_capacity = capacity;
  }
  ep->frame_speech_prob[frame] = prob;
  ep->nframe_speech_prob_stored++;
  if (ep->settings.verbosity > 0) {
    ep_print("epFrameIsSpeech cindex %d frame %d num_stored %d speech_prob %f\n", ep->current_index, frame,
             ep->nframe_speech_prob_stored, prob);
  }
  return true;
}

}  // namespace

// Without the voice histogram the answer is simply 1 or 0 from the band test. With it, a frame
// that fails the band test gets 0, and the others are scored by how many of six tests they pass. A
// test that is switched off counts as passed, so disabling one raises the score rather than
// lowering it.
float epFrameIsSpeech(EpStruct *ep) {
  const EpSettings &s = ep->settings;
  const int votes = ep_band_votes(ep);
  const bool band_test = votes >= ep->vote_score_needed;
  float prob;
  if (s.use_voice_histogram == 0) {
    prob = band_test ? 1.0f : 0.0f;
  } else if (!band_test) {
    prob = 0.0f;
  } else {
    update_voice_histogram(ep);
    // Starts at 1 because the band test has already been passed.
    int passed = 1;
    // A separate threshold applies once speech is under way, so continuing speech can be judged
    // differently from its start.
    const int threshold = ep->state == EP_IN_SPEECH ? s.in_speech_voice_threshold : s.voice_threshold;
    int voice_votes = 0;
    const int upto = s.voice_count_votes_upto < EP_NUM_BANDS ? s.voice_count_votes_upto : EP_NUM_BANDS;
    for (int b = 0; b < upto; b++) {
      // With a voice level of 50 and a threshold of 10, a band votes from level 41 upwards. A
      // larger threshold is therefore more lenient.
      if (ep->current_db[b] > static_cast<long long>(ep->voice_db_array[b]) - threshold) voice_votes++;
      if (s.verbosity > 0) {
        report_info("epFrameIsSpeech", "Band %d voice_db_array %d current_db_array %d votes %d num_tests_passed %d\n",
                       b, ep->voice_db_array[b], ep->current_db[b], voice_votes, passed);
      }
    }
    if (voice_votes >= s.voice_votes_required) passed++;
    float match = 0.0f;
    // A threshold of 80 or more switches this test off and saves its transforms. The tests below
    // have their own off values: a maximum above 800 for zero crossings, 0 for the pitch period
    // and -999 for the energy ratio.
    if (s.spectral_match_threshold < 80) {
      match = epFrameSpectralMatch(ep);
      if (match > static_cast<float>(static_cast<long long>(ep->voice_db_array[0]) - s.spectral_match_threshold))
        passed++;
    } else {
      passed++;
    }
    int zcr = 0;
    if (s.max_frame_zcr <= 800) {
      zcr = zero_crossings(ep);
      if (s.min_frame_zcr < zcr && zcr < s.max_frame_zcr) passed++;
    } else {
      passed++;
    }
    int pitch_period = 0;
    if (s.min_pitch_period != 0) {
      pitch_period = epFramePitchPeriod(ep);
      if (pitch_period >= s.min_pitch_period) passed++;
    } else {
      passed++;
    }
    int lo = 0;
    int hi = 0;
    // Both halves are measured relative to the usual voice levels, so the later comparison looks
    // for unusually strong high bands, not for absolute loudness.
    for (int b = 0; b < EP_NUM_BANDS / 2; b++) lo += ep->current_db[b] - ep->voice_db_array[b];
    for (int b = EP_NUM_BANDS / 2; b < EP_NUM_BANDS; b++) hi += ep->current_db[b] - ep->voice_db_array[b];
    if (s.high_low_energy_ratio != -999) {
      if (hi - lo < s.high_low_energy_ratio) passed++;
    } else {
      passed++;
    }
    // One sixth per test: five passes give about 0.83.
    prob = static_cast<float>(passed * 0.16666666666666666);
    if (s.verbosity > 0) {
      report_info("epFrameIsSpeech",
                     "current_index %d Spectral Match %f voice_db_array[0] %d voice_threshold %d ZCR %d pitch_period %d "
                     "hi %d lo %d hi_lo_ratio %d num_tests_passed %d speech_prob %.2f\n",
                     ep->current_index, match, ep->voice_db_array[0], threshold, zcr, pitch_period, hi, lo,
                     s.high_low_energy_ratio, passed, prob);
    }
  }
  // The store receives the score before the minimum below is applied, so it can hold values that
  // the caller sees as 0. A failed store turns the frame into non-speech.
  if (s.provide_speech_prob == 1 && !store_speech_prob(ep, prob)) prob = 0.0f;
  // With a minimum of 0.7, four passes (0.67) become 0 while five are returned unchanged.
  if (s.use_voice_histogram != 0 && prob < s.min_prob_passed) prob = 0.0f;
  return prob;
}

// Measures how strongly the spectra of this frame and the one before overlap. Steady voiced sound
// puts its energy in the same bins twice and scores high. The frame is padded with zeros up to
// fft_size, which must not be smaller than the frame.
float epFrameSpectralMatch(EpStruct *ep) {
  const int n = ep->fft_size;
  const int bins = n / 2;
  const int frame = ep->samples_per_frame;
  std::memset(ep->spectrum_work, 0, sizeof(float) * n);
  std::memcpy(ep->spectrum_work, ep->frame_buffer, sizeof(float) * frame);
  fft_power_spectrum(ep->spectrum_work, n, ep->current_spectrum, bins);
  const float *previous = ep->previous_spectrum;
  // The saved spectrum is usable only if this function also ran on the frame directly before. It
  // is skipped for frames that fail the band test, so after such a gap the spectrum is computed
  // again from the previous frame's samples.
  if (ep->previous_spectrum_index != ep->current_index - frame) {
    std::memset(ep->spectrum_work, 0, sizeof(float) * n);
    std::memcpy(ep->spectrum_work, ep->previous_frame_buffer, sizeof(float) * frame);
    fft_power_spectrum(ep->spectrum_work, n, ep->recomputed_spectrum, bins);
    previous = ep->recomputed_spectrum;
  }
  double dot = 0.0;
  for (int i = 0; i < bins; i++) dot += static_cast<double>(ep->current_spectrum[i]) * previous[i];
  // Keeps the logarithm defined for silent frames; the result is then -30.
  if (dot <= 0.0) dot = 1.0e-6;
  // Has to follow the product, since `previous` may point at the very array overwritten here.
  std::memcpy(ep->previous_spectrum, ep->current_spectrum, sizeof(float) * bins);
  ep->previous_spectrum_index = ep->current_index;
  // The factor is 5 rather than 10 because the product combines two power spectra, which brings
  // the result back to the scale of a single level: a product of 1e8 gives 40.
  return static_cast<float>(5.0 * std::log10(dot));
}

float epCalcMean(const float *x, int n) {
  if (n < 1) {
    report_warning("epCalcMean", "Length %d <= 0\n", n);
    return 0.0f;
  }
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += x[i];
  return static_cast<float>(sum / n);
}

// Divides by n - 1, hence the need for at least two values.
float epCalcSD(const float *x, int n, float mean) {
  if (n < 2) {
    report_warning("epCalcSD", "Length %d <= 1\n", n);
    return 0.0f;
  }
  double sum = 0.0;
  for (int i = 0; i < n; i++) {
    double d = x[i] - mean;
    sum += d * d;
  }
  return static_cast<float>(std::sqrt(sum / (n - 1)));
}

// Correlation coefficient of two stretches, about -1 to 1 and independent of their loudness.
float epCalcXcorr(const float *x, const float *y, int n) {
  float m1 = epCalcMean(x, n);
  float m2 = epCalcMean(y, n);
  float s1 = epCalcSD(x, n, m1);
  float s2 = epCalcSD(y, n, m2);
  // A constant stretch has no deviation to divide by and counts as uncorrelated. Writing the test
  // as a negation also catches NaN.
  if (!(s1 > 0.0f) || !(s2 > 0.0f)) {
    report_warning("epCalcXcorr", "sd1 %f sd2 %f <= 0.0, returning 0.0\n", s1, s2);
    return 0.0f;
  }
  double sum = 0.0;
  for (int i = 0; i < n; i++) sum += (static_cast<double>(x[i]) - m1) * (static_cast<double>(y[i]) - m2);
  // The n - 1 matches the divisor in epCalcSD, so identical stretches give 1.
  return static_cast<float>(sum / ((n - 1) * static_cast<double>(s1) * s2));
}

namespace {

// Least-squares slope of the local maxima that follow the largest of the first `period` samples;
// written to standard output, no other effect.
float temporal_slope(const float *buffer, int length, int period) {
  if (period > length) {
    report_nonfatal_error("epFramePitchPeriod", "period %d > buffer_length %d\n", period, length);
    return 0.0f;
  }
  int i0 = -1;
  float peak = 0.0f;
  for (int i = 0; i < period; i++) {
    if (buffer[i] > peak) {
      peak = buffer[i];
      i0 = i;
    }
  }
  // No sample above zero means there is no peak to start from.
  if (i0 < 0) return 0.0f;
  // Stops short of the next repetition of the peak, one period later: for a period of 50 the
  // search covers 40 samples after the peak.
  const int last = i0 + static_cast<int>(0.8 * period);
  double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  int num = 0;
  // The second condition keeps the look-ahead of two samples inside the buffer.
  for (int i = i0; i <= last && i + 2 < length; i++) {
    float v = buffer[i];
    if (!(v > 0.0f)) continue;
    // The starting peak is always taken; a later point must exceed two neighbours on either side,
    // which filters out small ripples.
    bool point = i == i0 || (i >= 2 && v > buffer[i - 1] && v > buffer[i - 2] && v > buffer[i + 1] && v > buffer[i + 2]);
    if (!point) continue;
    double x = i - i0;
    ep_print("i %d num_data %d x %f y %f\n", i, num, x, static_cast<double>(v));
    sx += x;
    sy += v;
    sxx += x * x;
    sxy += x * v;
    num++;
  }
  double denominator = num * sxx - sx * sx;
  // A slope needs at least two points at different positions.
  if (num < 2 || denominator == 0.0) return 0.0f;
  return static_cast<float>((num * sxy - sx * sy) / denominator);
}

}  // namespace

// Looks for the period at which the signal best repeats itself over the previous and current
// frames, and returns it in samples, or 0 when no period correlates better than
// pitch_period_xcorr. The frames are joined in time order, because a repetition may run across
// their boundary.
int epFramePitchPeriod(EpStruct *ep) {
  const int frame = ep->samples_per_frame;
  const int length = 2 * frame;
  float *buffer = ep->double_frame_buffer;
  std::memcpy(buffer, ep->previous_frame_buffer, sizeof(float) * frame);
  std::memcpy(buffer + frame, ep->frame_buffer, sizeof(float) * frame);
  int best_period = 0;
  float best_corr = ep->settings.pitch_period_xcorr;
  // Two whole periods have to fit: two frames of 80 samples limit the search to periods up to 80.
  for (int p = kMinPitchPeriod; p <= kMaxPitchPeriod && 2 * p <= length; p++) {
    // A single comparison of the first two periods screens out most of the work; the full search
    // runs only when it beats the threshold.
    float c = epCalcXcorr(buffer, buffer + p, p);
    float average = c;
    if (c > ep->settings.pitch_period_xcorr) {
      double sum = 0.0;
      int segments = 0;
      // Compares each period with the next one: 160 samples and a period of 40 give three pairs.
      // The latest shift starts at j * p + 9 and spans p + 20 samples, so it ends 29 past the end
      // of segment j, which is the reach the buffer margin covers.
      for (int j = 1; j <= length / p - 1 && (j + 1) * p <= length; j++) {
        float segment_best = -1.0f;
        for (int k = 0; k < kPitchLags; k++) {
          // Reaches at most 29 samples past the double frame, into its zeroed margin.
          float v = epCalcXcorr(buffer + (j - 1) * p, buffer + j * p - 8 + k, p + 20);
          if (k == 0 || v > segment_best) segment_best = v;
        }
        sum += segment_best;
        segments++;
      }
      average = segments > 0 ? static_cast<float>(sum / segments) : 0.0f;
      // The strict comparison lets the shorter period win a tie, as periods are tried in rising
      // order.
      if (average > best_corr) {
        best_corr = average;
        best_period = p;
      }
    }
    if (ep->settings.verbosity > 1) ep_print("corr2 %f pitch_period %d max_corr %f\n", average, p, best_corr);
  }
  // The slope is printed whatever the verbosity and has no influence on the returned period.
  if (best_period != 0) {
    float slope = temporal_slope(buffer, length, best_period);
    ep_print("Temporal slope %f for pitch_period %d\n", slope, best_period);
  }
  return best_period;
}

// Size of the pitch test's buffer for a frame length.
int ep_double_frame_buffer_size(int samples_per_frame) { return 2 * samples_per_frame + kPitchMargin; }
