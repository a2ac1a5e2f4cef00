#pragma once
// Installing and clearing the client's dynamic grammars: a compiled word grammar is prepared for
// the search (with the word-boundary analysis) and placed at a label of the package's grammar
// file; clearing empties one label or all.

class Nodes;
class ResourcePoolClient;
struct GRAMMAR_PROCESSOR;

enum DynamicGrammarOperation : int {
  DYNAMIC_GRAMMAR_CLEAR = 0,
  DYNAMIC_GRAMMAR_REPLACE = 1,
};

// 1/0; a failed replace leaves the grammar that was at the label.
int GpUpdateDynamicGrammar(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *compiled, const char *label,
                           int operation);
int GpUpdateDynamicGrammarInternal(ResourcePoolClient *pool, GRAMMAR_PROCESSOR *gp, Nodes *compiled, const char *label,
                                   int operation);
