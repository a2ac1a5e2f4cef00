/*
 * Builds a client handle from a configuration and takes it apart again. Start-up reads the client
 * settings, creates the recognizer when the configuration names a package, settles the sampling
 * geometry, and then makes the audio objects that depend on it. Each stage stores what it made in
 * the handle, so a failure at any point can be undone by the same routine that closes a finished
 * handle. The validity mark is set last, and the accessors that test it refuse a handle until
 * then.
 */
#include "client/handle/rec_client.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/audio_check.h"
#include "audio/audio_container.h"
#include "audio/audio_control.h"
#include "audio/audio_format.h"
#include "client/forced-alignment/forced_alignment.h"
#include "client/handle/client_recognizer.h"
#include "client/results/rec_result.h"
#include "client/results/segment_info.h"
#include "client/scoring/pron_scoring.h"
#include "client/saving/record_pattern.h"
#include "lexicon/dictionary/dictionary.h"
#include "nl/nl_result.h"
#include "nl/nl_slot_names.h"
#include "nl/nl_value.h"
#include "recognizer/object/rec_object.h"
#include "utilities/c_locale.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/resource_pool.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kInit = "rtRec_Initialize";
// Limits a configured chunk only. At 16000 samples a second it caps the buffer at 160000 samples.
constexpr float kMaxChunkSeconds = 10.0f;

const char *StatusText(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

// Tells a setting that is absent, where the default stands, from one that is present but can't be
// read, which is reported as an error.
bool Has(VoxiraConfig *config, const char *name) { return VoxiraConfigParameterExists(config, name) != 0; }

// Reads a text setting into `out`; the getter's status.
int GetText(VoxiraConfig *config, const char *name, std::string *out) {
  // The text goes through a local buffer so that a failed read leaves the caller's string, and
  // with it any default, as it was.
  char buffer[kRtRecTextSize] = {};
  int status = VoxiraConfigGetStringParameter(config, name, buffer, sizeof buffer);
  if (status == VOXIRA_OK) *out = buffer;
  return status;
}

// Nothing here stops start-up: a setting that can't be read or is refused is reported, and the
// field keeps the value it had.
void ReadClientSettings(RecClient *client, VoxiraConfig *config) {
  int status;
  if (Has(config, "client.WriteWaveforms")) {
    int value = 0;
    status = VoxiraConfigGetIntParameter(config, "client.WriteWaveforms", &value);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Error getting client.WriteWaveforms because %s!\n", StatusText(status));
    } else {
      client->write_waveforms = value != 0 ? 1 : 0;
      // Writing waveforms switches the session log on as well, but a value of 0 doesn't switch it
      // off; session_log is then left alone.
      if (value != 0) client->session_log = 1;
    }
  }
  if (Has(config, "client.RecordDirectory")) {
    status = GetText(config, "client.RecordDirectory", &client->record_directory);
    if (status != VOXIRA_OK)
      report_nonfatal_error(kInit, "Error getting client.RecordDirectory because %s!\n", StatusText(status));
  }
  if (Has(config, "client.RecordDirectoryByTime")) {
    int value = 0;
    status = VoxiraConfigGetIntParameter(config, "client.RecordDirectoryByTime", &value);
    if (status != VOXIRA_OK)
      report_nonfatal_error(kInit, "Error getting client.RecordDirectoryByTime because %s!\n", StatusText(status));
    else
      client->record_directory_by_time = value;
  }
  if (Has(config, "client.RecordFilename")) {
    std::string pattern;
    status = GetText(config, "client.RecordFilename", &pattern);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Error getting client.RecordFilename because %s!\n", StatusText(status));
    } else {
      // The check runs on the converted pattern, because that is the form stored and used later.
      // The error message quotes the setting as the configuration has it.
      std::string named = RecordPatternFromValue(pattern);
      if (RecordPatternIsSafe(named.c_str()))
        client->record_file_pattern = named;
      else
        report_nonfatal_error(kInit, "Record file name '%s' must be a plain file name with at most one number!\n",
                              pattern.c_str());
    }
  }
}

