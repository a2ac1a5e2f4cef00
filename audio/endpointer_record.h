#pragma once
// The endpointer's record: its settings, the per-utterance state and the frame statistics, and
// the result of one call. Apart from the operations, so that the frame analysis can work on the
// record without depending on the endpointer that drives it.

#include <cstdint>

constexpr int EP_NUM_BANDS = 8;
constexpr int EP_NUM_DB_BINS = 100;
constexpr int EP_NUM_NOISE_SETS = 10;
// Noise-histogram counters are bytes, so a set never takes more readings than this.
constexpr int EP_MAX_READINGS_PER_SET = 255;
// Two values with no key that the endpointer reads; both are printed with the settings.
constexpr int EP_BARGE_IN_MIN_NOISE_FLOOR = 10;
constexpr int EP_BARGE_IN_DIVIDE_NUM = 4;
// The band analysis works on blocks of this many samples.
constexpr int EP_BLOCK_SIZE = 16;

// One field per key of the "ep." family, with the value used when the configuration has none.
struct EpSettings {
  float start_seconds = 0.3f;
  float end_seconds = 0.35f;
  float additional_start_silence = 0.3f;
  float additional_end_silence = 0.3f;
  float energy_preemphasis = 0.95f;  // read and printed only
  float dc_offset_num_samples = 65536.0f;
  int frame_rate = 50;
  int noise_period = 10;  // tenths of a second
  int percentile = 20;
  int threshold_snr = 10;
  int barge_in_initial_noise_floor = 50;
  int barge_in_low_freq_weight = 7;
  int barge_in_high_freq_weight = 3;
  int barge_in_min_vote_score = 25;
  float barge_in_prompt_adjustment_ratio = 0.0f;
  int barge_in_prompt_return_path_db = -15;
  int dont_average_percentile = 0;
  int verbosity = 0;
  int use_percentage = 1;
  float start_percentage = 0.15f;
  float end_percentage = 1.0f;
  float additional_start_percentage = 0.3f;
  int stricter_until_num_utt = 0;
  float min_prob_passed = 1.0f;
  int use_voice_histogram = 1;
  int voice_threshold = 5;
  int in_speech_voice_threshold = 9;
  int voice_percentile = 50;
  int voice_votes_required = 3;
  int voice_count_votes_upto = 3;
  float voice_histogram_filter_coeff = 1.0f;
  int initial_voice_bin = 30;
  float initial_voice_count = 15.0f;
  int spectral_match_threshold = 90;
  int max_frame_zcr = 1000;
  int min_frame_zcr = 0;
  int min_pitch_period = 0;
  float pitch_period_xcorr = 0.5f;
  int high_low_energy_ratio = -999;
  int provide_speech_prob = 0;
};

enum EpState { EP_WAITING_FOR_START = 0, EP_IN_SPEECH = 1, EP_ENDED = 2 };

// Filled by every call of EpEndpointLinearSamples. The two sample pointers stay valid only until
// the next call: backup_samples points into the endpointer's history, main_samples into the
// caller's samples.
struct EpResult {
  int32_t start_found;
  int32_t start_index;
  int32_t safe_start_index;
  const int16_t *backup_samples;
  int32_t backup_count;
  const int16_t *main_samples;
  int32_t main_count;
  int32_t end_found;
  int32_t end_index;
  int32_t safe_end_index;
};

struct EpStruct {
  char tag[9];  // "EpStruct" while valid
  EpSettings settings;

  // Derived at creation (the frame counts and the window again when a duration changes).
  int sampling_rate;
  int samples_per_frame;
  int nfrs_needed_for_start;
  int nframes_needed_for_end;
  int status_window;
  int readings_per_set;
  int full_weight_count;
  int fft_size;

  // Per utterance.
  EpState state;
  int current_index;
  int cons_high_frames;
  int low_frames;
  float *speech_status;  // newest of the status window last
  int speech_status_capacity;
  int num_utt_processed;
  int16_t *sample_buffer;  // history while waiting; allocated at its first use
  int sample_buffer_capacity;
  int sample_buffer_num;
  float *frame_speech_prob;  // only with "ep.ProvideSpeechProb" 1
  int frame_speech_prob_capacity;
  int nframe_speech_prob_stored;

  // Frame analysis.
  float *frame_buffer;
  int frame_fill;
  float *prompt_frame_buffer;
  float *previous_frame_buffer;
  float *previous_spectrum;  // fft_size / 2 bins
  int previous_spectrum_index;
  float *spectrum_work;      // fft_size floats, the transform's work array
  float *current_spectrum;   // fft_size / 2 bins
  float *recomputed_spectrum;  // fft_size / 2 bins
  float *double_frame_buffer;  // 2 frames and a zeroed margin; only with a pitch test
  float dc_offset;
  int current_db[EP_NUM_BANDS];
  int noise_floor[EP_NUM_BANDS];
  int percentile_db[EP_NUM_BANDS];
  int previous_noise_floor[EP_NUM_BANDS];
  int vote_weight[EP_NUM_BANDS];
  int prompt_db[EP_NUM_BANDS];
  int old_snr[EP_NUM_BANDS];
  int voice_db_array[EP_NUM_BANDS];
  int barge_in;
  int vote_score_needed;
  uint8_t noise_histogram[EP_NUM_NOISE_SETS][EP_NUM_DB_BINS][EP_NUM_BANDS];
  int current_noise_set;
  int readings_in_set;
  int completed_noise_sets;
  float voice_histogram[EP_NUM_DB_BINS][EP_NUM_BANDS];

  char *message_buffer;
  int message_buffer_size;
};
