#pragma once
// PFSG: a probabilistic finite-state grammar at word level, the form of a grammar before it is
// compiled into node arrays: named nodes (a word, a subgrammar, a dynamic label or "NULL") joined
// by transitions with ByteLog weights. A PFSG_ARRAY holds the PFSGs of one compilation and finds
// them by name. PFSG_CONTROL carries the compilation switches and the constraint lists that the
// engine tests.

#include <cstdint>

#include "utilities/logprob.h"

struct BITARRAY;
struct GENERIC_HASH_TABLE;

struct PFSG_TRANSITION {
  std::int32_t from;
  std::int32_t to;
  ByteLog weight;  // 0 for a certain transition
};

struct PFSG {
  char *name;  // owned, may be null
  int num_nodes;
  int max_nodes;
  char **node_names;  // max_nodes owned strings
  int initial;
  int final;
  int num_trans;
  PFSG_TRANSITION *transitions;
};

struct PFSG_ARRAY {
  int num_pfsgs;
  PFSG *pfsgs;                     // contiguous, owned
  GENERIC_HASH_TABLE *name_index;  // name -> PFSG*, built on the first lookup
};

struct PFSG_CONTROL {
  int cross_word_expansion;
  int static_cross_word_connections;
  int cross_word_threshold;  // 1 to 100000
  int test_null_loops;
  // Set when a node-array file's constraint section has the old format: every transition is
  // then allowed.
  int ignore_constraints;
  int spare[2];
  BITARRAY **end_acoustic;    // the constraint lists of a node-array file, not owned
  BITARRAY **start_acoustic;
  // How many arrays the two lists hold, so that indices taken from nodes are checked.
  int num_end_acoustic;
  int num_start_acoustic;
};

inline constexpr int kDefaultCrossWordThreshold = 1000;

PFSG *PfsgCreateArrayOfPfsgStructs(int n);
int PfsgInitializePfsg(PFSG *pfsg, const char *name, int num_nodes, int num_trans, int initial, int final);
void PfsgDeletePfsg(PFSG *pfsg, int keep_record);
PFSG_ARRAY *PfsgCreatePfsgArray(PFSG *pfsgs, int n);
void PfsgDeletePfsgArray(PFSG_ARRAY *array);
// By from ascending, then to ascending.
void PfsgSortTransitions(PFSG_TRANSITION *transitions, int n);
PFSG *PfsgFindPfsg(const char *name, PFSG_ARRAY *array);

PFSG_CONTROL *PfsgControlCreate();
// Frees the record, not the constraint lists it points at.
void PfsgControlFree(PFSG_CONTROL *control);
void PfsgSetCrossWordExpansion(PFSG_CONTROL *control, int flag);
void PfsgSetStaticCrossWordConnections(PFSG_CONTROL *control, int flag);
void PfsgSetCrossWordThreshold(PFSG_CONTROL *control, int n);
