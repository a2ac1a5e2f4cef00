#include "lexicon/compile/unflattened_merge.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "lexicon/compile/null_skipping.h"
#include "lexicon/compile/optimizer_context.h"
#include "lexicon/networks/succ_list.h"
#include "lexicon/networks/symbol_table.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kSuccAccount = "node array assembly";
// Bounds that keep every walk finite on any network: calls entered along one path, steps and
// records of one collection, and the depth of merging into merged nodes.
constexpr int kMaxPushes = 16;
constexpr int kMaxCollectSteps = 20000;
constexpr std::size_t kMaxRecords = 4096;
constexpr int kMaxMergeDepth = 32;
constexpr std::size_t kInitialNewNodes = 10000;

std::size_t At(int n) { return static_cast<std::size_t>(n); }

bool IsNull(const NODE &node) { return (node.flags & NODE_NULL) != 0; }
bool IsNetworkEnd(const NODE &node) { return (node.flags & NODE_NETWORK_END) != 0; }
bool IsWordFinal(const NODE &node) { return (node.flags & NODE_WORD_FINAL) != 0; }

// A reached successor: the node a path from a successor entry stopped at, the weight along the
// path, and the links it entered on the way (outermost first), whose returns it relies on.
struct USucc {
  int node;
  ByteLog weight;
  std::vector<int> pushers;
  bool mergeable;
  std::vector<int> origins;  // the successor entries whose paths reach it
};

class Merger {
 public:
  explicit Merger(OptimizerContext *context)
      : c_(*context), array_(context->array), n0_(context->array->num_nodes) {
    fresh_.reserve(kInitialNewNodes);
    state_.assign(At(n0_), 0);
    preds_.assign(At(n0_), 0);
    CountPredecessors(array_, preds_.data(), 0);
    refs_ = c_.link_refs;
    refs_.resize(At(n0_), 0);
    budget_ = std::max<std::size_t>(kInitialNewNodes, 2 * At(n0_));
  }

  int Run() {
    const std::vector<NODE_ARRAY *> grammars = OptimizerGrammarArrays(c_);
    int merged = 0;
    for (const NODE_ARRAY *g : grammars) {
      if (g->initial >= 0 && g->initial < n0_) merged += Walk(g->initial);
    }
    Append(grammars);
    return merged;
  }

 private:
  int Total() const { return n0_ + static_cast<int>(fresh_.size()); }
  NODE *Get(int i) { return i < n0_ ? &array_->nodes[i] : &fresh_[At(i - n0_)]; }
  char &State(int i) { return state_[At(i)]; }
  bool LoopHead(int i) const { return i < static_cast<int>(c_.loop_heads.size()) && c_.loop_heads[At(i)] != 0; }

  bool PauseOrReject(int i) {
    const NODE &node = *Get(i);
    if ((node.flags & (NODE_PAUSE | NODE_REJECT)) != 0) return true;
    if ((node.flags & NODE_LINK) != 0 || node.word == 0 || c_.word_symbols == nullptr) return false;
    const char *word = get_symbol_name(c_.word_symbols, node.word);
    return IsPauseWord(word) || std::strcmp(word, "@reject@") == 0;
  }

  // A new node copied from `proto` without successors; -1 when the table may not grow further.
  int NewNode(const NODE &proto) {
    if (fresh_.size() >= budget_ || Total() >= kMaxNodesPerArray) return -1;
    NODE node = proto;
    node.succs = nullptr;
    node.num_succs = 0;
    node.constraints = nullptr;  // constraint records belong to the nodes they were made for
    fresh_.push_back(node);
    state_.push_back(0);
    preds_.push_back(0);
    refs_.push_back(0);
    return Total() - 1;
  }

  bool SetSuccs(int i, const std::vector<SUCC> &succs) {
    if (!NaSetNodeSuccs(Get(i), succs, kSuccAccount)) return false;
    for (SUCC s : succs) ++preds_[At(NaSuccIndex(s))];
    return true;
  }

