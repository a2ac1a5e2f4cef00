/*
 * Opens audio providers by name and puts a uniform set of checked calls in front of them.
 * AudioProviderInitialize builds a handle, lets LoadProvider find a loader, settles the format
 * against the provider's own list and runs Init; a failure on the way frees what was built and
 * leaves a status. The forwarding functions then test pointers and ranges and pass the call to the
 * object, except that the name is answered from the handle itself. The handle owns its name and
 * object until AudioProviderTerminate; the only changeable state shared between handles is the
 * loader override.
 */
#include "audio/audio_provider.h"

#include <atomic>
#include <cstring>

#include "audio/audio_format.h"
#include "audio/audio_provider_native.h"
#include "audio/audio_provider_null.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/string_utils.h"

namespace {

constexpr const char *kAccount = "AudioProvider";

// Null means no override. Being atomic, the pointer can be replaced while another thread is
// opening a provider; LoadProvider reads it once and uses that copy.
std::atomic<AudioProviderLoader> g_loader_override{nullptr};

void Require(bool condition, const char *function, const char *what) {
  if (!condition) report_fatal_error(function, "%s\n", what);
}

// Values that configuration can reach are refused, not fatal.
bool VolumeAllowed(const char *function, int volume) {
  if (volume >= 0 && volume <= 255) return true;
  report_nonfatal_error(function, "Volume %d is outside 0 to 255.\n", volume);
  return false;
}

bool AtLeastOne(const char *function, const char *what, int value) {
  if (value >= 1) return true;
  report_nonfatal_error(function, "The %s (%d) must be at least 1.\n", what, value);
  return false;
}

void DestroyObject(AudioProviderInfo *object) {
  if (object == nullptr) return;
  // The object's own function goes first, so a provider can decide how its memory is released. The
  // base class sets it to a plain delete, and the delete below serves an object whose pointer is
  // null.
  if (object->destroy != nullptr) {
    object->destroy(object);
  } else {
    delete object;
  }
}

// Works on a half-built handle too, since a null object is skipped. The object has to go first
// because the handle holds the pointer to it.
void FreeHandle(AudioProvider *provider) {
  if (provider == nullptr) return;
  DestroyObject(provider->object);
  FREE(provider->name);
  FREE(provider);
}

int LoadProvider(const char *name, AudioProviderInfo **object) {
  *object = nullptr;
  if (AudioProviderLoader override_loader = g_loader_override.load()) {
    int status = override_loader(object, name);
    // Any answer but "unknown provider" is final, including a failure such as 2 for no memory, so
    // a built-in provider of the same name is not tried then.
    if (status != VOXIRA_UNKNOWN_AUDIO_PROVIDER) return status;
    *object = nullptr;
  }
  // The search stops at the first exact match or at the null name; "Native" does not find
  // "native".
  for (const AudioProviderTableEntry *entry = AudioProviderTable; entry->name != nullptr; ++entry) {
    if (std::strcmp(entry->name, name) != 0) continue;
    report_info("AudioProviderInitialize", "Found built-in loader function for provider \"%s\"\n", name);
    return entry->loader(object, name);
  }
  return VOXIRA_UNKNOWN_AUDIO_PROVIDER;
}

}  // namespace

// New entries go before the empty pair, which ends the search loop; if a name were entered twice,
// only the first entry would be used.
const AudioProviderTableEntry AudioProviderTable[] = {
    {"native", AudioProviderNativeLoader},
    {"null", AudioProviderNullLoader},
    {nullptr, nullptr},
};

// Stays in force until the next call; null removes it. Handles already open keep the object they
// were made with.
void AudioProviderSetLoaderOverride(AudioProviderLoader loader) { g_loader_override.store(loader); }

// ---- Opening and closing ------------------------------------------------------------------------

