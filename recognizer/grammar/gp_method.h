#pragma once
// GP_METHOD: the operations of a search method (how an utterance starts, how a hypothesis that
// leaves its node enters the successors, how the utterance ends) and the table of installers by
// method name. An installer fills the record and makes the method's gstate map; methods whose
// code is not linked into the library have no installer yet.

#include <cstdint>

#include "recognizer/grammar/hyp.h"

struct BACKTRACE;
struct GRAMMAR_PROCESSOR;
struct VoxiraConfig;

using GpActivateInitialFn = int (*)(GRAMMAR_PROCESSOR *gp);
using GpProcessStartsFn = int (*)(GRAMMAR_PROCESSOR *gp, HYP *hyp, int frame, std::int32_t first_score,
                                  HypTag first_tag, int *first_used, std::int32_t second_score, HypTag second_tag,
                                  int *second_used, int ppr_applies);
using GpProcessEndsFn = int (*)(GRAMMAR_PROCESSOR *gp, int frame, int null_list);
using GpEndSentenceFn = int (*)(GRAMMAR_PROCESSOR *gp, HypTag *best_tag, std::int32_t *best_score);
using GpMapLookupFn = HYP *(*)(GRAMMAR_PROCESSOR *gp, int gstate, int context);
// Marks the tags the method itself holds beyond the hypotheses' (null when it holds none).
using GpMarkHeldTagsFn = void (*)(GRAMMAR_PROCESSOR *gp, BACKTRACE *bt);

inline constexpr const char *GP_METHOD_ACCOUNT = "gp method struct";

struct GP_METHOD {
  char *name;  // owned
  GpActivateInitialFn activate_initial;
  GpProcessStartsFn process_starts;
  GpProcessEndsFn process_ends;
  GpEndSentenceFn end_sentence;
  GpMapLookupFn map_lookup;  // installed by the gstate map
  GpMarkHeldTagsFn mark_held_tags;
};

// (gp, configuration) -> 1/0.
using GpMethodInstaller = int (*)(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);

GP_METHOD *GpMethodNew();
void GpMethodFree(GP_METHOD *method);
// Stores a copy of the name.
void GpMethodSetName(GP_METHOD *method, const char *name);

// The configured method names: "unflattened", "fast", "standard", "n-best", "after-the-fact".
// 1 for one of them; *installer is then its installer, or null while its code is not there.
int GpFindMethodInstaller(const char *name, GpMethodInstaller *installer);
// Installs the installer of a known name (the method's code calls it once at start-up); 0 for an
// unknown name.
int GpSetMethodInstaller(const char *name, GpMethodInstaller installer);
