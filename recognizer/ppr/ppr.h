#pragma once
// PPR: phone-posterior pruning. For every frame it estimates how probable each phone of the
// priors table is, from the observation scores of the context-independent phone models and the
// priors, and lets the search drop hypotheses whose phone is improbable over a short window of
// frames. The same per-frame scores feed confidence scoring, which is why they are computed
// whenever "rec.GenConfidence" is on, pruning or not. Owned by the grammar processor.

#include <cstdint>

#include "recognizer/ppr/ppr_phone_table.h"

class ObsBase;
class PprAlterThreshTable;
class PPRScratch;
class ResourcePoolClient;
struct GRAMMAR_PROCESSOR;
struct NODE;
struct NODE_ARRAY;
struct ObsDistribution;
struct VoxiraConfig;

inline constexpr const char *kPprAccount = "PPR";
inline constexpr std::int32_t kPprFloor = -500000000;
// The state score of a state that does not count for confidence.
inline constexpr std::int32_t kPprMaskedScore = -30000;
inline constexpr int kPprMaxWindowSize = 50;
inline constexpr int kPprMaxWindowIncrement = 2;

struct PPR {
  int ppr_flag = 0;
  int gen_phone_probability = 0;
  char *priors_filename = nullptr;              // owned, "" when not set
  char *enrollment_models_filename = nullptr;   // owned, "" when not set
  float startup_prune_threshold = 1e-5f;
  float standard_prune_threshold = 1e-5f;
  int last_frame_computed = -1;
  int window_size = 1;
  int window_increment = 1;
  PprPriorPhoneTable *table = nullptr;  // shared
  int num_phones = 0;
  int num_unused_confidence_phones = 0;
  int adjustment_per_unused_confidence_phone = -1000;
  int total_adjustment_for_confidence = 0;
  ObsDistribution *distributions[kPprMaxPhones][3] = {};
  int average_frames = 0;
  int last_frame_setup = -1;
  GRAMMAR_PROCESSOR *gp = nullptr;
  ObsBase *scorer = nullptr;  // the pass's phone processor's
  int startup_pruning = 0;
  int standard_pruning = 0;
  PPRScratch *scratch = nullptr;  // held from the first frame set-up to the utterance's end
  int use_beam_probability = 0;
  float beam_probability_scale = 10.0f;
  PprAlterThreshTable *alter_thresh = nullptr;  // shared
  float maximum_threshold = 0.01f;
  ResourcePoolClient *pool = nullptr;
  int segment_results = 0;  // the pass's "rec.SegmentResults"
};

// 1 ok, 0 failure (a window setting out of range, "rec.GenConfidence" unreadable at the end).
int PprConfigure(PPR *ppr, VoxiraConfig *config);
// Null when neither pruning nor confidence wants phone posteriors, or they cannot be had.
PPR *PprInitialize(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
void PprFree(PPR *ppr);

// Gives every node of the array its phone index (the node's engine word), -1 for none. 1.
int PprInitializeNodeArray(NODE_ARRAY *array, PPR *ppr);

int PprEntryPruningApplies(PPR *ppr, int frame);
int PprStandardPruningApplies(PPR *ppr, int frame);
// 1 when the node's phone is too improbable in the frame's window for the candidate score.
int PprEntryPrune(PPR *ppr, const NODE *node, int frame, std::int32_t candidate);
int PprStandardPrune(PPR *ppr, const NODE *node, int frame, std::int32_t best_state_score);

void PprSetupFrames(PPR *ppr, ObsBase *scorer, int frame);
void PprComputeFramePosteriors(PPR *ppr, ObsBase *scorer, int frame);
// Take or give back the scratch tables: a status.
int PprGetResource(PPR *ppr);
int PprFreeResource(PPR *ppr);

// The phone name and index of a model (written to the buffer); "" and -1 when none. 1.
int PprGetModelPhone(PPR *ppr, const char *model_name, char *buffer, int size, int *phone);

// The scratch level the current settings need: 1 without confidence, 2 for the default
// confidence method, 3 for the others or when phone segments carry posterior elements.
int PprScratchLevel(const PPR *ppr);
