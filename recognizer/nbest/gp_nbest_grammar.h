#pragma once
// The n-best search's view of a grammar processor: words of nodes, the current and dynamic node
// arrays, the grammar and word transition weights, and the rescoring models of phone nodes. The
// dynamic-grammar hops (link resolution, node-stack returns) belong to the search method that
// owns the node stack, which derives from this class to supply them.

#include "recognizer/nbest/nbest_grammar.h"

struct GRAMMAR_PROCESSOR;

class GpNBestGrammar : public NBestGrammar {
 public:
  explicit GpNBestGrammar(GRAMMAR_PROCESSOR *gp) : gp_(gp) {}

  const char *WordOfNode(const NODE *node) const override;
  const NODE *InitialNode() const override;
  const NODE *FinalNode() const override;
  bool Locate(const NODE *node, const NODE_ARRAY **array, int *index) const override;
  float GrammarWeight() const override;
  int WordTransitionWeight() const override;
  int FrameCount() const override { return frames; }
  // Three-state models only: their rescoring distributions, transitions and exit.
  bool PhoneModel(const NODE *node, NBestPhoneModel *model) const override;

  // The frames of the utterance, set by the caller before the search.
  int frames = 0;

 private:
  GRAMMAR_PROCESSOR *gp_;
};