// Interpretation needs the package's slot names; without any the handle goes on without NL.
void RtRecPossiblyInitNL(RecClient *client, VoxiraConfig *config) {
  constexpr const char *kName = "RtRecPossiblyInitNL";
  int defined = 0;
  // A missing or unreadable setting counts as 0, so a package without it opens with interpretation
  // off and no error.
  if (VoxiraConfigGetIntParameter(config, "package.NLDefined", &defined) != VOXIRA_OK) defined = 0;
  client->nl_defined = defined != 0;
  if (!client->nl_defined) return;
  int status = VOXIRA_OK;
  client->nl_result = NLInitializeResult(&status);
  if (client->nl_result == nullptr || status != VOXIRA_OK) {
    report_nonfatal_error(kName, "Couldn't initialize NL result because \"%s\"\n",
                          StatusText(status == VOXIRA_OK ? VOXIRA_ALLOCATE_FAILED : status));
    // The call may hand back an object along with a failing status, so it is freed here and the
    // pointer cleared. Otherwise RtRecFreeClient would free it a second time.
    if (client->nl_result != nullptr) NLFreeResult(client->nl_result);
    client->nl_result = nullptr;
    client->nl_defined = 0;
    return;
  }
  int slots = 0;
  NLValue *names = NLNewValue(&status);
  if (names != nullptr) {
    // A failure of either call counts as no slots, and so does a null list, since slots starts at
    // 0. All three end in the same message below.
    if (NLGetSlotNamesFromConfig(config, names) != VOXIRA_OK || NLGetLengthOfList(names, &slots) != VOXIRA_OK)
      slots = 0;
    NLFreeValue(names);
  }
  if (slots > 0) {
    report_info(kName, "Found %d slots\n", slots);
  } else {
    report_nonfatal_error(kName, "Didn't find any slots, not doing NL\n");
    // Only the flag is cleared. The empty nl_result stays with the handle and is freed when the
    // handle is.
    client->nl_defined = 0;
  }
}

// rec.SamplingRate takes precedence, and audio.Format is consulted only when it is absent. A
// rec.SamplingRate that is present but unreadable fails the start-up instead of falling back.
int SettleSamplingRate(RecClient *client, VoxiraConfig *config) {
  if (Has(config, "rec.SamplingRate")) {
    int status = VoxiraConfigGetIntParameter(config, "rec.SamplingRate", &client->sampling_rate);
    if (status != VOXIRA_OK) report_nonfatal_error(kInit, "Error getting sampling rate from package!\n");
    return status;
  }
  if (!Has(config, "audio.Format")) {
    report_nonfatal_error(kInit, "Can't get sampling rate from rec.SamplingRate or audio.Format!\n");
    return VOXIRA_SAMPLING_RATE_NOT_SPECIFIED;
  }
  char text[1000] = {};
  if (VoxiraConfigGetStringParameter(config, "audio.Format", text, sizeof text) != VOXIRA_OK) {
    report_nonfatal_error(kInit, "Can't get sampling rate from audio.Format!\n");
    return VOXIRA_SAMPLING_RATE_NOT_SPECIFIED;
  }
  AudioFormat format{};
  if (AudioFormatSetFromString(&format, text) == 0) {
    report_nonfatal_error(kInit, "Can't convert audio.Format string to AudioFormat!\n");
    return VOXIRA_SAMPLING_RATE_NOT_SPECIFIED;
  }
  client->sampling_rate = format.sampling_rate;
  return VOXIRA_OK;
}

