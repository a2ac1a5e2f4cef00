/*
 * Turns observation scores into phone posteriors per frame and compares their average or maximum
 * over a short window with a threshold to decide whether a node is dropped. Set-up reads the
 * configuration, fetches two shared tables from the pool and looks up three distributions per
 * phone; nodes then get their phone index in engine_word. During the search an "applies" call must
 * precede the prune calls of the same frame, since it fills the window posteriors they read. The
 * scratch tables are taken at the first frame set-up, and PprFreeResource gives them back and
 * resets the frame counters.
 */
#include "recognizer/ppr/ppr.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "front-end/models/phonetic_models.h"
#include "front-end/scoring/obs_base.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/confidence/rejection_records.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/phone/phone_processor_record.h"
#include "recognizer/ppr/ppr_alter_thresh_table.h"
#include "recognizer/ppr/ppr_scratch.h"
#include "recognizer/pruning/pruning_data.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/status.h"
#include "utilities/voxira_status.h"

namespace {

constexpr const char *kConfigureWho = "PprConfigure";
constexpr const char *kInitializeWho = "PprInitialize";
constexpr int kSegmentPhonePosteriorBit = 2;

const char *StatusName(int status) { return VoxiraStatusMessage(static_cast<VoxiraStatus>(status)); }

// Returns an owned copy that the caller must FREE; a parameter that can't be read gives "" rather
// than null.
char *CopyString(VoxiraConfig *config, const char *name) {
  char buffer[1024] = {};
  if (VoxiraConfigGetStringParameter(config, name, buffer, sizeof buffer) != VOXIRA_OK) buffer[0] = '\0';
  return STRDUP(buffer);
}

// An unreadable parameter leaves the value as it was, so the defaults in PPR stay in force.
void OptionalInt(VoxiraConfig *config, const char *name, int *value) {
  int v = 0;
  if (VoxiraConfigGetIntParameter(config, name, &v) == VOXIRA_OK) *value = v;
}

void OptionalFloat(VoxiraConfig *config, const char *name, float *value) {
  float v = 0.0f;
  if (VoxiraConfigGetFloatParameter(config, name, &v) == VOXIRA_OK) *value = v;
}

// A readable value other than 0 or 1 turns the switch on with a warning, so 5 and -1 both become
// 1. An unreadable one changes nothing.
void SwitchValue(VoxiraConfig *config, const char *name, int *value) {
  int v = 0;
  if (VoxiraConfigGetIntParameter(config, name, &v) != VOXIRA_OK) return;
  if (v == 0 || v == 1) {
    *value = v;
  } else {
    report_warning(kConfigureWho, "Bad value (%d) to %s\n", v, name);
    *value = 1;
  }
}

// Without a grammar processor or a method name the answer is false, which makes PprScratchLevel
// ask for level 3 when confidence is on.
bool ConfidenceMethodIsDefault(const PPR *ppr) {
  const char *method = ppr->gp != nullptr ? ppr->gp->confidence_method : nullptr;
  return method != nullptr && std::strcmp(method, kDefaultConfidenceMethod) == 0;
}

// Takes 64 bits because its callers form sums, differences and products by 1024 that could
// overflow 32 bits before the clamp.
std::int32_t ClampToFloor(std::int64_t v) {
  if (v < kPprFloor) return kPprFloor;
  if (v > INT32_MAX) return INT32_MAX;
  return static_cast<std::int32_t>(v);
}

bool HasNoModel(const NODE &node) { return (node.flags & (NODE_NULL | NODE_LINK)) != 0; }

void PrintSummary(const PPR *ppr) {
  report_info(kConfigureWho, "\n++++++++++++++++ PPR CONFIGURATION SUMMARY ++++++++++++++++\n");
  report_info(kConfigureWho, "====> ppr->priors_filename: %s\n", ppr->priors_filename);
  report_info(kConfigureWho, "====> ppr->enrollment_models_filename: %s\n", ppr->enrollment_models_filename);
  if (ppr->startup_pruning)
    report_info(kConfigureWho, "====> ppr->startup_prune_threshold: %e\n", ppr->startup_prune_threshold);
  if (ppr->standard_pruning)
    report_info(kConfigureWho, "====> ppr->standard_prune_threshold: %e\n", ppr->standard_prune_threshold);
  report_info(kConfigureWho, "====> ppr->window_size: %d\n", ppr->window_size);
  report_info(kConfigureWho, "====> ppr->window_increment: %d\n", ppr->window_increment);
  report_info(kConfigureWho, "====> ppr->average_frames: %d\n", ppr->average_frames);
  report_info(kConfigureWho, "====> ppr->adjustment_per_unused_confidence_phone: %d\n",
              ppr->adjustment_per_unused_confidence_phone);
  if (ppr->use_beam_probability) {
    report_info(kConfigureWho, "====> ppr->beam_probability_scale: %e\n", ppr->beam_probability_scale);
    report_info(kConfigureWho, "====> ppr->maximum_threshold: %e\n", ppr->maximum_threshold);
  }
  report_info(kConfigureWho, "%s\n", std::string(59, '+').c_str());
}

// Answers 0 (keep) when the frame isn't the one last set up, the scratch is missing or the node
// has no phone index in range. Otherwise the window posterior decides, and one equal to the
// threshold is kept.
int Prune(PPR *ppr, const NODE *node, int frame, std::int32_t score, float threshold) {
  if (!ppr->ppr_flag || frame != ppr->last_frame_setup || ppr->scratch == nullptr) return 0;
  const int phone = node->engine_word;
  if (phone < 0 || phone >= ppr->num_phones) return 0;
  if (ppr->use_beam_probability && ppr->alter_thresh != nullptr) {
    const std::int64_t below = static_cast<std::int64_t>(PruningGetBestScore(ppr->gp->pass.pruning)) - score;
    // The gap is clamped to -1 to 3001, each end one step outside the table's 0 to 3000. A
    // candidate above the best score, or more than 3000 below it, therefore meets the unraised
    // threshold.
    const int index = below > kPprAlterThreshSize + 1 ? kPprAlterThreshSize + 1 : below < -1 ? -1 : static_cast<int>(below);
    threshold = ppr->alter_thresh->Apply(threshold, index);
  }
  return ppr->scratch->window_posteriors[phone] < threshold ? 1 : 0;
}

// Sets the frame up as a side effect, also when pruning is off but confidence needs the
// posteriors, and then answers whether pruning may go ahead.
int Applies(PPR *ppr, int frame, int pruning_switch) {
  if (ppr == nullptr) return 0;
  // Keeps the window inside the tables: with a window of 5 the last frame accepted is kPprFrames -
  // 7, whose window ends at kPprFrames - 3.
  if (frame + 2 > kPprFrames - ppr->window_size) return 0;
  if (!pruning_switch && !ppr->gen_phone_probability) return 0;
  if (!ppr->ppr_flag && !ppr->gen_phone_probability) return 0;
  if (frame < 1) return 0;
  // The entry and standard calls of one frame share a single set-up, because the second finds
  // last_frame_setup already equal to its frame.
  if (frame != ppr->last_frame_setup) PprSetupFrames(ppr, ppr->scorer, frame);
  // A set-up that got no scratch leaves last_frame_setup alone, so the answer is 0 and the next
  // call tries again.
  return ppr->ppr_flag && ppr->scratch != nullptr && ppr->last_frame_computed >= frame ? 1 : 0;
}

}  // namespace

