/*
 * Shrinks a network in place by skipping null nodes, merging nodes that behave alike and dropping
 * what can no longer be reached. The full mode compacts the array, builds predecessor lists,
 * merges successors that share their predecessors, then merges predecessors that share their
 * successors; an unflattened network gets further rounds across calls. The predecessor lists in
 * the context mirror the nodes' successor lists, so a merge has to change both. A merged-away node
 * stays in the array, emptied, which keeps indices valid until RemoveUnreachableNodes renumbers
 * them.
 */
#include "lexicon/compile/node_array_optimizer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon/compile/model_names.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/compile/null_skipping.h"
#include "lexicon/compile/optimizer_context.h"
#include "lexicon/networks/succ_list.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/unflattened_merge.h"
#include "lexicon/compile/unflattened_network.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kSuccAccount = "optimize-na: new succs";
// Merging across calls repeats while it finds something; every round is bounded, and so is
// their number.
constexpr int kMaxUnflattenedRounds = 16;

using Context = OptimizerContext;

bool IsNull(const NODE &node) { return (node.flags & NODE_NULL) != 0; }
bool IsWordFinal(const NODE &node) { return (node.flags & NODE_WORD_FINAL) != 0; }
bool IsWordInitial(const NODE &node) { return (node.flags & NODE_WORD_INITIAL) != 0; }
bool IsLink(const NODE &node) { return (node.flags & NODE_LINK) != 0; }
bool IsNetworkEnd(const NODE &node) { return (node.flags & NODE_NETWORK_END) != 0; }

std::size_t At(int n) { return static_cast<std::size_t>(n); }

// Without probabilities every combined weight becomes 0, so weights cannot keep two nodes apart.
ByteLog Best(const Context &c, ByteLog a, ByteLog b) { return c.keep_probabilities ? byte_log_min(a, b) : 0; }

// --- predecessor lists: per node, one entry per predecessor, sorted by predecessor index

std::vector<OptimizerPred>::iterator PredFind(Context &c, int node, int pred) {
  auto &list = c.preds[At(node)];
  auto it = std::lower_bound(list.begin(), list.end(), pred,
                             [](const OptimizerPred &e, int p) { return e.pred < p; });
  return it != list.end() && it->pred == pred ? it : list.end();
}

// Inserting at the lower bound keeps the list sorted, which PredFind's binary search and the
// pairwise comparison in CanMergeNodes depend on. An insertion can invalidate iterators and
// references into the same list.
void PredSet(Context &c, int node, int pred, ByteLog weight) {
  auto &list = c.preds[At(node)];
  auto it = std::lower_bound(list.begin(), list.end(), pred,
                             [](const OptimizerPred &e, int p) { return e.pred < p; });
  if (it != list.end() && it->pred == pred) {
    it->weight = weight;
  } else {
    list.insert(it, {pred, weight});
  }
}

void PredRemove(Context &c, int node, int pred) {
  auto &list = c.preds[At(node)];
  auto it = PredFind(c, node, pred);
  if (it != list.end()) list.erase(it);
}

// Parallel arcs from one node share a single entry with the better weight: arcs of 5 and 3 are
// entered as 3. The lists are indexed by node number, so they have to be rebuilt after a
// renumbering.
void MakePredecessorLists(Context &c) {
  const NODE_ARRAY *array = c.array;
  c.preds.assign(At(array->num_nodes), {});
  c.done.assign(At(array->num_nodes), 0);
  for (int i = 0; i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    for (int k = 0; k < node.num_succs; ++k) {
      const int t = NaSuccIndex(node.succs[k]);
      const ByteLog w = NaSuccWeight(node.succs[k]);
      auto it = PredFind(c, t, i);
      if (it != c.preds[At(t)].end()) {
        it->weight = Best(c, it->weight, w);
      } else {
        PredSet(c, t, i, c.keep_probabilities ? w : 0);
      }
    }
  }
}

// --- successor lists

// Merges entries with the same target (most probable weight) and keeps first-seen order.
std::vector<SUCC> MergeDuplicates(const Context &c, const std::vector<SUCC> &succs) {
  std::vector<SUCC> out;
  for (SUCC s : succs) {
    bool merged = false;
    for (SUCC &o : out) {
      if (NaSuccIndex(o) == NaSuccIndex(s)) {
        o = NaMakeSucc(static_cast<std::uint32_t>(NaSuccIndex(o)), Best(c, NaSuccWeight(o), NaSuccWeight(s)));
        merged = true;
        break;
      }
    }
    if (!merged) out.push_back(s);
  }
  return out;
}

