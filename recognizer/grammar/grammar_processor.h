#pragma once
// GRAMMAR_PROCESSOR: the word-level half of the first recognition pass. It holds the package's
// compiled grammar networks (shared through the resource pool) and the client's dynamic
// grammars, keeps every live hypothesis of an utterance, and at the end names the best final
// hypothesis or, for n-best recognition, the table of answers. The search method installed at
// creation decides how hypotheses move from node to node.

#include <cstdint>
#include <cstdio>

#include "recognizer/grammar/gp_pass_link.h"
#include "recognizer/grammar/hyp.h"

class DynamicNodes;
class ResourcePoolClient;
class StaticNodes;
struct ACTIVE_HYP_LIST;
struct AVAILABLE_HYP_LIST;
struct GP_METHOD;
struct GP_TWOINT_HASHTABLE;
struct GSTATE_TO_ACTIVE_MAP;
struct GpStatistics;
struct NODE_ARRAY;
struct PFSG_CONTROL;
struct PausePhones;
struct SYMBOL_TABLE;
struct VoxiraConfig;

inline constexpr const char *GRAMMAR_PROCESSOR_ACCOUNT = "grammar processor";
inline constexpr const char *kDefaultConfidenceMethod = "utt_posterior_logprob_over_phone_no_rej_hyp";
// Final and grammar score of an n-best answer without a final hypothesis.
inline constexpr std::int32_t kGpNoNBestScore = -987654321;

struct GpNBestEntry {
  char *text;  // owned
  int probability;
  int confidence;
  int num_word_confidences;
  int word_confidence_capacity;
  int *word_confidences;
  HypTag final_tag;
  std::int32_t final_score;
  std::int32_t grammar_score;
};

// One entry of the unflattened method's node stack.
struct GpNodeStackEntry {
  int return_word;
  int below;
};

struct GRAMMAR_PROCESSOR {
  char *method_name;
  GP_METHOD *method;
  GpPassLink pass;

  char *node_array_file;
  StaticNodes *static_nodes;  // shared through the resource pool; not freed here
  DynamicNodes *dynamic_nodes;

  float grammar_weight;
  int wtw;

  int do_nbest;
  int nbest_capacity;
  int num_nbest;
  int nbest_active_factor;
  char *nbest_filename;
  std::FILE *nbest_file;
  int num_nbest_held;
  GpNBestEntry *nbest;

  const char *grammar_name;  // the current array's own name
  NODE_ARRAY *grammar;
  int grammar_index;

  ACTIVE_HYP_LIST *real_list;
  ACTIVE_HYP_LIST *null_list;
  int null_pending;
  AVAILABLE_HYP_LIST *available;
  GSTATE_TO_ACTIVE_MAP *map;
  PFSG_CONTROL *pfsg_control;

  int reject_flag;
  int phone_backtrace;
  int ignore_constraints;
  int use_only_final;
  int confidence_flag;
  char *confidence_method;
  int num_rejection_records;
  void *rejection_records;
  int reject_phones;
  int prune_rejects;

  GpStatistics *stats;

  SYMBOL_TABLE *word_symbols;   // the static nodes' tables
  SYMBOL_TABLE *model_symbols;

  char *lm_file;
  int lm_use_trigrams;
  void *atf_control;
  void *lllm_control;

  void *ppr;

  GpNodeStackEntry *node_stack;
  int node_stack_capacity;
  int node_stack_top;
  GP_TWOINT_HASHTABLE *unflattened_hash;

  PausePhones *pause_phones;
};

// Creates and configures; none with *status set (2, 1, 58 or 96) on failure.
GRAMMAR_PROCESSOR *GpInitialize(ResourcePoolClient *pool, const GpPassLink *pass, VoxiraConfig *config, int *status);
int GpInitializeConfiguration(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
int GpInitializeModules(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, VoxiraConfig *config);
int GpInitializeSearch(GRAMMAR_PROCESSOR *gp);
void gp_free(GRAMMAR_PROCESSOR *gp);

int GpInitSentence(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool);
int GpEndSentence(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, HypTag *best_tag, std::int32_t *best_score);

int gp_set_grammar(GRAMMAR_PROCESSOR *gp, const char *name);
void GpChangeNumNBest(GRAMMAR_PROCESSOR *gp, int n);
// function(phone processor, hyp) on every real hypothesis in list order; the first 0 stops.
int GpApplyFunctionToAllActiveHyps(GRAMMAR_PROCESSOR *gp, int (*function)(void *phone_processor, HYP *hyp));

// The search statistics of the utterance (gp_print_statistics_internal).
void GpPrintStatistics(GRAMMAR_PROCESSOR *gp);

const char *gp_word_name_for_node(GRAMMAR_PROCESSOR *gp, const NODE *node);
const char *gp_model_name_for_node(const NODE *node);

// The n-best answers.
int GpGetNumNBest(GRAMMAR_PROCESSOR *gp);
const char *GpGetNBestText(GRAMMAR_PROCESSOR *gp, int i);
int GpGetNBestProb(GRAMMAR_PROCESSOR *gp, int i);
int GpGetNBestConfidence(GRAMMAR_PROCESSOR *gp, int i);
int GpGetNBestNumWords(GRAMMAR_PROCESSOR *gp, int i);
// Copies up to n word confidences of answer i; the number copied.
int GpGetNBestWordConfidences(GRAMMAR_PROCESSOR *gp, int i, int n, int *confidences);

float GpGetGrammarWeight(GRAMMAR_PROCESSOR *gp);
int GpGetGrammarIndex(GRAMMAR_PROCESSOR *gp);
const char *GpGetGrammarName(GRAMMAR_PROCESSOR *gp);
NODE *GpGetNodes(GRAMMAR_PROCESSOR *gp);
GpNodeStackEntry *GpGetNodeStack(GRAMMAR_PROCESSOR *gp);
PausePhones *GpGetPausePhones(GRAMMAR_PROCESSOR *gp);

// Run-time parameters, stored as given: 0, or 47 without a grammar processor.
int GpSetWordTransitionWeight(GRAMMAR_PROCESSOR *gp, int value);
int GpGetWordTransitionWeight(GRAMMAR_PROCESSOR *gp, int *value);
int GpSetPruneRejects(GRAMMAR_PROCESSOR *gp, int value);
int GpGetPruneRejects(GRAMMAR_PROCESSOR *gp, int *value);
int GpSetUseOnlyFinalHyps(GRAMMAR_PROCESSOR *gp, int value);
int GpGetUseOnlyFinalHyps(GRAMMAR_PROCESSOR *gp, int *value);
int GpSetGrammarWeight(GRAMMAR_PROCESSOR *gp, float value);
int GpGetGrammarWeightParameter(GRAMMAR_PROCESSOR *gp, float *value);
int GpSetConfidenceMethod(GRAMMAR_PROCESSOR *gp, const char *method);
int GpGetConfidenceMethod(GRAMMAR_PROCESSOR *gp, char *buffer, int size);