// Picks window and advance, in samples, from the rate, then lets the fe. settings replace either
// one. The defaults advance about 10 ms a frame: 80 samples at 8000, 160 at 16000, 220 at 22050.
// An unlisted rate is refused before the fe. settings are read, so they can't make up for it.
int SettleFrames(RecClient *client, VoxiraConfig *config) {
  switch (client->sampling_rate) {
    case 8000: client->window_size = 205; client->frame_advance = 80; break;
    case 16000: client->window_size = 371; client->frame_advance = 160; break;
    case 22000:
    case 22050: client->window_size = 511; client->frame_advance = 220; break;
    default:
      report_nonfatal_error(kInit, "Couldn't set WindowSize and FrameAdvanceNumSamples because \"%s\"\n",
                            "Unknown Sampling Rate");
      return VOXIRA_ERROR;
  }
  if (Has(config, "fe.WindowSize")) {
    int status = VoxiraConfigGetIntParameter(config, "fe.WindowSize", &client->window_size);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Couldn't get front end WindowSize because \"%s\"\n", StatusText(status));
      return status;
    }
  }
  if (Has(config, "fe.FrameAdvanceNumSamples")) {
    int status = VoxiraConfigGetIntParameter(config, "fe.FrameAdvanceNumSamples", &client->frame_advance);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Couldn't get front end FrameAdvanceNumSamples because \"%s\"\n",
                            StatusText(status));
      return status;
    }
  }
  return VOXIRA_OK;
}

// The chunk that the recognition loop hands the recognizer at a time. A chunk below one sample
// would stall the loop and a huge one only delays every answer, so both are refused.
int SettleChunk(RecClient *client, VoxiraConfig *config) {
  if (Has(config, "audio.native.InputChunkSeconds")) {
    std::string text;
    int status = GetText(config, "audio.native.InputChunkSeconds", &text);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kInit, "Error getting InputChunkSeconds from package because '%s'!\n", StatusText(status));
      return status;
    }
    float seconds = 0;
    if (!ScanFloatC(text.c_str(), &seconds)) {
      report_nonfatal_error(kInit, "Error scanning InputChunkSeconds!\n");
      return VOXIRA_VALUE_NOT_ALLOWABLE;
    }
    // Both tests are negated so that a NaN, for which every comparison is false, is refused too.
    // At 8000 samples a second, 0.0001 seconds is 0.8 of a sample and is refused, while 0.001
    // gives 8 samples and passes.
    if (!(seconds * static_cast<float>(client->sampling_rate) >= 1.0f) || !(seconds <= kMaxChunkSeconds)) {
      report_nonfatal_error(kInit, "InputChunkSeconds %s gives no usable chunk!\n", text.c_str());
      return VOXIRA_VALUE_NOT_ALLOWABLE;
    }
    client->chunk_seconds = seconds;
  }
  // The product is cut to a whole number: 0.25 seconds at 22050 is 5512.5 and gives 5512 samples.
  // The buffer is sized from the same number, so the two must change together.
  client->chunk_samples = static_cast<int>(static_cast<float>(client->sampling_rate) * client->chunk_seconds);
  client->chunk.assign(static_cast<size_t>(client->chunk_samples), 0);
  return VOXIRA_OK;
}

// Runs only for a configuration with a package. What it has stored in the handle when a step fails
// is left there for the caller's Fail to free.
int CreateRecognizer(RecClient *client, VoxiraConfig *config) {
  RtRecPossiblyInitNL(client, config);
  int status = build_grammar_list(client, config);
  if (status != VOXIRA_OK) return status;
  std::printf("rtRec_Initialize:  Found %d grammars!\n", static_cast<int>(client->grammars.size()));
  RecSetDebugLevel(client->debug_level);
  std::printf("rtRec_Initialize:  debug level %d\n", client->debug_level);
  client->pool = RtRecCreateResourcePool();
  if (client->pool == nullptr) return VOXIRA_ALLOCATE_FAILED;
  status = VOXIRA_OK;
  RecObject *object = RecNewObject(client->pool, config, &status);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kInit, "Couldn't initialize recognition object\nbecause \"%s\"\n", StatusText(status));
    // The object isn't in the handle yet, so RtRecFreeClient wouldn't find it and it has to be
    // deleted here.
    if (object != nullptr) RecDeleteObject(object);
    return status;
  }
  if (object == nullptr) {
    report_nonfatal_error(kInit, "Didn't allocate a recognition object\n");
    return VOXIRA_ALLOCATE_FAILED;
  }
  // From here the handle owns the object, and the later failure in this function needs no clean-up
  // of its own.
  client->recognizer = MakeRecObjectRecognizer(object);
  // The presence of the setting is enough; its value is not read, so even a 0 turns segmentation
  // on.
  if (Has(config, "rec.SegmentResults")) {
    client->segmentation = SegmentInfoNew(500);
    if (client->segmentation == nullptr) {
      report_nonfatal_error(kInit, "Couldn't allocate Segmentation structure!\n");
      return VOXIRA_ALLOCATE_FAILED;
    }
  }
  return VOXIRA_OK;
}

}  // namespace

