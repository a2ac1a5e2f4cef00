// The native provider's operations that move no samples: volumes through mixer 0, input source
// and output destination, and the attributes set and read by name at run time.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/audio_format.h"
#include "audio/audio_provider_native.h"
#include "audio/native_arguments.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"
#include "utilities/voxira_status.h"

namespace {

// Keeps the volumes, the input source, the output destination and the named attributes, and
// connects the two volumes to mixer controls. MixerInit looks up the controls once and stores
// their numbers; the volume methods then use those numbers without searching again. Setters store
// their value even when no device can take it, and the opening methods apply the stored volumes
// and destination. SetAttribute therefore closes an idle device after a volume change, so that the
// next opening picks the new value up.
int ClampVolume(int volume) { return std::clamp(volume, 0, 255); }

// Copies the text; 21 when it had to be cut.
int CopyText(const char *text, char *buffer, int size) {
  // The terminating zero counts towards the size: "speaker" needs 8 bytes, so a size of 7 gives
  // VOXIRA_OUTPUT_BUFFER_TOO_SMALL.
  StringNCopy(buffer, text, size);
  return std::strlen(text) + 1 > static_cast<std::size_t>(size) ? VOXIRA_OUTPUT_BUFFER_TOO_SMALL : VOXIRA_OK;
}

int CopyInt(int value, char *buffer, int size) {
  // Room enough for a 32-bit int, whose longest text, -2147483648, takes 12 bytes with its
  // terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return CopyText(text, buffer, size);
}

// An empty needle matches any text, which makes MixerInitInput take the first microphone when no
// word is given. The cast to unsigned char is needed because tolower is undefined for negative
// values other than EOF.
bool ContainsNoCase(const std::string &haystack, const std::string &needle) {
  if (needle.empty()) return true;
  std::string h = haystack;
  std::string n = needle;
  for (char &c : h) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (char &c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return h.find(n) != std::string::npos;
}

}  // namespace

// ---- Volumes ---------------------------------------------------------------------------------------
// A volume is 0 to 255; the mixer holds it times 256 and is read back by its upper eight bits. A
// device without a volume control answers 60: it has nothing to set.

namespace {

// The texts by which input and output differ, so that both share one read and one write function.
// set_failed serves as the format string itself and must hold exactly one %d; the other two are
// printed through "%s".
struct VolumeControl {
  const char *unavailable;  // the message when the device has no such control
  const char *set_failed;   // with the volume
  const char *get_failed;
};
constexpr VolumeControl kInputControl = {"MIC volume cannot be accessed!\n", "Error setting input volume to %d\n",
                                         "Error getting input volume!\n"};
constexpr VolumeControl kOutputControl = {"Output volume information is unavailable!\n",
                                          "Error setting output volume to %d\n", "Error getting output volume\n"};

// Expects a volume already clamped to 0 to 255. The control number is meaningful only when found
// is true, so that is tested before the mixer is used.
int WriteMixerVolume(const char *fn, const VolumeControl &texts, MixerPort *mixer, bool found, int control, int volume) {
  if (!found) {
    report_info(fn, "%s", texts.unavailable);
    return VOXIRA_NOT_IMPLEMENTED;
  }
  // 64 is stored as 16384 and 255 as 65280, so the value stays within 16 bits.
  if (mixer->SetValue(control, static_cast<unsigned>(volume) * 256) != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, texts.set_failed, volume);
    return VOXIRA_AUDIO_ERROR;
  }
  return VOXIRA_OK;
}

// On failure *volume is left alone, so the caller's configured value remains in it.
int ReadMixerVolume(const char *fn, const VolumeControl &texts, MixerPort *mixer, bool found, int control,
                    int expected, int *volume) {
  if (!found) {
    report_info(fn, "%s", texts.unavailable);
    return VOXIRA_NOT_IMPLEMENTED;
  }
  unsigned value = 0;
  if (mixer->GetValue(control, &value) != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, "%s", texts.get_failed);
    return VOXIRA_AUDIO_ERROR;
  }
  // Drops the fine part: 16384 reads back as 64, and anything from 16384 to 16639 does too.
  int read = static_cast<int>((value >> 8) & 0xFF);
  // The device's value wins over the expected one. A difference is merely reported, as the mixer
  // can be changed from outside this object.
  if (read != expected) report_warning(fn, "The Wav device reported a volume of %d.  Expecting %d\n", read, expected);
  *volume = read;
  return VOXIRA_OK;
}

}  // namespace

