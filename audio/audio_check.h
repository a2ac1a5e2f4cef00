#pragma once
// The signal-quality analyser of one client: DC offset, extremes and clipping, overall and
// windowed RMS, a signal-to-noise ratio against the quietest stretch, level and truncation
// verdicts, speech and silence RMS by the words of the answer and by the endpointer, and
// suggested input volumes. Results are read by name ("audiocheck." parameters).
//
// The client feeds it from two threads in turn (the record thread during capture, the recognition
// thread after capture); it takes no lock, and the analysis starts only after capture has stopped.

#include <cstdint>

struct Segment;
struct SegmentInfo;

constexpr int AUDIO_CHECK_VALID = 1234324;
constexpr int AUDIO_CHECK_NUM_LEDS = 13;
constexpr int AUDIO_CHECK_NUM_GREEN_LEDS = 9;
constexpr int AUDIO_CHECK_NUM_ORANGE_LEDS = 3;
constexpr int AUDIO_CHECK_NUM_RED_LEDS = 1;

struct AudioCheckParameters {
  int clipping_threshold;              // a sample beyond +- this is clipped
  int clipping_threshold_num_samples;  // more clipped samples than this: level too high
  int minimum_acceptable_max_sample_value;
  float minimum_acceptable_rms;
  float minimum_acceptable_duration;  // seconds; shorter utterances get no level or truncation verdict
  int noise_window_size_samples;      // reported only
  int noise_window_size_frames;       // length of the noise window in frame advances, less one
  int window_size;                    // RMS window length
  int frame_advance_num_samples;      // RMS window step
  int trunc_num_frames_begin;
  int trunc_num_frames_end;
  float trunc_energy_ratio;
  int sampling_rate;
};

struct AudioCheck {
  int valid_mark;  // AUDIO_CHECK_VALID while usable
  AudioCheckParameters params;

  // The last analysed buffer. The samples themselves are the caller's and are not kept.
  int num_samples;
  int endpointed;

  // Window RMS values in time order and sorted from largest to smallest.
  double *window_rms;
  double *sorted_window_rms;
  int window_capacity;
  int num_windows;

  // Sums of squares from the first sample to each multiple of the frame advance, kept for the
  // next analysis.
  int64_t *block_prefix;
  int block_capacity;

  float duration;
  int16_t dc_offset;
  int min_sample_value;
  int max_sample_value;
  int abs_max_sample_value;
  int num_clipped;

  // Level meter: running mean of every sample seen since the last reset. The playback thread
  // meters what it plays while a new request may reset the analyser, so both are only touched
  // through atomic references.
  int level_mean;
  int64_t level_num_samples;

  double rms;
  double noise_rms;
  int noise_first_sample;
  int noise_last_sample;
  double snr;

  double speech_seg_rms;
  double silence_seg_rms;
  int64_t num_samples_speech_seg;
  int64_t num_samples_silence_seg;
  double seg_snr;

  double speech_ep_rms;
  double silence_ep_rms;
  int64_t num_samples_speech_ep;
  int64_t num_samples_silence_ep;
  double ep_snr;
  // Energy of the samples the endpointer discarded before the start of speech.
  int64_t noise_energy_sum;
  int64_t noise_energy_count;

  // Verdicts; -1 when there is none.
  int level;
  int level_too_low;
  int level_too_high;
  int truncation;
  int begin_truncation;
  int end_truncation;

  int suggested_volume[3];
  double suggested_volume_factor[3];

  int results_valid;  // 1 after a completed analysis; 0 after a reset or a parameter change
};

// A new analyser with status 0; null with status 1 for a sampling rate below 1; null when the
// status out is missing.
AudioCheck *AudioCheckNew(int sampling_rate, int window_size, int frame_advance, int *status);
// 0; 1 for an invalid object.
int AudioCheckDelete(AudioCheck *check);
// Starts a new request: clears the results' valid flag, the segmentation and endpointer groups,
// the noise energy and the level meter. 0; 1 for an invalid object.
int AudioCheckReset(AudioCheck *check);
// 0; 1 for an invalid object or a rate below 1. Clears the valid flag.
int AudioCheckSetFrameParameters(AudioCheck *check, int sampling_rate, int window_size, int frame_advance);

// "audiocheck." settings and results. 1 for a missing or invalid object, name or out pointer;
// 39 for another prefix; 52 for a name not handled; 103 for a result before an analysis.
// A successful set clears the valid flag. The getters set the out value to 0 first.
int AudioCheckSetIntParameter(AudioCheck *check, const char *name, int value);
int AudioCheckSetFloatParameter(AudioCheck *check, const char *name, float value);
int AudioCheckGetIntParameter(AudioCheck *check, const char *name, int *value);
int AudioCheckGetFloatParameter(AudioCheck *check, const char *name, float *value);

// Analyses one whole utterance. The DC offset is removed in place: afterwards the buffer holds
// the corrected samples. 0; 1 for an invalid object, no samples, or window geometry that cannot
// be measured (a frame advance below 1, a negative window size, or more windows than can be
// allocated); a refused buffer is left as it was.
int AudioCheckAnalyzeBuffer(AudioCheck *check, int16_t *samples, int count, int endpointed);
// Splits the energy of the (corrected) samples into speech and silence by the word segments of
// the answer. 0; 1 for missing or invalid arguments, or the status of a failed segmentation call.
int AudioCheckAnalyzeSegmentation(AudioCheck *check, const int16_t *samples, int count, const SegmentInfo *info);
// 1 for a word segment named as silence ("-pau..." or "@..."), 0 for speech, -1 when its name
// cannot be read.
int AudioCheckSegmentIsSilent(const Segment *segment);
// Computes and prints the three suggested input volumes from the last analysis for the current
// volume. 1; 0 for a missing check.
int AutoVolume(AudioCheck *check, int current_volume);
// Adds (add != 0) or removes the energy and number of the samples to or from the noise energy.
// 0; 1 for an invalid object or missing samples.
int AudioCheckUpdateNoiseEnergy(AudioCheck *check, const int16_t *samples, int count, int add);
// The audio level (0 to 13) of a chunk, measured against the running mean; 0 for a missing check
// or samples or a count below 1.
int AudioCheckLevel(AudioCheck *check, const int16_t *samples, int count);
// The RMS of the samples about their (truncated) mean; -1.0 for no samples or a count below 1.
double AudioCheckComputeRMS(const int16_t *samples, int count);
