// The grammar processor's settings, read once at creation in a fixed order, and the choice and
// installation of its search method.

#include <cstring>
#include <string>

#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/networks/pfsg.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/grammar/static_nodes_res.h"
#include "recognizer/ngram/lllm.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kFunction = "GpInitializeConfiguration";
constexpr const char *kNBestFunction = "gp_initialize";
constexpr int kValueSize = 4096;

// True only when the setting was read. Callers assign the field only then, which is how a missing
// optional setting leaves the field's present value in place.
bool GetInt(VoxiraConfig *config, const char *name, int *value) {
  return VoxiraConfigGetIntParameter(config, name, value) == VOXIRA_OK;
}

// An owned copy of a string setting, or null when it is missing.
char *GetString(VoxiraConfig *config, const char *name) {
  // The value is read into a temporary buffer and duplicated, so the caller must free the result
  // or hand it to a field through ReplaceString.
  std::string buffer(kValueSize, '\0');
  if (VoxiraConfigGetStringParameter(config, name, buffer.data(), kValueSize) != VOXIRA_OK) return nullptr;
  return STRDUP(buffer.c_str());
}

// Takes over value and frees the string it replaces. A null value, as GetString gives for a
// missing setting, keeps the old string.
void ReplaceString(char **field, char *value) {
  if (value == nullptr) return;
  FREE(*field);
  *field = value;
}

// A missing setting is not an error and falls back to the built-in pause phones, but a file that
// is named and cannot be loaded stops the whole configuration.
int ReadPausePhones(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  constexpr const char *kKey = "rec.PauseDefinitionsFile";
  char *path = GetString(config, kKey);
  if (path == nullptr) {
    report_warning(kFunction, "Not able to get the value for %s - no default pause prons have been loaded.\n", kKey);
    gp->pause_phones = PauseOldDefaultPausePhones();
    return VOXIRA_OK;
  }
  report_info(kFunction, "Loading default pause definition from %s\n", path);
  gp->pause_phones = PauseSetPausePhones(path);
  // Released before the result is tested, so the failing exit needs no clean-up of its own.
  FREE(path);
  if (gp->pause_phones == nullptr) {
    report_nonfatal_error(kFunction, "Error loading default pause prons\n");
    return VOXIRA_ERROR;
  }
  return VOXIRA_OK;
}

// Counts below 1 are replaced, by 100 for the active factor and by 10 for the number of answers,
// while missing ones leave the fields alone.
void ReadNBestSettings(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  int factor = 0;
  if (GetInt(config, "rec.pass1.gp.NbestActiveFactor", &factor)) {
    if (factor < 1) {
      report_warning(kNBestFunction, "Illegal n-best active factor (%d) using %d.\n", factor, 100);
      factor = 100;
    }
    gp->nbest_active_factor = factor;
    report_info(kNBestFunction, "Setting NUM NBEST ACTIVE FACTOR to %d\n.\n", factor);
  }
  ReplaceString(&gp->nbest_filename, GetString(config, "rec.pass1.gp.NbestFilename"));
  ReplaceString(&gp->confidence_method, GetString(config, "rec.ConfidenceMethod"));
  ReplaceString(&gp->node_array_file, GetString(config, "rec.pass1.gp.NodeArray"));
  int n = 0;
  if (GetInt(config, "rec.NumNBest", &n)) {
    if (n < 1) {
      report_warning(kNBestFunction, "Illegal num n-best (%d) using %d.\n", n, 10);
      n = 10;
    }
    gp->num_nbest = n;
    report_info(kNBestFunction, "Setting NUM NBEST to %d.\n", n);
  }
  report_info(kNBestFunction, "NUM NBEST = %d\n", gp->num_nbest);
}

// The after-the-fact method's language model, read before its installer runs.
bool ReadLanguageModel(GRAMMAR_PROCESSOR *gp) {
  report_info(kFunction, "reading language model file \"%s\"\n", gp->lm_file);
  // Measured before the old model is freed, so the growth printed below is the net change:
  // replacing one model by another of like size shows little growth.
  const double before = GetProcessSize() / 1e6;
  report_info(kFunction, "PROCESS SIZE: %.1f MB\n", before);
  // The former model goes first, so both are not held at once. The field is overwritten by the
  // next statement and is null if the read fails.
  free_lllm(static_cast<LLLM_CONTROL *>(gp->lllm_control));
  gp->lllm_control = read_lllm_file(gp->lm_file, gp->lm_use_trigrams);
  const double after = GetProcessSize() / 1e6;
  report_info(kFunction, "PROCESS SIZE: %.1f MB\n", after);
  report_info(kFunction, "Reading lm process grew %.1f MB\n", after - before);
  if (gp->lllm_control == nullptr) {
    report_nonfatal_error(kFunction, "Failed to read LLLM file into LLLM control structure!\n");
    return false;
  }
  return true;
}

