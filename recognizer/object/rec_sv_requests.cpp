/*
 * Carries out speaker-verification commands that arrive as parameter reads and writes, comparing
 * the name with a fixed set and answering kNotVerificationRequest for others. The state lives in
 * the RecObject: a claimant, a mode (0 idle, 1 verifying, 2 learning), utterance counters and a
 * result. Learning runs from start through utterances to end-and-save; verifying needs a claimant,
 * loaded or just learned, before its start is accepted. Live utterances are fed to the claimant
 * elsewhere according to the mode, while the replay requests here feed it the kept utterance
 * again. Callers must pass a valid object and a non-null name.
 */
#include "recognizer/object/rec_sv_requests.h"

#include <cstring>
#include <string>
#include <vector>

#include "recognizer/object/rec_object.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"
#include "verifier/sv_claimant.h"
#include "verifier/sv_result.h"
#include "verifier/sv_verifier.h"

namespace {

constexpr const char *kLabel = "Verifier";
constexpr const char *kPhraseAccount = "rec.svRequiredPhrase";

bool is(const char *name, const char *request) { return std::strcmp(name, request) == 0; }

// Resets the scores but carries the threshold and both channel fields across Clear(), so a
// threshold set by the caller survives loading, unloading and clearing.
void clear_result(RecObject *object) {
  SV_Result *r = object->verification_result;
  const float threshold = r->threshold;
  const int channel = r->channel;
  const int overall = r->overall_channel;
  r->Clear();
  r->threshold = threshold;
  r->channel = channel;
  r->overall_channel = overall;
}

// The pointer is nulled because the rest of the code takes a non-null claimant as one it may use.
// Calling this with no claimant is harmless.
void delete_claimant(RecObject *object) {
  delete object->claimant;
  object->claimant = nullptr;
}

// A claimant of the recognizer's verifier that owns its models; null after a failed creation.
SV_Claimant *new_claimant(RecObject *object, int *status) {
  auto *claimant = new SV_Claimant();
  *status = claimant->New(object->verifier, nullptr, 0, 1);
  // A claimant that failed to initialise is destroyed here, so callers get either a usable object
  // they own or null with the reason in *status.
  if (*status != VOXIRA_OK) {
    delete claimant;
    return nullptr;
  }
  return claimant;
}

// Runs the kept utterance through the claimant as one complete utterance: start, samples, end. The
// mode must match the request, 2 for learning and 1 for verifying; otherwise, or with no audio or
// claimant, it returns 1 without starting anything.
int replay(RecObject *object, int mode, const char *label) {
  SV_Claimant *claimant = object->claimant;
  if (!lbuf_has_data(object->kept_utterance) || object->verification_mode != mode || claimant == nullptr) return 1;
  const bool train = mode == 2;
  int status = train ? claimant->TrainStartUtterance(1) : claimant->VerifyStartUtterance(1, -1);
  if (status != VOXIRA_OK) return status;
  const int bytes = lbuf_num_bytes(object->kept_utterance);
  // Once the start has succeeded, each failing path below calls this, so the claimant is not left
  // inside an open utterance.
  auto abort = [&] { return train ? claimant->TrainAbortUtterance() : claimant->VerifyAbortUtterance(); };
  if (bytes <= 0) {
    report_nonfatal_error(label, "No data in utterance lbuf\n");
    abort();
    return 1;
  }
  // The extra element leaves room for an odd byte count: 5 bytes give 5 / 2 + 1 = 3 shorts, which
  // is 6 bytes. The sample count below is then 2, and the odd byte is not used.
  std::vector<short> samples(static_cast<std::size_t>(bytes) / sizeof(short) + 1);
  if (read_from_lbuf_no_free(object->kept_utterance, samples.data(), bytes) != bytes) {
    report_nonfatal_error(label, "Unable to read all data from utterance lbuf\n");
    abort();
    return 1;
  }
  const int count = bytes / static_cast<int>(sizeof(short));
  status = train ? claimant->TrainLinearSamples(samples.data(), count, object->sampling_rate, -1)
                 : claimant->VerifyLinearSamples(samples.data(), count, object->sampling_rate, -1);
  if (status != VOXIRA_OK) {
    abort();
    return status;
  }
  status = train ? claimant->TrainEndUtterance() : claimant->VerifyEndUtterance(object->verification_result);
  if (status != VOXIRA_OK) {
    abort();
    return status;
  }
  // Reached only after a clean end, so failed replays do not count towards the utterance that
  // learn_end_and_save requires.
  ++object->valid_utterance_count;
  return VOXIRA_OK;
}

// Stores the phrase in decoded form, with spaces, as RecEndUtterance compares it with the answers'
// text. A null or empty value removes the phrase, and then any answer is accepted.
int set_required_phrase(RecObject *object, const char *value) {
  report_info(kLabel, "SET:svRequiredPhrase: [%s] (encoded)\n", value != nullptr ? value : "<NULL>");
  FREE(object->required_phrase);
  object->required_phrase = nullptr;
  if (value == nullptr || *value == '\0') return VOXIRA_OK;
  std::string phrase(value);
  for (char &c : phrase)
    if (c == '_') c = ' ';
  // Trims the ends after decoding: "_open_door_" becomes " open door ", first is 1 and last is 9,
  // and the 9 characters "open door" remain. A value of underscores alone has no such character
  // and is stored as an empty phrase, which also requires nothing.
  const std::size_t first = phrase.find_first_not_of(' ');
  const std::size_t last = phrase.find_last_not_of(' ');
  phrase = first == std::string::npos ? std::string() : phrase.substr(first, last - first + 1);
  object->required_phrase = static_cast<char *>(MALLOC(1, phrase.size() + 1, kPhraseAccount));
  std::memcpy(object->required_phrase, phrase.c_str(), phrase.size() + 1);
  report_info(kLabel, "SET:svRequiredPhrase: [%s] (decoded)\n", object->required_phrase);
  return VOXIRA_OK;
}

// Learning mode ends whatever the outcome. After a successful save the claimant is kept, so
// svVerifyDoStart can follow without a load.
int learn_end_and_save(RecObject *object, const char *file) {
  report_info(kLabel, "SET:svLearnDoEndAndSaveVP: [%s]\n", file != nullptr ? file : "<NULL>");
  object->verification_mode = 0;
  if (object->claimant == nullptr) return 1;
  // With no counted utterance there is nothing to train from, so the claimant is dropped and
  // nothing is saved.
  if (object->valid_utterance_count == 0) {
    delete_claimant(object);
    return 1;
  }
  int status = object->claimant->TrainEnd();
  if (status == VOXIRA_OK) status = object->claimant->Save(file);
  if (status != VOXIRA_OK) delete_claimant(object);
  return status;
}

int verify_load(RecObject *object, const char *file) {
  constexpr const char *kLoad = "svVerifyDoLoadVP";
  report_info(kLabel, "SET:svVerifyDoLoadVP\n");
  // The old mode, scores and claimant go before the name is examined, so a failed load leaves no
  // claimant rather than the previous one.
  object->verification_mode = 0;
  clear_result(object);
  delete_claimant(object);
  if (file == nullptr || *file == '\0') {
    report_nonfatal_error(kLoad, "No file/VP specified.\n");
    return 1;
  }
  // Compares 12 characters, the whole marker, so any value that begins with it is refused,
  // whatever follows.
  if (std::strncmp(file, "VOXIRA_SV_VP", 12) == 0) {
    report_nonfatal_error(kLoad, "Loading VP's not supported; please use filenames.\n");
    return 1;
  }
  int status = VOXIRA_OK;
  SV_Claimant *claimant = new_claimant(object, &status);
  if (claimant == nullptr) return status;
  // The claimant is still local here and joins the object only after its data has loaded; on
  // failure it is deleted and the object's pointer stays null.
  if ((status = claimant->Load(file)) != VOXIRA_OK) {
    delete claimant;
    return status;
  }
  object->claimant = claimant;
  return VOXIRA_OK;
}

}  // namespace