  // The nodes the successors of x lead to. False when a walk leaves the network or grows past
  // its bounds: x is then left as it is.
  bool GetUnflattenedSuccs(int x, std::vector<USucc> *out) {
    struct Item {
      int node;
      ByteLog weight;
      std::vector<int> pushers;
      bool entered;
      int origin;
    };
    std::vector<Item> stack;
    const NODE &from = *Get(x);
    for (int k = from.num_succs - 1; k >= 0; --k) {
      stack.push_back({NaSuccIndex(from.succs[k]), NaSuccWeight(from.succs[k]), {}, false, k});
    }
    int steps = 0;
    while (!stack.empty()) {
      Item item = std::move(stack.back());
      stack.pop_back();
      if (++steps > kMaxCollectSteps || out->size() >= kMaxRecords) return false;
      const int i = item.node;
      if (i < 0 || i >= Total()) return false;
      const NODE &node = *Get(i);
      const bool stop = State(i) == 1 || LoopHead(i) || PauseOrReject(i) || OptimizerIsTerminal(c_, i);
      if (!stop && NodeFlagsAreStaticLink(node.flags) && static_cast<int>(item.pushers.size()) < kMaxPushes) {
        if (node.word < 0 || node.word >= Total()) return false;
        item.pushers.push_back(i);
        stack.push_back({node.word, item.weight, std::move(item.pushers), true, item.origin});
        continue;
      }
      // A null node is passed when only this path leads to it (for a link target: only links).
      const int others = item.entered ? preds_[At(i)] : preds_[At(i)] + refs_[At(i)] - 1;
      if (!stop && IsNull(node) && !IsNetworkEnd(node) && (node.flags & NODE_LINK) == 0 && others <= 0) {
        for (int k = node.num_succs - 1; k >= 0; --k) {
          stack.push_back({NaSuccIndex(node.succs[k]), byte_log_multiply(item.weight, NaSuccWeight(node.succs[k])),
                           item.pushers, false, item.origin});
        }
        continue;
      }
      const bool mergeable = !stop && !IsNull(node) && (node.flags & NODE_LINK) == 0 && !IsNetworkEnd(node);
      out->push_back({i, item.weight, std::move(item.pushers), mergeable, {item.origin}});
    }
    return true;
  }

  std::string Key(int i) { return NodeModelName(Get(i), c_.model_symbols, c_.exact_models); }

  // Equivalent reached nodes: the same model (exactly or by core) and the same word-final status
  // and word.
  bool UnflattenedNodesEquivalent(int a, int b) {
    const NODE &na = *Get(a), &nb = *Get(b);
    if (IsWordFinal(na) != IsWordFinal(nb)) return false;
    if (IsWordFinal(na) && na.word != nb.word) return false;
    return NodesEquivalent(&na, &nb, c_.model_symbols, c_.exact_models) != 0;
  }

