#pragma once
// What the n-best search asks of the grammar processor that owns the node arrays: the words of
// nodes, where a node lives, the final node, the dynamic-grammar hops of the connection test,
// and the weights the result building and the rescoring pass need. The grammar processor
// implements it; the search never reaches into its record.

#include "recognizer/results/node_names.h"

struct NODE;
struct NODE_ARRAY;
struct ObsDistribution;

// A node as the connection test sees it: the node, its array and its node-stack position.
struct NBestGrammarPlace {
  const NODE *node = nullptr;
  const NODE_ARRAY *array = nullptr;
  int extra = -1;
  bool operator==(const NBestGrammarPlace &) const = default;
};

// What rescoring needs of a phone node's model.
struct NBestPhoneModel {
  ObsDistribution *const *distributions = nullptr;  // the rescoring pass's, else null
  int transitions[5] = {};
  int exit_weight = 0;
};

class NBestGrammar : public NodeWordSource {
 public:
  // The initial and final nodes of the current node array.
  virtual const NODE *InitialNode() const = 0;
  virtual const NODE *FinalNode() const = 0;
  // The array holding the node (the current one, else a dynamic one) and the node's index in
  // it; false when the node is in none.
  virtual bool Locate(const NODE *node, const NODE_ARRAY **array, int *index) const = 0;
  // A node with flag 0x0800 resolved into the place it stands for; false while unresolved.
  virtual bool Resolve(const NBestGrammarPlace &, NBestGrammarPlace *) const { return false; }
  // A node with flag 0x1000 and a node-stack position: where the stack returns to.
  virtual bool Return(const NBestGrammarPlace &, NBestGrammarPlace *) const { return false; }
  virtual float GrammarWeight() const = 0;
  virtual int WordTransitionWeight() const = 0;
  // Frames of the utterance, for the span of the reject answer.
  virtual int FrameCount() const = 0;
  // The model of a phone node; false when the node has none.
  virtual bool PhoneModel(const NODE *, NBestPhoneModel *) const { return false; }
};