// The clamped volume is stored first, so it is kept for the next opening even if the mixer cannot
// take it now: 300 becomes 255. With volume control switched off the call succeeds without
// touching the mixer.
int AudioProviderInfoNative::SetInputVolume(int volume) {
  input_volume_ = ClampVolume(volume);
  if (!control_input_volume_) return VOXIRA_OK;
  return WriteMixerVolume("SetInputVolume", kInputControl, ports_.mixer.get(), mic_control_found_, mic_control_,
                          input_volume_);
}

int AudioProviderInfoNative::GetInputVolume(int *volume) {
  *volume = input_volume_;
  if (!control_input_volume_) return VOXIRA_OK;
  return ReadMixerVolume("GetInputVolume", kInputControl, ports_.mixer.get(), mic_control_found_, mic_control_,
                         input_volume_, volume);
}

// Works like SetInputVolume but refuses an object that is no longer valid. OpenOutputDevice calls
// it at each real opening, and the destructor calls it to restore the host's volume.
int AudioProviderInfoNative::SetOutputVolume(int volume) {
  static const char *const fn = "SetOutputVolume";
  if (!Valid(fn, "AudioProviderInfo Object is invalid\n")) return VOXIRA_AUDIO_ERROR;
  output_volume_ = ClampVolume(volume);
  if (output_volume_ != last_output_volume_) last_output_volume_ = output_volume_;
  if (!control_output_volume_) return VOXIRA_OK;
  return WriteMixerVolume(fn, kOutputControl, ports_.mixer.get(), out_control_found_, out_control_, output_volume_);
}

int AudioProviderInfoNative::GetOutputVolume(int *volume) {
  *volume = output_volume_;
  // With control off no device is asked, and the configured volume set above is returned as a
  // success.
  if (!control_output_volume_) return VOXIRA_OK;
  return ReadMixerVolume("GetOutputVolume", kOutputControl, ports_.mixer.get(), out_control_found_, out_control_,
                         output_volume_, volume);
}

// ---- Source and destination ----------------------------------------------------------------------

