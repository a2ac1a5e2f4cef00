/*
 * Three rewrites redirect transitions that enter a null node straight to that node's successors,
 * folding the two weights into one. Each works on the array in place, pass after pass, since one
 * bypass can expose another. They leave the bypassed node and its own transitions where they are,
 * so a link that targets it still works. The remaining functions decide which nulls must stay,
 * compare nodes by model name, and count predecessors and link references.
 */
#include "lexicon/compile/null_skipping.h"

#include <cstring>
#include <vector>

#include "lexicon/compile/model_names.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/compile/optimizer_context.h"
#include "lexicon/networks/succ_list.h"
#include "lexicon/networks/symbol_table.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kNewAccount = "new node array";
constexpr const char *kWordInitialAccount = "word-inital succs";

bool IsNull(const NODE &node) { return (node.flags & NODE_NULL) != 0; }

// The result keeps the onward target and takes the product of both probabilities, so the path
// through the null node and the direct transition score alike.
SUCC Through(SUCC into, SUCC onward) {
  return NaMakeSucc(static_cast<std::uint32_t>(NaSuccIndex(onward)),
                    byte_log_multiply(NaSuccWeight(onward), NaSuccWeight(into)));
}

// Passes repeat until nothing changes; a network whose null nodes only lead round in circles
// could keep rewriting, so the passes are also bounded by its size.
int PassLimit(const NODE_ARRAY *array) { return array->num_nodes + 2; }

}  // namespace

// This does not test the null flag itself, so callers combine it with IsNull. The flag test also
// covers the final nodes of other grammars that share the nodes, because only this array's own
// final node is compared by index.
bool NodeIsProtectedNull(const NODE_ARRAY *array, int n) {
  const NODE &node = array->nodes[n];
  return (node.flags & (NODE_DYNAMIC_SLOT | NODE_NETWORK_END)) != 0 || n == array->final;
}

bool IsPauseWord(const char *word) {
  if (word == nullptr) return false;
  // The length test below keeps the suffix pointer from starting before the word when it has fewer
  // than four characters.
  const std::size_t n = std::strlen(word);
  return std::strcmp(word, "-pau-") == 0 || (n >= 4 && std::strcmp(word + n - 4, "-pau") == 0);
}

std::string NodeModelName(const NODE *node, const SYMBOL_TABLE *model_symbols, int exact) {
  // Model 0 means no model and yields an empty name, so nodes without a model compare equal to
  // each other.
  const char *name = node->model != 0 ? get_symbol_name(model_symbols, static_cast<int>(node->model)) : "";
  if (exact) return name;
  std::string core;
  // A name from which no core phone can be extracted is compared whole.
  if (!GetCiNameFromName(&core, name)) return name;
  return core;
}

int NodesEquivalent(const NODE *a, const NODE *b, const SYMBOL_TABLE *model_symbols, int exact) {
  const bool la = (a->flags & NODE_LINK) != 0, lb = (b->flags & NODE_LINK) != 0;
  // A link is settled by its target alone, before any model is looked at, because two links would
  // otherwise match merely by both having no model.
  if (la || lb) return la && lb && a->word == b->word ? 1 : 0;
  // Equal model numbers settle the matter without a name lookup. Different numbers can still match
  // below, for instance two context variants of one core phone when exact is 0.
  if (a->model == b->model) return 1;
  return NodeModelName(a, model_symbols, exact) == NodeModelName(b, model_symbols, exact) ? 1 : 0;
}

int PfsgSkipOverOneSuccNulls(OptimizerContext *context) {
  const char *function = "PfsgSkipOverOneSuccNulls";
  NODE_ARRAY *array = context != nullptr ? context->array : nullptr;
  if (array == nullptr || array->nodes == nullptr) {
    report_nonfatal_error(function, "received bad node_array pointer\n");
    return 0;
  }
  NODE *nodes = array->nodes;
  const int n = array->num_nodes;
  auto bypassable = [&](int s) {
    const NODE &node = nodes[s];
    // A null node whose single successor is itself is excluded: bypassing it would put the same
    // target back, fold in the loop weight again and report a change on each pass.
    return IsNull(node) && !NodeIsProtectedNull(array, s) && node.num_succs == 1 && NaSuccIndex(node.succs[0]) != s;
  };
  for (int pass = 0, changed = 1; changed && pass < PassLimit(array); ++pass) {
    changed = 0;
    for (int i = 0; i < n; ++i) {
      NODE &node = nodes[i];
      // A link has a target but no weight of its own, so it can move past the null node only when
      // the skipped transition has weight 0 and nothing is lost.
      if (NodeFlagsAreStaticLink(node.flags) && node.word >= 0 && node.word < n && bypassable(node.word) &&
          NaSuccWeight(nodes[node.word].succs[0]) == 0) {
        node.word = NaSuccIndex(nodes[node.word].succs[0]);
        changed = 1;
      }
      for (int k = 0; k < node.num_succs; ++k) {
        const int s = NaSuccIndex(node.succs[k]);
        if (s >= n || !bypassable(s)) continue;
        // One transition replaces one, so the list keeps its length and needs no allocation. In a
        // chain 0, 1, 2, 3 with 1 and 2 null, the first pass gives 0 to 2 and 1 to 3, the second
        // gives 0 to 3, and the third finds nothing to do.
        node.succs[k] = Through(node.succs[k], nodes[s].succs[0]);
        changed = 1;
      }
    }
  }
  return 1;
}

// Transitions are counted, not distinct nodes, so two parallel transitions from one node add 2. A
// positive cap stops each count there; a cap of 0 or less counts in full. Links are not included,
// and successor indices must lie within the array.
void CountPredecessors(const NODE_ARRAY *array, int *counts, int cap) {
  for (int i = 0; i < array->num_nodes; ++i) counts[i] = 0;
  for (int i = 0; i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    for (int k = 0; k < node.num_succs; ++k) {
      int &c = counts[NaSuccIndex(node.succs[k])];
      if (cap <= 0 || c < cap) ++c;
    }
  }
}

