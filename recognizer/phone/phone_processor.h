#pragma once
// PHONE_PROCESSOR: the acoustic half of the first pass. Every decoding step it advances each
// real hypothesis of the grammar search by two frames through its phone's HMM (a Viterbi
// recurrence over the hypothesis's state scores, its two entry scores, the model's transition
// weights and the observation scores of the state distributions), leaving its best score and two
// exit scores, and reports the step's best score to the pruning data. It owns the observation
// scorer and binds the phonetic models' state distributions to it once per pool.

#include "recognizer/phone/phone_processor_record.h"

PHONE_PROCESSOR *PpInitialize(ResourcePoolClient *pool, const PpPassLink *pass, VoxiraConfig *config, int *status);
void PpFree(PHONE_PROCESSOR *pp);
void PpSetGrammarProcessor(PHONE_PROCESSOR *pp, GRAMMAR_PROCESSOR *gp);

int PpInitSentence(PHONE_PROCESSOR *pp);
int pp_init_frame(PHONE_PROCESSOR *pp, int t);
int pp_process_frame(PHONE_PROCESSOR *pp, int t);
int pp_end_frame(PHONE_PROCESSOR *pp, int t);
int pp_end_sentence(PHONE_PROCESSOR *pp, RecResult *result);

int check_frame_increment_standard(PHONE_PROCESSOR *pp);

// Binds every model's state distributions "<model>-<state>" to the scorer (and to the rescoring
// scorer when the pass rescores). A distribution that the first-pass scorer lacks fails the
// binding: 1/0.
int SetupObsPointers(PHONE_PROCESSOR *pp, ResourcePoolClient *pool);

Obs *PpGetObs(PHONE_PROCESSOR *pp);
FrontEnd *PpGetFrontEnd(PHONE_PROCESSOR *pp);
int PpGetSamplingRate(PHONE_PROCESSOR *pp, int *ok);
Vocabulary *PpGetInventory(PHONE_PROCESSOR *pp);
void PpSetRejectWeight(PHONE_PROCESSOR *pp, int weight);
// The rescoring pass's distributions of a model, else its first-pass ones.
ObsDistribution **PpModelRescoringDistributions(PHONETIC_MODEL *model);