  // Records in group order: mergeable first, then by model, word-final status, word, node,
  // pushers; records of one node and one pusher list keep the more probable weight.
  void SortAndCombine(std::vector<USucc> *records) {
    std::vector<std::string> keys;
    for (const USucc &r : *records) keys.push_back(Key(r.node));
    std::vector<std::size_t> order(records->size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    auto less = [&](std::size_t x, std::size_t y) {
      const USucc &a = (*records)[x], &b = (*records)[y];
      if (a.mergeable != b.mergeable) return a.mergeable;
      if (keys[x] != keys[y]) return keys[x] < keys[y];
      const NODE &na = *Get(a.node), &nb = *Get(b.node);
      if (IsWordFinal(na) != IsWordFinal(nb)) return IsWordFinal(na);
      if (na.word != nb.word) return na.word < nb.word;
      if (a.node != b.node) return a.node < b.node;
      return a.pushers < b.pushers;
    };
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<USucc> sorted;
    for (std::size_t k : order) {
      USucc &r = (*records)[k];
      if (!sorted.empty() && sorted.back().node == r.node && sorted.back().pushers == r.pushers) {
        sorted.back().weight = byte_log_min(sorted.back().weight, r.weight);
        sorted.back().origins.insert(sorted.back().origins.end(), r.origins.begin(), r.origins.end());
      } else {
        sorted.push_back(std::move(r));
      }
    }
    *records = std::move(sorted);
  }

  // New link nodes that call what follows as the pushers did: the outermost first, each a copy of
  // its pusher (successors and network end) whose target is the next, the innermost leading to
  // `inner`. The outermost, or -1.
  int BuildChain(const std::vector<int> &pushers, int inner) {
    int target = inner;
    for (auto it = pushers.rbegin(); it != pushers.rend(); ++it) {
      const NODE original = *Get(*it);
      const std::vector<SUCC> succs = NaNodeSuccs(&original);
      const int p = NewNode(original);
      if (p < 0) return -1;
      Get(p)->word = target;
      Get(p)->flags = static_cast<std::uint16_t>(original.flags & (NODE_LINK | NODE_NETWORK_END));
      ++refs_[At(target)];
      if (!SetSuccs(p, succs)) return -1;
      target = p;
    }
    return target;
  }

  // A new null node leading to `succs`, called through the pushers; -1 when it cannot be made.
  int CallWith(const std::vector<int> &pushers, const std::vector<SUCC> &succs) {
    NODE null_node{};
    null_node.flags = NODE_NULL;
    const int n = NewNode(null_node);
    if (n < 0 || !SetSuccs(n, succs)) return -1;
    return BuildChain(pushers, n);
  }

  static std::vector<SUCC> Combine(std::vector<SUCC> succs) {
    std::vector<SUCC> out;
    for (SUCC s : succs) {
      auto same = std::find_if(out.begin(), out.end(), [&](SUCC o) { return NaSuccIndex(o) == NaSuccIndex(s); });
      if (same == out.end()) {
        out.push_back(s);
      } else {
        *same = NaMakeSucc(static_cast<std::uint32_t>(NaSuccIndex(s)), byte_log_min(NaSuccWeight(*same), NaSuccWeight(s)));
      }
    }
    return out;
  }

  static std::vector<SUCC> Shifted(const NODE &node, ByteLog factor) {
    std::vector<SUCC> out;
    for (int k = 0; k < node.num_succs; ++k) {
      out.push_back(NaMakeSucc(static_cast<std::uint32_t>(NaSuccIndex(node.succs[k])),
                               byte_log_multiply(NaSuccWeight(node.succs[k]), factor)));
    }
    return out;
  }

  // Rebuilds the successor list of x from its reached successors, merging groups of equivalent
  // ones into new nodes, which are then merged in turn. The number of nodes merged away.
  int MergeUSuccs(int x, int depth) {
    std::vector<USucc> records;
    if (!GetUnflattenedSuccs(x, &records)) return 0;
    SortAndCombine(&records);
    std::vector<std::pair<std::size_t, std::size_t>> groups;  // [begin, end) of each merged group
    for (std::size_t b = 0; b < records.size();) {
      std::size_t e = b + 1;
      while (records[b].mergeable && e < records.size() && records[e].mergeable &&
             UnflattenedNodesEquivalent(records[b].node, records[e].node)) {
        ++e;
      }
      if (e - b >= 2) groups.emplace_back(b, e);
      b = e;
    }
    if (groups.empty()) return 0;
    // A successor entry none of whose paths takes part in a merge, nor meets another entry's
    // path, stays as it is.
    const int entries = Get(x)->num_succs;
    std::vector<char> rewritten(At(entries), 0);
    for (const auto &[b, e] : groups) {
      for (std::size_t k = b; k < e; ++k) {
        for (int o : records[k].origins) rewritten[At(o)] = 1;
      }
    }
    for (const USucc &r : records) {
      if (r.origins.size() > 1) {
        for (int o : r.origins) rewritten[At(o)] = 1;
      }
    }
    std::vector<SUCC> succs;
    for (int k = 0; k < entries; ++k) {
      if (!rewritten[At(k)]) succs.push_back(Get(x)->succs[k]);
    }
    std::vector<char> in_group(records.size(), 0);
    for (std::size_t k = 0; k < records.size(); ++k) {
      in_group[k] = !rewritten[At(records[k].origins[0])];
    }
    std::vector<int> merged_nodes;
    int merged = 0;
    for (const auto &[b, e] : groups) {
      ByteLog best = records[b].weight;
      for (std::size_t k = b; k < e; ++k) best = byte_log_min(best, records[k].weight);
      NODE proto = *Get(records[b].node);
      proto.flags = static_cast<std::uint16_t>(proto.flags & ~NODE_NETWORK_END);
      const int m = NewNode(proto);
      if (m < 0) return 0;
      // Members reached inside the same calls continue through one call of their successors.
      std::vector<SUCC> continuation;
      std::vector<char> placed(e - b, 0);
      for (std::size_t k = b; k < e; ++k) {
        in_group[k] = 1;
        if (placed[k - b]) continue;
        std::vector<SUCC> inner;
        for (std::size_t j = k; j < e; ++j) {
          if (placed[j - b] || records[j].pushers != records[k].pushers) continue;
          placed[j - b] = 1;
          const std::vector<SUCC> shifted = Shifted(*Get(records[j].node), byte_log_divide(records[j].weight, best));
          inner.insert(inner.end(), shifted.begin(), shifted.end());
        }
        if (records[k].pushers.empty()) {
          continuation.insert(continuation.end(), inner.begin(), inner.end());
          continue;
        }
        const int call = CallWith(records[k].pushers, Combine(inner));
        if (call < 0) return 0;
        continuation.push_back(NaMakeSucc(static_cast<std::uint32_t>(call), 0));
      }
      if (!SetSuccs(m, Combine(continuation))) return 0;
      succs.push_back(NaMakeSucc(static_cast<std::uint32_t>(m), best));
      merged_nodes.push_back(m);
      merged += static_cast<int>(e - b) - 1;
    }
    // The others keep their successor entries, those reached inside calls one call per pusher list.
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (in_group[k]) continue;
      if (records[k].pushers.empty()) {
        succs.push_back(NaMakeSucc(static_cast<std::uint32_t>(records[k].node), records[k].weight));
        continue;
      }
      std::vector<SUCC> inner;
      for (std::size_t j = k; j < records.size(); ++j) {
        if (in_group[j] || records[j].pushers != records[k].pushers) continue;
        inner.push_back(NaMakeSucc(static_cast<std::uint32_t>(records[j].node), records[j].weight));
        in_group[j] = 1;
      }
      const int call = CallWith(records[k].pushers, Combine(inner));
      if (call < 0) return 0;
      succs.push_back(NaMakeSucc(static_cast<std::uint32_t>(call), 0));
    }
    if (!SetSuccs(x, Combine(succs))) return 0;
    for (int m : merged_nodes) {
      if (depth >= kMaxMergeDepth || Get(m)->num_succs < 2) continue;
      State(m) = 1;
      merged += MergeUSuccs(m, depth + 1);
      State(m) = 2;
    }
    return merged;
  }

