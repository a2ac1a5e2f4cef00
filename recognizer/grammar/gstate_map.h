#pragma once
// The gstate-to-active map: finds the hypothesis of a grammar node (its gstate) and search
// context. Kind 0 is an array over the nodes of the current node array that ignores the context;
// kind 1 the foundation's two-int table and kind 2 the grammar processor's own hash, both keyed
// by (gstate, context). A table is made at the first utterance and re-made only when a larger
// node array becomes current.

#include "recognizer/grammar/hyp.h"

struct GRAMMAR_PROCESSOR;
struct GP_TWOINT_HASHTABLE;
struct TWOINT_HASHTABLE;

inline constexpr const char *GSTATE_MAP_ACCOUNT = "gstate to active map";

enum GstateMapKind : int {
  GSTATE_MAP_ARRAY = 0,
  GSTATE_MAP_STD_HASH = 1,
  GSTATE_MAP_UF_HASH = 2,
};

struct GSTATE_TO_ACTIVE_MAP {
  int kind;
  HYP **array;  // kind 0
  int array_size;
  TWOINT_HASHTABLE *std_hash;     // kind 1
  GP_TWOINT_HASHTABLE *uf_hash;   // kind 2
};

GSTATE_TO_ACTIVE_MAP *GstateToActiveMapNew(int kind);
void GstateToActiveMapFree(GSTATE_TO_ACTIVE_MAP *map);
// The table size wanted for a node array of n nodes.
int GstateToActiveMapWantedSize(int kind, int num_nodes);
// The present size: array entries or buckets; 0 before the first table.
int GstateToActiveMapSize(const GSTATE_TO_ACTIVE_MAP *map);
int GstateToActiveMapInitSentence(GRAMMAR_PROCESSOR *gp);
int GstateToActiveMapAddHyp(GRAMMAR_PROCESSOR *gp, HYP *hyp);
int GstateToActiveMapDeleteHyp(GRAMMAR_PROCESSOR *gp, HYP *hyp);
void GstateToActiveMapClear(GRAMMAR_PROCESSOR *gp);

// The lookups, one per kind, installed in the method record.
HYP *GstateToActiveMapArrayLookup(GRAMMAR_PROCESSOR *gp, int gstate, int context);
HYP *GstateToActiveMapStdHashLookup(GRAMMAR_PROCESSOR *gp, int gstate, int context);
HYP *GstateToActiveMapUfHashLookup(GRAMMAR_PROCESSOR *gp, int gstate, int context);
