/*
 * A depth-first walk with an explicit stack, where each step carries the successor weights summed
 * so far. Null and link nodes are walked through, while any other node ends its branch unless it
 * is the target. The first way found in successor order decides the weight, even if another way
 * would weigh less or more, and the visited list stops loops of null nodes.
 */
#include "recognizer/nbest/nbest_connection.h"

#include <algorithm>

#include "lexicon/networks/node_array.h"
#include "recognizer/nbest/nbest_search.h"

namespace {

struct Step {
  NBestGrammarPlace place;
  int weight;
  bool start;
};

bool Visited(std::vector<NBestVisitKey> *visited, const NBestGrammarPlace &place) {
  for (const NBestVisitKey &key : *visited) {
    if (key.node == place.node && key.array == place.array && key.extra == place.extra) return true;
  }
  visited->push_back({place.node, place.array, place.extra});
  return false;
}

}  // namespace

int NBestConnect(const NBestGrammar &grammar, const NBestGrammarPlace &from, const NBestGrammarPlace &to,
                 std::vector<NBestVisitKey> *visited, int *weight) {
  visited->clear();
  if (from.node == nullptr || to.node == nullptr) return 0;
  std::vector<Step> stack{{from, 0, true}};
  while (!stack.empty()) {
    Step step = stack.back();
    stack.pop_back();
    NBestGrammarPlace place = step.place;
    const unsigned flags = place.node->flags;
    // The start place is expanded whatever its node type and is not tested as the target. Since
    // the target test also comes before the visited test, a place reaches itself only through a
    // real loop.
    if (!step.start) {
      NBestGrammarPlace unused;
      const bool unresolved_link = (flags & NODE_LINK) != 0 && !grammar.Resolve(place, &unused);
      if (place == to && !unresolved_link) {
        // With a grammar weight of 2.5, summed weights of 3 give 7 and of -3 give -7.
        if (weight != nullptr) *weight = static_cast<int>(grammar.GrammarWeight() * static_cast<float>(step.weight));
        return 1;
      }
      if ((flags & (NODE_NULL | NODE_LINK)) == 0) continue;
      if ((flags & NODE_LINK) != 0) {
        NBestGrammarPlace resolved;
        if (!grammar.Resolve(place, &resolved) || resolved.node == nullptr) continue;
        stack.push_back({resolved, step.weight, false});
        continue;
      }
    }
    if (Visited(visited, place)) continue;
    // A network end with a stack position goes on where the stack returns to, at no extra weight,
    // and its own successors are not followed. Without a position it is treated like any other
    // node.
    if ((place.node->flags & NODE_NETWORK_END) != 0 && place.extra >= 0) {
      NBestGrammarPlace back;
      if (grammar.Return(place, &back) && back.node != nullptr) stack.push_back({back, step.weight, false});
      continue;
    }
    if (place.array == nullptr) continue;
    // Successors are tried in order: pushed last to first.
    for (int k = place.node->num_succs - 1; k >= 0; --k) {
      const int index = NaSuccIndex(place.node->succs[k]);
      if (index < 0 || index >= place.array->num_nodes) continue;
      NBestGrammarPlace next{&place.array->nodes[index], place.array, place.extra};
      stack.push_back({next, step.weight + NaSuccWeight(place.node->succs[k]), false});
    }
  }
  return 0;
}
