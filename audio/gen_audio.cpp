/*
 * Wraps one audio provider in a layer that reads the configuration, opens the provider and then
 * guards it with two small state records, one for recording and one for playback. AudioInitialize
 * drives the opening: AudioReadParameters fills the struct and the argument pairs, the provider is
 * created from them, and the remaining settings are pushed afterwards because they need an open
 * provider. Start, read, write and stop calls check the state before they reach the provider, and
 * most state changes wait for its success. The remaining calls forward to the provider, read or
 * set a stored field, or give a fixed answer. AudioTerminate releases everything, including after
 * a failed opening.
 */
#include "audio/gen_audio.h"

#include <locale.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/audio_format.h"
#include "utilities/c_locale.h"
#include "utilities/config.h"
#include "utilities/call_failure.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/string_utils.h"

namespace {

// Account label passed to CALLOC for the layer's own allocation.
constexpr const char *kAccount = "GenAudio";

// Callers use the checked pointers straight after this call, so they rely on it not coming back
// when the condition is false.
void Require(bool condition, const char *function) {
  if (!condition) report_fatal_error(function, "Missing audio layer, buffer or out pointer.\n");
}

// A count of 0 is treated as a caller's mistake and not as an empty transfer, so callers with
// nothing to read or write must not make the call.
void RequireCounts(int max_count, int sample_size, const char *function) {
  if (max_count < 1 || sample_size < 1) {
    report_fatal_error(function, "Sample count %d and sample size %d must be at least 1.\n", max_count, sample_size);
  }
}

const char *StatusName(int status) { return VoxiraStatusMessage(status); }

// "%f" whatever locale the host has set.
std::string FormatFloat(float value) {
  // 64 bytes hold any float: the largest has 39 digits before the point, and with a sign, the
  // point, six decimals and the terminator that makes 48.
  char text[64];
  locale_t c_locale = CLocale();
  // uselocale changes the locale of the calling thread only, so other threads keep theirs. A zero
  // in previous means that no switch took place, either because there was no C locale to switch to
  // or because the switch failed.
  locale_t previous = c_locale != static_cast<locale_t>(0) ? uselocale(c_locale) : static_cast<locale_t>(0);
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  // The thread's earlier locale has to come back before returning, or the host's later formatting
  // on this thread would change.
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  return text;
}

std::string FormatInt(int value) { return std::to_string(value); }

// Appends a (name, value) pair; false when the array cannot grow (it stays the caller's).
bool AppendPair(GenAudio *audio, const char *name, const char *value) {
  // Name and value go in as two separate elements, so the array keeps its order of name, value,
  // name, value. The pointer is stored after each append because growing may move the array. If
  // the second append fails, the name stays without a value, and callers must give up on the
  // array.
  for (const char *text : {name, value}) {
    char **grown = StringArrayAppend(text, audio->provider_arguments);
    if (grown == nullptr) return false;
    audio->provider_arguments = grown;
  }
  return true;
}

// Visits every parameter matching the pattern: 0 at the end of the list, else the failure.
template <typename Visit>
int VisitParameters(VoxiraConfig *config, const char *pattern, const char *caller, Visit visit) {
  // The cursor of the walk: it starts at 0 and is passed by address, so each call carries on from
  // where the last one stopped.
  int index = 0;
  char name[kGenAudioTextSize];
  for (;;) {
    int status = VoxiraConfigGetParameterList(config, pattern, 0, &index, name, sizeof name);
    // Running out of names is the normal end, so it becomes success. A pattern that matches
    // nothing therefore also succeeds.
    if (status == VOXIRA_END_OF_PARAM_LIST) return VOXIRA_OK;
    if (status != VOXIRA_OK) {
      report_nonfatal_error(caller, "VoxiraConfigGetParameterList(\"%s\") failed because \"%s\"\n", pattern,
                            StatusName(status));
      return status;
    }
    // The first failure of the visitor ends the walk and is returned unchanged. Names visited
    // before it have already had their effect.
    status = visit(name);
    if (status != VOXIRA_OK) return status;
  }
}

int ReadText(VoxiraConfig *config, const char *name, char *buffer, const char *caller) {
  // The size is fixed here and not passed in, so the caller's buffer must have at least
  // kGenAudioTextSize bytes.
  int status = VoxiraConfigGetStringParameter(config, name, buffer, kGenAudioTextSize);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(caller, "VoxiraConfigGetStringParameter(\"%s\") failed because \"%s\"\n", name,
                          StatusName(status));
  }
  return status;
}

int ReadInt(VoxiraConfig *config, const char *name, int *value, const char *caller) {
  // The value is written straight to the caller's variable, which for AudioReadParameters is a
  // field of the layer.
  int status = VoxiraConfigGetIntParameter(config, name, value);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(caller, "VoxiraConfigGetIntParameter(\"%s\") failed because \"%s\"\n", name,
                          StatusName(status));
  }
  return status;
}