int PprScratchLevel(const PPR *ppr) {
  int level = !ppr->gen_phone_probability ? 1 : ConfidenceMethodIsDefault(ppr) ? 2 : 3;
  // Tested last because the segment bit raises the level to 3 even with confidence off.
  if ((ppr->segment_results & kSegmentPhonePosteriorBit) != 0) level = 3;
  return level;
}

// An unreadable "rec.GenConfidence" or "rec.PPR" counts as that feature switched off, not as a
// failure. The early return then leaves all later settings as they were.
int PprConfigure(PPR *ppr, VoxiraConfig *config) {
  if (config == nullptr) {
    report_nonfatal_error(kConfigureWho, "Configuration is NULL!\n");
    ppr->ppr_flag = 0;
    return 1;
  }
  int value = 0;
  int status = VoxiraConfigGetIntParameter(config, "rec.GenConfidence", &value);
  if (status != VOXIRA_OK) {
    report_warning(kConfigureWho, "Could not get value for %s.  Status = %s\n", "rec.GenConfidence", StatusName(status));
    ppr->gen_phone_probability = 0;
    return 1;
  }
  ppr->gen_phone_probability = value ? 1 : 0;
  if (value) report_info(kConfigureWho, "Automatically setting gen_phone_probability to 1 for confidence scores\n");
  status = VoxiraConfigGetIntParameter(config, "rec.PPR", &value);
  if (status != VOXIRA_OK) {
    report_warning(kConfigureWho, "Could not get value for %s.  Status = %s\n", "rec.PPR", StatusName(status));
    ppr->ppr_flag = 0;
    return 1;
  }
  ppr->ppr_flag = value ? 1 : 0;
  // The object already holds owned strings from PprInitialize, or from an earlier configuration,
  // which would leak if they were overwritten.
  FREE(ppr->priors_filename);
  FREE(ppr->enrollment_models_filename);
  ppr->priors_filename = CopyString(config, "rec.pass1.gp.ppr_priors_file");
  ppr->enrollment_models_filename = CopyString(config, "rec.pass1.gp.ppr_enrollment_models_file");
  OptionalFloat(config, "rec.pass1.gp.ppr_startup_pruning_threshold", &ppr->startup_prune_threshold);
  // Window posteriors are 0 or more, so a negative threshold could never drop a node; it is
  // replaced by 1e-5. A value of 0 is accepted as it stands.
  if (ppr->startup_prune_threshold < 0.0f) {
    report_warning(kConfigureWho, "Illegal ppr startup threshold (%f) using %f.\n", ppr->startup_prune_threshold, 1e-5);
    ppr->startup_prune_threshold = 1e-5f;
  }
  OptionalFloat(config, "rec.pass1.gp.ppr_max_threshold", &ppr->maximum_threshold);
  OptionalInt(config, "rec.pass1.gp.ppr_average_frames", &ppr->average_frames);
  OptionalFloat(config, "rec.pass1.gp.ppr_standard_pruning_threshold", &ppr->standard_prune_threshold);
  if (ppr->standard_prune_threshold < 0.0f) {
    report_warning(kConfigureWho, "Illegal ppr standard_threshold (%f) using %f.\n", ppr->standard_prune_threshold,
                   1e-5);
    ppr->standard_prune_threshold = 1e-5f;
  }
  SwitchValue(config, "rec.pass1.gp.ppr_startup_pruning", &ppr->startup_pruning);
  SwitchValue(config, "rec.pass1.gp.ppr_standard_pruning", &ppr->standard_pruning);
  OptionalInt(config, "rec.pass1.gp.ppr_window_size", &ppr->window_size);
  OptionalInt(config, "rec.pass1.gp.ppr_window_increment", &ppr->window_increment);
  OptionalInt(config, "rec.pass1.gp.ppr_use_beam_probability", &ppr->use_beam_probability);
  OptionalInt(config, "rec.pass1.gp.ppr_adjustment_per_unused_confidence_phone",
              &ppr->adjustment_per_unused_confidence_phone);
  OptionalFloat(config, "rec.pass1.gp.ppr_beam_probability_scale", &ppr->beam_probability_scale);
  OptionalInt(config, "rec.SegmentResults", &ppr->segment_results);
  // An increment of 0 would never leave a window, and a window past the tables' look-ahead
  // would read beyond them.
  if (ppr->window_size < 1 || ppr->window_size > kPprMaxWindowSize) {
    report_nonfatal_error(kConfigureWho, "rec.pass1.gp.ppr_window_size %d is outside 1 to %d\n", ppr->window_size,
                          kPprMaxWindowSize);
    return 0;
  }
  if (ppr->window_increment < 1 || ppr->window_increment > kPprMaxWindowIncrement) {
    report_nonfatal_error(kConfigureWho, "rec.pass1.gp.ppr_window_increment %d is outside 1 to %d\n",
                          ppr->window_increment, kPprMaxWindowIncrement);
    return 0;
  }
  status = VoxiraConfigGetIntParameter(config, "rec.GenConfidence", &value);
  if (status != VOXIRA_OK) {
    report_nonfatal_error(kConfigureWho, "Failed to get parameter %s\n", "rec.GenConfidence");
    return 0;
  }
  if (value && !ppr->gen_phone_probability) {
    report_info(kConfigureWho, "Setting gen_phone_probability to TRUE as required by rec.GenConfidence\n");
    ppr->gen_phone_probability = 1;
  }
  if (ppr->gen_phone_probability) PrintSummary(ppr);
  return 1;
}

