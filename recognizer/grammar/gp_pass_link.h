#pragma once
// What the grammar processor takes from the pass that owns it. The pass, its phone processor and
// its backtrace sit above this module, so they are reached only through these values and hooks,
// which the pass fills before it creates the grammar processor.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

class Rescore;
struct BACKTRACE;
struct PRUNING_DATA;

// Answer 0 of an utterance as the recognizer's sentence result list holds it.
struct GpSentenceAnswer {
  const char *text;
  int probability;
  int confidence;
  int num_words;
  const int *word_confidences;  // num_words entries
};

struct GpPassLink {
  void *pass = nullptr;              // the owning pass, opaque here
  int reject_flag = 0;               // the pass's "rec.pass1.RejectFlag"
  int phone_backtrace = 0;           // whether the pass's backtrace traces phones
  int backtrace_states = 0;          // whether it traces states
  void *phone_processor = nullptr;   // handed to GpApplyFunctionToAllActiveHyps functions
  BACKTRACE *backtrace = nullptr;    // the frame step's tags are made and collected through it
  PRUNING_DATA *pruning = nullptr;   // the pass's beam
  Rescore *rescore = nullptr;        // the pass's rescoring of n-best answers, or none
  // The resource-pool name under which the phone processor holds its phonetic models.
  const char *phonetic_models_resource = nullptr;
  // The backtrace's initial tag; none gives null.
  HypTag (*initial_tag)(void *pass) = nullptr;
  // Answer 0 from the sentence result list; 0 when there is none.
  int (*sentence_answer)(void *pass, GpSentenceAnswer *answer) = nullptr;
};
