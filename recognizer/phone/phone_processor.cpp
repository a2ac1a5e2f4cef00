/*
 * Builds a PHONE_PROCESSOR, passes sentence and frame calls on to its scorer and the grammar
 * processor, and releases it. PpInitialize works in a fixed order because each stage feeds the
 * next: the settings name the files, the scorer is built from them, the models are loaded with the
 * inventory and bound to the scorer, and the recurrence is then chosen from what was loaded. The
 * grammar processor is set separately and must be in place before pp_process_frame. A step runs
 * pp_init_frame, pp_process_frame and pp_end_frame, with current_frame shared through the record.
 */
#include "recognizer/phone/phone_processor.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "front-end/scoring/obs.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/phone/phone_recurrences.h"
#include "recognizer/phone/phone_state_memory.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/status_names.h"
#include "utilities/voxira_status.h"

namespace {

constexpr int kSettingSize = 1024;

// A required string setting as an owned copy; null (with the message) when absent.
char *RequiredString(VoxiraConfig *config, const char *name, const char *message) {
  char value[kSettingSize];
  if (VoxiraConfigGetStringParameter(config, name, value, sizeof value) != 0) {
    report_nonfatal_error("PpInitializeConfiguration", "%s", message);
    return nullptr;
  }
  return STRDUP(value);
}

// Stops at the first missing string and returns 0; strings copied before that stay in pp, where
// PpFree finds them. The results of the numeric reads are not checked, so those settings are
// optional: trans_weight, for one, was set to 1 by the caller beforehand.
int PpInitializeConfiguration(PHONE_PROCESSOR *pp, VoxiraConfig *config) {
  VoxiraConfigGetIntParameter(config, "rec.pass1.pp.Debug", &pp->debug);
  pp->distributions_file = RequiredString(config, "rec.pass1.pp.Distributions",
                                          "Failed to supply the distributions filename!\n");
  if (pp->distributions_file == nullptr) return 0;
  pp->models_file = RequiredString(config, "rec.pass1.pp.Models", "Failed to supply the models filename!\n");
  if (pp->models_file == nullptr) return 0;
  pp->inventory_file = RequiredString(config, "rec.pass1.pp.Inventory",
                                      "Failed to supply the model inventory filename!\n");
  if (pp->inventory_file == nullptr) return 0;
  VoxiraConfigGetIntParameter(config, "rec.pass1.pp.OnlyUseDefaultTopology", &pp->only_default_topology);
  VoxiraConfigGetIntParameter(config, "rec.pass1.pp.SumProbs", &pp->sum_probs);
  VoxiraConfigGetFloatParameter(config, "rec.pass1.pp.TransWeight", &pp->trans_weight);
  pp->method_name = RequiredString(config, "rec.pass1.pp.Method", "Failed to supply Phone Processor method name!\n");
  return pp->method_name != nullptr;
}

int InstallObservationMethod(PHONE_PROCESSOR *pp, ResourcePoolClient *pool, VoxiraConfig *config, int *old) {
  constexpr const char *kFunction = "InstallObservationMethod";
  report_info(kFunction, "Installing obs method.\n");
  int status = 0;
  // pp->obs is stored before the status is looked at, so that PpFree also deletes an Obs that
  // reported a failure. The inventory pointer goes in by address and is read later by the model
  // setup.
  pp->obs = new Obs(pool, config, pp->inventory_file, pp->distributions_file, &pp->inventory, &status);
  if (status != 0 || pp->obs->scorer == nullptr) {
    const int code = status != 0 ? status : VOXIRA_ALLOCATE_FAILED;
    report_nonfatal_error(kFunction, "Failed to install observation method! Error: %s\n",
                          code >= 0 && code < 152 ? kVoxiraStatusNames[code] : "");
    return 0;
  }
  pp->scorer = pp->obs->scorer;
  *old = pp->scorer->loaded != 0;
  return 1;
}

// Travels through the model walk as its untyped context. The visitor returns nothing and so cannot
// stop the walk; a set failed flag makes the remaining visits return at once instead.
struct Binding {
  PHONE_PROCESSOR *pp;
  ObsBase *rescoring;
  std::vector<PHONETIC_MODEL *> bound;  // the models whose pointers this binding set
  bool failed = false;
};

// The scorer's distribution of state i of a model; null when it has none.
ObsDistribution *FindDistribution(ObsBase *scorer, const char *model, int state, char *name, std::size_t size) {
  // State 1 of a model "aa" is asked for as "aa-1". The string from ObsName is freed here, so its
  // text is first copied back into name, where the caller's messages read the name that was really
  // looked up.
  std::snprintf(name, size, "%s-%d", model, state);
  char *own = scorer->ObsName(name);
  ObsDistribution *d = scorer->ObsFindDist(own);
  std::snprintf(name, size, "%s", own != nullptr ? own : "");
  FREE(own);
  return d;
}

// The loader gives every model empty pointer arrays; a model is bound once each entry is set.
bool Bound(const PHONETIC_MODEL *model) {
  if (model->distributions == nullptr) return false;
  for (int i = 0; i < model->num_states; ++i)
    if (model->distributions[i] == nullptr) return false;
  return true;
}

ObsDistribution **PointerArray(ObsDistribution **array, int n) {
  if (array != nullptr) return array;
  // At least one entry is requested, so a model without states does not make a zero-sized request
  // whose null result would look like a failure.
  array = static_cast<ObsDistribution **>(CALLOC(n > 0 ? n : 1, sizeof(ObsDistribution *), MODEL_DIST_POINTERS_ACCOUNT));
  if (array == nullptr)
    report_fatal_error("SetupObsPointersForModel", "Failed to allocate model distribution pointers!\n");
  return array;
}

// Empties the entries but keeps the arrays: Bound then reports a model with states as unbound, and
// PointerArray reuses the arrays at the next attempt.
void ClearPointers(PHONETIC_MODEL *model) {
  for (int i = 0; i < model->num_states; ++i) {
    if (model->distributions != nullptr) model->distributions[i] = nullptr;
    if (model->rescoring_distributions != nullptr) model->rescoring_distributions[i] = nullptr;
  }
}

void SetupObsPointersForModel(const char *, PHONETIC_MODEL *model, PhoneticModelVisit *visit) {
  constexpr const char *kFunction = "SetupObsPointersForModel";
  auto *b = static_cast<Binding *>(visit->a);
  if (b->failed || Bound(model)) return;
  const int n = model->num_states;
  model->distributions = PointerArray(model->distributions, n);
  // Recorded before the lookups, so that a model that fails at state 2 still has the pointers of
  // states 0 and 1 cleared.
  b->bound.push_back(model);
  char name[kPhoneticModelMaxName + 16];
  for (int i = 0; i < n; ++i) {
    model->distributions[i] = FindDistribution(b->pp->scorer, model->name, i, name, sizeof name);
    if (model->distributions[i] == nullptr) {
      // A package whose models name a distribution it does not ship.
      report_nonfatal_error(kFunction, "Failed to find distribution \"%s\"!\n", name);
      b->failed = true;
      return;
    }
  }
  // A missing first-pass distribution ends the binding, but a missing rescoring one does not: its
  // entry stays null and the result is still a success.
  if (b->rescoring == nullptr) return;
  model->rescoring_distributions = PointerArray(model->rescoring_distributions, n);
  for (int i = 0; i < n; ++i) {
    model->rescoring_distributions[i] = FindDistribution(b->rescoring, model->name, i, name, sizeof name);
    if (model->rescoring_distributions[i] == nullptr)
      report_warning(kFunction, "Failed to find PASS-1 distribution \"%s\" in RESCORE distributions!\n", name);
  }
}

}  // namespace