// A list that does not fit is reported as fatal instead of coming back as false, which is why
// callers do not test the result.
bool StoreSuccs(Context &c, int node, const std::vector<SUCC> &succs) {
  if (NaSetNodeSuccs(&c.array->nodes[node], succs, kSuccAccount)) return true;
  report_fatal_error("OptimizeNodeArray", "node %d would have more than %d successors\n", node, kMaxSuccsPerNode);
}

// This changes the successor side alone; the caller has to bring the target's predecessor list in
// line.
void RemoveSuccsTo(Context &c, int node, int target) {
  std::vector<SUCC> kept;
  for (SUCC s : NaNodeSuccs(&c.array->nodes[node])) {
    if (NaSuccIndex(s) != target) kept.push_back(s);
  }
  StoreSuccs(c, node, kept);
}

ByteLog SuccWeightTo(const NODE &node, int target, bool *found) {
  for (int k = 0; k < node.num_succs; ++k) {
    if (NaSuccIndex(node.succs[k]) == target) {
      *found = true;
      return NaSuccWeight(node.succs[k]);
    }
  }
  *found = false;
  return 0;
}

// --- node order and merge conditions

bool LinkTarget(const Context &c, int n) { return c.unflattened && c.link_refs[At(n)] > 0; }

// Sorting by model name puts mergeable nodes next to each other, which both merge passes need
// because they compare neighbours rather than every pair. Links come first within a name, ordered
// by word, and the index settles ties so that the result is repeatable.
bool NodeBefore(const Context &c, int a, int b) {
  const NODE &na = c.array->nodes[a], &nb = c.array->nodes[b];
  const int order = NodeModelName(&na, c.model_symbols, c.exact_models)
                        .compare(NodeModelName(&nb, c.model_symbols, c.exact_models));
  if (order != 0) return order < 0;
  if (IsLink(na) != IsLink(nb)) return IsLink(na);
  if (IsLink(na) && na.word != nb.word) return na.word < nb.word;
  return a < b;
}

// A node that is among its own predecessors (or the other's) takes part in a loop through the
// merge itself; such pairs are left apart.
bool InSelfLoop(Context &c, int a, int b) {
  const auto &pa = c.preds[At(a)], &pb = c.preds[At(b)];
  return PredFind(c, a, a) != pa.end() || PredFind(c, a, b) != pa.end() || PredFind(c, b, a) != pb.end() ||
         PredFind(c, b, b) != pb.end();
}

// The predecessors must be the same, and with probabilities their weights must differ by one
// constant factor, since that is what can be moved onto the outgoing arcs. Weights 5 and 9 against
// 3 and 7 differ by 2 both times and pass; against 3 and 8 they differ by 2 and then by 1 and
// fail. Two nodes without predecessors pass.
int CanMergeNodes(Context &c, int a, int b) {
  const auto &pa = c.preds[At(a)], &pb = c.preds[At(b)];
  if (pa.size() != pb.size()) return 0;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    if (pa[i].pred != pb[i].pred) return 0;
  }
  if (!c.keep_probabilities || pa.empty()) return 1;
  ByteLog da0 = 0, db0 = 0;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    const ByteLog m = byte_log_min(pa[i].weight, pb[i].weight);
    const ByteLog da = byte_log_divide(m, pa[i].weight), db = byte_log_divide(m, pb[i].weight);
    if (i == 0) {
      da0 = da;
      db0 = db;
    } else if (da != da0 || db != db0) {
      return 0;
    }
  }
  return 1;
}

// Gives the symbol of a model without right context, or 0 on failure, which LessContextModel takes
// as a sign to keep the present model. A name without brackets has no context to drop and is
// entered as it is.
int GetNewBiphoneSymbol(const char *name, SYMBOL_TABLE *model_symbols, WordSet *inventory) {
  const char *function = "GetNewBiphoneSymbol";
  const char *open = std::strchr(name, '[');
  if (open == nullptr) return add_symbol(model_symbols, name);
  const char *close = std::strchr(open, ']');
  if (close == nullptr) {
    report_nonfatal_error(function, "failed finding ']' (%s)\n", name);
    return 0;
  }
  const std::string left(name, open), core(open + 1, close);
  std::string model;
  // With an empty right neighbour the triphone name equals the left biphone, so "t[a]n" is looked
  // up as "t[a]", then "[a]", then "a".
  if (!ModelsFindBestModelAssignmentForNode(inventory, nullptr, 0, left.c_str(), core.c_str(), "", &model)) {
    report_nonfatal_error(function, "failed finding model %s[%s]\n", left.c_str(), core.c_str());
    return 0;
  }
  return add_symbol(model_symbols, model.c_str());
}

