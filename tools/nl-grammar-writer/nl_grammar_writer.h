#pragma once
// Writes the two compiled NL files of a package, "nl_shared_info" and "nl_server_info", from a
// grammar described in the writer's own terms (names, nested values, networks of named nodes).
// Indexes that the files store (word and call indexes, accessible sets, successor order) are
// derived here; see description.h for the rules. Every field written is recorded under a name
// so that a test can damage exactly that field afterwards.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "node-array-writer/node_array_writer.h"

namespace nlwriter {

// Tags of values as the files store them; 0 is the absent value.
enum Tag : std::int32_t {
  kAbsent = 0,
  kInt = 1,
  kString = 2,
  kStructure = 3,
  kList = 4,
  kVariable = 5,
  kCall = 6,
  kFloat = 7
};

struct Value {
  std::int32_t tag = kAbsent;
  std::int32_t integer = 0;
  double real = 0.0;
  std::string text;
  std::vector<std::pair<std::string, Value>> features;
  std::vector<Value> items;  // list items or call arguments
  std::int16_t variable = 0;
  std::vector<std::string> path;
  std::int32_t builtin = 1;
  std::int32_t code = 0;
};

struct Command {
  std::int16_t type = 0;
  std::int16_t operand = 0;  // slot or variable index
  Value expression;          // types 0 to 4
};

struct SlotSpec {
  std::int32_t type = 0;
  std::int32_t index = 0;  // type 1
  Value pattern;           // type 1
  std::vector<SlotSpec> subs;
};

struct Operand {
  std::int32_t type = 1;
  std::vector<std::int32_t> numbers;  // types 1 (two) and 2 (three)
  Value constant;                     // type 3
  std::int32_t code = 0;              // type 4
  std::vector<Operand> subs;          // type 4: one, or two unless the code is 4
};

struct Expr {
  std::int32_t type = 0;
  std::vector<Expr> subs;  // types 1, 2 (two) and 3 (one)
  std::int32_t code = 0;   // type 4
  std::int32_t operand_count = 0;
  std::vector<Operand> operands;
  SlotSpec condition;  // type 5
};

struct Rule {
  Expr trigger;
  Expr condition;
};

struct Function {
  std::string name;
  std::int32_t arity = 0;
  std::vector<std::pair<std::vector<Value>, Value>> rows;  // patterns, result
};

// Node flags as the files store them.
inline constexpr std::uint16_t kNullNode = 1;
inline constexpr std::uint16_t kWordNode = 2;
inline constexpr std::uint16_t kFinalNode = 4;
inline constexpr std::uint16_t kCallNode = 16;
inline constexpr std::uint16_t kHasCommands = 32;

struct Node {
  std::string name;
  std::uint16_t flags = 0;  // kHasCommands is added when there are commands
  std::string label;        // the word of a word node, the grammar of a call node
  std::vector<std::string> succs;
  std::vector<Command> commands;
};

struct Alternative {
  std::vector<Command> commands;
  Value value;
};

struct Tree {
  std::int32_t value = 0;
  std::vector<Tree> children;
};

struct Network {
  std::string grammar;
  std::string start;  // "" for a grammar without nodes
  std::vector<Node> nodes;
  std::vector<Alternative> empty;
  std::vector<Tree> trees;
};

struct Grammar {
  std::vector<std::string> slots;
  std::vector<Function> functions;
  // Classes in order (class k has index S + k); each with the slot or class names it holds.
  std::vector<std::pair<std::string, std::vector<std::string>>> classes;
  std::int32_t next_marker = -1;
  std::vector<Rule> rules;
  std::vector<SlotSpec> templates;
  std::vector<std::string> extra_words;  // entered in the word table before the nodes' words
  std::vector<Network> networks;         // grammar k is networks[k - 1]
  std::vector<std::string> dynamic;      // grammar names
};

struct Files {
  nawriter::Image shared;
  nawriter::Image server;
};

// Throws std::invalid_argument for a name that no table holds, a string of 777 plain bytes or
// more (the cipher stores at most 874 bytes), or a node without a grammar.
Files Write(const Grammar &grammar, const std::string &version_line = "16");

// The plain bytes written for a string: the length of the cipher bytes, then the bytes.
std::vector<std::uint8_t> StoredString(const std::string &plain);

}  // namespace nlwriter
