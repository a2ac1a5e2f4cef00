/*
 * Turns a described grammar into numbered tables and derives the indexes over them. LayOut comes
 * first: it gives words, grammars and nodes their numbers and replaces names by those numbers, and
 * the functions that take a Layout read it without changing it. Index 0 of the word and grammar
 * tables is reserved, so 0 can mean "none" in a label or a lookup. WordIndex and CallIndex share
 * one walk over the nodes reachable before any input is consumed, while AccessibleSets follows
 * call labels alone.
 */
#include "nl-grammar-writer/derivations.h"

#include <algorithm>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace nlwriter {

namespace {

// Starts at 1 because entry 0 is the empty placeholder, which leaves 0 free to report an absent
// name.
std::int32_t Find(const std::vector<std::string> &table, const std::string &name) {
  for (std::size_t i = 1; i < table.size(); ++i)
    if (table[i] == name) return static_cast<std::int32_t>(i);
  return 0;
}

// Nodes that begin an instance of the node's grammar: from the start node through null nodes
// and through call nodes of grammars that derive empty. `visit` sees every word and call node
// reached so.
template <typename Visit>
void WalkWithoutInput(const Layout &layout, std::int32_t start, Visit visit) {
  // Null nodes may form loops and a node may be queued by several predecessors, so the walk ends
  // and visits a node once only because of this mark. `start` must be a real node index, so
  // callers skip grammars whose start is -1.
  std::vector<bool> seen(layout.nodes.size(), false);
  std::vector<std::int32_t> pending{start};
  while (!pending.empty()) {
    std::int32_t n = pending.back();
    pending.pop_back();
    if (seen[static_cast<std::size_t>(n)]) continue;
    seen[static_cast<std::size_t>(n)] = true;
    const LaidOutNode &node = layout.nodes[static_cast<std::size_t>(n)];
    bool through = true;
    if (node.flags & kWordNode) {
      visit(n);
      through = false;
    } else if (node.flags & kCallNode) {
      visit(n);
      // A call can be passed without input only if the called grammar derives empty. The walk does
      // not enter that grammar, it goes on to the call node's own successors.
      through = layout.derives_empty[static_cast<std::size_t>(node.label)];
    }
    if (through)
      for (std::int32_t s : node.succs) pending.push_back(s);
  }
}

}  // namespace

// Classes are numbered on from the slots: with 3 slots, the second class (k = 1) gets 3 + 1 + 1 =
// 5. A slot hides a class of the same name, since slots are searched first.
std::int32_t SlotOrClassIndex(const Grammar &grammar, const std::string &name) {
  for (std::size_t s = 0; s < grammar.slots.size(); ++s)
    if (grammar.slots[s] == name) return static_cast<std::int32_t>(s + 1);
  for (std::size_t k = 0; k < grammar.classes.size(); ++k)
    if (grammar.classes[k].first == name) return static_cast<std::int32_t>(grammar.slots.size() + k + 1);
  return 0;
}

// Works in two passes. The first registers the grammar names and words, so that in the second a
// call can name a grammar described further down.
Layout LayOut(const Grammar &grammar) {
  Layout layout;
  layout.words.push_back("");
  layout.grammars.push_back("");
  // Extra words take the lowest indices, before the words of nodes, and a repeated word keeps its
  // first index.
  for (const std::string &word : grammar.extra_words)
    if (Find(layout.words, word) == 0) layout.words.push_back(word);
  for (const Network &network : grammar.networks) {
    if (Find(layout.grammars, network.grammar) != 0)
      throw std::invalid_argument("grammar " + network.grammar + " twice");
    layout.grammars.push_back(network.grammar);
    for (const Node &node : network.nodes)
      if ((node.flags & kWordNode) && Find(layout.words, node.label) == 0) layout.words.push_back(node.label);
  }
  layout.start.assign(layout.grammars.size(), -1);
  layout.derives_empty.assign(layout.grammars.size(), false);
  for (std::size_t g = 0; g < grammar.networks.size(); ++g) {
    const Network &network = grammar.networks[g];
    // Global index of this network's first node. If the networks before it hold 3 nodes, its
    // second node becomes 3 + 1 = 4.
    const auto base = static_cast<std::int32_t>(layout.nodes.size());
    // Indexed once: networks of many nodes are written too.
    std::unordered_map<std::string, std::int32_t> by_name;
    // Runs backwards so that, for a repeated node name, the first node is written last and wins.
    for (std::size_t n = network.nodes.size(); n-- > 0;) by_name[network.nodes[n].name] = static_cast<std::int32_t>(n);
    // Names resolve within this network alone, so two grammars may use the same node names.
    auto local = [&](const std::string &name) {
      auto it = by_name.find(name);
      if (it != by_name.end()) return base + it->second;
      throw std::invalid_argument("no node " + name + " in grammar " + network.grammar);
    };
    layout.derives_empty[g + 1] = !network.empty.empty();
    if (!network.start.empty()) layout.start[g + 1] = local(network.start);
    for (const Node &node : network.nodes) {
      LaidOutNode out;
      out.flags = node.flags;
      out.grammar = static_cast<std::int32_t>(g + 1);
      if (node.flags & kWordNode) out.label = Find(layout.words, node.label);
      if (node.flags & kCallNode) {
        out.label = Find(layout.grammars, node.label);
        if (out.label == 0) throw std::invalid_argument("no grammar " + node.label);
      }
      for (const std::string &succ : node.succs) out.succs.push_back(local(succ));
      layout.nodes.push_back(out);
    }
  }
  return layout;
}