// The kept node of a merge of two nodes whose models share only their core takes a model with
// less context; when none can be found it keeps its own.
void LessContextModel(Context &c, int kept, int other) {
  NODE &a = c.array->nodes[kept];
  // With exact models, or when both nodes already use one model, there is no context to give up.
  if (c.exact_models || a.model == c.array->nodes[other].model) return;
  const int model = GetNewBiphoneSymbol(get_symbol_name(c.model_symbols, static_cast<int>(a.model)),
                                        c.model_symbols, c.inventory);
  if (model != 0) a.model = model;
}

// Adds `factor` to every outgoing weight of the node, keeping its successors' entries in step.
void PushWeights(Context &c, int node, ByteLog factor) {
  // Weights are logarithmic, so 0 is the factor one and changes nothing.
  if (factor == 0) return;
  std::vector<SUCC> succs = NaNodeSuccs(&c.array->nodes[node]);
  for (SUCC &s : succs) {
    const int t = NaSuccIndex(s);
    s = NaMakeSucc(static_cast<std::uint32_t>(t), byte_log_multiply(NaSuccWeight(s), factor));
    auto it = PredFind(c, t, node);
    // A missing entry means that the two sides of the graph no longer agree, and continuing would
    // spread the damage.
    if (it == c.preds[At(t)].end()) {
      report_fatal_error("MergeNodesWithEquivalentPreds (in optimize-na)", "Can't find pred %d in succ %d pred list\n",
                         node, t);
    }
    it->weight = NaSuccWeight(s);
  }
  StoreSuccs(c, node, succs);
}

// Merges b into a; both have the same predecessors, whose weights differ by one factor.
void MergeNodesWithEquivalentPreds(Context &c, int a, int b) {
  NODE *nodes = c.array->nodes;
  if (IsNull(nodes[a]) || IsNull(nodes[b])) report_fatal_error("MergeNodesWithEquivalentPreds", "Merging null nodes\n");
  if (a == b) {
    report_nonfatal_error("MergeNodesWithEquivalentPreds", "Trying to merge two identical nodes\n");
    return;
  }
  // This is a copy because the lists are edited below while b's former predecessors are still
  // being walked.
  const auto preds_b = c.preds[At(b)];
  if (c.keep_probabilities && !c.preds[At(a)].empty()) {
    const auto &pa = c.preds[At(a)];
    // The two weights compared must come from the same predecessor. If a is its own first
    // predecessor, the next entry is used when there is one.
    const OptimizerPred &first = pa[0].pred != a || pa.size() < 2 ? pa[0] : pa[1];
    auto in_b = PredFind(c, b, first.pred);
    if (in_b == c.preds[At(b)].end()) {
      report_fatal_error("MergeNodesWithEquivalentPreds (in optimize-na)", "Can't find pred %d in node %d\n",
                         first.pred, b);
    }
    const ByteLog wa = first.weight, wb = in_b->weight, m = byte_log_min(wa, wb);
    // Both nodes are brought to a common entry weight, and the excess moves to their outgoing
    // arcs. If a is entered at 5 and b at 3, a's arcs gain 2 and b's gain 0; a path through a
    // still costs the same, as 5 + w equals 3 + (2 + w).
    PushWeights(c, a, byte_log_divide(wa, m));
    PushWeights(c, b, byte_log_divide(wb, m));
  }
  std::vector<SUCC> merged = NaNodeSuccs(&nodes[a]);
  const std::vector<SUCC> from_b = NaNodeSuccs(&nodes[b]);
  merged.insert(merged.end(), from_b.begin(), from_b.end());
  // A successor that both nodes lead to would now appear twice; one arc with the better weight
  // stays.
  merged = MergeDuplicates(c, merged);
  StoreSuccs(c, a, merged);
  // The successors first forget b and then get a with the merged weights, so their lists match
  // what was just stored in a.
  for (SUCC s : from_b) PredRemove(c, NaSuccIndex(s), b);
  for (SUCC s : merged) PredSet(c, NaSuccIndex(s), a, NaSuccWeight(s));
  for (const OptimizerPred &p : preds_b) {
    if (c.keep_probabilities) {
      auto in_a = PredFind(c, a, p.pred);
      if (in_a == c.preds[At(a)].end()) {
        report_fatal_error("MergeNodesWithEquivalentPreds (in optimize-na)", "Can't find pred %d for node %d\n",
                           p.pred, a);
      }
      // The common entry weight goes into a's list and then into the predecessor's own arc, so
      // that both sides hold the same value.
      in_a->weight = byte_log_min(in_a->weight, p.weight);
      std::vector<SUCC> succs = NaNodeSuccs(&nodes[p.pred]);
      for (SUCC &s : succs) {
        if (NaSuccIndex(s) == a) s = NaMakeSucc(static_cast<std::uint32_t>(a), in_a->weight);
      }
      StoreSuccs(c, p.pred, succs);
    }
    // This removal shortens the predecessor's successor list by one, which MergeSuccessors checks
    // after the merge.
    RemoveSuccsTo(c, p.pred, b);
  }
  LessContextModel(c, a, b);
  // Nothing leads to b or away from it now. Its place in the array remains, so indices held by
  // callers stay good.
  StoreSuccs(c, b, {});
  c.preds[At(b)].clear();
}