// Works on a half-built handle as well as a complete one, since parts that were never made are
// null and are skipped. No worker may still be using the handle; RCTerminate waits for that before
// it calls this. Failures are reported and the rest is still freed.
void RtRecFreeClient(RecClient *client) {
  // The engine object was created from the pool and the configuration, so it goes before both.
  // Delete is called explicitly to get its status, which the adapter's destructor would drop.
  if (client->recognizer) {
    int status = client->recognizer->Delete();
    if (status != VOXIRA_OK)
      report_warning("RCTerminate", "RTREC WARNINGCouldn't terminate recognition object because \"%s\"\n",
                     StatusText(status));
    client->recognizer.reset();
  }
  if (client->config != nullptr) VoxiraConfigFree(client->config);
  client->config = nullptr;
  if (client->result != nullptr) RecResultDelete(client->result);
  client->result = nullptr;
  ScoringFree(client->scoring);
  client->scoring = nullptr;
  if (client->segmentation != nullptr) SegmentInfoDelete(client->segmentation);
  client->segmentation = nullptr;
  client->chunk.clear();
  client->grammars.clear();
  // Audio was opened with the record container and the audio check, so it is closed before they
  // are deleted.
  if (client->audio != nullptr) {
    int status = AUDIO_Close(client->audio);
    if (status != VOXIRA_OK)
      report_warning("RCTerminate", "Couldn't terminate audio because '%s', continuing...!\n", StatusText(status));
    client->audio = nullptr;
  }
  if (client->record_container != nullptr && AudioContainer_Delete(client->record_container) != 1)
    report_nonfatal_error("RCTerminate", "Couldn't terminate AudioContainer!\n");
  client->record_container = nullptr;
  if (client->playback_container != nullptr && AudioContainer_Delete(client->playback_container) != 1)
    report_nonfatal_error("RCTerminate", "Couldn't terminate playback AudioContainer!\n");
  client->playback_container = nullptr;
  if (client->audio_check != nullptr && AudioCheckDelete(client->audio_check) != VOXIRA_OK)
    report_nonfatal_error("RCTerminate", "Couldn't terminate AudioCheck structure!\n");
  client->audio_check = nullptr;
  if (client->nl_result != nullptr) NLFreeResult(client->nl_result);
  client->nl_result = nullptr;
  if (client->fa_dictionary != nullptr) DictionaryFree(client->fa_dictionary);
  client->fa_dictionary = nullptr;
  if (client->pool != nullptr && RtRecDeleteResourcePool(client->pool) != VOXIRA_OK)
    report_nonfatal_error("RCTerminate", "Couldn't terminate resource pool structure!\n");
  client->pool = nullptr;
  // The handle owns its callback records, but not the user data they point to, which is left to
  // the host.
  for (RCCallback *&callback : client->callbacks) {
    delete callback;
    callback = nullptr;
  }
  client->validity = 0;
  delete client;
}

namespace {

// A failed start-up frees what it built and returns null with the status.
RecClient *Fail(RecClient *client, int status, int *out) {
  *out = status == VOXIRA_OK ? VOXIRA_ERROR : status;
  // This also frees the configuration given to rtRec_Initialize, so its caller must not free it
  // after a failure.
  RtRecFreeClient(client);
  return nullptr;
}

}  // namespace