// Sends a text setting when the configuration has it; true when it was sent.
bool SendText(GenAudio *audio, VoxiraConfig *config, const char *name) {
  char value[kGenAudioTextSize];
  // A failed lookup is silent, because these settings are optional. The result tells only that the
  // value was handed over, not whether the provider accepted it.
  if (VoxiraConfigGetParameterAsString(config, name, value, sizeof value) != VOXIRA_OK) return false;
  AudioProviderSetAttribute(audio->provider, name, value);
  return true;
}

void SendInt(GenAudio *audio, VoxiraConfig *config, const char *name, bool as_bool) {
  int value = 0;
  if (VoxiraConfigGetIntParameter(config, name, &value) != VOXIRA_OK) return;
  // With as_bool, any nonzero number becomes "TRUE" and 0 becomes "FALSE"; otherwise the digits
  // are sent, so 5 gives "TRUE" in one case and "5" in the other.
  std::string text = as_bool ? (value ? "TRUE" : "FALSE") : FormatInt(value);
  AudioProviderSetAttribute(audio->provider, name, text.c_str());
}

void SendFloat(GenAudio *audio, VoxiraConfig *config, const char *name) {
  float value = 0;
  // An absent or unreadable value sends nothing, so the initial 0 never reaches the provider as if
  // it had been configured.
  if (VoxiraConfigGetFloatParameter(config, name, &value) != VOXIRA_OK) return;
  AudioProviderSetAttribute(audio->provider, name, FormatFloat(value).c_str());
}

bool InList(const char *name, const char *const *list) {
  // The walk stops at the null entry, so each list passed in must end with nullptr. The comparison
  // is exact and case matters.
  for (; *list != nullptr; ++list) {
    if (std::strcmp(name, *list) == 0) return true;
  }
  return false;
}

// Settings read as floats and sent as "%f" text: 0.25 goes out as "0.250000". A name belongs in
// just one of the two lists, since this one is searched first and would win. Any "ep." name in
// neither list makes AudioEpSetParameters fail.
const char *const kEpFloatSettings[] = {
    "ep.AdditionalEndSilence", "ep.AdditionalStartSilence", "ep.DcOffsetNumSamples",
    "ep.StartSeconds", "ep.EndSeconds", "ep.EnergyPreemphasis", "ep.BargeInPromptAdjustmentRatio",
    "ep.StartPercentage", "ep.EndPercentage", "ep.VoiceHistogramFilterCoeff", "ep.InitialVoiceCount", nullptr,
};
// Settings read as integers and sent as plain digits. A new endpointing setting must be added here
// or to the float list before a configuration can use it.
const char *const kEpIntSettings[] = {
    "ep.FrameRate", "ep.NoisePeriod", "ep.Percentile", "ep.ThresholdSnr", "ep.BargeInInitialNoiseFloor",
    "ep.BargeInHighFreqWeight", "ep.BargeInMinVoteScore", "ep.BargeInPromptReturnPathDB",
    "ep.BargeInLowFreqWeight", "ep.DontAveragePercentile", "ep.Verbosity", "ep.UsePercentage",
    "ep.UseVoiceHistogram", "ep.VoiceThreshold", "ep.VoicePercentile", "ep.VoiceVotesRequired",
    "ep.VoiceCountVotesUpto", "ep.SpectralMatchThreshold", "ep.InitialVoiceBin", nullptr,
};

// The step of AudioInitialize that failed: the layer goes, the status comes back.
GenAudio *Fail(GenAudio *audio, int status, int *out_status) {
  // Works at every stage of opening, because the zeroed struct has a null provider until one is
  // open and AudioTerminate skips it then. The struct is gone afterwards, so messages that print
  // its fields must be written before calling this.
  AudioTerminate(audio);
  *out_status = status;
  return nullptr;
}

// Accepted answers of the set operations while opening: done, irrelevant or not supported.
bool SetAccepted(int status) {
  // Lets one configuration serve different providers: one that has no volume control, for example,
  // may answer VOXIRA_NOT_IMPLEMENTED and the opening goes on.
  return status == VOXIRA_OK || status == VOXIRA_IRRELEVANT_PARAMETER || status == VOXIRA_NOT_IMPLEMENTED;
}

}  // namespace

// ---- Opening and closing --------------------------------------------------------------------------

