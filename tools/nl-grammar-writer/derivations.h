#pragma once
// What the writer derives from a described grammar: the tables, the global numbering of nodes,
// successor order, the word and call indexes and the accessible sets (rules in description.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nl-grammar-writer/nl_grammar_writer.h"

namespace nlwriter {

struct LaidOutNode {
  std::uint16_t flags = 0;
  std::int32_t label = 0;  // word index, grammar index, or 0
  std::int32_t grammar = 0;
  std::vector<std::int32_t> succs;  // global indices, in description order
};

struct Layout {
  std::vector<std::string> words;     // entry 0 empty
  std::vector<std::string> grammars;  // entry 0 empty
  std::vector<LaidOutNode> nodes;     // all networks in order
  std::vector<std::int32_t> start;    // per grammar index, -1 without nodes
  std::vector<bool> derives_empty;    // per grammar index
};

// Throws std::invalid_argument for an unknown grammar, node or successor name.
Layout LayOut(const Grammar &grammar);

// The index of a slot (1..S) or class (S+1..S+Q-1) by name; 0 when none has it.
std::int32_t SlotOrClassIndex(const Grammar &grammar, const std::string &name);

std::vector<std::int32_t> OrderedSuccessors(const Layout &layout, std::int32_t node);
// Per word index 1..W-1 (entry 0 empty): the (node, grammar) pairs.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> WordIndex(const Layout &layout);
// Per grammar index 1..G-1 (entry 0 empty): the (node, grammar) pairs.
std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> CallIndex(const Layout &layout);
// Per grammar index (entry 0 empty): the accessible grammars, ascending.
std::vector<std::vector<std::int32_t>> AccessibleSets(const Layout &layout);

}  // namespace nlwriter