int AudioProviderInfoNative::SetInputSource(const char *source) {
  // The choice is stored for GetInputSource; no mixer or port is told of it here. An unknown name
  // leaves the previous choice in place.
  if (std::strcmp(source, "mic") == 0) {
    input_source_ = 1;
  } else if (std::strcmp(source, "line") == 0) {
    input_source_ = 2;
  } else {
    report_nonfatal_error("SetInputSource", "Unknown value '%s' (can only be '%s')\n", source, "mic");
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  return VOXIRA_OK;
}

int AudioProviderInfoNative::GetInputSource(char *buffer, int size) {
  // Translates the stored code back to the name SetInputSource accepted.
  const char *name = input_source_ == 1 ? "mic" : input_source_ == 2 ? "line" : "Unknown source";
  return CopyText(name, buffer, size);
}

// Accepts just code 1, the speaker. It runs when the destination is set and again at each real
// opening of the output.
int AudioProviderInfoNative::ApplyOutputDestination() {
  if (output_destination_ == 1) return VOXIRA_OK;
  report_nonfatal_error("APN_SetOutputDest", "Win32 native audio provider currently supports only speaker");
  return VOXIRA_VALUE_NOT_ALLOWABLE;
}

// The code is stored before it is checked. "headphone" therefore returns
// VOXIRA_VALUE_NOT_ALLOWABLE but stays selected, and the next opening meets the same refusal,
// which degrade_gracefully_ then turns into a failure or a recorded error. An unknown name changes
// nothing.
int AudioProviderInfoNative::SetOutputDestination(const char *destination) {
  if (std::strcmp(destination, "speaker") == 0) {
    output_destination_ = 1;
  } else if (std::strcmp(destination, "headphone") == 0) {
    output_destination_ = 2;
  } else if (std::strcmp(destination, "line") == 0) {
    output_destination_ = 4;
  } else {
    report_nonfatal_error("APN_SetOutputDest", "Unknown value '%s' (must be '%s')\n", destination, "speaker");
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  return ApplyOutputDestination();
}

int AudioProviderInfoNative::GetOutputDestination(char *buffer, int size) {
  // The codes are 1, 2 and 4, matching those stored by SetOutputDestination.
  const char *name = output_destination_ == 1   ? "speaker"
                     : output_destination_ == 2 ? "headphone"
                     : output_destination_ == 4 ? "line"
                                                : "Unknown dest";
  return CopyText(name, buffer, size);
}

// ---- Attributes ----------------------------------------------------------------------------------

int AudioProviderInfoNative::SetAttribute(const char *name, const char *value) {
  // Compares the name with one attribute after another and returns at the first match. Names are
  // case-sensitive, and neither name nor value may be null.
  static const char *const fn = "SetAttribute";
  if (std::strcmp(name, "audio.Format") == 0) return VOXIRA_PARAM_SETABLE_ONLY_AT_INIT;
  if (std::strcmp(name, "audio.Device") == 0) {
    report_nonfatal_error(fn, "audio.Device parameter is not settable on this platform\n");
    return VOXIRA_PARAM_READ_ONLY;
  }
  if (std::strcmp(name, "audio.native.InputPortBehavior") == 0 ||
      std::strcmp(name, "audio.native.OutputPortBehavior") == 0) {
    // One branch serves both directions: the reference selects the field, so the assignments below
    // change the right one. No device is opened or closed here; the new behaviour counts from the
    // next open or close.
    int &behavior = std::strstr(name, "Input") != nullptr ? input_behavior_ : output_behavior_;
    behavior = NativePortBehaviorFromName(value);
    // A driver that cannot hold both directions open must release each one after use, so the field
    // is put back to open-on-demand and the caller is told.
    if (half_duplex_ && behavior != NATIVE_OPEN_ON_DEMAND) {
      report_nonfatal_error(fn, "%s driver does not continuously being open\n", device_name_ != nullptr ? device_name_ : "");
      report_nonfatal_error(fn, "Keeping port behavior open-on-demand\n");
      behavior = NATIVE_OPEN_ON_DEMAND;
      return VOXIRA_SET_VARIABLE_ERROR;
    }
    return VOXIRA_OK;
  }
  if (std::strcmp(name, "audio.native.InputChunkSeconds") == 0) {
    int chunk_ms = 0;
    // The three statuses tell the checker what to answer for a value that is no number, too large
    // or too small. chunk_ms_ is not touched unless the value passes.
    int status = CheckChunkSeconds(fn, value, &chunk_ms, VOXIRA_VALUE_MUST_BE_FLOAT, VOXIRA_VALUE_TOO_LARGE,
                                   VOXIRA_VALUE_TOO_SMALL);
    if (status != VOXIRA_OK) return status;
    // The device may hold buffers of a running direction: they must not be freed under it.
    if (recording_ || writing_ || draining_) {
      report_nonfatal_error(fn, "InputChunkSeconds cannot change while recording or playing\n");
      return VOXIRA_OUT_OF_SEQUENCE_CALL;
    }
    // Stored before the allocation, which computes the block size from it.
    chunk_ms_ = chunk_ms;
    if (AllocateWaveBuffers() != VOXIRA_OK) {
      report_nonfatal_error(fn, "Unable to allocate new Wave buffers for input chunk size \"%1.2lf\"\n", chunk_ms_ * 0.001);
      report_nonfatal_error(fn, "Audio Provider no longer valid\n");
      InternalCloseInputDevice();
      ForceCloseOutputDevice();
      // From now on Valid fails, so the calls that test it are refused; the devices were closed
      // first because that needs no valid object.
      validity_ = 0;
      return VOXIRA_AUDIO_ERROR;
    }
    return VOXIRA_OK;
  }
  if (std::strcmp(name, "audio.OutputVolume") == 0 || std::strcmp(name, "audio.InputVolume") == 0) {
    bool output = std::strstr(name, "Output") != nullptr;
    const char *which = output ? "OutputVolume" : "InputVolume";
    int volume = 0;
    // Attribute values are checked strictly: 300 is refused here, while SetOutputVolume would
    // clamp it to 255.
    if (!ParseWholeInt(value, &volume)) {
      report_nonfatal_error(fn, "value for %s (\"%s\") must be an integer 0-255\n", which, value);
      return VOXIRA_VALUE_MUST_BE_INT;
    }
    if (volume < 0 || volume > 255) {
      report_nonfatal_error(fn, "Invalid %s of \"%d\". Must be between 0 and 255\n", which, volume);
      return VOXIRA_VALUE_NOT_ALLOWABLE;
    }
    // The next opening applies the volume; a running direction keeps its device.
    if (output) {
      output_volume_ = volume;
      // Closing an idle output makes the next StartPlayback open it again, and that opening
      // applies the volume. During playback the value just waits.
      return writing_ || draining_ ? VOXIRA_OK : ForceCloseOutputDevice();
    }
    input_volume_ = volume;
    return recording_ ? VOXIRA_OK : InternalCloseInputDevice();
  }
  if (std::strcmp(name, "audio.InputSource") == 0) return SetInputSource(value);
  if (std::strcmp(name, "audio.OutputDest") == 0) return SetOutputDestination(value);
  // Ties each attribute name to the member it sets; the short name is for the error text. A new
  // integer switch needs one line here and one in GetAttribute.
  struct Flag {
    const char *name;
    const char *short_name;
    int *field;
  } flags[] = {
      {"audio.native.degrade_gracefully", "degrade_gracefully", &degrade_gracefully_},
      {"audio.native.control_input_volume", "control_input_volume", &control_input_volume_},
      {"audio.native.control_output_volume", "control_output_volume", &control_output_volume_},
  };
  // Any nonzero value switches a flag on. Switching volume control on later does not search the
  // mixer: if MixerInit found no control, the volume calls answer VOXIRA_NOT_IMPLEMENTED.
  for (const Flag &flag : flags) {
    if (std::strcmp(name, flag.name) != 0) continue;
    if (!ParseWholeInt(value, flag.field)) {
      report_nonfatal_error(fn, "value for %s (\"%s\") must be an integer\n", flag.short_name, value);
      return VOXIRA_VALUE_MUST_BE_INT;
    }
    return VOXIRA_OK;
  }
  report_nonfatal_error(fn, "unknown parameter \"%s\"\n", name);
  return VOXIRA_UNKNOWN_PARAMETER;
}

// Answers from the stored members without asking the device. A text that does not fit gives the
// status of CopyText.
int AudioProviderInfoNative::GetAttribute(const char *name, char *buffer, int size) {
  if (std::strcmp(name, "audio.Format") == 0) {
    char text[64];
    // A format that cannot be written as text is returned as an empty string, so the buffer is
    // defined in either case.
    if (AudioFormatConvertToString(&current_, text, sizeof text) == nullptr) text[0] = '\0';
    return CopyText(text, buffer, size);
  }
  if (std::strcmp(name, "audio.Device") == 0) return CopyText(device_name_ != nullptr ? device_name_ : "", buffer, size);
  if (std::strcmp(name, "audio.native.InputPortBehavior") == 0) {
    return CopyText(NativePortBehaviorName(input_behavior_), buffer, size);
  }
  if (std::strcmp(name, "audio.native.OutputPortBehavior") == 0) {
    return CopyText(NativePortBehaviorName(output_behavior_), buffer, size);
  }
  if (std::strcmp(name, "audio.native.InputChunkSeconds") == 0) {
    char text[32];
    // Seconds with two decimals: 100 ms becomes "0.10", and finer steps are rounded away.
    std::snprintf(text, sizeof text, "%1.2lf", chunk_ms_ * 0.001);
    return CopyText(text, buffer, size);
  }
  // The values are copied when the call is made. The volumes are the configured ones, which may
  // differ from the mixer's. The four error entries can be read but not set, as SetAttribute does
  // not know them.
  struct Number {
    const char *name;
    int value;
  } numbers[] = {
      {"audio.OutputVolume", output_volume_},
      {"audio.InputVolume", input_volume_},
      {"audio.native.degrade_gracefully", degrade_gracefully_},
      {"audio.native.control_input_volume", control_input_volume_},
      {"audio.native.control_output_volume", control_output_volume_},
      {"audio.native.input_source_error", input_source_error_},
      {"audio.native.output_source_error", output_source_error_},
      {"audio.native.input_volume_error", input_volume_error_},
      {"audio.native.output_volume_error", output_volume_error_},
  };
  for (const Number &number : numbers) {
    if (std::strcmp(name, number.name) == 0) return CopyInt(number.value, buffer, size);
  }
  // An unknown name leaves an empty string rather than old contents, provided there is room for
  // the terminator.
  if (size > 0) buffer[0] = '\0';
  report_nonfatal_error("GetAttribute", "unknown parameter \"%s\"\n", name);
  return VOXIRA_UNKNOWN_PARAMETER;
}

// ---- Mixer ---------------------------------------------------------------------------------------

namespace {

// The first destination line of the type, with its message when there is none.
bool FindMixerDestination(const char *fn, MixerPort *mixer, int type, int *destination, AudioMixerLine *line) {
  // On success *line describes the destination found, and the callers read its number of sources
  // from there. After a false result its contents mean nothing.
  int destinations = 0;
  if (mixer->DestinationCount(&destinations) != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, "Error calling mixerGetDevCaps!\n");
    return false;
  }
  for (int d = 0; d < destinations; ++d) {
    // One unreadable destination ends the search, even if a later one might match.
    if (mixer->GetDestination(d, line) != AUDIO_PORT_OK) {
      report_nonfatal_error(fn, "Error calling destination mixerGetLineInfo!\n");
      return false;
    }
    if (line->type == type) {
      *destination = d;
      return true;
    }
  }
  report_nonfatal_error(fn, "Couldn't find output destination line!\n");
  return false;
}

}  // namespace

int AudioProviderInfoNative::MixerInit(const char *microphone) {
  // Finds the controls for both volumes. The not-found state is set first, so any early return
  // leaves the volume methods with no control to use.
  static const char *const fn = "MixerInit";
  mic_control_found_ = false;
  out_control_found_ = false;
  mic_control_ = -1;
  out_control_ = -1;
  // When neither volume is to be controlled the mixer is not even opened.
  if (!control_input_volume_ && !control_output_volume_) return VOXIRA_OK;
  // Machines without a sound card have no mixer: that is not an error here.
  if (ports_.mixer->DeviceCount() < 1) {
    report_info(fn, "No Mixer Found\n");
    return VOXIRA_AUDIO_ERROR;
  }
  if (ports_.mixer->Open() != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, "Error opening mixer\n");
    return VOXIRA_AUDIO_ERROR;
  }
  mixer_open_ = true;
  // The two directions fail separately: a missing output control switches off output volume only.
  // With its flag at 0 a volume call then succeeds and does nothing, whereas without any mixer the
  // flags stay on and the calls answer VOXIRA_NOT_IMPLEMENTED.
  if (control_output_volume_ && MixerInitOutput() != VOXIRA_OK) {
    report_warning(fn, "Couldn't initialize output volume settings, not using!\n");
    control_output_volume_ = 0;
  }
  if (control_input_volume_ && MixerInitInput(microphone) != VOXIRA_OK) {
    report_warning(fn, "Couldn't initialize input volume settings, not using!\n");
    control_input_volume_ = 0;
  }
  return VOXIRA_OK;
}

