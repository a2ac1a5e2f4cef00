#pragma once
// Readers of the records that compiled NL files nest: values, commands, slot conditions, expressions
// and operands. Records are carved from the caller's pools; every index is checked against the
// tables it refers to before anything uses it, and nesting deeper than kNLMaxNesting is refused
// rather than allowed to exhaust the stack.

#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_data.h"
#include "nl/nl_file_reader.h"
#include "nl/nl_grammar_records.h"
#include "utilities/lbuf.h"

inline constexpr int kNLMaxNesting = 100;

// What indices in the records must stay within.
struct NLReadLimits {
  std::int32_t slot_count = 0;        // fill slots 1..S
  std::int32_t class_table_size = 1;  // condition indices 0..S+Q-1
  std::int32_t function_count = 0;    // user functions 0..F-1
};

class NLRecordReader {
 public:
  NLRecordReader(NLFileReader &file, LBUF *data_pool, LBUF *string_pool, const NLReadLimits &limits)
      : file_(file), data_(data_pool), strings_(string_pool), limits_(limits) {}

  void SetLimits(const NLReadLimits &limits) { limits_ = limits; }

  // Each false once the reader failed; Status() then tells 115 or 2.
  bool ReadString(char **text);
  bool ReadData(NLData **value) { return Data(value, 1); }
  // `count` commands into a new array of the pool, ending with kNLEndOfCommands.
  bool ReadCommands(std::int32_t count, LBUF *command_pool, NLCommand **commands);
  bool ReadSlotCondition(NLSlotCondition **condition) { return SlotCondition(condition, 1); }
  bool ReadExpr(NLExpr **expr) { return Expr(expr, 1); }

  // 0 while nothing failed; 2 for a pool that could not supply or a command type outside the
  // table; 115 for every other failure.
  int Status() const;
  // Marks a pool failure.
  bool PoolFailed();

 private:
  bool Data(NLData **value, int depth);
  bool SlotCondition(NLSlotCondition **condition, int depth);
  bool Expr(NLExpr **expr, int depth);
  bool Operand(NLOperand **operand, int depth);
  bool Deep(int depth, const char *who);
  template <typename T>
  T *Carve(LBUF *pool, std::int64_t count);

  NLFileReader &file_;
  LBUF *data_;
  LBUF *strings_;
  NLReadLimits limits_;
  bool allocation_failed_ = false;
};
