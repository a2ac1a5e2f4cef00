/*
 * Turns the measurements held by an AudioCheck into one block of text. Each figure is fetched by
 * its parameter name, with 0 standing in for one that cannot be read, and the two speech shares
 * are computed from sample counts. Formatting runs under a fixed locale for the calling thread and
 * puts the earlier locale back afterwards.
 */
#include "client/requests/audio_check_summary.h"

#include <cstdarg>
#include <cstdio>

#include "audio/audio_check.h"
#include "utilities/c_locale.h"
#include "utilities/voxira_status.h"

namespace {

int Int(AudioCheck *check, const char *name) {
  int value = 0;
  // The value is reset on failure, so a partly written output cannot reach the summary.
  if (AudioCheckGetIntParameter(check, name, &value) != VOXIRA_OK) value = 0;
  return value;
}

double Float(AudioCheck *check, const char *name) {
  float value = 0;
  if (AudioCheckGetFloatParameter(check, name, &value) != VOXIRA_OK) value = 0;
  return value;
}

// No samples of either kind is no speech at all.
double Percent(int part, int other) {
  // Converting before the addition keeps two large counts from overflowing int.
  double total = static_cast<double>(part) + other;
  // 300 speech and 100 silence samples give 100.0 * 300 / 400 = 75.
  return total == 0 ? 0.0 : 100.0 * part / total;
}

const char *TruncationName(int value) {
  static const char *const kNames[] = {"NONE", "START", "END", "BOTH"};
  // The range test must match the table length; a code outside 0 to 3 gives UNKNOWN instead of
  // reading past the table.
  return value >= 0 && value < 4 ? kNames[value] : "UNKNOWN";
}

const char *LevelName(int value) {
  static const char *const kNames[] = {"NORMAL", "TOO_LOW", "TOO_HIGH"};
  return value >= 0 && value < 3 ? kNames[value] : "UNKNOWN";
}

// Decimal points stay points whatever locale the host has set.
__attribute__((format(printf, 1, 2))) std::string FormatC(const char *format, ...) {
  // uselocale changes only the calling thread, so other threads of the host keep their locale.
  locale_t previous = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
  // The size plus one lets vsnprintf write its terminator onto the null that std::string already
  // keeps at its end. A negative length, meaning a format error, leaves the text empty.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  uselocale(previous);
  return text;
}

}  // namespace

std::string RtRecAudioCheckSummary(AudioCheck *check) {
  // An unreadable flag also counts as 0, so it leads to this message too.
  if (Int(check, "audiocheck.valid") == 0) return "Audio status not available!";
  int seg_speech = Int(check, "audiocheck.num_samples_speech_seg");
  int seg_silence = Int(check, "audiocheck.num_samples_silence_seg");
  int ep_speech = Int(check, "audiocheck.num_samples_speech_ep");
  int ep_silence = Int(check, "audiocheck.num_samples_silence_ep");
  return FormatC(
      "Truncation= %s, Level= %s, RMS= %.2f, SNR= %.2f\n\tDuration= %.2f, Max= %d, Min= %d, DC_offset= %d\n\t"
      "Num_Clipped= %d, Num_Samples= %d\n\tSegSpeechSamples=%d, SegSilenceSamples=%d, %%SegSpeech=%.2f\n\t"
      "SegSpeechRMS=%.2f, SegNoiseRMS=%.2f, SegSNR=%.2f\n\tEpSpeechSamples=%d, EpSilenceSamples=%d, "
      "%%EpSpeech=%.2f\n\tEp_S+N_RMS=%.2f, Ep_N_RMS=%.2f, EpSNR=%.2f",
      TruncationName(Int(check, "audiocheck.truncation")), LevelName(Int(check, "audiocheck.level")),
      Float(check, "audiocheck.RMS"), Float(check, "audiocheck.SNR"), Float(check, "audiocheck.duration"),
      Int(check, "audiocheck.max_sample_value"), Int(check, "audiocheck.min_sample_value"),
      Int(check, "audiocheck.dc_offset"), Int(check, "audiocheck.num_clipped"), Int(check, "audiocheck.num_samples"),
      seg_speech, seg_silence, Percent(seg_speech, seg_silence), Float(check, "audiocheck.SpeechSegRMS"),
      Float(check, "audiocheck.SilenceSegRMS"), Float(check, "audiocheck.SegSNR"), ep_speech, ep_silence,
      Percent(ep_speech, ep_silence), Float(check, "audiocheck.SpeechEpRMS"), Float(check, "audiocheck.SilenceEpRMS"),
      Float(check, "audiocheck.EpSNR"));
}