// Merges alike successors of the node and then descends into those that still branch. At the first
// level just word-initial nodes and links are candidates; with deep set, every successor that is
// not null is. The busy marks cover the nodes on the current descent, so a cycle cannot recurse
// without end. The result counts the merges made here and below.
int MergeSuccessors(Context &c, int node, int deep, std::vector<char> &busy) {
  NODE *nodes = c.array->nodes;
  busy[At(node)] = 1;
  std::vector<SUCC> succs = NaNodeSuccs(&nodes[node]);
  std::stable_sort(succs.begin(), succs.end(),
                   [&](SUCC x, SUCC y) { return NodeBefore(c, NaSuccIndex(x), NaSuccIndex(y)); });
  StoreSuccs(c, node, succs);
  std::vector<int> candidates;
  for (SUCC s : succs) {
    const int t = NaSuccIndex(s);
    const NODE &n = nodes[t];
    if (IsNull(n)) continue;  // null nodes are never merged from the front
    if (deep || IsWordInitial(n) || IsLink(n)) candidates.push_back(t);
  }
  int merged = 0;
  int a = -1;
  for (int b : candidates) {
    // The candidates were collected before the merging began, so an arc may have gone since then.
    bool present;
    SuccWeightTo(nodes[node], b, &present);
    if (!present || b == a) continue;
    if (a < 0) {
      a = b;
      continue;
    }
    const NODE &na = nodes[a], &nb = nodes[b];
    const bool equivalent = NodesEquivalent(&na, &nb, c.model_symbols, c.exact_models) != 0;
    // Node b must not be a grammar's first or last node because it disappears, whereas a keeps its
    // index and may be one. The successor counts are added before shared targets are folded
    // together, so the union is sure to fit, though a pair that would have fitted after folding
    // can be refused.
    bool can = !OptimizerIsTerminal(c, b) && IsNetworkEnd(na) == IsNetworkEnd(nb) && !InSelfLoop(c, a, b) &&
               na.num_succs + nb.num_succs <= kMaxSuccsPerNode;
    if (can) {
      // Three kinds of pair qualify: static links with the same word, equivalent word-final nodes
      // of the same word, and equivalent nodes that are not word-final. In the last kind neither
      // may be the target of a link.
      const bool both_links =
          c.unflattened && NodeFlagsAreStaticLink(na.flags) && NodeFlagsAreStaticLink(nb.flags) && na.word == nb.word;
      const bool finals = equivalent && IsWordFinal(na) && IsWordFinal(nb) && na.word == nb.word;
      const bool inner = equivalent && !IsWordFinal(na) && !IsWordFinal(nb) && !LinkTarget(c, a) && !LinkTarget(c, b);
      can = (both_links || finals || inner) && CanMergeNodes(c, a, b);
    }
    if (!can) {
      // The refused node becomes the one that later candidates are compared with. For x1, x2, y1,
      // y2 in sorted order, x2 joins x1, y1 takes over, and y2 joins y1.
      a = b;
      continue;
    }
    const int before = nodes[node].num_succs;
    MergeNodesWithEquivalentPreds(c, a, b);
    ++merged;
    if (nodes[node].num_succs != before - 1) {
      report_warning("MergeSuccessors", "deleting succ didn't change num_succs\n");
    }
  }
  // The list is read again because the merges changed it. A node with fewer than two successors
  // has nothing to merge, and the descent stops at word-final nodes, so it stays within a word.
  for (SUCC s : NaNodeSuccs(&nodes[node])) {
    const int t = NaSuccIndex(s);
    const NODE &n = nodes[t];
    if (n.num_succs < 2 || IsWordFinal(n) || (!deep && !IsWordInitial(n))) continue;
    if (t == node) {
      report_nonfatal_error("MergeSuccessors", deep ? "Loop in node array optimization (#2)\n"
                                                    : "Loop in node array optimization (#1)\n");
      continue;
    }
    if (!busy[At(t)]) merged += MergeSuccessors(c, t, 1, busy);
  }
  // The mark goes when the descent leaves the node, so another path may still enter it later.
  busy[At(node)] = 0;
  return merged;
}