std::vector<std::int32_t> OrderedSuccessors(const Layout &layout, std::int32_t node) {
  const LaidOutNode &from = layout.nodes[static_cast<std::size_t>(node)];
  // A call to a grammar that derives empty lands in two groups and so appears twice in the result.
  // For successors null a, such a call b and word c, the order is b, c, a, b.
  std::vector<std::int32_t> calls, words, nulls, empty_calls;
  for (std::int32_t s : from.succs) {
    const LaidOutNode &to = layout.nodes[static_cast<std::size_t>(s)];
    if (to.flags & kCallNode) {
      calls.push_back(s);
      if (layout.derives_empty[static_cast<std::size_t>(to.label)]) empty_calls.push_back(s);
    } else if (to.flags & kWordNode) {
      words.push_back(s);
    } else {
      nulls.push_back(s);
    }
  }
  std::vector<std::int32_t> ordered = calls;
  for (const auto *group : {&words, &nulls, &empty_calls}) ordered.insert(ordered.end(), group->begin(), group->end());
  return ordered;
}

// A pair (n, g) under a word says that grammar g can begin with that word at node n. Words that
// begin a called grammar are listed for that grammar, not for the caller.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> WordIndex(const Layout &layout) {
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> index(layout.words.size());
  for (std::size_t g = 1; g < layout.grammars.size(); ++g) {
    if (layout.start[g] < 0) continue;
    // The set puts the nodes in ascending order, whatever order the walk met them in.
    std::set<std::int32_t> found;
    WalkWithoutInput(layout, layout.start[g], [&](std::int32_t n) {
      if (layout.nodes[static_cast<std::size_t>(n)].flags & kWordNode) found.insert(n);
    });
    for (std::int32_t n : found)
      index[static_cast<std::size_t>(layout.nodes[static_cast<std::size_t>(n)].label)].push_back(
          {n, static_cast<std::int32_t>(g)});
  }
  return index;
}

// Indexed by the called grammar, while the second number of a pair is the grammar that contains
// the call node.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> CallIndex(const Layout &layout) {
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> index(layout.grammars.size());
  for (std::size_t g = 1; g < layout.grammars.size(); ++g) {
    if (layout.start[g] < 0) continue;
    std::set<std::int32_t> found;
    WalkWithoutInput(layout, layout.start[g], [&](std::int32_t n) {
      if (layout.nodes[static_cast<std::size_t>(n)].flags & kCallNode) found.insert(n);
    });
    for (std::int32_t n : found)
      index[static_cast<std::size_t>(layout.nodes[static_cast<std::size_t>(n)].label)].push_back(
          {n, static_cast<std::int32_t>(g)});
  }
  return index;
}

// If A calls B and B calls C, A gets {B, C}, B gets {C} and C gets an empty set. A grammar is in
// its own set only when calls lead back to it. Call nodes count even if the start node does not
// reach them.
std::vector<std::vector<std::int32_t>> AccessibleSets(const Layout &layout) {
  const std::size_t count = layout.grammars.size();
  std::vector<std::set<std::int32_t>> direct(count);
  for (const LaidOutNode &node : layout.nodes)
    if (node.flags & kCallNode) direct[static_cast<std::size_t>(node.grammar)].insert(node.label);
  std::vector<std::vector<std::int32_t>> sets(count);
  for (std::size_t g = 1; g < count; ++g) {
    std::set<std::int32_t> reached;
    std::vector<std::int32_t> pending(direct[g].begin(), direct[g].end());
    while (!pending.empty()) {
      std::int32_t h = pending.back();
      pending.pop_back();
      // A grammar already reached is not expanded again, which ends the loop for recursive
      // grammars.
      if (!reached.insert(h).second) continue;
      for (std::int32_t next : direct[static_cast<std::size_t>(h)]) pending.push_back(next);
    }
    sets[g].assign(reached.begin(), reached.end());
  }
  return sets;
}

}  // namespace nlwriter