AudioProvider *AudioProviderInitialize(const char *provider_name, const char *device, const AudioFormat *wanted,
                                       char **arguments, int *status) {
  static const char *const fn = "AudioProviderInitialize";
  Require(provider_name != nullptr, fn, "No provider name.");
  Require(device != nullptr, fn, "No device name.");
  Require(wanted != nullptr, fn, "No format.");
  Require(status != nullptr, fn, "No status pointer.");

  // The list ends at a null pointer, not at a count, and the loop below depends on that.
  if (arguments != nullptr && arguments[0] != nullptr) {
    report_info(fn, "Provider \"%s\" will get arguments: ", provider_name);
    for (char **entry = arguments; *entry != nullptr; ++entry) report_info_text(" \"%s\"", *entry);
    report_info_text("\n");
  } else {
    report_info(fn, "No extra arguments passed to provider \"%s\"\n", provider_name);
  }

  // Zeroed memory, so the object pointer is null until a loader fills it.
  auto *provider = static_cast<AudioProvider *>(CALLOC(1, sizeof(AudioProvider), kAccount));
  if (provider == nullptr) {
    report_nonfatal_error(fn, "Unable to allocate new audio provider object.\n");
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  std::size_t name_size = std::strlen(provider_name) + 1;
  provider->name = static_cast<char *>(MALLOC(name_size, 1, kAccount));
  if (provider->name == nullptr) {
    report_nonfatal_error(fn, "Unable to dupe provider name (\"%s\").\n", provider_name);
    FREE(provider);
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  std::memcpy(provider->name, provider_name, name_size);

  int result = LoadProvider(provider_name, &provider->object);
  if (result != VOXIRA_OK) {
    // Drops whatever a failing loader may have left in the pointer, so that FreeHandle does not
    // try to destroy it.
    provider->object = nullptr;
    FreeHandle(provider);
    *status = result;
    return nullptr;
  }

  // Picks the format for Init. With 8000/16/3 wanted, a null list passes 8000/16/3 on untouched,
  // and a non-null list with count 0 passes 0/0/0, all unspecified. A list with entries gives the
  // common format, or ends the opening when there is none.
  AudioFormat chosen = *wanted;
  int supported_count = 0;
  const AudioFormat *supported = provider->object->GetSupportedFormats(&supported_count);
  if (supported != nullptr) {
    AudioFormat common{0, 0, 0};
    if (AudioFormatsIntersection(supported, supported_count, wanted, 1, &common, 1) > 0) {
      chosen = common;
    } else if (supported_count == 0) {
      chosen = AudioFormat{0, 0, 0};
    } else {
      FreeHandle(provider);
      *status = VOXIRA_AUDIO_FORMAT_NOT_SUPPORTED;
      return nullptr;
    }
  }

  // The chosen format is a local of this function, so a provider that needs it later has to copy
  // it, not keep the pointer.
  result = provider->object->Init(device, &chosen, arguments);
  if (result != VOXIRA_OK) {
    char text[64];
    // A format that cannot be written as text is logged as an empty string, so the "%s" below
    // never gets a null pointer.
    if (AudioFormatConvertToString(&chosen, text, sizeof text) == nullptr) text[0] = '\0';
    report_info(fn, "Provider initialization with parameters (\"%s\", %s) failed  because \"%s\"\n", device, text,
                VoxiraStatusMessage(result));
    // The object is destroyed after a failed Init, so a provider's destructor must cope with an
    // Init that stopped halfway.
    FreeHandle(provider);
    *status = result;
    return nullptr;
  }
  *status = VOXIRA_OK;
  return provider;
}

// No stop or kill is sent first: a provider with a recording or playback still running has to end
// it in its own destroy function. The handle is gone afterwards and must not be used again.
void AudioProviderTerminate(AudioProvider *provider) {
  Require(provider != nullptr, "AudioProviderTerminate", "No provider.");
  FreeHandle(provider);
}

// ---- Forwarding ---------------------------------------------------------------------------------

#define REQUIRE_HANDLE(fn) Require(provider != nullptr && provider->object != nullptr, fn, "No provider.")
// Serves input texts as well as out pointers. It tests only for null, so an empty source or
// destination goes on to the provider.
#define REQUIRE_OUT(fn, p) Require((p) != nullptr, fn, "Missing out pointer or buffer.")

int AudioProviderSetInputVolume(AudioProvider *provider, int volume) {
  REQUIRE_HANDLE("AudioProviderSetInputVolume");
  // Refused before the provider sees it, so a provider called through the handle gets volumes from
  // 0 to 255 only.
  if (!VolumeAllowed("AudioProviderSetInputVolume", volume)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  return provider->object->SetInputVolume(volume);
}

int AudioProviderGetInputVolume(AudioProvider *provider, int *volume) {
  REQUIRE_HANDLE("AudioProviderGetInputVolume");
  REQUIRE_OUT("AudioProviderGetInputVolume", volume);
  return provider->object->GetInputVolume(volume);
}

int AudioProviderSetOutputVolume(AudioProvider *provider, int volume) {
  REQUIRE_HANDLE("AudioProviderSetOutputVolume");
  if (!VolumeAllowed("AudioProviderSetOutputVolume", volume)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  return provider->object->SetOutputVolume(volume);
}

int AudioProviderGetOutputVolume(AudioProvider *provider, int *volume) {
  REQUIRE_HANDLE("AudioProviderGetOutputVolume");
  REQUIRE_OUT("AudioProviderGetOutputVolume", volume);
  return provider->object->GetOutputVolume(volume);
}

int AudioProviderSetInputSource(AudioProvider *provider, const char *source) {
  REQUIRE_HANDLE("AudioProviderSetInputSource");
  REQUIRE_OUT("AudioProviderSetInputSource", source);
  return provider->object->SetInputSource(source);
}

int AudioProviderGetInputSource(AudioProvider *provider, char *buffer, int size) {
  REQUIRE_HANDLE("AudioProviderGetInputSource");
  REQUIRE_OUT("AudioProviderGetInputSource", buffer);
  // Below 1 there is no room even for the terminator, so the buffer is left untouched.
  if (!AtLeastOne("AudioProviderGetInputSource", "buffer size", size)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  return provider->object->GetInputSource(buffer, size);
}

int AudioProviderSetOutputDestination(AudioProvider *provider, const char *destination) {
  REQUIRE_HANDLE("AudioProviderSetOutputDestination");
  REQUIRE_OUT("AudioProviderSetOutputDestination", destination);
  return provider->object->SetOutputDestination(destination);
}

int AudioProviderGetOutputDestination(AudioProvider *provider, char *buffer, int size) {
  REQUIRE_HANDLE("AudioProviderGetOutputDestination");
  REQUIRE_OUT("AudioProviderGetOutputDestination", buffer);
  if (!AtLeastOne("AudioProviderGetOutputDestination", "buffer size", size)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  return provider->object->GetOutputDestination(buffer, size);
}

int AudioProviderSetAttribute(AudioProvider *provider, const char *name, const char *value) {
  REQUIRE_HANDLE("AudioProviderSetAttribute");
  REQUIRE_OUT("AudioProviderSetAttribute", name);
  REQUIRE_OUT("AudioProviderSetAttribute", value);
  return provider->object->SetAttribute(name, value);
}

int AudioProviderGetAttribute(AudioProvider *provider, const char *name, char *buffer, int size) {
  REQUIRE_HANDLE("AudioProviderGetAttribute");
  REQUIRE_OUT("AudioProviderGetAttribute", name);
  REQUIRE_OUT("AudioProviderGetAttribute", buffer);
  if (!AtLeastOne("AudioProviderGetAttribute", "buffer size", size)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  return provider->object->GetAttribute(name, buffer, size);
}

int AudioProviderGetName(AudioProvider *provider, char *buffer, int size) {
  REQUIRE_HANDLE("AudioProviderGetName");
  REQUIRE_OUT("AudioProviderGetName", buffer);
  if (!AtLeastOne("AudioProviderGetName", "buffer size", size)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  // Counts the terminator: "native" needs 7, so size 7 fits and size 6 answers 21. The size is
  // known to be at least 1 here, which makes both the cast and the write to buffer[0] valid.
  if (std::strlen(provider->name) + 1 > static_cast<std::size_t>(size)) {
    buffer[0] = '\0';
    return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  }
  StringNCopy(buffer, provider->name, size);
  return VOXIRA_OK;
}

int AudioProviderGetDevice(AudioProvider *provider, char *buffer, int size) {
  REQUIRE_HANDLE("AudioProviderGetDevice");
  REQUIRE_OUT("AudioProviderGetDevice", buffer);
  if (!AtLeastOne("AudioProviderGetDevice", "buffer size", size)) return VOXIRA_VALUE_NOT_ALLOWABLE;
  return provider->object->GetDevice(buffer, size);
}

int AudioProviderGetFormat(AudioProvider *provider, AudioFormat *format) {
  REQUIRE_HANDLE("AudioProviderGetFormat");
  REQUIRE_OUT("AudioProviderGetFormat", format);
  // The handle does not keep the format settled at opening; the provider reports its own.
  return provider->object->GetFormat(format);
}

int AudioProviderStartRecording(AudioProvider *provider, int *descriptor, int *polling_ms) {
  REQUIRE_HANDLE("AudioProviderStartRecording");
  REQUIRE_OUT("AudioProviderStartRecording", descriptor);
  REQUIRE_OUT("AudioProviderStartRecording", polling_ms);
  return provider->object->StartRecording(descriptor, polling_ms);
}

int AudioProviderReadSamples(AudioProvider *provider, void *buffer, int max_count, int sample_size, int *count) {
  static const char *const fn = "AudioProviderReadSamples";
  REQUIRE_HANDLE(fn);
  REQUIRE_OUT(fn, buffer);
  REQUIRE_OUT(fn, count);
  // The first failing test ends the pair, so just one error is logged. The count is cleared so
  // that the caller does not read a stale number after the refusal.
  if (!AtLeastOne(fn, "sample count", max_count) || !AtLeastOne(fn, "sample size", sample_size)) {
    *count = 0;
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  return provider->object->ReadSamples(buffer, max_count, sample_size, count);
}

int AudioProviderStopRecording(AudioProvider *provider) {
  REQUIRE_HANDLE("AudioProviderStopRecording");
  return provider->object->StopRecording();
}

int AudioProviderStartPlayback(AudioProvider *provider, int *descriptor, int *polling_ms) {
  REQUIRE_HANDLE("AudioProviderStartPlayback");
  REQUIRE_OUT("AudioProviderStartPlayback", descriptor);
  REQUIRE_OUT("AudioProviderStartPlayback", polling_ms);
  return provider->object->StartPlayback(descriptor, polling_ms);
}

int AudioProviderWriteSamples(AudioProvider *provider, const void *buffer, int max_count, int sample_size,
                              int *count) {
  static const char *const fn = "AudioProviderWriteSamples";
  REQUIRE_HANDLE(fn);
  REQUIRE_OUT(fn, buffer);
  REQUIRE_OUT(fn, count);
  if (!AtLeastOne(fn, "sample count", max_count) || !AtLeastOne(fn, "sample size", sample_size)) {
    *count = 0;
    return VOXIRA_VALUE_NOT_ALLOWABLE;
  }
  return provider->object->WriteSamples(buffer, max_count, sample_size, count);
}

int AudioProviderIndicateAllSamplesWritten(AudioProvider *provider) {
  REQUIRE_HANDLE("AudioProviderIndicateAllSamplesWritten");
  return provider->object->IndicateAllSamplesWritten();
}

int AudioProviderQueryPlaybackDone(AudioProvider *provider, int *done) {
  REQUIRE_HANDLE("AudioProviderQueryPlaybackDone");
  REQUIRE_OUT("AudioProviderQueryPlaybackDone", done);
  return provider->object->QueryPlaybackDone(done);
}

int AudioProviderKillPlayback(AudioProvider *provider, int *total_written) {
  REQUIRE_HANDLE("AudioProviderKillPlayback");
  REQUIRE_OUT("AudioProviderKillPlayback", total_written);
  return provider->object->KillPlayback(total_written);
}

int AudioProviderQuerySupportsTelephony(AudioProvider *provider, int *supported) {
  REQUIRE_HANDLE("AudioProviderQuerySupportsTelephony");
  REQUIRE_OUT("AudioProviderQuerySupportsTelephony", supported);
  int status = provider->object->QuerySupportsTelephony(supported);
  // The query gives a yes or no, and the value operation then replaces the yes: with 1 from the
  // query and 4 from TelephonyValue the caller gets 4. A provider has to override both, as the
  // base TelephonyValue returns 0, which reads as no support.
  if (status == VOXIRA_OK && *supported) *supported = provider->object->TelephonyValue();
  return status;
}

int AudioProviderQuerySupportsEndpointing(AudioProvider *provider, int *supported) {
  REQUIRE_HANDLE("AudioProviderQuerySupportsEndpointing");
  REQUIRE_OUT("AudioProviderQuerySupportsEndpointing", supported);
  int status = provider->object->QuerySupportsEndpointing(supported);
  if (status == VOXIRA_OK && *supported) *supported = provider->object->EndpointingValue();
  return status;
}

int AudioProviderQuerySupportsEchoCancellation(AudioProvider *provider, int *supported) {
  REQUIRE_HANDLE("AudioProviderQuerySupportsEchoCancellation");
  REQUIRE_OUT("AudioProviderQuerySupportsEchoCancellation", supported);
  int status = provider->object->QuerySupportsEchoCancellation(supported);
  if (status == VOXIRA_OK && *supported) *supported = provider->object->EchoCancellationValue();
  return status;
}

int AudioProviderQueryCallInProgress(AudioProvider *provider, int *in_progress) {
  REQUIRE_HANDLE("AudioProviderQueryCallInProgress");
  REQUIRE_OUT("AudioProviderQueryCallInProgress", in_progress);
  return provider->object->QueryCallInProgress(in_progress);
}
