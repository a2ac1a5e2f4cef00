#pragma once
// The constraint bit arrays of a node-array file: phonological arrays and the start- and
// end-acoustic arrays that decide whether a word may follow another (see NODE_CONSTRAINTS).

#include <cstdio>

struct BITARRAY;
struct NODE;
struct PFSG_CONTROL;

struct CONSTRAINTS_BITARRAYS {
  int num_phonological;
  BITARRAY **phonological;
  int num_start_acoustic;
  BITARRAY **start_acoustic;
  int num_end_acoustic;
  BITARRAY **end_acoustic;
};

// Reads the optional section at the current position. Null, silently, when the phonological tag
// is not there; null with a message for a damaged section, and for a section cut short after
// the phonological arrays (the old format) the control's ignore_constraints flag is set.
CONSTRAINTS_BITARRAYS *PfsgReadBinaryConstraintsBitarraysFromFile(std::FILE *file, PFSG_CONTROL *control);
void PfsgFreeConstraintsBitarrays(CONSTRAINTS_BITARRAYS *constraints);
// Points the control's start and end lists at the record's.
void PfsgAttachConstraintsToControl(PFSG_CONTROL *control, const CONSTRAINTS_BITARRAYS *constraints);
// Whether a word end with context (i, j) may enter `node`: 1 when constraints are ignored or the
// node has no record, else bit c4 of end array i and bit j of start array c2 must both be set.
// A bit that cannot be read, or an array index outside the lists, counts as set.
int PfsgConstraintsAllowTransition(const PFSG_CONTROL *control, int i, int j, int reserved, const NODE *node);
