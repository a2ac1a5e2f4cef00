/*
 * Turns an array of name and value pointers into NativeArguments and holds the value checks behind
 * it. ParseNativeArguments walks the pairs in order, picks a branch by exact name and hands the
 * value to a helper; the integer settings go through ParseWholeInt, and CheckChunkSeconds adds
 * messages and statuses to ParseChunkSeconds. Settings are written during the walk, so a refused
 * value leaves the pairs before it applied. The device name is stored as given, and
 * NativeDeviceToOpen reduces it to a plain name as a separate step.
 */
#include "audio/native_arguments.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/audio_port.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kInit = "AudioProviderInfoNative::Init";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The setting is written only after both checks, so a refused value leaves the earlier volume in
// place. "12a" fails as text and "256" fails the range, both with the same status.
int ParseVolume(const char *which, const char *value, int *volume) {
  int number = 0;
  if (!ParseWholeInt(value, &number)) {
    report_nonfatal_error(kInit, "value for %s (\"%s\") must be an integer 0-255\n", which, value);
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  if (number < 0 || number > 255) {
    report_nonfatal_error(kInit, "Invalid %s of \"%d\". Must be between 0 and 255\n", which, number);
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  *volume = number;
  return VOXIRA_OK;
}

// Accepts any int, not just 0 and 1. It can parse straight into the setting because ParseWholeInt
// leaves its target alone on failure.
int ParseFlag(const char *which, const char *value, int *flag) {
  if (!ParseWholeInt(value, flag)) {
    report_nonfatal_error(kInit, "value for %s (\"%s\") must be an integer\n", which, value);
    return VOXIRA_VALUE_MUST_BE_INT;
  }
  return VOXIRA_OK;
}

}  // namespace

bool ParseWholeInt(const char *text, int *value) {
  if (text == nullptr) return false;
  const char *begin = text;
  while (IsBlank(*begin)) ++begin;
  // std::from_chars accepts a leading minus but not a plus, so a plus is stepped over here.
  if (*begin == '+') ++begin;
  const char *end = begin + std::strlen(begin);
  while (end > begin && IsBlank(end[-1])) --end;
  // Nothing is left for an empty text, for blanks alone or for a lone plus sign.
  if (begin == end) return false;
  int number = 0;
  auto [ptr, ec] = std::from_chars(begin, end, number);
  // The error code catches numbers outside the int range; the pointer check catches text after the
  // digits, as in "12a" or "1.5".
  if (ec != std::errc() || ptr != end) return false;
  *value = number;
  return true;
}

ChunkSecondsCheck ParseChunkSeconds(const char *text, int *chunk_ms) {
  char *end = nullptr;
  // strtod_l reads with the locale it is given, so the process's current locale does not decide
  // the decimal character.
  double seconds = text != nullptr ? strtod_l(text, &end, CLocale()) : 0.0;
  // When no number could be read, strtod_l sets end back to text. Infinities and NaN are refused
  // here too, before the range checks.
  if (text == nullptr || end == text || !std::isfinite(seconds)) return CHUNK_NOT_A_NUMBER;
  if (seconds > 1.0) return CHUNK_TOO_LARGE;
  // Testing the product keeps the truncated result at 1 or more: 0.0009 gives 0.9 and is refused,
  // 0.0255 gives 25.5 and is stored as 25. Zero and negative values end here as well.
  if (seconds * 1000.0 < 1.0) return CHUNK_TOO_SMALL;
  // Short chunks are only warned about: 0.02 is still accepted and stored as 20.
  if (seconds < 0.05) {
    report_warning("AudioProviderInfoNative::Init", "audio.native.InputChunkSeconds works best if greater than 0.05\n");
  }
  *chunk_ms = static_cast<int>(seconds * 1000.0);
  return CHUNK_OK;
}

// The caller passes a status for each kind of refusal, so callers can report the same check with
// different codes. On a refusal chunk_ms keeps its value.
int CheckChunkSeconds(const char *function, const char *value, int *chunk_ms, int not_a_number, int too_large,
                      int too_small) {
  switch (ParseChunkSeconds(value, chunk_ms)) {
    case CHUNK_OK:
      return VOXIRA_OK;
    case CHUNK_NOT_A_NUMBER:
      report_nonfatal_error(function, "value for InputChunkSeconds (\"%s\") must be a float\n", value);
      return not_a_number;
    case CHUNK_TOO_LARGE:
      report_nonfatal_error(function, "value for InputChunkSeconds (\"%s\") must be less than 1.0\n", value);
      return too_large;
    // Leaves the switch for the message below, so that the function ends in a return on every
    // path.
    case CHUNK_TOO_SMALL:
      break;
  }
  report_nonfatal_error(function, "value for InputChunkSeconds (\"%s\") must be at least 0.001\n", value);
  return too_small;
}

std::string NativeDeviceToOpen(const char *device) {
  if (device == nullptr || device[0] == '\0') return "default";
  if (platform_audio_device_name_allowed(device)) return device;
  report_warning(kInit, "audio.Device value \"%s\" is not a plain device name; using \"default\".\n", device);
  return "default";
}

int ParseNativeArguments(char **arguments, NativeArguments *settings) {
  if (arguments == nullptr) return VOXIRA_OK;
  // The array ends at a null name, and each step moves over a name and its value.
  for (char **pair = arguments; pair[0] != nullptr; pair += 2) {
    const char *name = pair[0];
    // A name without a value is handled as if its value were empty, so the branches below can use
    // the text without a null check.
    const char *value = pair[1] != nullptr ? pair[1] : "";
    int status = VOXIRA_OK;
    if (std::strcmp(name, "audio.Device") == 0) {
      settings->device = value;
    } else if (std::strcmp(name, "audio.native.InputPortBehavior") == 0 ||
               std::strcmp(name, "audio.native.OutputPortBehavior") == 0) {
      // The branch admits just two names, so finding "Input" is enough to tell them apart.
      bool input = std::strstr(name, "Input") != nullptr;
      int behavior = NativePortBehaviorFromName(value);
      if (behavior == NATIVE_UNKNOWN_BEHAVIOR) {
        report_nonfatal_error(kInit, "\"%s\" is not a valid %s port behavior value.\n", value, input ? "input" : "output");
        return VOXIRA_VALUE_NOT_ALLOWABLE;
      }
      (input ? settings->input_behavior : settings->output_behavior) = behavior;
    } else if (std::strcmp(name, "audio.native.NumberOfAudioBuffers") == 0) {
      int number = 0;
      if (!ParseWholeInt(value, &number)) {
        report_nonfatal_error(kInit, "value for NumberOfAudioBuffers (\"%s\") must be a int\n", value);
        return VOXIRA_VALUE_NOT_ALLOWABLE;
      }
      // Numbers out of range are clamped with a warning rather than refused: 2 becomes 4 and 100
      // becomes 32. Only a text that is no integer stops the walk.
      if (number < kNativeMinBuffers) {
        report_warning(kInit, "value for NumberOfAudioBuffers (\"%s\") must be greater than 4, setting it to this value!\n",
                       value);
        number = kNativeMinBuffers;
      } else if (number > kNativeMaxBuffers) {
        report_warning(kInit, "value for NumberOfAudioBuffers (\"%s\") must be less than %d, setting it to this value!\n",
                       value, kNativeMaxBuffers);
        number = kNativeMaxBuffers;
      }
      settings->number_of_buffers = number;
    } else if (std::strcmp(name, "audio.native.InputChunkSeconds") == 0) {
      status = CheckChunkSeconds(kInit, value, &settings->chunk_ms, VOXIRA_VALUE_NOT_ALLOWABLE,
                                 VOXIRA_VALUE_NOT_ALLOWABLE, VOXIRA_VALUE_NOT_ALLOWABLE);
    } else if (std::strcmp(name, "audio.OutputVolume") == 0) {
      status = ParseVolume("OutputVolume", value, &settings->output_volume);
    } else if (std::strcmp(name, "audio.InputVolume") == 0) {
      status = ParseVolume("InputVolume", value, &settings->input_volume);
    } else if (std::strcmp(name, "audio.native.microphone") == 0) {
      // Takes the first word of the value and ignores the rest, so " mic0 left" gives "mic0".
      const char *begin = value;
      while (IsBlank(*begin)) ++begin;
      const char *end = begin;
      while (*end != '\0' && !IsBlank(*end)) ++end;
      if (end == begin) {
        report_nonfatal_error(kInit, "value for audio.native.microphone (\"%s\") not found!\n", value);
        return VOXIRA_VALUE_NOT_ALLOWABLE;
      }
      settings->microphone.assign(begin, end);
      report_info(kInit, "Looking for microphone (\"%s\")\n", settings->microphone.c_str());
    } else if (std::strcmp(name, "audio.native.degrade_gracefully") == 0) {
      status = ParseFlag("degrade_gracefully", value, &settings->degrade_gracefully);
    } else if (std::strcmp(name, "audio.native.control_input_volume") == 0) {
      status = ParseFlag("control_input_volume", value, &settings->control_input_volume);
    } else if (std::strcmp(name, "audio.native.control_output_volume") == 0) {
      status = ParseFlag("control_output_volume", value, &settings->control_output_volume);
    } else {
      // An unknown name is reported, but status stays VOXIRA_OK and the walk goes on with the next
      // pair.
      report_nonfatal_error(kInit, "unknown other_arg \"%s\"\n", name);
    }
    if (status != VOXIRA_OK) return status;
    // A null value was the end of the array; stepping on by two would read beyond it.
    if (pair[1] == nullptr) break;
  }
  return VOXIRA_OK;
}

// The match is exact and case-sensitive, and name must not be null because strcmp reads it.
int NativePortBehaviorFromName(const char *name) {
  if (std::strcmp(name, "open-on-demand") == 0) return NATIVE_OPEN_ON_DEMAND;
  if (std::strcmp(name, "open-after-first-use") == 0) return NATIVE_OPEN_AFTER_FIRST_USE;
  if (std::strcmp(name, "open-right-away") == 0) return NATIVE_OPEN_RIGHT_AWAY;
  return NATIVE_UNKNOWN_BEHAVIOR;
}

const char *NativePortBehaviorName(int behavior) {
  switch (behavior) {
    case NATIVE_OPEN_ON_DEMAND: return "open-on-demand";
    case NATIVE_OPEN_AFTER_FIRST_USE: return "open-after-first-use";
    case NATIVE_OPEN_RIGHT_AWAY: return "open-right-away";
    default: return "unknown-behavior";
  }
}