// The settings must be read before the look-ahead is extended and the tables are fetched, since
// the window size and file names come from them. Once the object exists, each exit that returns
// null releases it through PprFree, which copes with tables and scratch not yet taken.
PPR *PprInitialize(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, VoxiraConfig *config) {
  auto *pp = gp != nullptr ? static_cast<PHONE_PROCESSOR *>(gp->pass.phone_processor) : nullptr;
  auto *ppr = static_cast<PPR *>(CALLOC(1, sizeof(PPR), kPprAccount));
  if (ppr == nullptr) {
    report_nonfatal_error(kInitializeWho, "Couldn't create PPR object!\n");
    return nullptr;
  }
  // The allocation runs no constructor, so placement new is needed to set member defaults such as
  // the 1e-5 thresholds and the frame counters of -1. PprFree calls the destructor by hand to
  // match.
  new (ppr) PPR();
  ppr->pool = pool;
  ppr->gp = gp;
  // Both names are owned strings from the start, so PprConfigure and PprFree can free them
  // whichever exit is taken.
  ppr->priors_filename = STRDUP("");
  ppr->enrollment_models_filename = STRDUP("");
  if (pp == nullptr || pp->scorer == nullptr) {
    report_info(kInitializeWho, "Can't access Obs, turning ppr off!\n");
    PprFree(ppr);
    return nullptr;
  }
  ppr->scorer = pp->scorer;
  if (!PprConfigure(ppr, config)) {
    report_info(kInitializeWho, "Couldn't read PPR configuration!\n");
    PprFree(ppr);
    return nullptr;
  }
  if (!ppr->ppr_flag && !ppr->gen_phone_probability) {
    PprFree(ppr);
    return nullptr;
  }
  // A window of w frames from frame t reaches t + w - 1, so w - 1 frames of look-ahead are needed:
  // 4 for a window of 5, none for a window of 1.
  ppr->scorer->ObsExtendLookahead(ppr->window_size - 1);
  ppr->table = PprGetPriorPhoneTable(pool, ppr->priors_filename, ppr->enrollment_models_filename,
                                     ppr->gen_phone_probability);
  ppr->num_phones = ppr->table != nullptr ? ppr->table->Count() : 0;
  // A table that couldn't be fetched and one without phones end the same way, since there is
  // nothing to compute posteriors for.
  if (ppr->num_phones == 0) {
    PprFree(ppr);
    return nullptr;
  }
  for (const PprPhone &phone : ppr->table->phones)
    if (phone.for_confidence == 0) ++ppr->num_unused_confidence_phones;
  // With 3 unused phones and the default of -1000 the adjustment is -3000. With pruning on it is
  // 0, in step with PprComputeFramePosteriors, whose total then takes in every phone.
  ppr->total_adjustment_for_confidence =
      ppr->ppr_flag ? 0 : ppr->num_unused_confidence_phones * ppr->adjustment_per_unused_confidence_phone;
  report_info(kInitializeWho, "num_unused_confidence_phones %d\n", ppr->num_unused_confidence_phones);
  report_info(kInitializeWho, "total_adjustment_for_confidence %d\n", ppr->total_adjustment_for_confidence);
  for (int p = 0; p < ppr->num_phones; ++p) {
    const std::string &name = ppr->table->phones[static_cast<std::size_t>(p)].name;
    if (name.empty()) {
      report_info(kInitializeWho, "Couldn't find CI model [%d]\n", p);
      continue;
    }
    for (int s = 0; s < 3; ++s) {
      // A phone named "aa" asks for "aa-0", "aa-1" and "aa-2". A distribution that isn't found
      // stays null, and its state gets the masked score in each frame instead of failing the
      // set-up.
      const std::string dist = name + "-" + std::to_string(s);
      ppr->distributions[p][s] = ppr->scorer->ObsFindDist(dist.c_str());
      if (ppr->distributions[p][s] == nullptr) report_info(kInitializeWho, "can't find distribution for %s\n", dist.c_str());
    }
  }
  // A null result is tolerated: Prune then compares with the plain threshold.
  ppr->alter_thresh =
      PprGetAlterThreshTable(pool, kPprAlterThreshSize, ppr->beam_probability_scale, ppr->maximum_threshold);
  return ppr;
}