int PfsgSkipOverOnePredNulls(NODE_ARRAY *array) {
  const char *function = "PfsgSkipOverOnePredNulls";
  if (array == nullptr || array->nodes == nullptr) {
    report_nonfatal_error(function, "received bad node_array pointer\n");
    return 0;
  }
  NODE *nodes = array->nodes;
  const int n = array->num_nodes;
  std::vector<int> counts(static_cast<std::size_t>(n));
  for (int pass = 0, changed = 1; changed && pass < PassLimit(array); ++pass) {
    changed = 0;
    // A cap of 2 is enough to tell exactly one predecessor from several. The counts are taken
    // afresh for each pass because the rewrites below make them stale.
    CountPredecessors(array, counts.data(), 2);
    for (int i = 0; i < n; ++i) {
      NODE &node = nodes[i];
      for (int k = 0; k < node.num_succs; ++k) {
        const int s = NaSuccIndex(node.succs[k]);
        const NODE &skip = nodes[s];
        if (s == i || !IsNull(skip) || counts[static_cast<std::size_t>(s)] != 1 || skip.num_succs < 1 ||
            NodeIsProtectedNull(array, s)) {
          continue;
        }
        std::vector<SUCC> succs = NaNodeSuccs(&node);
        const SUCC into = succs[static_cast<std::size_t>(k)];
        // The first onward transition takes the old one's place and the others go to the end: x,
        // s, y with s leading to p and q becomes x, p, y, q.
        succs[static_cast<std::size_t>(k)] = Through(into, skip.succs[0]);
        for (int m = 1; m < skip.num_succs; ++m) succs.push_back(Through(into, skip.succs[m]));
        if (NaSetNodeSuccs(&node, succs, kNewAccount)) changed = 1;
        // The successor list has just been replaced and the counts no longer match it, so the
        // node's other transitions wait for the next pass.
        break;
      }
    }
  }
  return 1;
}

int PfsgSkipOverWordInitialNulls(NODE_ARRAY *array, SYMBOL_TABLE *word_symbols) {
  const char *function = "PfsgSkipOverWordInitialNulls";
  if (array == nullptr || array->nodes == nullptr) {
    report_nonfatal_error(function, "received bad node_array pointer\n");
    return 0;
  }
  report_info(function, "optimizing transitions in node-array %s\n", array->name != nullptr ? array->name : "null name");
  NODE *nodes = array->nodes;
  const int n = array->num_nodes;
  auto candidate = [&](int s) {
    const NODE &node = nodes[s];
    if ((node.flags & NODE_WORD_START) == 0 || !IsNull(node) || NodeIsProtectedNull(array, s)) return false;
    return !IsPauseWord(NaGetNodeWord(&node, word_symbols));
  };
  for (int pass = 0, changed = 1; changed && pass < PassLimit(array); ++pass) {
    changed = 0;
    for (int i = 0; i < n; ++i) {
      NODE &node = nodes[i];
      bool any = false;
      long size = 0;
      for (int k = 0; k < node.num_succs; ++k) {
        const int s = NaSuccIndex(node.succs[k]);
        // A begin node that leads to itself cannot be expanded into its own list, so the
        // transition is reported and kept.
        if (s == i && candidate(s)) {
          report_nonfatal_error(function, "dangerous node-array!\n");
          ++size;
        } else if (candidate(s)) {
          any = true;
          size += nodes[s].num_succs;
        } else {
          ++size;
        }
      }
      // Without this exit a node with nothing to bypass would still be rewritten and marked as
      // changed, and the passes would run to their limit.
      if (!any) continue;
      // The size is 0 when all the successors are begin nodes that lead nowhere. The node then
      // keeps its transitions instead of losing them all.
      if (size <= 0) {
        report_nonfatal_error(function, "Bad successor list size");
        continue;
      }
      std::vector<SUCC> succs;
      std::vector<SUCC> appended;
      for (int k = 0; k < node.num_succs; ++k) {
        const SUCC into = node.succs[k];
        const int s = NaSuccIndex(into);
        if (s == i || !candidate(s)) {
          succs.push_back(into);
          continue;
        }
        // A begin node without successors leads nowhere: its transition goes with it.
        for (int m = 0; m < nodes[s].num_succs; ++m) {
          (m == 0 ? succs : appended).push_back(Through(into, nodes[s].succs[m]));
        }
      }
      succs.insert(succs.end(), appended.begin(), appended.end());
      if (!NaSetNodeSuccs(&node, succs, kWordInitialAccount)) {
        report_nonfatal_error(function, "Memory botch!\n");
        continue;
      }
      changed = 1;
    }
  }
  return 1;
}

void CountLinkReferences(OptimizerContext *context) {
  NODE_ARRAY *array = context->array;
  // The table is rebuilt from zero, so it can be recounted after the array has changed size.
  context->link_refs.assign(static_cast<std::size_t>(array->num_nodes), 0);
  for (int i = 0; i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    if (NodeFlagsAreStaticLink(node.flags) && node.word >= 0 && node.word < array->num_nodes) {
      ++context->link_refs[static_cast<std::size_t>(node.word)];
    }
  }
  // An initial node is entered without any transition or link showing it, so each grammar adds a
  // reference of its own; two grammars with the same initial node add 2.
  for (NODE_ARRAY *grammar : OptimizerGrammarArrays(*context)) {
    if (grammar->initial >= 0 && grammar->initial < array->num_nodes) {
      ++context->link_refs[static_cast<std::size_t>(grammar->initial)];
    }
  }
}