// The order matters: the frame defaults are chosen by the sampling rate, and the chunk length is
// multiplied by it. The first failure ends the sequence and is returned.
int RtRecSettleGeometry(RecClient *client, VoxiraConfig *config) {
  int status = SettleSamplingRate(client, config);
  if (status == VOXIRA_OK) status = SettleFrames(client, config);
  if (status == VOXIRA_OK) status = SettleChunk(client, config);
  return status;
}

int rtRec_IsValid(const RecClient *client) { return client != nullptr && client->validity == kRecClientValid; }

ResourcePool *RtRecCreateResourcePool() { return new ResourcePool(); }

int RtRecDeleteResourcePool(ResourcePool *pool) {
  delete pool;
  return VOXIRA_OK;
}

// Tests only for null, not for validity, and may return null for a working handle, because
// start-up goes on without an audio check.
AudioCheck *RCGetAudioCheck(RecClient *client) { return client == nullptr ? nullptr : client->audio_check; }

// The second argument is ignored: a handle has one result. The pointer remains the handle's
// property and dies with it.
RecResult *RCGetRecResult(RecClient *client, int) { return rtRec_IsValid(client) ? client->result : nullptr; }

// Appends the grammar names of all packages to one list, package by package. Names are numbered
// from 0 within each package, but the list index runs on: if the first package has 2 grammars, the
// second one's package.GrammarName0 lands at index 2. On failure the names already added stay in
// the list.
int build_grammar_list(RecClient *client, VoxiraConfig *config) {
  constexpr const char *kName = "build_grammar_list";
  int status = VOXIRA_OK;
  int packages = VoxiraConfigGetNumPackages(config, &status);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kName, "VoxiraConfigGetNumPackages failed because '%s'\n", StatusText(status));
    return status;
  }
  for (int p = 0; p < packages; ++p) {
    VoxiraConfig *package = VoxiraConfigGetConfigForIthPackage(config, p, &status);
    if (package == nullptr || status != VOXIRA_OK) {
      // A null package with a good status would otherwise be returned as success with grammars
      // left out.
      if (status == VOXIRA_OK) status = VOXIRA_ERROR;
      report_nonfatal_error(kName, "VoxiraConfigGetConfigForIthPackage failed because '%s'\n", StatusText(status));
      return status;
    }
    int count = 0;
    status = VoxiraConfigGetIntParameter(package, "package.NumGrammars", &count);
    if (status != VOXIRA_OK) {
      report_nonfatal_error(kName, "VoxiraConfigGetIntParameter failed because '%s'\n", StatusText(status));
      return status;
    }
    for (int g = 0; g < count; ++g) {
      char name[64];
      // The prefix is 19 characters and an int index here adds at most 10 digits, so the name fits
      // the buffer.
      std::snprintf(name, sizeof name, "package.GrammarName%d", g);
      char grammar[1000] = {};
      status = VoxiraConfigGetStringParameter(package, name, grammar, sizeof grammar);
      if (status != VOXIRA_OK) {
        report_nonfatal_error(kName, "Unable to find param '%s'\n", name);
        return status;
      }
      client->grammars.emplace_back(grammar);
      report_info(kName, "Grammar[%d] = '%s'\n", g, grammar);
    }
  }
  return VOXIRA_OK;
}