// The scratch goes first because PprFreeResource still needs the object and its pool. The two
// tables are shared, so they are handed to the pool's Forget and not deleted here.
void PprFree(PPR *ppr) {
  if (ppr == nullptr) return;
  PprFreeResource(ppr);
  if (ppr->pool != nullptr && ppr->table != nullptr) {
    ResourceType<PprPriorPhoneTable> holder(&ppr->table);
    ppr->pool->Forget(holder);
  }
  if (ppr->pool != nullptr && ppr->alter_thresh != nullptr) {
    ResourceType<PprAlterThreshTable> holder(&ppr->alter_thresh);
    ppr->pool->Forget(holder);
  }
  FREE(ppr->priors_filename);
  FREE(ppr->enrollment_models_filename);
  ppr->~PPR();
  FREEAndCheck(ppr, sizeof(PPR), kPprAccount);
}

int PprGetModelPhone(PPR *ppr, const char *model_name, char *buffer, int size, int *phone) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  *phone = -1;
  if (ppr == nullptr || ppr->table == nullptr || model_name == nullptr) return 1;
  int index = -1;
  // Names that begin with "gpm" are found by number in the enrollment mapping; other names are
  // first reduced to a phone name.
  if (std::strncmp(model_name, "gpm", 3) == 0) {
    index = PprLookUpGpmPhone(&ppr->table->gpm, model_name);
  } else {
    // The reducing function works on distribution names, so a state suffix is put on the model
    // name before the call.
    const std::string dist = std::string(model_name) + "-0";
    char name[256];
    const char *reduced = ObsPhoneNameFromDistName(dist.c_str(), name, sizeof name);
    index = reduced != nullptr ? ppr->table->Find(reduced) : -1;
  }
  if (index < 0) return 1;
  *phone = index;
  if (buffer != nullptr && size > 0)
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", ppr->table->phones[static_cast<std::size_t>(index)].name.c_str());
  return 1;
}

