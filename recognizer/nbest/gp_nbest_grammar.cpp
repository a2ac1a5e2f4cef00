/*
 * Answers the n-best search's questions about nodes straight from the grammar processor's current
 * state. Node pointers are mapped back to an array and an index by address, the current grammar
 * first and the dynamic arrays after it. Phone models are translated into a fixed layout of five
 * transitions and an exit, and models of another shape are refused.
 */
#include "recognizer/nbest/gp_nbest_grammar.h"

#include "front-end/models/phonetic_models.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/grammar_processor.h"

namespace {

bool Holds(const NODE_ARRAY *array, const NODE *node, int *index) {
  // The range is half open, so a pointer just past the last node does not belong to the array. The
  // index is written only on a match.
  if (array == nullptr || array->nodes == nullptr || node < array->nodes || node >= array->nodes + array->num_nodes)
    return false;
  *index = static_cast<int>(node - array->nodes);
  return true;
}

const NODE *NodeAt(const NODE_ARRAY *array, int index) {
  if (array == nullptr || index < 0 || index >= array->num_nodes) return nullptr;
  return &array->nodes[index];
}

}  // namespace

const char *GpNBestGrammar::WordOfNode(const NODE *node) const {
  // A missing name becomes an empty string, so callers can use the result without a null test.
  const char *word = gp_word_name_for_node(gp_, node);
  return word != nullptr ? word : "";
}

// Without a current grammar the index is -1, and NodeAt answers null.
const NODE *GpNBestGrammar::InitialNode() const { return NodeAt(gp_->grammar, gp_->grammar != nullptr ? gp_->grammar->initial : -1); }
const NODE *GpNBestGrammar::FinalNode() const { return NodeAt(gp_->grammar, gp_->grammar != nullptr ? gp_->grammar->final : -1); }

bool GpNBestGrammar::Locate(const NODE *node, const NODE_ARRAY **array, int *index) const {
  if (Holds(gp_->grammar, node, index)) {
    *array = gp_->grammar;
    return true;
  }
  const Nodes *dynamic = gp_->dynamic_nodes;
  // Empty slots among the dynamic arrays are passed over by Holds. If no array matches, both
  // outputs keep their old values.
  for (int i = 0; dynamic != nullptr && i < dynamic->num_arrays; ++i) {
    if (Holds(dynamic->arrays[i], node, index)) {
      *array = dynamic->arrays[i];
      return true;
    }
  }
  return false;
}

float GpNBestGrammar::GrammarWeight() const { return gp_->grammar_weight; }
int GpNBestGrammar::WordTransitionWeight() const { return gp_->wtw; }

bool GpNBestGrammar::PhoneModel(const NODE *node, NBestPhoneModel *out) const {
  if (node == nullptr || node->model == 0 || (node->flags & NODE_NULL) != 0) return false;
  const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(node->model);
  if (model->topology != TOPOLOGY_THREE_STATE || model->num_states != 3) return false;
  // Self 0, 0 to 1, self 1, 1 to 2, self 2; the exit is the model's output weight.
  constexpr int kFrom[5] = {0, 0, 1, 1, 2};
  // The position in these tables is also the position in the output: k = 3 looks for the
  // transition from 1 to 2 and stores it in transitions[3]. The model may list its transitions in
  // any order, and the first match is taken.
  constexpr int kTo[5] = {0, 1, 1, 2, 2};
  for (int k = 0; k < 5; ++k) {
    bool found = false;
    for (int t = 0; t < model->num_trans && !found; ++t) {
      if (model->trans_from[t] == kFrom[k] && model->trans_to[t] == kTo[k]) {
        out->transitions[k] = model->trans_prob[t];
        found = true;
      }
    }
    // Earlier slots may already be filled when this fails, so the output is meaningful only after
    // a true result.
    if (!found) return false;
  }
  out->exit_weight = model->output_prob;
  out->distributions = model->rescoring_distributions;
  return true;
}