// Plain nodes inside words pair freely. Otherwise the network-end flags must agree, and both nodes
// must be word-final, or both links, with the same word; merging across different words would lose
// which word was spoken.
int MergeCompatible(const NODE &i, const NODE &j) {
  const std::uint16_t barrier = NODE_NETWORK_END | NODE_LINK;
  if (!IsWordFinal(i) && !IsWordFinal(j) && (i.flags & barrier) == 0 && (j.flags & barrier) == 0) return 1;
  if (IsNetworkEnd(i) != IsNetworkEnd(j)) return 0;
  if (IsWordFinal(i) && IsWordFinal(j) && i.word == j.word) return 1;
  if (IsLink(i) && IsLink(j) && i.word == j.word) return 1;
  return 0;
}

// Entries are compared position by position, so the same targets in another order count as
// different.
bool SuccessorListsEqual(const Context &c, const NODE &i, const NODE &j) {
  if (i.num_succs != j.num_succs) return false;
  for (int k = 0; k < i.num_succs; ++k) {
    if (NaSuccIndex(i.succs[k]) != NaSuccIndex(j.succs[k])) return false;
    if (c.keep_probabilities && NaSuccWeight(i.succs[k]) != NaSuccWeight(j.succs[k])) return false;
  }
  return true;
}

// Merges j into i; both lead to the same successors with the same weights.
int MergeNodesWithEquivalentSuccs(Context &c, int i, int j) {
  NODE *nodes = c.array->nodes;
  if (i == j) {
    report_nonfatal_error("MergeNodesWithEquivalentSuccs", "Nodes to be merged are identical (i=%d,j=%d).\n", i, j);
    return 0;
  }
  // The successors keep i as their predecessor, with weights that already match, so dropping j's
  // entries is enough on this side.
  for (SUCC s : NaNodeSuccs(&nodes[j])) PredRemove(c, NaSuccIndex(s), j);
  const auto preds_j = c.preds[At(j)];
  for (const OptimizerPred &p : preds_j) {
    std::vector<SUCC> succs = NaNodeSuccs(&nodes[p.pred]);
    for (SUCC &s : succs) {
      if (NaSuccIndex(s) == j) s = NaMakeSucc(static_cast<std::uint32_t>(i), NaSuccWeight(s));
    }
    // A predecessor that led to both nodes now has two arcs to i. They become one: arcs of 4 and 6
    // leave a single arc of 4.
    succs = MergeDuplicates(c, succs);
    StoreSuccs(c, p.pred, succs);
    bool found;
    // The weight is read back from the stored arc, so i's predecessor entry agrees with it even
    // after such a folding.
    const ByteLog w = SuccWeightTo(nodes[p.pred], i, &found);
    PredSet(c, i, p.pred, w);
  }
  LessContextModel(c, i, j);
  StoreSuccs(c, j, {});
  c.preds[At(j)].clear();
  return 1;
}