int PprInitializeNodeArray(NODE_ARRAY *array, PPR *ppr) {
  if (array == nullptr) return 1;
  // The reset comes before the null test, so without a PPR every node still ends at -1, the index
  // that Prune treats as exempt.
  for (int i = 0; i < array->num_nodes; ++i) array->nodes[i].engine_word = -1;
  if (ppr == nullptr) return 1;
  int real = 0, errors = 0;
  for (int i = 0; i < array->num_nodes; ++i) {
    NODE &node = array->nodes[i];
    if (HasNoModel(node)) continue;
    ++real;
    const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(node.model);
    int phone = -1;
    if (model != nullptr && model->name != nullptr) PprGetModelPhone(ppr, model->name, nullptr, 0, &phone);
    node.engine_word = phone;
    // A node whose phone can't be found is counted but not refused; it stays at -1 and is never
    // pruned.
    if (phone < 0) ++errors;
  }
  report_info("PprInitializeNodeArray", "marked %d real nodes, %d errors\n", real, errors);
  return 1;
}

int PprEntryPruningApplies(PPR *ppr, int frame) { return Applies(ppr, frame, ppr != nullptr ? ppr->startup_pruning : 0); }

int PprStandardPruningApplies(PPR *ppr, int frame) {
  return Applies(ppr, frame, ppr != nullptr ? ppr->standard_pruning : 0);
}

int PprEntryPrune(PPR *ppr, const NODE *node, int frame, std::int32_t candidate) {
  // A NODE_NULL node is let through on entry. The standard test has no such check and relies on
  // the -1 that PprInitializeNodeArray leaves on these nodes.
  if (ppr == nullptr || node == nullptr || (node->flags & NODE_NULL) != 0) return 0;
  return Prune(ppr, node, frame, candidate, ppr->startup_prune_threshold);
}

int PprStandardPrune(PPR *ppr, const NODE *node, int frame, std::int32_t best_state_score) {
  if (ppr == nullptr || node == nullptr) return 0;
  return Prune(ppr, node, frame, best_state_score, ppr->standard_prune_threshold);
}