GenAudio *AudioInitialize(VoxiraConfig *config, int *status) {
  static const char *const fn = "AudioInitialize";
  Require(status != nullptr, fn);
  // Zeroed memory already gives the right start for the rest: no provider, empty texts,
  // playback_state GEN_AUDIO_IDLE and recording 0. Only fields with another default are set below.
  auto *audio = static_cast<GenAudio *>(CALLOC(1, sizeof(GenAudio), kAccount));
  if (audio == nullptr) {
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  // Defaults go in before the configuration is read, because AudioReadParameters overwrites just
  // the fields whose names it finds.
  StringNCopy(audio->provider_name, "native", kGenAudioTextSize);
  audio->wanted_format = AudioFormat{0, 0, 0};
  // Volumes use -1 for "not configured", since 0 is a volume that can be asked for.
  audio->input_volume = -1;
  audio->output_volume = -1;
  audio->continuous_update = -1;
  // The array must exist before AudioReadParameters runs, which appends the provider's settings to
  // it.
  audio->provider_arguments = StringArrayNew();
  if (audio->provider_arguments == nullptr) return Fail(audio, VOXIRA_ALLOCATE_FAILED, status);

  int result = VOXIRA_OK;
  // The layer's settings are read from a private copy, which is freed on both the failing and the
  // normal path. The endpointing and echo settings further down use the caller's config, as the
  // copy is gone by then.
  VoxiraConfig *copy = VoxiraConfigCopy(config, &result);
  if (copy == nullptr) {
    report_call_failure(fn, "VoxiraConfigCopy", result);
    return Fail(audio, result, status);
  }
  result = AudioReadParameters(audio, copy, fn);
  if (result != VOXIRA_OK) {
    VoxiraConfigFree(copy);
    return Fail(audio, result, status);
  }
  // From here the struct holds the provider, and AudioTerminate closes it on any later failure.
  audio->provider = AudioProviderInitialize(audio->provider_name, audio->device, &audio->wanted_format,
                                            audio->provider_arguments, &result);
  VoxiraConfigFree(copy);
  if (audio->provider == nullptr) {
    char format[64];
    // An unprintable format becomes an empty string, so that the message below does not print an
    // uninitialized buffer.
    if (AudioFormatConvertToString(&audio->wanted_format, format, sizeof format) == nullptr) format[0] = '\0';
    report_info(fn, "AudioProviderInitialize(\"%s\", %s) failed because \"%s\"\n", audio->provider_name, format,
                StatusName(result));
    return Fail(audio, result, status);
  }

  char text[kGenAudioTextSize];
  // The provider's own name replaces the configured one, and MeantForProvider compares against it
  // from now on. If the provider cannot tell its name, the configured one stays.
  if (AudioProviderGetName(audio->provider, text, sizeof text) == VOXIRA_OK) {
    StringNCopy(audio->provider_name, text, kGenAudioTextSize);
  }
  if (AudioProviderGetDevice(audio->provider, text, sizeof text) == VOXIRA_OK) {
    StringNCopy(audio->device, text, kGenAudioTextSize);
  } else {
    StringNCopy(audio->device, "opaque", kGenAudioTextSize);
  }

  // An empty text means that nothing was configured, so the provider is not called at all.
  if (audio->input_source[0] != '\0') {
    result = AudioProviderSetInputSource(audio->provider, audio->input_source);
    if (!SetAccepted(result)) {
      report_nonfatal_error(fn, "AudioProviderSetInputSource(\"%s\") failed because \"%s\"\n", audio->input_source,
                            StatusName(result));
      return Fail(audio, result, status);
    }
  }
  if (audio->output_destination[0] != '\0') {
    result = AudioProviderSetOutputDestination(audio->provider, audio->output_destination);
    if (!SetAccepted(result)) {
      report_nonfatal_error(fn, "AudioProviderSetOutputDestination(\"%s\") failed because \"%s\"\n",
                            audio->output_destination, StatusName(result));
      return Fail(audio, result, status);
    }
  }
  // Any value from 0 up is sent; a negative one, such as the default -1, leaves the volume alone.
  if (audio->input_volume >= 0) {
    result = AudioProviderSetInputVolume(audio->provider, audio->input_volume);
    if (!SetAccepted(result)) {
      report_nonfatal_error(fn, "AudioProviderSetInputVolume(%d) failed because \"%s\"\n", audio->input_volume,
                            StatusName(result));
      return Fail(audio, result, status);
    }
  }
  if (audio->output_volume >= 0) {
    result = AudioProviderSetOutputVolume(audio->provider, audio->output_volume);
    if (!SetAccepted(result)) {
      report_nonfatal_error(fn, "AudioProviderSetOutputVolume(%d) failed because \"%s\"\n", audio->output_volume,
                            StatusName(result));
      return Fail(audio, result, status);
    }
  }

  int supported = 0;
  // Unlike the set operations above, this query has to succeed: an answer of "not implemented"
  // fails the opening too.
  result = AudioProviderQuerySupportsEndpointing(audio->provider, &supported);
  if (result != VOXIRA_OK) {
    report_nonfatal_error(fn, "AudioProviderQuerySupportsEndpointing() failed because \"%s\"\n", StatusName(result));
    return Fail(audio, result, status);
  }
  if (supported) {
    // A wrong endpointing setting stops the opening, but only with a provider that endpoints
    // itself. With others the "ep." settings are not looked at here.
    result = AudioEpSetParameters(audio, config);
    if (result != VOXIRA_OK) return Fail(audio, result, status);
  }
  // Reuses supported, which is tested only after this query has succeeded.
  result = AudioProviderQuerySupportsEchoCancellation(audio->provider, &supported);
  if (result != VOXIRA_OK) {
    report_nonfatal_error(fn, "AudioProviderQuerySupportsEchoCancellation() failed because \"%s\"\n",
                          StatusName(result));
    return Fail(audio, result, status);
  }
  if (supported) {
    report_info(fn, "EC Supported by AudioProvider -- initializing!\n");
    result = AudioEcSetParameters(audio, config);
    if (result != VOXIRA_OK) return Fail(audio, result, status);
  }
  *status = VOXIRA_OK;
  return audio;
}

// Takes null and a partly opened layer. It does not check for recording or playback in progress;
// the provider is terminated in whatever state it is. The pointer must not be used afterwards.
void AudioTerminate(GenAudio *audio) {
  if (audio == nullptr) return;
  if (audio->provider != nullptr) AudioProviderTerminate(audio->provider);
  StringArrayFree(audio->provider_arguments);
  FREE(audio);
}

int AudioReadParameters(GenAudio *audio, VoxiraConfig *config, const char *caller) {
  // Set again here because this function can also be called without AudioInitialize. The other
  // fields are not reset and keep their values when the configuration does not name them, and
  // provider_arguments must already be a valid array.
  audio->continuous_update = -1;
  // The visitor tries the text fields, then the integer fields, then the format. A known name that
  // cannot be read ends the walk and fails the call.
  int status = VisitParameters(config, "audio.*", caller, [&](const char *name) -> int {
    report_info(caller, "Got parameter \"%s\"\n", name);
    char text[kGenAudioTextSize];
    struct TextField {
      const char *name;
      char *field;
    } texts[] = {{"audio.InputSource", audio->input_source},
                 {"audio.OutputDest", audio->output_destination},
                 {"audio.Device", audio->device},
                 {"audio.Provider", audio->provider_name}};
    for (const TextField &t : texts) {
      if (std::strcmp(name, t.name) != 0) continue;
      int result = ReadText(config, name, text, caller);
      // The value goes through a local buffer, so a failed read leaves the field with its earlier
      // value.
      if (result == VOXIRA_OK) StringNCopy(t.field, text, kGenAudioTextSize);
      return result;
    }
    struct IntField {
      const char *name;
      int *field;
    } ints[] = {{"audio.InputVolume", &audio->input_volume},
                {"audio.OutputVolume", &audio->output_volume},
                {"audio.WriteBargeInWaveforms", &audio->write_barge_in_waveforms},
                {"audio.Debug", &audio->debug},
                {"audio.ContinuousUpdate", &audio->continuous_update}};
    for (const IntField &f : ints) {
      if (std::strcmp(name, f.name) == 0) return ReadInt(config, name, f.field, caller);
    }
    if (std::strcmp(name, "audio.Format") == 0) {
      int result = ReadText(config, name, text, caller);
      if (result == VOXIRA_OK) AudioFormatSetFromString(&audio->wanted_format, text);
      return result;
    }
    // Compares the first 11 characters, the length of "audio.Barge", so every name that begins so
    // gets the milder message.
    if (std::strncmp(name, "audio.Barge", 11) == 0) {
      report_info(caller, "Parameter \"%s\" is handled by barge-in module\n", name);
    } else {
      // An unknown name costs a warning and no more, in contrast to the "ep." settings, where it
      // is an error.
      report_warning(caller, "Ignoring audio parameter \"%s\".\n", name);
    }
    return VOXIRA_OK;
  });
  if (status != VOXIRA_OK) return status;

  // The name starts as "native", so it is empty only when the configuration sets it to an empty
  // text. It must be known before the patterns below can be built.
  if (audio->provider_name[0] == '\0') {
    report_nonfatal_error(caller, "Must specify \"%s\" parameter.\n", "audio.Provider");
    return VOXIRA_PARAMETER_NOT_SET;
  }
  report_info(caller, "Using audio provider \"%s\"\n", audio->provider_name);

  // The second walk depends on the provider chosen in the first. For "native" the patterns are
  // "audio.native." and "native.*". The array has room for four, and pattern_count keeps the
  // unused ones out of the loop.
  std::string patterns[4] = {std::string("audio.") + audio->provider_name + ".",
                             std::string(audio->provider_name) + ".*"};
  int pattern_count = 2;
  // "zerub" also takes the native provider's settings.
  if (std::strcmp(audio->provider_name, "zerub") == 0) {
    // For "zerub" the list becomes "audio.zerub.", "zerub.*", "audio.native.", "native.*", so its
    // own settings come before the native ones in the argument array.
    patterns[pattern_count++] = "audio.native.";
    patterns[pattern_count++] = "native.*";
  }
  for (int i = 0; i < pattern_count; ++i) {
    status = VisitParameters(config, patterns[i].c_str(), caller, [&](const char *name) -> int {
      char value[kGenAudioTextSize];
      int result = ReadText(config, name, value, caller);
      if (result != VOXIRA_OK) return result;
      // The full name is stored, prefix included, and every value is passed as text whatever its
      // type.
      return AppendPair(audio, name, value) ? VOXIRA_OK : VOXIRA_ALLOCATE_FAILED;
    });
    if (status != VOXIRA_OK) return status;
  }
  return VOXIRA_OK;
}

int AudioEpSetParameters(GenAudio *audio, VoxiraConfig *config) {
  static const char *const kRead = "EpReadConfiguration";
  static const char *const fn = "AudioEpSetParameters()";
  // Each setting is sent as soon as it is read, so those before a faulty one have already reached
  // the provider when the call fails. The provider must be open.
  int status = VisitParameters(config, "ep.", kRead, [&](const char *name) -> int {
    std::string text;
    if (InList(name, kEpFloatSettings)) {
      float value = 0;
      if (VoxiraConfigGetFloatParameter(config, name, &value) != VOXIRA_OK) {
        report_nonfatal_error(kRead, "Configuration error when getting EP parameter = \"%s\".\n", name);
        return VOXIRA_ERROR;
      }
      text = FormatFloat(value);
    } else if (InList(name, kEpIntSettings)) {
      int value = 0;
      if (VoxiraConfigGetIntParameter(config, name, &value) != VOXIRA_OK) {
        report_nonfatal_error(kRead, "Configuration error when getting EP parameter = \"%s\".\n", name);
        return VOXIRA_ERROR;
      }
      text = FormatInt(value);
    } else {
      report_nonfatal_error(kRead, "Unknown EP parameter = \"%s\".\n", name);
      return VOXIRA_ERROR;
    }
    // The provider's answer is not examined, so a refused attribute does not fail the call.
    AudioProviderSetAttribute(audio->provider, name, text.c_str());
    return VOXIRA_OK;
  });
  // Every failure of the walk, including one from the parameter list itself, is reported to the
  // caller as VOXIRA_ERROR.
  if (status != VOXIRA_OK) return VOXIRA_ERROR;

  char value[kGenAudioTextSize];
  // From here on the settings are optional: a missing one leads at most to an information message,
  // and the result stays VOXIRA_OK.
  if (VoxiraConfigGetParameterAsString(config, "audio.dialogic.EnableEp", value, sizeof value) == VOXIRA_OK) {
    report_info(fn, "audio.dialogic.EnableEp = %s\n", value);
    AudioProviderSetAttribute(audio->provider, "audio.dialogic.EnableEp", value);
  } else {
    report_info(fn, "audio.dialogic.EnableEp = *FAILED!*\n");
  }
  for (const char *name : {"audio.dialogic.EpBargeInMode", "audio.dialogic.EpReturnEndpointedSpeech",
                           "audio.dialogic.EpRecordBackUp", "audio.dialogic.EpSOSBackup",
                           "audio.dialogic.EnableDTMFDetector"}) {
    SendText(audio, config, name);
  }
  for (const char *name : {"dtmf.NumConsecFrames", "dtmf.FrequencyDrift"}) SendInt(audio, config, name, false);
  int telephony = 0;
  // A failed query counts the same as "no telephony": the port settings are skipped and the call
  // goes on.
  if (AudioProviderQuerySupportsTelephony(audio->provider, &telephony) == VOXIRA_OK && telephony) {
    for (const char *name : {"audio.dialogic.EnableTelephony", "audio.dialogic.PlaybackPort",
                             "audio.dialogic.CallerPort", "audio.dialogic.PromptPort"}) {
      SendText(audio, config, name);
    }
  }
  SendText(audio, config, "audio.dialogic.Antares");
  return VOXIRA_OK;
}

// Reads a fixed list of names instead of walking a pattern, so unknown echo settings go unnoticed
// and the call succeeds whatever is missing. The provider must be open.
int AudioEcSetParameters(GenAudio *audio, VoxiraConfig *config) {
  static const char *const fn = "AudioEcSetParameters()";
  char value[kGenAudioTextSize];
  if (VoxiraConfigGetParameterAsString(config, "audio.dialogic.EnableEchoCancellation", value, sizeof value) ==
      VOXIRA_OK) {
    report_info(fn, "audio.dialogic.EnableEchoCancellation = %s\n", value);
    AudioProviderSetAttribute(audio->provider, "audio.dialogic.EnableEchoCancellation", value);
  } else {
    report_info(fn, "audio.dialogic.EnableEchoCancellation = *FAILED!*\n");
  }
  // Sent as "TRUE" or "FALSE", although the configuration holds a number.
  SendInt(audio, config, "client.KillPlaybackOnBargeIn", true);
  for (const char *name : {"audio.BargeInInputOutputRatio", "audio.BargeInMinOutput", "audio.BargeInLearningDecayConst",
                           "audio.BargeInInputVsExpectedInputRatio"}) {
    SendFloat(audio, config, name);
  }
  SendInt(audio, config, "audio.BargeInNoNLMS", true);
  SendFloat(audio, config, "audio.BargeInExpectedSignalLevel");
  for (const char *name : {"audio.BargeInAdaptFilterOrder", "audio.BargeInReducedFilterOrder",
                           "audio.BargeInReduceFilterAt", "audio.BargeInFilterSufficientlyTrainedAt",
                           "audio.WriteBargeInWaveforms"}) {
    // Reads this setting from the configuration, not from the layer's field, so a value stored by
    // AudioSetWriteBargeInWaveforms does not come through here.
    SendInt(audio, config, name, false);
  }
  for (const char *name : {"audio.dialogic.DebugEchoCancellation", "audio.dialogic.WriteWaveformsPath"}) {
    SendText(audio, config, name);
  }
  return VOXIRA_OK;
}

// ---- Recording ------------------------------------------------------------------------------------

int AudioStartRecording(GenAudio *audio, int *descriptor, int *polling_ms) {
  static const char *const fn = "AudioStartRecording";
  // The outputs are set to -1 right after this check, so a refused start leaves no stale
  // descriptor or polling time with the caller.
  Require(audio != nullptr && descriptor != nullptr && polling_ms != nullptr, fn);
  *descriptor = -1;
  *polling_ms = -1;
  if (audio->recording) {
    report_nonfatal_error(fn, "recording already in progress\n");
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  int status = AudioProviderStartRecording(audio->provider, descriptor, polling_ms);
  // The flag is set only on success, so a failed start can simply be tried again.
  if (status == VOXIRA_OK) audio->recording = 1;
  return status;
}

int AudioReadSamples(GenAudio *audio, void *buffer, int max_count, int sample_size, int *count) {
  static const char *const fn = "AudioReadSamples";
  Require(audio != nullptr && buffer != nullptr && count != nullptr, fn);
  RequireCounts(max_count, sample_size, fn);
  *count = 0;
  if (!audio->recording) {
    report_nonfatal_error(fn, "no recording in progress\n");
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  // The recording state does not change here; the provider's status and count go back as they are,
  // and recording lasts until AudioStopRecording succeeds.
  return AudioProviderReadSamples(audio->provider, buffer, max_count, sample_size, count);
}

int AudioStopRecording(GenAudio *audio) {
  static const char *const fn = "AudioStopRecording";
  Require(audio != nullptr, fn);
  if (!audio->recording) {
    // Stopping twice is harmless: the second call gives a message and VOXIRA_OK without reaching
    // the provider.
    report_info(fn, "no recording in progress\n");
    return VOXIRA_OK;
  }
  int status = AudioProviderStopRecording(audio->provider);
  // After a failed stop the layer still counts as recording, so another stop goes to the provider
  // again.
  if (status == VOXIRA_OK) audio->recording = 0;
  return status;
}

// ---- Playback -------------------------------------------------------------------------------------

int AudioStartPlayback(GenAudio *audio, int *descriptor, int *polling_ms) {
  static const char *const fn = "AudioStartPlayback";
  Require(audio != nullptr && descriptor != nullptr && polling_ms != nullptr, fn);
  *descriptor = -1;
  *polling_ms = -1;
  int done = 0;
  // Asking first moves a playback that has finished from GEN_AUDIO_ALL_WRITTEN to GEN_AUDIO_IDLE.
  // A caller can thus start the next playback without polling for the end of the last one.
  int status = AudioQueryPlaybackDone(audio, &done);
  if (status != VOXIRA_OK) return status;
  // Still not idle means that samples may yet be written or that the provider is still playing.
  // The caller must wait, or end it with AudioKillPlayback.
  if (audio->playback_state != GEN_AUDIO_IDLE) {
    report_nonfatal_error(fn, "playback still in progress\n");
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  status = AudioProviderStartPlayback(audio->provider, descriptor, polling_ms);
  if (status == VOXIRA_OK) audio->playback_state = GEN_AUDIO_STARTED;
  return status;
}

int AudioWriteSamples(GenAudio *audio, const void *buffer, int max_count, int sample_size, int *count) {
  static const char *const fn = "AudioWriteSamples";
  Require(audio != nullptr && buffer != nullptr && count != nullptr, fn);
  RequireCounts(max_count, sample_size, fn);
  *count = 0;
  // Writing is allowed between a start and AudioIndicateAllSamplesWritten. After that, a new
  // playback has to be started first.
  if (audio->playback_state == GEN_AUDIO_IDLE || audio->playback_state == GEN_AUDIO_ALL_WRITTEN) {
    report_nonfatal_error(fn, "playback not in progress\n");
    return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
  // Set before the provider is called, so even a failed write counts as writing, and
  // AudioIndicateAllSamplesWritten will then tell the provider.
  audio->playback_state = GEN_AUDIO_WRITING;
  return AudioProviderWriteSamples(audio->provider, buffer, max_count, sample_size, count);
}

int AudioIndicateAllSamplesWritten(GenAudio *audio) {
  static const char *const fn = "AudioIndicateAllSamplesWritten";
  Require(audio != nullptr, fn);
  // Ends the writing phase. With nothing written the playback is over at once; otherwise it waits
  // in GEN_AUDIO_ALL_WRITTEN until the provider has played everything.
  switch (audio->playback_state) {
    case GEN_AUDIO_STARTED:
      // Nothing was written: the provider need not hear of it.
      audio->playback_state = GEN_AUDIO_IDLE;
      return VOXIRA_OK;
    case GEN_AUDIO_WRITING: {
      int status = AudioProviderIndicateAllSamplesWritten(audio->provider);
      // If the provider fails, the state stays GEN_AUDIO_WRITING, so more samples can be written
      // or the indication repeated.
      if (status == VOXIRA_OK) audio->playback_state = GEN_AUDIO_ALL_WRITTEN;
      return status;
    }
    default:
      report_nonfatal_error(fn, "no playback in progress\n");
      return VOXIRA_OUT_OF_SEQUENCE_CALL;
  }
}

int AudioQueryPlaybackDone(GenAudio *audio, int *done) {
  Require(audio != nullptr && done != nullptr, "AudioQueryPlaybackDone");
  // This is a query that can change the state: the step from GEN_AUDIO_ALL_WRITTEN to
  // GEN_AUDIO_IDLE on a normal finish happens here.
  switch (audio->playback_state) {
    case GEN_AUDIO_IDLE:
      *done = 1;
      return VOXIRA_OK;
    // The only state in which the provider is asked, since playback can finish only once no more
    // samples are to come.
    case GEN_AUDIO_ALL_WRITTEN: {
      int status = AudioProviderQueryPlaybackDone(audio->provider, done);
      if (status == VOXIRA_OK && *done) audio->playback_state = GEN_AUDIO_IDLE;
      return status;
    }
    // Started or writing: the answer is "not done" even if the device has played all it got so
    // far, because the caller may still write more.
    default:
      *done = 0;
      return VOXIRA_OK;
  }
}

int AudioKillPlayback(GenAudio *audio, int *total_written) {
  Require(audio != nullptr && total_written != nullptr, "AudioKillPlayback");
  *total_written = 0;
  // With nothing written in this playback the provider is still told, but its status is dropped
  // and the call succeeds. The layer is idle afterwards in any case.
  if (audio->playback_state == GEN_AUDIO_IDLE || audio->playback_state == GEN_AUDIO_STARTED) {
    AudioProviderKillPlayback(audio->provider, total_written);
    audio->playback_state = GEN_AUDIO_IDLE;
    return VOXIRA_OK;
  }
  int status = AudioProviderKillPlayback(audio->provider, total_written);
  // Once samples were written, only a successful kill makes the layer idle; after a failure the
  // state stays and the kill can be repeated.
  if (status == VOXIRA_OK) audio->playback_state = GEN_AUDIO_IDLE;
  return status;
}

// ---- Forwarding and stored settings ---------------------------------------------------------------

int AudioGetFormat(GenAudio *audio, AudioFormat *format) {
  Require(audio != nullptr && format != nullptr, "AudioGetFormat");
  return AudioProviderGetFormat(audio->provider, format);
}

int AudioGetFormatString(GenAudio *audio, char *buffer, int size) {
  Require(audio != nullptr && buffer != nullptr, "AudioGetFormatString");
  AudioFormat format{0, 0, 0};
  int status = AudioProviderGetFormat(audio->provider, &format);
  if (status != VOXIRA_OK) return status;
  char text[64];
  // The text must be shorter than size to leave room for the terminator: 8 characters need a size
  // of 9. A size of 0 or less counts as 0, so nothing is copied; cast directly, a negative size
  // would become a huge unsigned number and pass the test.
  if (AudioFormatConvertToString(&format, text, sizeof text) != nullptr &&
      std::strlen(text) < static_cast<std::size_t>(size > 0 ? size : 0)) {
    StringNCopy(buffer, text, size);
  }
  return VOXIRA_OK;
}

// Goes straight to the provider. The layer's input_volume field keeps the value from opening, so
// AudioGetInputVolume asks the provider and not the field.
int AudioSetInputVolume(GenAudio *audio, int volume) {
  Require(audio != nullptr, "AudioSetInputVolume");
  return AudioProviderSetInputVolume(audio->provider, volume);
}
int AudioSetOutputVolume(GenAudio *audio, int volume) {
  Require(audio != nullptr, "AudioSetOutputVolume");
  return AudioProviderSetOutputVolume(audio->provider, volume);
}
int AudioGetInputVolume(GenAudio *audio, int *volume) {
  Require(audio != nullptr && volume != nullptr, "AudioGetInputVolume");
  return AudioProviderGetInputVolume(audio->provider, volume);
}
int AudioGetOutputVolume(GenAudio *audio, int *volume) {
  Require(audio != nullptr && volume != nullptr, "AudioGetOutputVolume");
  return AudioProviderGetOutputVolume(audio->provider, volume);
}
// Changes the provider only, and its status is returned as it is: the answers that SetAccepted
// lets pass during opening reach the caller here.
int AudioSetInputSource(GenAudio *audio, const char *source) {
  Require(audio != nullptr && source != nullptr, "AudioSetInputSource");
  return AudioProviderSetInputSource(audio->provider, source);
}
int AudioSetOutputDestination(GenAudio *audio, const char *destination) {
  Require(audio != nullptr && destination != nullptr, "AudioSetOutputDestination");
  return AudioProviderSetOutputDestination(audio->provider, destination);
}
int AudioGetInputSource(GenAudio *audio, char *buffer, int size) {
  Require(audio != nullptr && buffer != nullptr, "AudioGetInputSource");
  return AudioProviderGetInputSource(audio->provider, buffer, size);
}
int AudioGetOutputDestination(GenAudio *audio, char *buffer, int size) {
  Require(audio != nullptr && buffer != nullptr, "AudioGetOutputDestination");
  return AudioProviderGetOutputDestination(audio->provider, buffer, size);
}
int AudioGetDevice(GenAudio *audio, char *buffer, int size) {
  Require(audio != nullptr && buffer != nullptr, "AudioGetDevice");
  return AudioProviderGetDevice(audio->provider, buffer, size);
}
// Asks the provider anew, while the copy in provider_name dates from opening and is what
// MeantForProvider uses.
int AudioGetProviderName(GenAudio *audio, char *buffer, int size) {
  Require(audio != nullptr && buffer != nullptr, "AudioGetProviderName");
  return AudioProviderGetName(audio->provider, buffer, size);
}
int AudioQuerySupportsTelephony(GenAudio *audio, int *supported) {
  Require(audio != nullptr && supported != nullptr, "AudioQuerySupportsTelephony");
  return AudioProviderQuerySupportsTelephony(audio->provider, supported);
}
int AudioQueryCallInProgress(GenAudio *audio, int *in_progress) {
  Require(audio != nullptr && in_progress != nullptr, "AudioQueryCallInProgress");
  return AudioProviderQueryCallInProgress(audio->provider, in_progress);
}
// Stores the value in the layer without telling the provider.
int AudioSetWriteBargeInWaveforms(GenAudio *audio, int value) {
  Require(audio != nullptr, "AudioSetWriteBargeInWaveforms");
  audio->write_barge_in_waveforms = value;
  return VOXIRA_OK;
}
int AudioGetWriteBargeInWaveforms(GenAudio *audio, int *value) {
  Require(audio != nullptr && value != nullptr, "AudioGetWriteBargeInWaveforms");
  *value = audio->write_barge_in_waveforms;
  return VOXIRA_OK;
}
int AudioGetDebug(GenAudio *audio, int *value) {
  Require(audio != nullptr && value != nullptr, "AudioGetDebug");
  *value = audio->debug;
  return VOXIRA_OK;
}
// Gives -1 when the configuration had no such setting, so callers must allow for three cases:
// unset, zero and nonzero.
int AudioGetContinuousUpdate(GenAudio *audio, int *value) {
  Require(audio != nullptr && value != nullptr, "AudioGetContinuousUpdate");
  *value = audio->continuous_update;
  return VOXIRA_OK;
}
// The arguments are still checked, but the buffer is left untouched, so the caller must look at
// the status before reading it.
int AudioGetMonitorFIFO(GenAudio *audio, char *buffer, int) {
  Require(audio != nullptr && buffer != nullptr, "AudioGetMonitorFIFO");
  return VOXIRA_IRRELEVANT_PARAMETER;
}
int AudioGetBargeInSetting(GenAudio *audio, int *value) {
  Require(audio != nullptr && value != nullptr, "AudioGetBargeInSetting");
  *value = 0;
  return VOXIRA_INVALID_OBJECT;
}
int AudioSetBargeInSetting(GenAudio *audio, int) {
  Require(audio != nullptr, "AudioSetBargeInSetting");
  return VOXIRA_INVALID_OBJECT;
}

// ---- Provider attributes by name ------------------------------------------------------------------

namespace {

// True when the name's leading parts are "audio" and the provider's name, or, for "zerub", "audio"
// and "native".
bool MeantForProvider(const GenAudio *audio, const char *name) {
  // The closing dot makes the whole middle part count: for "native", "audio.native.Gain" matches
  // and "audio.native2.Gain" does not.
  std::string prefix = std::string("audio.") + audio->provider_name + ".";
  if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0) return true;
  // 13 is the length of "audio.native." with its closing dot, so the comparison covers just that
  // prefix.
  return std::strcmp(audio->provider_name, "zerub") == 0 && std::strncmp(name, "audio.native.", 13) == 0;
}

}  // namespace

int _internal_AudioSetString_audio_X_X(GenAudio *audio, const char *name, const char *value) {
  static const char *const fn = "_internal_AudioSetString_audio_X_X";
  Require(audio != nullptr && name != nullptr && value != nullptr, fn);
  // The provider receives the full name with its prefix, the same form in which
  // AudioReadParameters collects names at opening.
  if (MeantForProvider(audio, name)) return AudioProviderSetAttribute(audio->provider, name, value);
  report_info(fn, "Parameter \"%s\" not intended for provider \"%s\"\n", name, audio->provider_name);
  return VOXIRA_IRRELEVANT_PARAMETER;
}

int _internal_AudioGetString_audio_X_X(GenAudio *audio, const char *name, char *buffer, int size) {
  static const char *const fn = "_internal_AudioGetString_audio_X_X";
  Require(audio != nullptr && name != nullptr && buffer != nullptr, fn);
  // When the name is meant for another provider, the buffer stays as it was, and only the status
  // tells the caller so.
  if (MeantForProvider(audio, name)) return AudioProviderGetAttribute(audio->provider, name, buffer, size);
  report_info(fn, "Parameter \"%s\" not intended for provider \"%s\"\n", name, audio->provider_name);
  return VOXIRA_IRRELEVANT_PARAMETER;
}