int RecSvSetString(RecObject *object, const char *name, const char *value) {
  const bool known = is(name, "rec.svLearnDoStart") || is(name, "rec.svLearnDoEndAndSaveVP") ||
                     is(name, "rec.svVerifyDoLoadVP") || is(name, "rec.svVerifyDoStart") ||
                     is(name, "rec.svVerifyDoUnloadVP") || is(name, "rec.svRequiredPhrase");
  // The name is judged before the verifier, so an unknown name can go on to the parameter table
  // even when there is no verifier, while a known one gets VOXIRA_ERROR.
  if (!known) return kNotVerificationRequest;
  if (object->verifier == nullptr) return VOXIRA_ERROR;
  if (is(name, "rec.svLearnDoStart")) {
    report_info(kLabel, "SET:svLearnDoStart\n");
    delete_claimant(object);
    object->verification_mode = 0;
    int status = VOXIRA_OK;
    object->claimant = new_claimant(object, &status);
    if (object->claimant == nullptr) return status;
    if ((status = object->claimant->TrainStart()) != VOXIRA_OK) return status;
    // Set only once TrainStart has succeeded; until then the mode stays 0 and utterances are not
    // sent to the claimant.
    object->verification_mode = 2;
    object->valid_utterance_count = object->valid_utterance = 0;
    return VOXIRA_OK;
  }
  if (is(name, "rec.svLearnDoEndAndSaveVP")) return learn_end_and_save(object, value);
  if (is(name, "rec.svVerifyDoLoadVP")) return verify_load(object, value);
  if (is(name, "rec.svVerifyDoStart")) {
    report_info(kLabel, "SET:svVerifyDoStart\n");
    if (object->claimant == nullptr) return 1;
    object->verification_mode = 1;
    object->valid_utterance = 0;
    return VOXIRA_OK;
  }
  if (is(name, "rec.svVerifyDoUnloadVP")) {
    report_info(kLabel, "SET:svVerifyDoUnloadVP\n");
    // Scores and counters are reset only when there was a claimant to unload; the mode goes to 0
    // either way.
    if (object->claimant != nullptr) {
      delete_claimant(object);
      clear_result(object);
      object->valid_utterance_count = object->valid_utterance = 0;
    }
    object->verification_mode = 0;
    return VOXIRA_OK;
  }
  // The one known name not handled above is rec.svRequiredPhrase.
  return set_required_phrase(object, value);
}