int SetupObsPointers(PHONE_PROCESSOR *pp, ResourcePoolClient *pool) {
  report_info("SetupObsPointers", "Setting up observation distribution pointers.\n");
  Binding binding{pp, nullptr, {}};
  if (pp->pass.has_rescoring) {
    if (pp->pass.rescoring_obs == nullptr || pp->pass.rescoring_obs->scorer == nullptr)
      report_fatal_error("SetupObsPointersForModel", "Rescore constructed but no Obs found!\n");
    binding.rescoring = pp->pass.rescoring_obs->scorer;
  }
  PhoneticModelRes *res = find_phonetic_model_res(pool, pp->models);
  if (res == nullptr) return 0;
  for_each_phonetic_model(res, SetupObsPointersForModel, &binding, nullptr);
  // The models are shared through the pool: a failed binding leaves none of its pointers behind,
  // so that the next user binds afresh.
  if (binding.failed)
    for (PHONETIC_MODEL *model : binding.bound) ClearPointers(model);
  // The resource goes back on failure too, and after the clearing, which still needs the models. A
  // failed return also makes the result 0.
  const int returned = return_phonetic_model_res(pool, res);
  return !binding.failed && returned == 0 ? 1 : 0;
}

PHONE_PROCESSOR *PpInitialize(ResourcePoolClient *pool, const PpPassLink *pass, VoxiraConfig *config, int *status) {
  constexpr const char *kFunction = "PpInitialize";
  auto *pp = static_cast<PHONE_PROCESSOR *>(CALLOC(1, sizeof(PHONE_PROCESSOR), PHONE_PROCESSOR_ACCOUNT));
  if (pp == nullptr) {
    report_nonfatal_error(kFunction, "Failed to allocate a PHONE PROCESSOR object!\n");
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  if (pass != nullptr) pp->pass = *pass;
  pp->trace_states = pp->pass.backtrace_states;
  pp->reject_flag = pp->pass.reject_flag;
  pp->reject_weight = pp->pass.reject_weight;
  pp->all_default = 1;
  pp->trans_weight = 1.0f;
  pp->skip_margin = pp->pass.skip_margin;
  pp->current_frame = -1;
  pp->previous_frame = -1;
  // The zeroed allocation lets PpFree take a record abandoned part of the way, since pointers not
  // yet set are null. A null message adds no report, as after the illegal method name, which has
  // been reported already.
  const auto fail = [&](const char *message) {
    if (message != nullptr) report_nonfatal_error(kFunction, "%s", message);
    PpFree(pp);
    *status = VOXIRA_PHONE_PROCESSOR_INIT_FAILED;
    return nullptr;
  };
  if (!PpInitializeConfiguration(pp, config))
    return fail("Failed to initialize the Phone Processor configuration!\n");
  int old = 0;
  if (!InstallObservationMethod(pp, pool, config, &old)) return fail("Failed to install the observation method!\n");
  pp->models = new PhoneticModelsSetup;
  pp->models->models_file = pp->models_file;
  pp->models->inventory = pp->inventory;
  if (!InitializePhoneticModels(pool, pp->models, old)) return fail("Failed to initialize the phonetic models!\n");
  pp->all_default = pp->models->all_class_zero;
  // With an old inventory the models were bound by an earlier user of the pool, unless that
  // binding failed and was undone: binding skips models that are bound already.
  if (!SetupObsPointers(pp, pool)) return fail(nullptr);
  report_info(kFunction, "Installing method \"%s\".\n", pp->method_name);
  if (std::strcmp(pp->method_name, "standard") != 0) {
    report_nonfatal_error(kFunction, "Illegal method name \"%s\"!\n", pp->method_name);
    return fail(nullptr);
  }
  pp->method = static_cast<PP_METHOD *>(CALLOC(1, sizeof(PP_METHOD), PP_METHOD_ACCOUNT));
  pp->method->name = STRDUP("standard");
  // Has to follow the configuration and the model loading, because the choice reads sum_probs,
  // only_default_topology and all_default.
  pp->method->process = PpChooseRecurrence(pp);
  pp->method->check_frame_increment = check_frame_increment_standard;
  *status = VOXIRA_OK;
  return pp;
}

void PpFree(PHONE_PROCESSOR *pp) {
  if (pp == nullptr) return;
  FREE(pp->method_name);
  if (pp->method != nullptr) {
    FREE(pp->method->name);
    FREEAndCheck(pp->method, sizeof(PP_METHOD), PP_METHOD_ACCOUNT);
  }
  FREE(pp->fresh_scores);
  FREE(pp->fresh_tags);
  FREE(pp->copy_scores);
  FREE(pp->copy_tags);
  FREE(pp->first_scores);
  FREE(pp->first_tags);
  FREE(pp->models_file);
  FREE(pp->inventory_file);
  FREE(pp->distributions_file);
  delete pp->models;
  delete pp->obs;
  FREEAndCheck(pp, sizeof(PHONE_PROCESSOR), PHONE_PROCESSOR_ACCOUNT);
}

void PpSetGrammarProcessor(PHONE_PROCESSOR *pp, GRAMMAR_PROCESSOR *gp) { pp->gp = gp; }

// With current_frame back at -1, the first step of a sentence must be t = 1, since 1 - (-1) = 2.
// previous_frame needs no reset, as pp_init_frame overwrites it from current_frame.
int PpInitSentence(PHONE_PROCESSOR *pp) {
  pp->current_frame = -1;
  pp->scorer->InitSentence();
  return 1;
}

// A step consumes frames t - 1 and t, so t must move by exactly 2: 5 to 7 passes, while 5 to 6
// would score frame 5 twice and 5 to 8 would leave out frame 6.
int check_frame_increment_standard(PHONE_PROCESSOR *pp) {
  if (pp->current_frame - pp->previous_frame == 2) return 1;
  report_nonfatal_error("check_frame_increment_standard", "illegal frame increment (%d -> %d)\n", pp->previous_frame,
                        pp->current_frame);
  return 0;
}

// The old frame is saved before t replaces it, since the check compares the two. The recurrences
// later take t from current_frame, not from an argument.
int pp_init_frame(PHONE_PROCESSOR *pp, int t) {
  pp->scorer->InitFrame(t);
  pp->previous_frame = pp->current_frame;
  pp->current_frame = t;
  if (pp->method->check_frame_increment(pp)) return 1;
  report_nonfatal_error("pp_init_frame", "Invalid frame increment detected!\n");
  return 0;
}

int pp_process_frame(PHONE_PROCESSOR *pp, int) { return GpApplyFunctionToAllActiveHyps(pp->gp, pp->method->process); }

int pp_end_frame(PHONE_PROCESSOR *pp, int) {
  pp->scorer->EndFrame();
  return 1;
}

int pp_end_sentence(PHONE_PROCESSOR *pp, RecResult *result) {
  pp->scorer->EndSentence(result);
  return 1;
}

Obs *PpGetObs(PHONE_PROCESSOR *pp) { return pp->obs; }
FrontEnd *PpGetFrontEnd(PHONE_PROCESSOR *pp) { return pp->scorer->ObsGetFrontEnd(); }
int PpGetSamplingRate(PHONE_PROCESSOR *pp, int *ok) { return pp->scorer->ObsGetSamplingRate(ok); }
Vocabulary *PpGetInventory(PHONE_PROCESSOR *pp) { return pp->inventory; }
// Takes effect with the next hypothesis processed, where reject_flag and the hypothesis's
// HYP_REJECT are both set; the copy in pp->pass keeps its old value.
void PpSetRejectWeight(PHONE_PROCESSOR *pp, int weight) { pp->reject_weight = weight; }

// Judged by the first entry: with no array, no states or a null entry for state 0, the first-pass
// array is returned. The caller gets one of the two arrays, not a mix.
ObsDistribution **PpModelRescoringDistributions(PHONETIC_MODEL *model) {
  const bool present = model->rescoring_distributions != nullptr && model->num_states > 0 &&
                       model->rescoring_distributions[0] != nullptr;
  return present ? model->rescoring_distributions : model->distributions;
}