// Looks up the name, creates an empty method object, loads the language model where needed and
// lets the installer do the rest. Each failure after the object exists frees it and resets
// gp->method to null, so no half-installed method is left behind.
int InstallMethod(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config, const char *name) {
  GpMethodInstaller installer = nullptr;
  // Only an unknown name fails here. A known name whose installer was never registered passes and
  // is refused further down, just before the call.
  if (!GpFindMethodInstaller(name, &installer)) {
    report_nonfatal_error(kFunction, "Illegal method name \"%s\"!\n", name);
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  report_info(kFunction, "Installing GP method \"%s\".\n", name);
  FREE(gp->method_name);
  gp->method_name = STRDUP(name);
  gp->method = GpMethodNew();
  if (gp->method == nullptr) {
    report_nonfatal_error(kFunction, "Failed to allocate the Grammar Processor method object!\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  // Only this method needs a language model, and it is checked before the installer runs, so the
  // installer can count on gp->lllm_control being set.
  if (std::strcmp(name, "after-the-fact") == 0 && gp->lm_file == nullptr) {
    report_nonfatal_error(kFunction,
                          "Method 'after-the-fact' requires a language model, specified in the recognizer config "
                          "file as 'rec.passX.gp.LM FILENAME'\n.\n");
    report_nonfatal_error(kFunction, "Failed to read LLLM file into LLLM control structure!\n");
    GpMethodFree(gp->method);
    gp->method = nullptr;
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  if (std::strcmp(name, "after-the-fact") == 0 && !ReadLanguageModel(gp)) {
    GpMethodFree(gp->method);
    gp->method = nullptr;
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  // The installer receives gp with gp->method already allocated, because it fills that object. The
  // null test must come first, since a known name may have no installer.
  if (installer == nullptr || !installer(gp, config)) {
    report_nonfatal_error(kFunction, "Failed to initialize method.\n");
    GpMethodFree(gp->method);
    gp->method = nullptr;
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  return VOXIRA_OK;
}

}  // namespace

int GpInitializeConfiguration(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  int value = 0;
  // Read before the confidence and n-best settings, because both of those can turn phone backtrace
  // on again after it was configured as 0.
  if (GetInt(config, "rec.pass1.bt.Phones", &value)) gp->phone_backtrace = value;
  int status = ReadPausePhones(gp, config);
  if (status != VOXIRA_OK) return status;
  // Unlike the optional settings around it, this one must be present, or initialization ends here.
  if (!GetInt(config, "rec.GenConfidence", &value)) {
    report_nonfatal_error(kFunction, "Not able to get the value for %s\n", "rec.GenConfidence");
    return VOXIRA_ERROR;
  }
  gp->confidence_flag = value;
  if (value && !gp->phone_backtrace) {
    report_info(kFunction, "Turning on phone backtrace as required by rec.GenConfidence\n");
    gp->phone_backtrace = 1;
  }
  if (GetInt(config, "rec.pass1.bt.RejectPhones", &value)) gp->reject_phones = value;
  if (GetInt(config, "rec.PruneRejects", &value)) gp->prune_rejects = value;
  float weight = 0;
  if (VoxiraConfigGetFloatParameter(config, "rec.GrammarWeight", &weight) == VOXIRA_OK) {
    // A weight of 0 is accepted and kept; only a negative one is replaced by 1.0.
    if (weight < 0) {
      report_warning(kFunction, "Illegal GPW (%f) using %f.\n", static_cast<double>(weight), 1.0);
      weight = 1.0f;
    }
    gp->grammar_weight = weight;
  }
  report_info(kFunction, "GPW = %.2f\n", static_cast<double>(gp->grammar_weight));
  if (GetInt(config, "rec.pass1.gp.IgnoreConstraints", &value)) gp->ignore_constraints = value;
  ReplaceString(&gp->lm_file, GetString(config, "rec.pass1.gp.LM"));
  if (GetInt(config, "rec.pass1.gp.LMUseTrigrams", &value)) gp->lm_use_trigrams = value;
  ReadNBestSettings(gp, config);
  if (GetInt(config, "rec.pass1.gp.WTW", &value)) {
    // The limits themselves count as new-base values, so 1000 is stored as it is, while 20480 is
    // shifted to 20.
    if (value < -1000 || value > 1000) {
      // Values from the old log base are 1024 times too large.
      const int shifted = value >> 10;
      report_warning(kFunction, "Shifting WTW to new log base (%d -> %d).\n", value, shifted);
      value = shifted;
    }
    gp->wtw = value;
  }
  // Any value other than 0 or 1 is ignored without a message, and the field keeps its setting.
  if (GetInt(config, "rec.BacktraceFinalsOnly", &value) && (value == 0 || value == 1))
    gp->use_only_final = value;
  // value still holds an earlier setting, so it is cleared first; a missing StaticCrossWord then
  // passes 0. The two cross-word settings below are passed on only when present.
  value = 0;
  GetInt(config, "rec.pass1.gp.StaticCrossWord", &value);
  PfsgSetStaticCrossWordConnections(gp->pfsg_control, value);
  if (GetInt(config, "rec.pass1.gp.CrossWordThresh", &value)) PfsgSetCrossWordThreshold(gp->pfsg_control, value);
  if (GetInt(config, "rec.pass1.gp.CrossWordExpansion", &value)) PfsgSetCrossWordExpansion(gp->pfsg_control, value);
  gp->do_nbest = 0;
  if (GetInt(config, "rec.DoNBest", &value)) gp->do_nbest = value;
  char *method = GetString(config, "rec.pass1.gp.Method");
  if (gp->do_nbest) {
    // Phone backtrace stays as configured only when QuickNBest is present and 0; a missing setting
    // counts as nonzero and forces it on.
    if (!GetInt(config, "rec.QuickNBest", &value) || value != 0) gp->phone_backtrace = 1;
  }
  // A method name is required only without n-best, as that mode can supply its own. Nothing needs
  // freeing on this exit because method is null.
  if (!gp->do_nbest && method == nullptr) {
    report_nonfatal_error(kFunction, "Failed to supply method name!\n");
    return VOXIRA_GRAMMAR_PROCESSOR_METHOD_NOT_SPECIFIED;
  }
  // Copied so that the C string can be freed before the name is changed and the method installed.
  std::string chosen = method != nullptr ? method : "";
  FREE(method);
  // N-best mode keeps "unflattened" and overrides the rest: "fast", or no name at all, becomes
  // "n-best".
  if (gp->do_nbest && chosen != "unflattened") chosen = "n-best";
  return InstallMethod(gp, config, chosen.c_str());
}
