/*
 * Builds an endpointer from a configuration by starting with the built-in settings and overwriting
 * the ones the configuration names. A table ties each accepted key to one EpSettings field through
 * a member pointer, so the reading loop needs no code per key. EpInitialize checks the sampling
 * rate, runs EpReadConfiguration when there is a configuration, and hands the resulting settings
 * to EpInitializeWithSettings. A failed check or read ends in a null endpointer before any record
 * is created.
 */
#include "audio/endpointer.h"

#include <cstring>

#include "utilities/config.h"
#include "utilities/call_failure.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// Exactly one of the two member pointers is set in each entry, and it decides whether the value is
// fetched as an integer or as a float. The reader tests int_field first and takes a null there to
// mean that float_field is usable, so an entry with both null would be dereferenced.
struct KeyInfo {
  const char *name;
  int EpSettings::*int_field;
  float EpSettings::*float_field;
};

// The 40 keys of the "ep." family.
constexpr KeyInfo kKeys[] = {
    {"ep.StartSeconds", nullptr, &EpSettings::start_seconds},
    {"ep.EndSeconds", nullptr, &EpSettings::end_seconds},
    {"ep.AdditionalStartSilence", nullptr, &EpSettings::additional_start_silence},
    {"ep.AdditionalEndSilence", nullptr, &EpSettings::additional_end_silence},
    {"ep.EnergyPreemphasis", nullptr, &EpSettings::energy_preemphasis},
    {"ep.DcOffsetNumSamples", nullptr, &EpSettings::dc_offset_num_samples},
    {"ep.FrameRate", &EpSettings::frame_rate, nullptr},
    {"ep.NoisePeriod", &EpSettings::noise_period, nullptr},
    {"ep.Percentile", &EpSettings::percentile, nullptr},
    {"ep.ThresholdSnr", &EpSettings::threshold_snr, nullptr},
    {"ep.BargeInInitialNoiseFloor", &EpSettings::barge_in_initial_noise_floor, nullptr},
    {"ep.BargeInLowFreqWeight", &EpSettings::barge_in_low_freq_weight, nullptr},
    {"ep.BargeInHighFreqWeight", &EpSettings::barge_in_high_freq_weight, nullptr},
    {"ep.BargeInMinVoteScore", &EpSettings::barge_in_min_vote_score, nullptr},
    {"ep.BargeInPromptAdjustmentRatio", nullptr, &EpSettings::barge_in_prompt_adjustment_ratio},
    {"ep.BargeInPromptReturnPathDB", &EpSettings::barge_in_prompt_return_path_db, nullptr},
    {"ep.DontAveragePercentile", &EpSettings::dont_average_percentile, nullptr},
    {"ep.Verbosity", &EpSettings::verbosity, nullptr},
    {"ep.UsePercentage", &EpSettings::use_percentage, nullptr},
    {"ep.StartPercentage", nullptr, &EpSettings::start_percentage},
    {"ep.EndPercentage", nullptr, &EpSettings::end_percentage},
    {"ep.AdditionalStartPercentage", nullptr, &EpSettings::additional_start_percentage},
    {"ep.StricterUntilNumUtt", &EpSettings::stricter_until_num_utt, nullptr},
    {"ep.MinProbPassed", nullptr, &EpSettings::min_prob_passed},
    {"ep.UseVoiceHistogram", &EpSettings::use_voice_histogram, nullptr},
    {"ep.VoiceThreshold", &EpSettings::voice_threshold, nullptr},
    {"ep.InSpeechVoiceThreshold", &EpSettings::in_speech_voice_threshold, nullptr},
    {"ep.VoicePercentile", &EpSettings::voice_percentile, nullptr},
    {"ep.VoiceVotesRequired", &EpSettings::voice_votes_required, nullptr},
    {"ep.VoiceCountVotesUpto", &EpSettings::voice_count_votes_upto, nullptr},
    {"ep.VoiceHistogramFilterCoeff", nullptr, &EpSettings::voice_histogram_filter_coeff},
    {"ep.InitialVoiceBin", &EpSettings::initial_voice_bin, nullptr},
    {"ep.InitialVoiceCount", nullptr, &EpSettings::initial_voice_count},
    {"ep.SpectralMatchThreshold", &EpSettings::spectral_match_threshold, nullptr},
    {"ep.MaxFrameZCR", &EpSettings::max_frame_zcr, nullptr},
    {"ep.MinFrameZCR", &EpSettings::min_frame_zcr, nullptr},
    {"ep.MinPitchPeriod", &EpSettings::min_pitch_period, nullptr},
    {"ep.PitchPeriodXcorr", nullptr, &EpSettings::pitch_period_xcorr},
    {"ep.HighLowEnergyRatio", &EpSettings::high_low_energy_ratio, nullptr},
    {"ep.ProvideSpeechProb", &EpSettings::provide_speech_prob, nullptr},
};
// Stops the build when a key is added or removed without adjusting the count.
static_assert(sizeof kKeys / sizeof kKeys[0] == 40);

// Compares the full name, "ep." prefix included, and is case-sensitive. The result points into the
// static table, so it needs no release.
const KeyInfo *find_key(const char *name) {
  for (const KeyInfo &key : kKeys)
    if (std::strcmp(key.name, name) == 0) return &key;
  return nullptr;
}

}  // namespace

// Values are stored as they are read, so after a failure the settings hold a mixture of new and
// earlier values and should be discarded. A null argument counts as success and changes nothing.
int EpReadConfiguration(VoxiraConfig *config, EpSettings *settings) {
  const char *fn = "epReadConfiguration";
  if (!config || !settings) return VOXIRA_OK;
  // Position in the parameter list; it has to live outside the loop because it is passed by
  // address to successive list calls.
  int index = 0;
  char name[1024];
  for (;;) {
    int status = VoxiraConfigGetParameterList(config, "ep", 0, &index, name, static_cast<int>(sizeof name));
    // The end of the list is the normal way out, so it is tested before other statuses are treated
    // as failures.
    if (status == VOXIRA_END_OF_PARAM_LIST) break;
    if (status != VOXIRA_OK) {
      report_call_failure(fn, "VoxiraConfigGetParameterList", status);
      return status;
    }
    const KeyInfo *key = find_key(name);
    if (!key) {
      report_nonfatal_error(fn, "Unknown EP parameter = \"%s\".\n", name);
      // An unknown key fails the whole read, so a misspelt setting cannot pass unnoticed with its
      // default in force.
      return VOXIRA_UNKNOWN_PARAMETER;
    }
    if (key->int_field) {
      int value = 0;
      status = VoxiraConfigGetIntParameter(config, name, &value);
      if (status == VOXIRA_OK) settings->*(key->int_field) = value;
    } else {
      float value = 0.0f;
      status = VoxiraConfigGetFloatParameter(config, name, &value);
      if (status == VOXIRA_OK) settings->*(key->float_field) = value;
    }
    if (status != VOXIRA_OK) {
      report_nonfatal_error(fn, "Configuration error when getting EP parameter = \"%s\".\n", name);
      return status;
    }
  }
  return VOXIRA_OK;
}

EpStruct *EpInitialize(VoxiraConfig *config, int sampling_rate) {
  if (!ep_check_sampling_rate(sampling_rate)) return nullptr;
  // Supplies the values that remain in force for keys the configuration does not mention.
  EpSettings settings;
  if (config && EpReadConfiguration(config, &settings) != VOXIRA_OK) {
    report_nonfatal_error("EpInitialize", "epReadConfiguration() failed!\n");
    return nullptr;
  }
  return EpInitializeWithSettings(settings, sampling_rate);
}