// Setting one of these names triggers an action; the value itself is ignored, so 0 and 1 do the
// same.
int RecSvSetInt(RecObject *object, const char *name, int) {
  const bool known = is(name, "rec.svLearnDoLastUtterance") || is(name, "rec.svLearnDoAbort") ||
                     is(name, "rec.svVerifyDoLastUtterance") || is(name, "rec.svVerifyDoEnd") ||
                     is(name, "rec.svVerifyDoClearResults");
  if (!known) return kNotVerificationRequest;
  if (object->verifier == nullptr) return VOXIRA_ERROR;
  if (is(name, "rec.svLearnDoLastUtterance")) {
    report_info(kLabel, "SET:%s\n", "svLearnDoLastUtterance");
    return replay(object, 2, "svLearnDoLastUtterance");
  }
  if (is(name, "rec.svVerifyDoLastUtterance")) {
    report_info(kLabel, "SET:%s\n", "svVerifyDoLastUtterance");
    return replay(object, 1, "svVerifyDoLastUtterance");
  }
  if (is(name, "rec.svLearnDoAbort")) {
    report_info(kLabel, "SET:svLearnDoAbort\n");
    object->verification_mode = 0;
    if (object->claimant != nullptr) object->claimant->TrainAbort();
    return VOXIRA_OK;
  }
  if (is(name, "rec.svVerifyDoEnd")) {
    report_info(kLabel, "SET:svVerifyDoEnd\n");
    // Only the mode changes: the claimant and scores remain for the getters and for another
    // svVerifyDoStart.
    object->verification_mode = 0;
    return VOXIRA_OK;
  }
  report_info(kLabel, "SET:svVerifyDoClearResults\n");
  clear_result(object);
  object->valid_utterance_count = object->valid_utterance = 0;
  return VOXIRA_OK;
}

int RecSvSetFloat(RecObject *object, const char *name, float value) {
  if (!is(name, "rec.svVerifyThreshold")) return kNotVerificationRequest;
  if (object->verifier == nullptr) return VOXIRA_ERROR;
  report_info(kLabel, "SET:svVerifyThreshold: %f\n", static_cast<double>(value));
  // The decision is worked out when it is read, so a new threshold applies to scores already held:
  // a score of 1.5 fails at 2.0 and passes once 1.0 is set.
  object->verification_result->threshold = value;
  return VOXIRA_OK;
}

