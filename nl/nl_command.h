#pragma once
// Compiled NL commands, slot conditions and user-defined functions: the records that grammar files
// hold and that evaluation runs.

#include <cstdint>

#include "nl/nl_data.h"

enum NLCommandType : std::int16_t {
  kNLFillSlot = 0,
  kNLReturn = 1,
  kNLConcat = 2,
  kNLInsertBegin = 3,
  kNLInsertEnd = 4,
  kNLBindCall = 5,
  kNLStringMarker = 6,
};

// A node's or alternative's commands are an array ending with an entry of this type.
inline constexpr std::int16_t kNLEndOfCommands = -1;

struct NLCommand {
  std::int16_t type;
  std::int16_t operand;  // slot index (type 0) or variable index (types 2 to 6)
  NLData *expression;    // types 0 to 4
};

enum NLSlotConditionType : std::int32_t {
  kNLSpecNone = 0,
  kNLSpecSlot = 1,
  kNLSpecNot = 2,
  kNLSpecAny = 3,
  kNLSpecAll = 4,
};

struct NLSlotCondition {
  std::int32_t type;
  std::int32_t index;  // type 1: slot or class index, 0 for any slot
  NLData *pattern;     // type 1: may be absent
  std::int32_t count;  // types 2 to 4
  NLSlotCondition **conditions;
};

// One row of a user-defined function: `arity` argument patterns and the result expression.
struct NLFunctionRow {
  NLData **patterns;
  NLData *result;
};

struct NLUserFunction {
  const char *name;
  std::int32_t arity;
  std::int32_t row_count;
  NLFunctionRow *rows;
};

// What evaluation needs of a grammar's shared information: the slots, the user functions and
// the membership lists over 1..S+Q-1 (index k of `membership` is that of index k; 0 unused).
struct NLClassInfo {
  std::int32_t slot_count;
  std::int32_t class_table_size;
  const std::int32_t *membership_counts;
  const std::int32_t *const *membership;
};