  // Depth-first from a grammar's initial node, into link targets and successors; a node's
  // successors are merged once everything below it is done.
  int Walk(int root) {
    const char *function = "MergeSuccessorsUnflattened1";
    struct Frame {
      int node;
      int next;  // -1: the link target is next
    };
    int merged = 0;
    std::vector<Frame> stack;
    auto enter = [&](int i) {
      if (i < 0 || i >= Total()) return;
      if (i >= n0_) {
        report_nonfatal_error(function, "Got index of new node unexpectedly!\n");
        return;
      }
      if (State(i) != 0 || PauseOrReject(i)) return;
      State(i) = 1;
      stack.push_back({i, NodeFlagsAreStaticLink(Get(i)->flags) ? -1 : 0});
    };
    enter(root);
    while (!stack.empty()) {
      Frame &frame = stack.back();
      const int i = frame.node;
      const NODE &node = *Get(i);
      if (frame.next < 0) {
        frame.next = 0;
        enter(node.word);
        continue;
      }
      if (frame.next < node.num_succs) {
        const int t = NaSuccIndex(node.succs[frame.next++]);
        enter(t);
        continue;
      }
      stack.pop_back();
      if (node.num_succs >= 2) merged += MergeUSuccs(i, 0);
      State(i) = 2;
    }
    return merged;
  }

  // The new nodes move to the end of the shared array; every grammar array sharing its records
  // follows.
  void Append(const std::vector<NODE_ARRAY *> &grammars) {
    if (fresh_.empty()) return;
    const int total = Total();
    if (array_->max_nodes < total && !NaNodeArrayResize(array_, total)) {
      report_fatal_error("GetNextNewNode", "Memory allocation failed!\n");
    }
    std::copy(fresh_.begin(), fresh_.end(), array_->nodes + n0_);
    fresh_.clear();
    for (NODE_ARRAY *g : grammars) {
      g->nodes = array_->nodes;
      g->num_nodes = total;
      g->max_nodes = array_->max_nodes;
    }
  }

  OptimizerContext &c_;
  NODE_ARRAY *array_;
  const int n0_;
  std::vector<NODE> fresh_;
  std::vector<char> state_;  // 0 not seen, 1 in progress, 2 done
  std::vector<int> preds_;
  std::vector<int> refs_;
  std::size_t budget_;
};

}  // namespace

void MarkLoopHeads(OptimizerContext *context) {
  const NODE_ARRAY *array = context->array;
  const int n = array->num_nodes;
  context->loop_heads.assign(At(n), 0);
  std::vector<char> colour(At(n), 0);  // 0 white, 1 on the walk, 2 finished
  struct Frame {
    int node;
    int next;
  };
  std::vector<Frame> stack;
  auto visit = [&](int root) {
    if (root < 0 || root >= n || colour[At(root)] != 0) return;
    colour[At(root)] = 1;
    stack.push_back({root, -1});
    while (!stack.empty()) {
      Frame &frame = stack.back();
      const NODE &node = array->nodes[frame.node];
      int t = -1;
      if (frame.next < 0) {
        frame.next = 0;
        if (NodeFlagsAreStaticLink(node.flags)) t = node.word;
      } else if (frame.next < node.num_succs) {
        t = NaSuccIndex(node.succs[frame.next++]);
      } else {
        colour[At(frame.node)] = 2;
        stack.pop_back();
        continue;
      }
      if (t < 0 || t >= n) continue;
      if (colour[At(t)] == 1) {
        context->loop_heads[At(t)] = 1;
      } else if (colour[At(t)] == 0) {
        colour[At(t)] = 1;
        stack.push_back({t, -1});
      }
    }
  };
  for (const NODE_ARRAY *g : OptimizerGrammarArrays(*context)) visit(g->initial);
  for (int i = 0; i < n; ++i) {
    if (NodeFlagsAreStaticLink(array->nodes[i].flags)) visit(array->nodes[i].word);
  }
}

int MergeSuccessorsUnflattened(OptimizerContext *context) {
  if (context == nullptr || context->array == nullptr || context->array->nodes == nullptr) return 0;
  return Merger(context).Run();
}