int PprGetResource(PPR *ppr) {
  constexpr const char *kWho = "PprGetResource";
  const int level = PprScratchLevel(ppr);
  PPRScratch *scratch = nullptr;
  ResourceType<PPRScratch> holder(&scratch);
  const int got = ppr->pool != nullptr ? ppr->pool->Get(holder, kPprScratchName) : RESOURCE_POOL_NO_SCRATCH;
  // Pooled tables serve if they are at least as large and as detailed as needed: 40 phones at
  // level 2 will do for 38 phones at level 1, but not for a need of level 3.
  if (got == RESOURCE_POOL_OK && scratch != nullptr && (scratch->num_phones < ppr->num_phones || scratch->level < level)) {
    if (ppr->pool->Put(holder, kPprScratchName) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kWho, "Failed to put the scratch space back in the pool\n");
      return 1;
    }
    // The tables belong to the pool again, and the cleared pointer makes the next step build new
    // ones.
    scratch = nullptr;
  }
  if (scratch == nullptr) {
    scratch = new PPRScratch(ppr->num_phones, kPprFrames, level);
    if (scratch->status != 0) {
      // Copied out first, because the status goes away with the deleted object.
      const int status = scratch->status;
      report_nonfatal_error(kWho, "new PPRScratch returned %s\n", StatusName(status));
      delete scratch;
      return status;
    }
  }
  ppr->scratch = scratch;
  return VOXIRA_OK;
}

int PprFreeResource(PPR *ppr) {
  if (ppr == nullptr || ppr->scratch == nullptr) return VOXIRA_OK;
  int status = VOXIRA_OK;
  ResourceType<PPRScratch> holder(&ppr->scratch);
  // Tables that the pool doesn't take back are deleted here, so the pointer can be cleared either
  // way.
  if (ppr->pool == nullptr || ppr->pool->Put(holder, kPprScratchName) != RESOURCE_POOL_OK) {
    report_nonfatal_error("PprFreeResource", "Failed to put the scratch space back in the pool\n");
    delete ppr->scratch;
    status = 1;
  }
  ppr->scratch = nullptr;
  // The computed posteriors went with the tables, so the next set-up must start from nothing.
  ppr->last_frame_computed = -1;
  ppr->last_frame_setup = -1;
  return status;
}

// Computes the frames of the window that aren't yet done, then condenses the window to one value
// per phone for Prune to read.
void PprSetupFrames(PPR *ppr, ObsBase *scorer, int frame) {
  if (ppr->scratch == nullptr) {
    const int status = PprGetResource(ppr);
    if (status != VOXIRA_OK) {
      report_nonfatal_error("PprSetupFrames", "PprGetResource returned %s\n", StatusName(status));
      return;
    }
  }
  // A step back to an earlier frame discards the record of computed frames, so the posteriors are
  // worked out anew and not taken from the earlier run.
  if (frame < ppr->last_frame_setup) ppr->last_frame_computed = -1;
  ppr->last_frame_setup = frame;
  // With a step of 0 the loops below would never end, so the step is kept at 1 or more whatever
  // the field holds.
  const int step = ppr->window_increment > 0 ? ppr->window_increment : 1;
  // The window's frames that can be had: at the end of the utterance (or with a window grown at
  // run time past the scorer's look-ahead) the window is cut to the frames there are.
  int last = frame + ppr->window_size - 1;
  if (last >= ppr->scratch->num_frames) last = ppr->scratch->num_frames - 1;
  for (int f = frame; f <= last; f += step) {
    // With a step of 1, neighbouring windows overlap: a window of 5 at frame 10 computes frames 10
    // to 14, and at frame 11 just frame 15 is new.
    if (f <= ppr->last_frame_computed) continue;
    // The current frame is scored without asking; a later one that isn't available ends the window
    // just before it.
    if (scorer != nullptr && f > frame && !scorer->ObsFrameAvailable(f)) {
      last = f - 1;
      break;
    }
    PprComputeFramePosteriors(ppr, scorer, f);
    ppr->last_frame_computed = f;
  }
  // Keeps the loop below off rows that haven't been computed.
  if (last > ppr->last_frame_computed) last = ppr->last_frame_computed;
  float *window = ppr->scratch->window_posteriors;
  for (int p = 0; p < ppr->num_phones; ++p) {
    float sum = 0.0f, best = 0.0f;
    int count = 0;
    for (int f = frame; f <= last; f += step) {
      const float v = ppr->scratch->Posterior(f, p);
      sum += v;
      if (v > best) best = v;
      ++count;
    }
    // Posteriors of 0.2 and 0.4 give 0.3 when averaged and 0.4 as a maximum. An average over no
    // frames is taken as 1, which no threshold up to 1 prunes.
    window[p] = ppr->average_frames ? (count > 0 ? sum / static_cast<float>(count) : 1.0f) : best;
  }
}

