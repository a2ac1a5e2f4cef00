#pragma once
// GRAMMAR_PROCESSOR: the word-level half of the first recognition pass. It holds the package's
// compiled grammar networks (shared through the resource pool) and the client's dynamic
// grammars, keeps every live hypothesis of an utterance, and at the end names the best final
// hypothesis or, for n-best recognition, the table of answers. The search method installed at
// creation decides how hypotheses move from node to node.

#include "recognizer/grammar/gp_record.h"

class ResourcePoolClient;
struct VoxiraConfig;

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
