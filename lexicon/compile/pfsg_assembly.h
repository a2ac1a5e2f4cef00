#pragma once
// Assembling a word-level PFSG into a phone-level node array: every PFSG node that names a word
// is replaced by that word's network, and every transition becomes a successor from the exit of
// one piece to the entry of the next. The flattened form gives each grammar its own array with
// subgrammars copied in wherever they are used; the unflattened form builds one shared array for
// every grammar of a compilation, holding the pause network and each PFSG once, with link nodes
// standing for subgrammars and pauses.

#include "utilities/containers.h"

struct GRAMMAR_LIST;
struct NODE_ARRAY;
struct PFSG;
struct PFSG_ARRAY;
class Nodes;
class StaticNodes;

// A new array for the PFSG, or null. Subgrammars named by the PFSG are assembled from `pfsgs`
// once into `subgrammars` (a set made for the call when none is given) and copied per use; names
// found in `labels` become dynamic-grammar slots.
NODE_ARRAY *PfsgAssembleNodeArrayFromPfsg(PFSG *pfsg, PFSG_ARRAY *pfsgs, ResizableArray<char *> *labels,
                                          Nodes *word_networks, StaticNodes *subgrammars);
// The shared array of every grammar in `grammar_names` into the result set, whose arrays (one
// per name, empty and shared) exist already: index 0 builds it, a later index takes it over.
int PfsgAssembleUnflattenedNodeArrayFromPfsgArray(Nodes *result, int index, PFSG_ARRAY *pfsgs, Nodes *word_networks,
                                                  ResizableArray<char *> *labels, GRAMMAR_LIST *grammar_names);