// Applies Bayes' rule to logarithms: the best state score plus the prior gives each phone's value,
// the log sum of these is the total, and value minus total is the log posterior. The row is then
// scaled to sum to 1.
void PprComputeFramePosteriors(PPR *ppr, ObsBase *scorer, int frame) {
  PPRScratch *scratch = ppr->scratch;
  if (scratch == nullptr || frame < 0 || frame >= scratch->num_frames) return;
  const bool confidence = ppr->gen_phone_probability != 0;
  const bool all_states = (ppr->segment_results & kSegmentPhonePosteriorBit) != 0;
  // State scores are stored one by one when the tables have level 3 and either a non-default
  // confidence method or the segment bit asks for them.
  const bool keep_states = scratch->level >= 3 && (!ConfidenceMethodIsDefault(ppr) || all_states);
  LogProb values[kPprMaxPhones];
  LogProb total = kPprFloor;
  for (int p = ppr->num_phones - 1; p >= 0; --p) {
    const PprPhone &phone = ppr->table->phones[static_cast<std::size_t>(p)];
    ScaledLogProb s[3];
    for (int k = 0; k < 3; ++k) {
      const ObsDistribution *d = ppr->distributions[p][k];
      s[k] = d != nullptr && scorer != nullptr ? scorer->ObsScore(d, frame) : kPprMaskedScore;
      // Masking happens with confidence on and pruning off. Bit k of for_confidence stands for
      // state k, so 5 keeps states 0 and 2 and masks state 1; with the segment bit set, any
      // nonzero value keeps all three.
      if (confidence && !ppr->ppr_flag) {
        if (phone.for_confidence == 0 || (!all_states && (phone.for_confidence & (1 << k)) == 0)) s[k] = kPprMaskedScore;
      }
    }
    ScaledLogProb m = s[0];
    if (s[1] > m) m = s[1];
    if (s[2] > m) m = s[2];
    // The factor 1024 brings the state score to the unit of the priors. A masked -30000 becomes
    // -30720000, still far above the floor of -500000000.
    const LogProb v = ClampToFloor(static_cast<std::int64_t>(m) * 1024 + phone.prior);
    values[p] = v;
    if (confidence && scratch->best_state != nullptr) {
      // Stored without the prior, unlike the value used for the posterior.
      scratch->BestState(frame, p) = ClampToFloor(static_cast<std::int64_t>(m) * 1024);
      if (keep_states)
        for (int k = 0; k < 3; ++k) scratch->State(k, frame, p) = ClampToFloor(static_cast<std::int64_t>(s[k]) * 1024);
    }
    // With pruning off, phones unused for confidence stay out of the total but still get a
    // posterior below, so the row may sum to more than 1 until it is scaled.
    if (ppr->ppr_flag || phone.for_confidence != 0) total = LogAdd(total, v);
  }
  if (confidence && ppr->gp != nullptr) GpFillRejectionLogP_O(ppr->gp, frame, total);
  double sum = 0.0;
  for (int p = 0; p < ppr->num_phones; ++p) {
    const double posterior = ExpOfLog(ClampToFloor(static_cast<std::int64_t>(values[p]) - total));
    scratch->Posterior(frame, p) = static_cast<float>(posterior);
    sum += posterior;
  }
  // A row whose posteriors all came out as 0 is left alone, as there is nothing to divide by.
  if (sum > 0.0)
    for (int p = 0; p < ppr->num_phones; ++p)
      scratch->Posterior(frame, p) = static_cast<float>(scratch->Posterior(frame, p) / sum);
}