// Takes ownership of the configuration whether it succeeds or fails. The status pointer must not
// be null, as it is written on both paths; RCInitialize substitutes a local one for a host that
// passes null.
RecClient *rtRec_Initialize(VoxiraConfig *config, int *status) {
  disable_info_messages();
  enable_memory_accounting();
  auto *client = new (kRtRecAccount) RecClient();
  client->config = config;
  int level = 4;
  int got = VoxiraConfigGetIntParameter(config, "config.DebugLevel", &level);
  if (got == VOXIRA_OK)
    client->debug_level = level;
  else
    report_warning(kInit, "Couldn't get config.DebugLevel from package because '%s'!\n", StatusText(got));
  // These settings come before the first step that can fail, and the configured message level is
  // applied before the larger objects are built, so their messages follow it.
  ReadClientSettings(client, config);
  set_message_level(client->debug_level);
  client->result = RecResultNew();
  if (client->result == nullptr) {
    report_nonfatal_error(kInit, "Couldn't allocate RecResult!\n");
    return Fail(client, VOXIRA_ALLOCATE_FAILED, status);
  }
  int step;
  // Without package.ID the handle still opens, but with no recognizer and an empty grammar list.
  if (Has(config, "package.ID") && (step = CreateRecognizer(client, config)) != VOXIRA_OK)
    return Fail(client, step, status);
  // Must precede the containers and the audio check, which are built from the rate, window and
  // advance it settles.
  if ((step = RtRecSettleGeometry(client, config)) != VOXIRA_OK) return Fail(client, step, status);
  client->record_container = AudioContainer_New(5.0f, client->sampling_rate);
  if (client->record_container == nullptr) {
    report_nonfatal_error(kInit, "Unable to create AudioContainer!\n");
    return Fail(client, VOXIRA_ALLOCATE_FAILED, status);
  }
  client->playback_container = AudioContainer_New(5.0f, client->sampling_rate);
  if (client->playback_container == nullptr) {
    report_nonfatal_error(kInit, "Unable to create playback AudioContainer!\n");
    return Fail(client, VOXIRA_ALLOCATE_FAILED, status);
  }
  int check_status = VOXIRA_OK;
  client->audio_check = AudioCheckNew(client->sampling_rate, client->window_size, client->frame_advance, &check_status);
  if (client->audio_check == nullptr || check_status != VOXIRA_OK) {
    report_nonfatal_error(kInit, "Unable to create AudioCheck structure\n");
    // A failed audio check is reported but isn't fatal. The pointer is cleared, and audio below is
    // opened with null in its place.
    if (client->audio_check != nullptr) AudioCheckDelete(client->audio_check);
    client->audio_check = nullptr;
  }
  int audio_status = VOXIRA_OK;
  client->audio = AUDIO_Initialize(config, client->record_container, client, client->audio_check, &audio_status);
  if (client->audio == nullptr || audio_status != VOXIRA_OK) {
    report_nonfatal_error(kInit, "Error initializing audio because '%s'!\n", StatusText(audio_status));
    // Closed and cleared here so that the clean-up in Fail doesn't close it again.
    if (client->audio != nullptr) AUDIO_Close(client->audio);
    client->audio = nullptr;
    return Fail(client, audio_status == VOXIRA_OK ? VOXIRA_ALLOCATE_FAILED : audio_status, status);
  }
  // Without it every forced-alignment set-up fails until the host loads one.
  client->fa_dictionary = LoadPackageForcedAlignmentDictionary(config);
  set_message_level(client->debug_level);
  // For a handle without a package this is the first time the engine's level is set, since
  // CreateRecognizer didn't run.
  RecSetDebugLevel(client->debug_level);
  std::printf("****************************************************\n");
  std::printf("**** Initialization Complete, Begin Recognition ****\n");
  std::printf("****************************************************\n\n");
  std::fflush(stdout);
  // Set only once everything is in place, because rtRec_IsValid is what lets calls such as
  // RCTerminate through.
  client->validity = kRecClientValid;
  *status = VOXIRA_OK;
  return client;
}

// Replaces the recognizer under the mutex that serialises its calls, so the swap can't fall in the
// middle of one made under the same lock. The old one's deletion status is dropped. Passing null
// leaves the handle without a recognizer.
void RtRecInstallRecognizer(RecClient *client, std::unique_ptr<ClientRecognizer> recognizer) {
  if (client == nullptr) return;
  std::lock_guard<std::mutex> lock(client->recognizer_mutex);
  if (client->recognizer) client->recognizer->Delete();
  client->recognizer = std::move(recognizer);
}
