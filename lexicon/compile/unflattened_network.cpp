/*
 * Rewrites the shared array in place in two passes, removing and renumbering no node. The first
 * repeats until nothing changes; the second relies on the network-end flags and emptied successor
 * lists it leaves behind to find the calls that can become jumps.
 */
#include "lexicon/compile/unflattened_network.h"

#include <vector>

#include "lexicon/networks/node_array.h"
#include "lexicon/compile/optimizer_context.h"
#include "lexicon/networks/succ_list.h"

namespace {

constexpr const char *kSuccAccount = "node array assembly";

bool IsGrammarFinal(const OptimizerContext &context, int n) {
  for (const NODE_ARRAY *a : OptimizerGrammarArrays(context)) {
    if (a->final == n) return true;
  }
  return false;
}

}  // namespace

void FinishUnflattenedNetwork(OptimizerContext *context) {
  NODE_ARRAY *array = context->array;
  NODE *nodes = array->nodes;
  const int n = array->num_nodes;
  auto is_bare_end = [&](int s) {
    const NODE &node = nodes[s];
    return (node.flags & NODE_NULL) != 0 && (node.flags & NODE_NETWORK_END) != 0 && node.num_succs == 0 &&
           !IsGrammarFinal(*context, s);
  };
  // One round can enable the next: in A -> B -> E with B null, B loses E, becomes a bare end
  // itself, and A can then lose B. Each further round has removed a successor, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n; ++i) {
      NODE &node = nodes[i];
      std::vector<SUCC> kept;
      bool dropped = false;
      for (int k = 0; k < node.num_succs; ++k) {
        const SUCC s = node.succs[k];
        // A weighted transition stays, since dropping it would lose its cost.
        if (NaSuccWeight(s) == 0 && NaSuccIndex(s) != i && is_bare_end(NaSuccIndex(s))) {
          dropped = true;
        } else {
          kept.push_back(s);
        }
      }
      if (!dropped) continue;
      NaSetNodeSuccs(&node, kept, kSuccAccount);
      node.flags |= NODE_NETWORK_END;
      changed = true;
    }
  }
  for (int i = 0; i < n; ++i) {
    NODE &node = nodes[i];
    if (!NodeFlagsAreStaticLink(node.flags) || (node.flags & NODE_NETWORK_END) == 0 || node.num_succs != 0 ||
        IsGrammarFinal(*context, i) || node.word < 0 || node.word >= n) {
      continue;
    }
    NaSetNodeSuccs(&node, {NaMakeSucc(static_cast<std::uint32_t>(node.word), 0)}, kSuccAccount);
    node.flags = static_cast<std::uint16_t>((node.flags & ~(NODE_LINK | NODE_NETWORK_END)) | NODE_NULL);
    node.word = 0;
  }
}
