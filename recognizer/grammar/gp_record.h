#pragma once
// The GRAMMAR_PROCESSOR record: the word-level search's settings, its shared and own grammar
// networks, its hypothesis lists and maps, and the n-best answers of the last utterance. The
// operations on it are declared in grammar_processor.h and in the headers of each part.

#include <cstdint>
#include <cstdio>

#include "recognizer/grammar/gp_pass_link.h"
#include "recognizer/grammar/hyp.h"

class DynamicNodes;
class NBestGrammar;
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
  // What the backtrace's n-best search asks of this grammar processor; made by the n-best set-up,
  // owned.
  NBestGrammar *nbest_grammar;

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
  void (*atf_control_free)(void *control);  // set by the method that made the control
  void *lllm_control;

  void *ppr;

  GpNodeStackEntry *node_stack;
  int node_stack_capacity;
  int node_stack_top;
  GP_TWOINT_HASHTABLE *unflattened_hash;
  // The null walks of the unflattened method in the current frame (a loop through calls that
  // gains probability never stops improving its null hypotheses).
  int unflattened_null_frame;
  int unflattened_null_levels;

  PausePhones *pause_phones;
};
