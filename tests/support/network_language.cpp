/*
 * Enumerates the token sequences a node network accepts, by a depth-first walk that records a
 * summed weight each time the final node is left with no call pending. Arrive enters a node and
 * Leave follows its successors, the two calling each other. They share a token stack and a call
 * stack, and whatever one of them pushes or pops is undone before it returns, so sibling branches
 * start from the same state. The weights are sorted afterwards, which makes results independent of
 * the order of successors.
 */
#include "network_language.h"

#include <algorithm>
#include <sstream>

#include "lexicon/compile/model_names.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/symbol_table.h"

namespace mivra_test {

namespace {

class Walker {
 public:
  Walker(const NODE_ARRAY *array, const SYMBOL_TABLE *models, const SYMBOL_TABLE *words, const LanguageBounds &bounds,
         NetworkLanguage *out)
      : array_(array), models_(models), words_(words), bounds_(bounds), out_(out) {}

  void Run() {
    // An initial index outside the node array gives an empty language, not an error.
    if (array_->initial < 0 || array_->initial >= array_->num_nodes) return;
    Arrive(array_->initial, 0);
  }

 private:
  std::string Token(const NODE &node) const {
    if (NodeFlagsAreDynamicSlot(node.flags)) {
      std::string slot = "<slot ";
      // Slot numbers are stored as the bitwise complement of the word field: a word of -1 is slot
      // 0 and -3 is slot 2.
      slot += std::to_string(~node.word);
      slot += ">";
      return slot;
    }
    std::string name = get_symbol_name(models_, static_cast<int>(node.model));
    if (!bounds_.exact_models) {
      std::string core;
      // A model name without a core phone keeps its full name, even in the loose comparison.
      if (GetCiNameFromName(&core, name.c_str())) name = core;
    }
    if ((node.flags & NODE_WORD_FINAL) != 0) {
      name += '/';
      name += get_symbol_name(words_, node.word);
    }
    return name;
  }

  bool Step() {
    // Each Arrive takes its step back on the way out, so steps_ is the number of Arrive calls now
    // nested, not the total over the walk. That is what stops a loop of null nodes, which adds
    // neither tokens nor calls.
    if (++steps_ <= bounds_.max_steps) return true;
    out_->truncated = true;
    return false;
  }

  void Arrive(int n, long weight) {
    if (!Step()) {
      // The refused step was counted as well, so it has to be given back here too.
      --steps_;
      return;
    }
    const NODE &node = array_->nodes[n];
    if (NodeFlagsAreStaticLink(node.flags)) {
      // The call stack holds the link node itself, because the walk resumes from that node's
      // successors. A call beyond max_calls or to a target outside the array drops the path
      // without marking the result truncated.
      if (static_cast<int>(calls_.size()) < bounds_.max_calls && node.word >= 0 && node.word < array_->num_nodes) {
        calls_.push_back(n);
        Arrive(node.word, weight);
        calls_.pop_back();
      }
    } else if ((node.flags & NODE_NULL) != 0) {
      Leave(n, weight);
    } else if (static_cast<int>(tokens_.size()) < bounds_.max_tokens) {
      // The token stays on the stack only while everything behind this node is explored. A path
      // that already holds max_tokens tokens ends here silently, which is how ordinary loops are
      // cut.
      tokens_.push_back(Token(node));
      Leave(n, weight);
      tokens_.pop_back();
    }
    --steps_;
  }

  void Leave(int n, long weight) {
    const NODE &node = array_->nodes[n];
    // Recording does not end the walk: the final node may have successors, and longer paths
    // through it are recorded separately. Inside a called network the final node does not count.
    if (n == array_->final && calls_.empty()) out_->paths[tokens_].push_back(weight);
    for (int k = 0; k < node.num_succs; ++k) {
      const int t = NaSuccIndex(node.succs[k]);
      if (t < array_->num_nodes) Arrive(t, weight + NaSuccWeight(node.succs[k]));
    }
    // Returning from a call continues behind the link node with that call taken off the stack. It
    // is put back afterwards because the Arrive that pushed it will pop it: with calls {3, 7} the
    // walk leaves node 7 under {3}, then restores {3, 7}.
    if ((node.flags & NODE_NETWORK_END) != 0 && !calls_.empty()) {
      const int caller = calls_.back();
      calls_.pop_back();
      Leave(caller, weight);
      calls_.push_back(caller);
    }
  }

  const NODE_ARRAY *array_;
  const SYMBOL_TABLE *models_;
  const SYMBOL_TABLE *words_;
  LanguageBounds bounds_;
  NetworkLanguage *out_;
  std::vector<std::string> tokens_;
  std::vector<int> calls_;
  int steps_ = 0;
};

std::string Join(const std::vector<std::string> &tokens) {
  std::string text;
  for (const std::string &t : tokens) text += (text.empty() ? "" : " ") + t;
  return "[" + text + "]";
}

}  // namespace

std::map<std::vector<std::string>, long> NetworkLanguage::Best() const {
  std::map<std::vector<std::string>, long> best;
  // Weights act as costs, so the smallest is the most probable. The list is never empty for a
  // walked network, since an entry is created only by adding a weight to it.
  for (const auto &[tokens, weights] : paths) best[tokens] = *std::min_element(weights.begin(), weights.end());
  return best;
}

std::vector<std::vector<std::string>> NetworkLanguage::Sequences() const {
  std::vector<std::vector<std::string>> out;
  for (const auto &entry : paths) out.push_back(entry.first);
  return out;
}

std::size_t NetworkLanguage::NumPaths() const {
  std::size_t n = 0;
  for (const auto &entry : paths) n += entry.second.size();
  return n;
}

NetworkLanguage EnumerateLanguage(const NODE_ARRAY *array, const SYMBOL_TABLE *model_symbols,
                                  const SYMBOL_TABLE *word_symbols, const LanguageBounds &bounds) {
  NetworkLanguage language;
  Walker(array, model_symbols, word_symbols, bounds, &language).Run();
  for (auto &entry : language.paths) std::sort(entry.second.begin(), entry.second.end());
  return language;
}

std::string DescribeDifference(const std::map<std::vector<std::string>, long> &before,
                               const std::map<std::vector<std::string>, long> &after) {
  std::ostringstream text;
  for (const auto &[tokens, weight] : before) {
    auto it = after.find(tokens);
    if (it == after.end()) {
      text << "lost " << Join(tokens) << " (" << weight << ")\n";
    } else if (it->second != weight) {
      text << "weight of " << Join(tokens) << " " << weight << " became " << it->second << "\n";
    }
  }
  // Changed weights were reported in the first pass, so this one looks only for sequences that are
  // new.
  for (const auto &[tokens, weight] : after) {
    if (before.find(tokens) == before.end()) text << "gained " << Join(tokens) << " (" << weight << ")\n";
  }
  return text.str();
}

}  // namespace mivra_test