// Merges alike predecessors of the node and then moves backwards through the nodes that absorbed
// others, since these now have more predecessors that may be alike in turn. It handles the ends of
// words as MergeSuccessors handles their beginnings.
int MergeNodePredecessors(Context &c, int node, std::vector<char> &busy) {
  NODE *nodes = c.array->nodes;
  busy[At(node)] = 1;
  std::vector<int> order;
  for (const OptimizerPred &p : c.preds[At(node)]) {
    if (p.pred != node) order.push_back(p.pred);
  }
  // The indices are copied and sorted first because the merges below change the predecessor list
  // itself.
  std::sort(order.begin(), order.end(), [&](int x, int y) { return NodeBefore(c, x, y); });
  std::vector<char> removed(order.size(), 0);
  std::vector<int> took_part;
  int merged = 0;
  for (std::size_t x = 0; x < order.size(); ++x) {
    if (removed[x]) continue;
    const int i = order[x];
    for (std::size_t y = x + 1; y < order.size(); ++y) {
      const int j = order[y];
      // Equivalent nodes are neighbours in this order, so the first that differs ends the search
      // for i. A pair that fails one of the later conditions is merely passed over, as another
      // match may follow.
      if (!NodesEquivalent(&nodes[i], &nodes[j], c.model_symbols, c.exact_models)) break;
      if (removed[y] || !MergeCompatible(nodes[i], nodes[j]) || !SuccessorListsEqual(c, nodes[i], nodes[j]) ||
          LinkTarget(c, i) || LinkTarget(c, j) || OptimizerIsTerminal(c, i) || OptimizerIsTerminal(c, j) ||
          InSelfLoop(c, i, j)) {
        continue;
      }
      const std::size_t before = c.preds[At(node)].size();
      if (!MergeNodesWithEquivalentSuccs(c, i, j)) {
        report_nonfatal_error("MergeNodePredecessors", "MergeNodesWithEquivalentSuccs failed for node %d\n", node);
        continue;
      }
      // The emptied node must not be picked up again, either as a partner or as the node that
      // others join.
      removed[y] = 1;
      ++merged;
      if (std::find(took_part.begin(), took_part.end(), i) == took_part.end()) took_part.push_back(i);
      if (c.preds[At(node)].size() != before - 1) {
        report_warning("MergeNodePredecessors", "Deleting pred didn't change num_preds\n");
      }
    }
  }
  for (int i : took_part) {
    // Going back stops at the word-initial node, and a node with a single predecessor offers no
    // pair.
    if (c.preds[At(i)].size() < 2 || IsWordInitial(nodes[i])) continue;
    if (i == node) {
      report_nonfatal_error("MergeNodePredecessors", "Loop in node array optimization\n");
      continue;
    }
    if (!busy[At(i)]) merged += MergeNodePredecessors(c, i, busy);
  }
  // This keeps MergePredecessors from starting at the same node again.
  c.done[At(node)] = 1;
  busy[At(node)] = 0;
  return merged;
}

// Starts from null nodes and links, where the ends of many words meet. Word-final and null
// predecessors are counted separately, and one of the counts has to reach the threshold by itself.
int MergePredecessors(Context &c) {
  NODE *nodes = c.array->nodes;
  std::vector<char> busy(At(c.array->num_nodes), 0);
  int merged = 0;
  for (int n = 0; n < c.array->num_nodes; ++n) {
    if ((!IsNull(nodes[n]) && !IsLink(nodes[n])) || c.done[At(n)]) continue;
    int finals = 0, nulls = 0;
    for (const OptimizerPred &p : c.preds[At(n)]) {
      if (IsWordFinal(nodes[p.pred])) ++finals;
      if (IsNull(nodes[p.pred])) ++nulls;
    }
    if (finals >= c.merge_threshold || nulls >= c.merge_threshold) merged += MergeNodePredecessors(c, n, busy);
  }
  return merged;
}

// The format must take exactly one int. Callers pass working steps such as RemoveUnreachableNodes
// as the value, and these run whether or not anything is printed.
void Statistic(int verbose, const char *format, int value) {
  if (!verbose) return;
  std::printf(format, value);
  std::fflush(stdout);
}

}  // namespace

// In an unflattened result several arrays can share one block of nodes and differ in where they
// start and end. They are recognised by the equal node pointer, and whatever renumbers the block
// has to update each of them.
std::vector<NODE_ARRAY *> OptimizerGrammarArrays(const OptimizerContext &context) {
  std::vector<NODE_ARRAY *> arrays{context.array};
  if (!context.unflattened || context.result == nullptr) return arrays;
  for (int a = 0; a < context.result->num_arrays; ++a) {
    NODE_ARRAY *other = context.result->arrays[a];
    if (other != context.array && other != nullptr && other->nodes == context.array->nodes) arrays.push_back(other);
  }
  return arrays;
}