int RecSvGetInt(RecObject *object, const char *name, int *value) {
  const bool known = is(name, "rec.svNumValidUtterances") || is(name, "rec.svIsValidUtterance") ||
                     is(name, "rec.svVerifyResult") || is(name, "rec.svVerifyIncResult");
  if (!known) return kNotVerificationRequest;
  if (value == nullptr) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  *value = 0;
  if (object->verifier == nullptr) return VOXIRA_ERROR;
  const SV_Result *r = object->verification_result;
  // Both decisions need a score strictly above the threshold; an equal score gives 0. The
  // incremental one uses the mean: a sum of 6.0 over 3 utterances is 2.0, which passes a threshold
  // of 1.5. With no scored utterance it is 0, which also avoids dividing by zero.
  if (is(name, "rec.svNumValidUtterances")) {
    *value = object->valid_utterance_count;
    report_info(kLabel, "GET:svNumValidUtterances: [%d]\n", *value);
  } else if (is(name, "rec.svIsValidUtterance")) {
    *value = object->valid_utterance;
    report_info(kLabel, "GET:svIsValidUtterance: [%d]\n", *value);
  } else if (is(name, "rec.svVerifyResult")) {
    *value = r->score - r->threshold > 0.0f ? 1 : 0;
    report_info(kLabel, "GET:svVerifyResult: [%d]\n", *value);
  } else {
    *value = r->scored_utterances > 0 &&
                     r->score_sum / static_cast<float>(r->scored_utterances) - r->threshold > 0.0f
                 ? 1
                 : 0;
    report_info(kLabel, "GET:svVerifyIncResult: [%d]\n", *value);
  }
  return VOXIRA_OK;
}

int RecSvGetFloat(RecObject *object, const char *name, float *value) {
  const bool known =
      is(name, "rec.svVerifyThreshold") || is(name, "rec.svVerifyScore") || is(name, "rec.svVerifyIncScore");
  if (!known) return kNotVerificationRequest;
  if (value == nullptr) return VOXIRA_ARGUMENT_OUT_OF_RANGE;
  *value = 0.0f;
  if (object->verifier == nullptr) return VOXIRA_ERROR;
  const SV_Result *r = object->verification_result;
  if (is(name, "rec.svVerifyThreshold")) {
    *value = r->threshold;
    report_info(kLabel, "GET:svVerifyThreshold: [%f]\n", static_cast<double>(*value));
  } else if (is(name, "rec.svVerifyScore")) {
    *value = r->score;
    report_info(kLabel, "GET:svVerifyScore: [%f]\n", static_cast<double>(*value));
  } else {
    *value = r->scored_utterances > 0 ? r->score_sum / static_cast<float>(r->scored_utterances) : 0.0f;
    report_info(kLabel, "GET:svVerifyIncScore: [%f]\n", static_cast<double>(*value));
  }
  return VOXIRA_OK;
}

int RecSvGetString(RecObject *object, const char *name, char *buffer, int size) {
  const bool phrase = is(name, "rec.svRequiredPhrase");
  if (!phrase && !is(name, "rec.svLearnDoEndAndSaveVP")) return kNotVerificationRequest;
  // Emptied before the later checks, so a caller with a usable buffer gets a terminated string
  // even when an error is returned.
  if (buffer != nullptr && size >= 1) buffer[0] = '\0';
  if (object->verifier == nullptr) return VOXIRA_ERROR;
  if (!phrase) {
    report_info(kLabel, "GET:svLearnDoEndAndSaveVP\n");
    object->verification_mode = 0;
    report_nonfatal_error("GET:svLearnDoEndAndSaveVP", "This function is not supported yet.\n");
    return 1;
  }
  const char *text = object->required_phrase;
  report_info(kLabel, "GET:svRequiredPhrase: [%s] (decoded)", text != nullptr ? text : "<NULL>");
  if (text == nullptr || buffer == nullptr || size <= 0) return VOXIRA_OK;
  const std::size_t length = std::strlen(text);
  // An equal length is refused too, since the terminator needs a place: "open door" has 9
  // characters and needs a size of 10. The buffer then stays empty.
  if (length >= static_cast<std::size_t>(size)) return 1;
  // Reverses the underscore decoding, and i <= length copies the terminator as well. The trimming
  // is not undone: a phrase set as "_open_door_" reads back as "open_door".
  for (std::size_t i = 0; i <= length; ++i) buffer[i] = text[i] == ' ' ? '_' : text[i];
  report_info(kLabel, "GET:svRequiredPhrase: [%s] (encoded)", buffer);
  return VOXIRA_OK;
}
