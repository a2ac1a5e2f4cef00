// The analyser object: creation, reset, frame geometry and the "audiocheck." parameters.
#include "audio/audio_check.h"

#include <atomic>
#include <climits>
#include <cstring>

#include "audio/audio_check_internal.h"
#include "utilities/memory.h"
#include "utilities/voxira_status.h"

namespace {

// Manages the lifetime of one AudioCheck and gives access by name to its settings and results.
// AudioCheckNew fills the parameter block with defaults and sets the mark that the other entry
// points test before they touch the object. Names are resolved by linear search through tables:
// settings through static tables of member pointers, results through a table built from the object
// on each lookup. The two halves meet in results_valid: creation, reset and setting changes leave
// it 0, AudioCheckAnalyzeBuffer sets it to 1, and the getters hand out stored values only while it
// is set.
constexpr const char *kAccount = "AudioCheck";
constexpr const char *kPrefix = "audiocheck.";

// Fifty milliseconds of audio, with the fraction dropped: 16000 gives 800 and 11025 gives 551
// (from 551.25).
int noise_window_samples(int sampling_rate) { return static_cast<int>(sampling_rate * 0.05); }

// What a new request starts without: the segmentation and endpointer groups (unset), the noise
// energy and the level meter.
void clear_request_state(AudioCheck *check) {
  // -1 marks an RMS or count as not measured, since a real one cannot be negative; -10.0 is the
  // matching mark for the two ratios, the same value endpointer_group writes when it has no noise
  // to compare with.
  check->speech_seg_rms = -1.0;
  check->silence_seg_rms = -1.0;
  check->num_samples_speech_seg = -1;
  check->num_samples_silence_seg = -1;
  check->seg_snr = -10.0;
  check->speech_ep_rms = -1.0;
  check->silence_ep_rms = -1.0;
  check->num_samples_speech_ep = -1;
  check->num_samples_silence_ep = -1;
  check->ep_snr = -10.0;
  check->noise_energy_sum = 0;
  check->noise_energy_count = 0;
  // The playback thread may be metering at this moment, so these two fields go through atomic
  // references while the rest are plain writes.
  std::atomic_ref<int>(check->level_mean).store(0, std::memory_order_relaxed);
  std::atomic_ref<int64_t>(check->level_num_samples).store(0, std::memory_order_relaxed);
}

// Saturates instead of wrapping, because the speech and silence counts are 64-bit: 3000000000
// comes out as 2147483647.
int clamp_to_int(int64_t v) {
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// A setting: its name and where it lives in the parameter block.
template <typename T>
struct Setting {
  const char *name;
  // A pointer to member rather than an address, so one constant table serves every analyser for
  // both reading and writing.
  T AudioCheckParameters::*field;
};
// The sampling rate has no entry: it changes only through AudioCheckSetFrameParameters, which
// recomputes the noise window length along with it.
const Setting<int> kIntSettings[] = {
    {"audiocheck.clipping_threshold", &AudioCheckParameters::clipping_threshold},
    {"audiocheck.clipping_threshold_num_samples", &AudioCheckParameters::clipping_threshold_num_samples},
    {"audiocheck.minimum_acceptable_max_sample_value", &AudioCheckParameters::minimum_acceptable_max_sample_value},
    {"audiocheck.noise_window_size_samples", &AudioCheckParameters::noise_window_size_samples},
    {"audiocheck.noise_window_size_frames", &AudioCheckParameters::noise_window_size_frames},
    {"audiocheck.window_size", &AudioCheckParameters::window_size},
    {"audiocheck.frame_advance_num_samples", &AudioCheckParameters::frame_advance_num_samples},
    {"audiocheck.trunc_num_frames_begin", &AudioCheckParameters::trunc_num_frames_begin},
    {"audiocheck.trunc_num_frames_end", &AudioCheckParameters::trunc_num_frames_end},
};
const Setting<float> kFloatSettings[] = {
    {"audiocheck.minimum_acceptable_duration", &AudioCheckParameters::minimum_acceptable_duration},
    {"audiocheck.minimum_acceptable_rms", &AudioCheckParameters::minimum_acceptable_rms},
    {"audiocheck.trunc_energy_ratio", &AudioCheckParameters::trunc_energy_ratio},
};

// The field of the named setting; null when none has the name.
template <typename T, std::size_t N>
T *find_setting(const Setting<T> (&settings)[N], AudioCheckParameters *params, const char *name) {
  // The match is exact and case-sensitive. The returned pointer leads into the caller's parameter
  // block, so writing through it changes the setting itself.
  for (const Setting<T> &s : settings) {
    if (std::strcmp(name, s.name) == 0) return &(params->*s.field);
  }
  return nullptr;
}

template <typename T>
struct Result {
  const char *name;
  T value;
};

// A result by name, else a setting by name; false for neither.
template <typename T, std::size_t N, typename S, std::size_t M>
bool find_value(const Result<T> (&results)[N], const Setting<S> (&settings)[M], AudioCheck *c, const char *name,
                T *value) {
  // Results are searched first and would win if a setting had the same name. When neither table
  // matches, the out value is left untouched.
  for (const Result<T> &r : results) {
    if (std::strcmp(name, r.name) == 0) {
      *value = r.value;
      return true;
    }
  }
  if (const S *field = find_setting(settings, &c->params, name)) {
    *value = *field;
    return true;
  }
  return false;
}

// Integer results, readable after an analysis.
bool int_result(AudioCheck *c, const char *name, int64_t *value) {
  // The values are copied here whether or not an analysis has run, so the caller must test
  // results_valid before handing one out.
  const Result<int64_t> results[] = {
      {"audiocheck.max_sample_value", c->max_sample_value},
      {"audiocheck.abs_max_sample_value", c->abs_max_sample_value},
      {"audiocheck.min_sample_value", c->min_sample_value},
      {"audiocheck.num_samples", c->num_samples},
      {"audiocheck.num_clipped", c->num_clipped},
      {"audiocheck.num_samples_speech_seg", c->num_samples_speech_seg},
      {"audiocheck.num_samples_silence_seg", c->num_samples_silence_seg},
      {"audiocheck.num_samples_speech_ep", c->num_samples_speech_ep},
      {"audiocheck.num_samples_silence_ep", c->num_samples_silence_ep},
      {"audiocheck.truncation", c->truncation},
      {"audiocheck.begin_truncation", c->begin_truncation},
      {"audiocheck.end_truncation", c->end_truncation},
      {"audiocheck.level", c->level},
      {"audiocheck.level_too_low", c->level_too_low},
      {"audiocheck.level_too_high", c->level_too_high},
      {"audiocheck.dc_offset", c->dc_offset},
      {"audiocheck.valid", c->results_valid},
  };
  return find_value(results, kIntSettings, c, name, value);
}

bool float_result(AudioCheck *c, const char *name, double *value) {
  const Result<double> results[] = {
      {"audiocheck.RMS", c->rms},
      {"audiocheck.SpeechSegRMS", c->speech_seg_rms},
      {"audiocheck.SilenceSegRMS", c->silence_seg_rms},
      {"audiocheck.SpeechEpRMS", c->speech_ep_rms},
      {"audiocheck.SilenceEpRMS", c->silence_ep_rms},
      {"audiocheck.SNR", c->snr},
      {"audiocheck.SegSNR", c->seg_snr},
      {"audiocheck.EpSNR", c->ep_snr},
      {"audiocheck.duration", c->duration},
  };
  return find_value(results, kFloatSettings, c, name, value);
}

template <typename T, std::size_t N>
int set_setting(const Setting<T> (&settings)[N], AudioCheck *check, const char *name, T value) {
  // The value type selects the table, so a float setting's name passed to the integer setter is
  // not found and gives VOXIRA_PARAMETER_NOT_SET.
  T *field = find_setting(settings, &check->params, name);
  if (field == nullptr) return VOXIRA_PARAMETER_NOT_SET;
  *field = value;
  // The stored results were computed with the old value, so they are withheld until the next
  // analysis. The new value is not range-checked here; AudioCheckAnalyzeBuffer refuses a window
  // geometry it cannot measure.
  check->results_valid = 0;
  return VOXIRA_OK;
}

// Separates a foreign name (VOXIRA_UNKNOWN_PARAMETER) from an unhandled one under this prefix
// (VOXIRA_PARAMETER_NOT_SET). A name shorter than the prefix already differs at its terminator.
bool has_prefix(const char *name) { return std::strncmp(name, kPrefix, std::strlen(kPrefix)) == 0; }

}  // namespace

AudioCheck *AudioCheckNew(int sampling_rate, int window_size, int frame_advance, int *status) {
  if (status == nullptr) return nullptr;
  *status = VOXIRA_ERROR;
  if (sampling_rate < 1) return nullptr;
  // The code relies on zeroed memory: the work arrays must start null with capacity 0 so that the
  // first analysis allocates them, and results_valid must start at 0. Neither is set below.
  auto *check = static_cast<AudioCheck *>(CALLOC(1, sizeof(AudioCheck), kAccount));
  if (check == nullptr) return nullptr;
  check->params.clipping_threshold = 32000;
  check->params.clipping_threshold_num_samples = 5;
  check->params.minimum_acceptable_max_sample_value = 4000;
  check->params.minimum_acceptable_rms = 100.0f;
  check->params.minimum_acceptable_duration = 1.0f;
  check->params.noise_window_size_samples = noise_window_samples(sampling_rate);
  // The noise search adds one, so 10 means a stretch of 11 frame advances: 1760 samples for an
  // advance of 160.
  check->params.noise_window_size_frames = 10;
  check->params.window_size = window_size;
  check->params.frame_advance_num_samples = frame_advance;
  check->params.trunc_num_frames_begin = 5;
  check->params.trunc_num_frames_end = 5;
  // Places the truncation threshold a tenth of the way from the quietest window to the loudest:
  // with RMS values of 100 and 1100 it lies at 200.
  check->params.trunc_energy_ratio = 0.1f;
  check->params.sampling_rate = sampling_rate;
  // No verdict yet. clear_request_state leaves the verdicts alone, so they need their own start
  // value.
  check->level = check->level_too_low = check->level_too_high = -1;
  check->truncation = check->begin_truncation = check->end_truncation = -1;
  clear_request_state(check);
  check->valid_mark = AUDIO_CHECK_VALID;
  *status = VOXIRA_OK;
  return check;
}

int AudioCheckDelete(AudioCheck *check) {
  if (!audio_check_is_valid(check)) return VOXIRA_ERROR;
  // These three arrays belong to the analyser and are kept between analyses; the sample buffers
  // belong to the callers.
  FREE(check->window_rms);
  FREE(check->sorted_window_rms);
  FREE(check->block_prefix);
  check->valid_mark = 0;
  FREE(check);
  return VOXIRA_OK;
}

int AudioCheckReset(AudioCheck *check) {
  if (!audio_check_is_valid(check)) return VOXIRA_ERROR;
  // Figures such as the overall RMS and the verdicts keep their old values; this flag alone hides
  // them. Settings and work arrays survive the reset.
  check->results_valid = 0;
  clear_request_state(check);
  return VOXIRA_OK;
}

int AudioCheckSetFrameParameters(AudioCheck *check, int sampling_rate, int window_size, int frame_advance) {
  if (!audio_check_is_valid(check) || sampling_rate < 1) return VOXIRA_ERROR;
  check->params.sampling_rate = sampling_rate;
  // Replaces any value set earlier under "audiocheck.noise_window_size_samples".
  check->params.noise_window_size_samples = noise_window_samples(sampling_rate);
  check->params.window_size = window_size;
  check->params.frame_advance_num_samples = frame_advance;
  check->results_valid = 0;
  return VOXIRA_OK;
}

int AudioCheckSetIntParameter(AudioCheck *check, const char *name, int value) {
  if (!audio_check_is_valid(check) || name == nullptr) return VOXIRA_ERROR;
  if (!has_prefix(name)) return VOXIRA_UNKNOWN_PARAMETER;
  return set_setting(kIntSettings, check, name, value);
}

int AudioCheckSetFloatParameter(AudioCheck *check, const char *name, float value) {
  if (!audio_check_is_valid(check) || name == nullptr) return VOXIRA_ERROR;
  if (!has_prefix(name)) return VOXIRA_UNKNOWN_PARAMETER;
  return set_setting(kFloatSettings, check, name, value);
}

int AudioCheckGetIntParameter(AudioCheck *check, const char *name, int *value) {
  // Done before any check, so every failure below leaves 0 in the out value.
  if (value != nullptr) *value = 0;
  if (!audio_check_is_valid(check) || name == nullptr || value == nullptr) return VOXIRA_ERROR;
  if (!has_prefix(name)) return VOXIRA_UNKNOWN_PARAMETER;
  // The LED scale answers at any time; the red count's name ends with a dot.
  const struct {
    const char *name;
    int value;
  } leds[] = {{"audiocheck.NumLEDs", AUDIO_CHECK_NUM_LEDS},
              {"audiocheck.NumGreenLEDs", AUDIO_CHECK_NUM_GREEN_LEDS},
              {"audiocheck.NumOrangeLEDs", AUDIO_CHECK_NUM_ORANGE_LEDS},
              {"audiocheck.NumRedLEDs.", AUDIO_CHECK_NUM_RED_LEDS}};
  for (const auto &led : leds) {
    if (std::strcmp(name, led.name) == 0) {
      *value = led.value;
      return VOXIRA_OK;
    }
  }
  // These names are in neither table, so they are recognised here to keep them from being reported
  // as not set.
  bool suggestion = std::strcmp(name, "audiocheck.suggested_volume_1") == 0 ||
                    std::strcmp(name, "audiocheck.suggested_volume_2") == 0 ||
                    std::strcmp(name, "audiocheck.suggested_volume_3") == 0;
  int64_t result = 0;
  if (!suggestion && !int_result(check, name, &result)) return VOXIRA_PARAMETER_NOT_SET;
  // Tested after the lookup, so an unhandled name gives VOXIRA_PARAMETER_NOT_SET even before an
  // analysis. Settings pass through here as well: one that was just changed cannot be read back
  // until the next analysis completes.
  if (!check->results_valid) return VOXIRA_OUT_OF_SEQUENCE_CALL;
  // The suggested volumes are computed and printed but never handed out.
  if (suggestion) return VOXIRA_VALUE_NOT_STRUCTURE;
  *value = clamp_to_int(result);
  return VOXIRA_OK;
}

int AudioCheckGetFloatParameter(AudioCheck *check, const char *name, float *value) {
  if (value != nullptr) *value = 0.0f;
  if (!audio_check_is_valid(check) || name == nullptr || value == nullptr) return VOXIRA_ERROR;
  if (!has_prefix(name)) return VOXIRA_UNKNOWN_PARAMETER;
  double result = 0.0;
  if (!float_result(check, name, &result)) return VOXIRA_PARAMETER_NOT_SET;
  // As in the integer getter, this holds for settings as well as results.
  if (!check->results_valid) return VOXIRA_OUT_OF_SEQUENCE_CALL;
  *value = static_cast<float>(result);
  return VOXIRA_OK;
}