// The arrays refer to these nodes by index, and a merge does not rewrite those indices, so a node
// named here must not be merged away.
bool OptimizerIsTerminal(const OptimizerContext &context, int n) {
  for (const NODE_ARRAY *a : OptimizerGrammarArrays(context)) {
    if (a->initial == n || a->final == n) return true;
  }
  return false;
}

// Works in place and returns the new length. The targets 7, 2, 7 with weights 4, 1, 3 become 2
// with 1 and 7 with 3, and the result is 2. Without probabilities the remaining weights are 0.
int RemoveDuplicateSuccessors(SUCC *succs, int n, int keep_probabilities) {
  if (n <= 0) return 0;
  std::stable_sort(succs, succs + n, [](SUCC a, SUCC b) { return NaSuccIndex(a) < NaSuccIndex(b); });
  int out = 0;
  for (int k = 0; k < n; ++k) {
    const int t = NaSuccIndex(succs[k]);
    const ByteLog w = keep_probabilities ? NaSuccWeight(succs[k]) : 0;
    if (out > 0 && NaSuccIndex(succs[out - 1]) == t) {
      succs[out - 1] = NaMakeSucc(static_cast<std::uint32_t>(t), byte_log_min(NaSuccWeight(succs[out - 1]), w));
    } else {
      succs[out++] = NaMakeSucc(static_cast<std::uint32_t>(t), w);
    }
  }
  return out;
}

// Marks what can be reached, moves those nodes to the front in their old order and rewrites every
// index to match. Returns the number of nodes dropped. Lists indexed by node number are out of
// date afterwards.
int RemoveUnreachableNodes(OptimizerContext *context) {
  NODE_ARRAY *array = context != nullptr ? context->array : nullptr;
  if (array == nullptr || array->nodes == nullptr) {
    report_nonfatal_error("RemoveUnreachableNodes", "bad node_array pointer\n");
    return 0;
  }
  const int n = array->num_nodes;
  NODE *nodes = array->nodes;
  const std::vector<NODE_ARRAY *> grammars = OptimizerGrammarArrays(*context);
  std::vector<char> reached(At(n), 0);
  std::vector<int> stack;
  auto reach = [&](int i) {
    // The range test lets unset or foreign indices pass without effect.
    if (i >= 0 && i < n && !reached[At(i)]) {
      reached[At(i)] = 1;
      stack.push_back(i);
    }
  };
  for (const NODE_ARRAY *g : grammars) {
    reach(g->initial);
    // The final node is kept even when no path leads to it, so that the array's index for it stays
    // valid.
    reach(g->final);
  }
  // An explicit stack keeps long chains of nodes from using up the call stack.
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    const NODE &node = nodes[i];
    for (int k = 0; k < node.num_succs; ++k) reach(NaSuccIndex(node.succs[k]));
    // A static link leads to the node in its word field as well, which the successor list does not
    // show.
    if (NodeFlagsAreStaticLink(node.flags)) reach(node.word);
  }
  std::vector<int> map(At(n), -1);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // If nodes 1 and 3 of 5 are not reached, the map is 0, -1, 1, -1, 2 and 3 nodes are kept.
    if (reached[At(i)]) map[At(i)] = kept++;
  }
  for (int i = 0; i < n; ++i) {
    NODE &node = nodes[i];
    if (map[At(i)] < 0) {
      NaNodeDelete(&node, 1);
      node = NODE{};
      continue;
    }
    for (int k = 0; k < node.num_succs; ++k) {
      // A successor of a reached node was reached too, so its map entry is not -1.
      node.succs[k] = NaMakeSucc(static_cast<std::uint32_t>(map[At(NaSuccIndex(node.succs[k]))]),
                                 NaSuccWeight(node.succs[k]));
    }
    if (NodeFlagsAreStaticLink(node.flags) && node.word >= 0 && node.word < n) node.word = map[At(node.word)];
    const int to = map[At(i)];
    if (to != i) {
      // A node moves towards the front or stays, so the place it takes has already been dealt
      // with. Its old place is reset so that the two do not hold the same contents.
      nodes[to] = node;
      node = NODE{};
    }
  }
  for (NODE_ARRAY *g : grammars) {
    g->num_nodes = kept;
    if (g->initial >= 0 && g->initial < n) g->initial = map[At(g->initial)];
    if (g->final >= 0 && g->final < n) g->final = map[At(g->final)];
  }
  return n - kept;
}