// Looks below the recording destination for microphone lines, picks one by name and stores its
// volume control. The members are set at the very end, so a failure on the way leaves no
// half-found control.
int AudioProviderInfoNative::MixerInitInput(const char *microphone) {
  static const char *const fn = "MixerInitInput";
  MixerPort &mixer = *ports_.mixer;
  int destination = -1;
  AudioMixerLine line;
  if (!FindMixerDestination(fn, &mixer, AUDIO_MIXER_DST_WAVEIN, &destination, &line)) return VOXIRA_AUDIO_ERROR;
  // The source index is kept with each line, because FindVolumeControl needs the index and not the
  // position in this list.
  std::vector<std::pair<int, AudioMixerLine>> microphones;
  const int sources = line.sources;
  for (int s = 0; s < sources; ++s) {
    AudioMixerLine source;
    if (mixer.GetSource(destination, s, &source) != AUDIO_PORT_OK) {
      report_nonfatal_error(fn, "Error calling source mixerGetLineInfo!\n");
      return VOXIRA_AUDIO_ERROR;
    }
    if (source.type == AUDIO_MIXER_SRC_MICROPHONE) microphones.emplace_back(s, source);
  }
  if (microphones.empty()) {
    report_nonfatal_error(fn, "Error finding microphone input lines!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  // The last microphone is the fallback. With "Front Mic" and "Rear Mic", the word "rear" picks
  // the second, "mic" matches both and picks the first, and "usb" matches neither and falls back
  // to the second. A single microphone is taken whatever its name.
  std::size_t chosen = microphones.size() - 1;
  if (microphones.size() >= 2) {
    std::string word = microphone != nullptr ? microphone : "";
    for (std::size_t i = 0; i < microphones.size(); ++i) {
      if (ContainsNoCase(microphones[i].second.name, word) || ContainsNoCase(microphones[i].second.short_name, word)) {
        chosen = i;
        break;
      }
    }
  }
  // The control count is tested first, so a line without controls gets its own message.
  if (microphones[chosen].second.controls < 1) {
    report_nonfatal_error(fn, "No controls in Microphone input volume line!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  int control = -1;
  if (mixer.FindVolumeControl(destination, microphones[chosen].first, &control) != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, "Error getting line controls for Microphone!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  mic_control_ = control;
  mic_control_found_ = true;
  return VOXIRA_OK;
}

// Same search for playback: the speaker destination, then its first wave output source, then the
// volume control of that source. No name is compared.
int AudioProviderInfoNative::MixerInitOutput() {
  static const char *const fn = "MixerInitOutput";
  MixerPort &mixer = *ports_.mixer;
  int destination = -1;
  AudioMixerLine line;
  if (!FindMixerDestination(fn, &mixer, AUDIO_MIXER_DST_SPEAKERS, &destination, &line)) return VOXIRA_AUDIO_ERROR;
  int wave_out = -1;
  AudioMixerLine source;
  // The loop stops at the first match, so source still describes that line when its controls are
  // counted below.
  for (int s = 0; s < line.sources && wave_out < 0; ++s) {
    if (mixer.GetSource(destination, s, &source) != AUDIO_PORT_OK) {
      report_nonfatal_error(fn, "Error calling source mixerGetLineInfo!\n");
      return VOXIRA_AUDIO_ERROR;
    }
    if (source.type == AUDIO_MIXER_SRC_WAVEOUT) wave_out = s;
  }
  // The index is tested first, since source describes no wave output line when none was found.
  if (wave_out < 0 || source.controls < 1) {
    report_nonfatal_error(fn, "No controls in Wave output volume line!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  int control = -1;
  if (mixer.FindVolumeControl(destination, wave_out, &control) != AUDIO_PORT_OK) {
    report_nonfatal_error(fn, "Error getting line controls for Waveout!\n");
    return VOXIRA_AUDIO_ERROR;
  }
  // Set together and last: out_control_ is used by the volume methods only while
  // out_control_found_ is true.
  out_control_ = control;
  out_control_found_ = true;
  return VOXIRA_OK;
}
