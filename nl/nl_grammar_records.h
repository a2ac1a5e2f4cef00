#pragma once
// The records of a compiled NL grammar beyond values and commands: rules and their expressions,
// network nodes, index pairs and empty derivations. All live in the pools of the grammar that
// read them.

#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_data.h"

struct NLOperand {
  std::int32_t type;        // 1 two numbers, 2 three numbers, 3 a constant, 4 an operation
  std::int32_t numbers[3];  // types 1 and 2
  NLData *constant;         // type 3
  std::int32_t code;        // type 4
  NLOperand *first;         // type 4
  NLOperand *second;        // type 4 unless the code is 4
};

struct NLExpr {
  std::int32_t type;  // 0 none, 1 and 2 two sub-expressions, 3 a negation, 4 a test, 5 a slot condition
  NLExpr *first;
  NLExpr *second;
  std::int32_t code;  // type 4
  std::int32_t operand_count;
  NLOperand *operands[2];
  NLSlotCondition *condition;  // type 5
};

struct NLRule {
  NLExpr *trigger;
  NLExpr *condition;
};

inline constexpr std::int16_t kNLNullNodeFlag = 1;
inline constexpr std::int16_t kNLWordNodeFlag = 2;
inline constexpr std::int16_t kNLFinalNodeFlag = 4;
inline constexpr std::int16_t kNLCallNodeFlag = 16;
inline constexpr std::int16_t kNLCommandsFlag = 32;

struct NLNode {
  std::int16_t flags;
  NLCommand *commands;  // ends with kNLEndOfCommands; null without commands
  std::int32_t succ_count;
  std::int32_t *succs;  // consuming successors first, those reached without input last
  std::int32_t label;   // word index of a word node, grammar index of a call node
};

// (node, grammar) pairs; a list ends with (-1, -1).
struct NLIndexPair {
  std::int32_t node;
  std::int32_t grammar;
};

struct NLAlternative {
  NLCommand *commands;  // ends with kNLEndOfCommands
  NLData *value;
};

struct NLTree {
  std::int32_t value;
  std::int32_t child_count;
  NLTree *children;
};

struct NLEmptyDerivation {
  std::int32_t alternative_count;
  NLAlternative *alternatives;
  std::int32_t tree_count;
  NLTree *trees;
};