// Returns 1 in every case, also for an unknown mode or missing input, when nothing is changed.
// Mode 1 stops after the null skipping, the compaction and the removal of duplicate arcs; mode 0
// goes on to the merges.
int OptimizeNodeArray(Nodes *result, NODE_ARRAY *array, WordSet *inventory, int merge_threshold, int exact_models,
                      int keep_probabilities, int mode, int verbose, int unflattened) {
  if (mode != 0 && mode != 1) return 1;
  // The merges compare model names, which only the result set's symbols give.
  if (result == nullptr || array == nullptr || array->nodes == nullptr || array->num_nodes < 1) return 1;
  OptimizerContext c;
  c.result = result;
  c.array = array;
  c.inventory = inventory;
  c.model_symbols = result != nullptr ? result->model_symbols : nullptr;
  c.word_symbols = result != nullptr ? result->word_symbols : nullptr;
  c.exact_models = exact_models;
  c.keep_probabilities = keep_probabilities;
  c.unflattened = unflattened;
  c.merge_threshold = merge_threshold;
  if (verbose) {
    std::printf("\tNode array optimization on %s (%d nodes) ... \n", array->name != nullptr ? array->name : "null name",
                array->num_nodes);
    std::fflush(stdout);
  }
  PfsgSkipOverOneSuccNulls(&c);
  if (mode == 1) {
    PfsgSkipOverOnePredNulls(array);
  } else {
    PfsgSkipOverWordInitialNulls(array, c.word_symbols);
  }
  // This comes before the lists below are built, since it changes node numbers. Nodes that the
  // skipping cut off are dropped here.
  Statistic(verbose, "\t\tRemoved %d unreachables\n", RemoveUnreachableNodes(&c));
  for (int i = 0; i < array->num_nodes; ++i) {
    NODE &node = array->nodes[i];
    // Rerouted arcs can meet at one target. They are folded here so that the merges can count and
    // compare successors without duplicates.
    node.num_succs = static_cast<std::uint16_t>(RemoveDuplicateSuccessors(node.succs, node.num_succs, keep_probabilities));
  }
  if (mode == 1) return 1;
  MakePredecessorLists(c);
  if (unflattened) CountLinkReferences(&c);
  else c.link_refs.assign(At(array->num_nodes), 0);
  int merged = 0;
  std::vector<char> busy(At(array->num_nodes), 0);
  for (int i = 0; i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    int initials = 0, links = 0;
    for (int k = 0; k < node.num_succs; ++k) {
      const NODE &s = array->nodes[NaSuccIndex(node.succs[k])];
      if (IsWordInitial(s)) ++initials;
      if (IsLink(s)) ++links;
    }
    // With a threshold of 2, a node with one word-initial successor and one link is left alone,
    // while two word-initial successors start a merge.
    if (initials >= merge_threshold || links >= merge_threshold) merged += MergeSuccessors(c, i, 0, busy);
  }
  Statistic(verbose, "\t\tMerged %d successor nodes\n", merged);
  Statistic(verbose, "\t\tMerged %d predecessor nodes\n", MergePredecessors(c));
  c.preds.clear();
  if (unflattened) {
    // Shared beginnings are merged across calls; then returns move forward, tail calls become
    // jumps, and the null nodes this leaves are skipped; until nothing more merges.
    for (int round = 0; round < kMaxUnflattenedRounds; ++round) {
      // The counts and loop marks are taken anew because the previous round changed the network.
      CountLinkReferences(&c);
      MarkLoopHeads(&c);
      const int merged_across = MergeSuccessorsUnflattened(&c);
      Statistic(verbose, "\t\tMerged %d successor nodes\n", merged_across);
      FinishUnflattenedNetwork(&c);
      PfsgSkipOverOneSuccNulls(&c);
      // The test comes after the finishing steps, so these run at least once even when the first
      // round merges nothing.
      if (merged_across == 0) break;
    }
  }
  // The merges emptied nodes without removing them; here they leave the array and the numbering
  // closes up.
  Statistic(verbose, unflattened ? "\t\tRemoved %d unreachables\n" : "\t\tRemoved %d unreachables\n\n",
            RemoveUnreachableNodes(&c));
  if (verbose && unflattened) {
    std::printf("\n");
    std::fflush(stdout);
  }
  return 1;
}
