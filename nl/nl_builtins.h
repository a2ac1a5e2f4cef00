#pragma once
// The built-in functions of NL commands: names, arities and codes (several names share a code),
// and their evaluation over already evaluated arguments.

#include <cstdint>

#include "nl/nl_data.h"

class NLEnvironment;

enum NLBuiltinCode : std::int32_t {
  kNLAdd = 0,
  kNLSub = 1,
  kNLMul = 2,
  kNLDiv = 3,
  kNLNeg = 4,
  kNLStrcat = 5,
  kNLConcatCode = 6,
  kNLInsertBeginCode = 7,
  kNLInsertEndCode = 8,
  kNLFirst = 9,
  kNLLast = 10,
  kNLRest = 11,
};

struct NLBuiltin {
  const char *name;
  std::int32_t arity;
  std::int32_t code;
};

// The table, ending with an entry of empty name.
const NLBuiltin *NLBuiltinTable();
// The first name with the code, as messages name a function; "" for an unknown code.
const char *NLBuiltinName(std::int32_t code);

// The value of a built-in over `count` evaluated arguments; new values become temporaries of
// the environment. Integer arithmetic wraps modulo 2^32.
const NLData *NLEvaluateBuiltin(std::int32_t code, const NLData *const *args, std::int32_t count,
                                NLEnvironment &environment);
