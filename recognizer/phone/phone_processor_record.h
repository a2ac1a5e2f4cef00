#pragma once
// The phone processor's record, its pass link and its recurrence signature: what the processor
// and its recurrences share, apart from the processor's operations.

#include <cstdint>

#include "front-end/models/phonetic_models.h"
#include "recognizer/grammar/hyp.h"

class FrontEnd;
class Obs;
class ObsBase;
struct RecResult;
class ResourcePoolClient;
class Vocabulary;
struct BACKTRACE;
struct GRAMMAR_PROCESSOR;
struct PHONE_PROCESSOR;
struct PRUNING_DATA;
struct VoxiraConfig;

inline constexpr const char *PHONE_PROCESSOR_ACCOUNT = "Phone Processor";
inline constexpr const char *PP_METHOD_ACCOUNT = "pp method struct";
inline constexpr const char *PP_STATE_MEMORY_ACCOUNT = "PP state memory";
inline constexpr const char *MODEL_DIST_POINTERS_ACCOUNT = "model distribution pointers";
// The start value of a state being maximised in the general recurrence.
inline constexpr std::int32_t kPpMaxStart = -1000000000;
// "rec.SkipObsFrames" when unset: no hypothesis ever trails the reference that far.
inline constexpr int kPpDefaultSkipMargin = 1000000;
inline constexpr int kPpStateMemorySize = kPhoneticModelMaxStates;

// One step of one hypothesis: (phone processor, hypothesis) -> 1/0, the signature the grammar
// processor applies to every real hypothesis.
using PpProcessFn = int (*)(void *pp, HYP *hyp);

struct PP_METHOD {
  char *name;  // owned
  PpProcessFn process;
  int (*check_frame_increment)(PHONE_PROCESSOR *pp);
};

// What the phone processor takes from the pass that owns it (the pass sits above it).
struct PpPassLink {
  void *pass = nullptr;
  BACKTRACE *backtrace = nullptr;    // state tags are made through it when it traces states
  PRUNING_DATA *pruning = nullptr;
  int backtrace_states = 0;          // "rec.pass1.bt.States"
  int reject_flag = 0;               // "rec.pass1.RejectFlag"
  int reject_weight = 0;
  int skip_margin = kPpDefaultSkipMargin;  // the recognizer's "rec.SkipObsFrames"
  Obs *rescoring_obs = nullptr;      // the rescoring pass's scorer when the pass rescores
  int has_rescoring = 0;
};

// The enrollment tests' frame-score hook: the word and the scores S1(t) and S0(t - 1) before
// the reject weight is added.
using PpFrameScoreHook = void (*)(void *context, const char *word, std::int32_t s1_t, int t, std::int32_t s0_previous,
                                  int previous);

struct PHONE_PROCESSOR {
  char *method_name;
  PP_METHOD *method;
  PpPassLink pass;
  GRAMMAR_PROCESSOR *gp;  // set once the pass has made it
  int skip_margin;
  int trace_states;
  int reject_flag;
  int reject_weight;
  int sum_probs;
  int debug;
  int only_default_topology;
  int all_default;
  int current_frame;
  int previous_frame;
  int state_memory_ready;
  std::int32_t *fresh_scores;     // every entry kGpScoreFloor
  HypTag *fresh_tags;             // every entry null
  std::int32_t *copy_scores;
  HypTag *copy_tags;
  std::int32_t *first_scores;     // the general recurrence's frame t - 1
  HypTag *first_tags;
  char *models_file;
  float trans_weight;
  PhoneticModelsSetup *models;    // the loader's record, with the resource name
  char *inventory_file;
  Vocabulary *inventory;
  char *distributions_file;
  Obs *obs;
  ObsBase *scorer;                // obs->scorer, the hot path's scorer
  PpFrameScoreHook frame_score_hook;
  void *frame_score_context;
};
