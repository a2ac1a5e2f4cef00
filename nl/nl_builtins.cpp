/*
 * Evaluates the built-in functions of NL commands over arguments that are already values. A static
 * table links names to codes, and NLEvaluateBuiltin switches on the code. Numbers, strings and
 * lists made on the way are handed to the environment as temporaries, while some list functions
 * return an argument or one of its items directly. Unsuitable arguments lead to a warning and a
 * default value or null, so evaluation goes on. A null argument stands for a missing value and is
 * mostly accepted without a message.
 */
#include "nl/nl_builtins.h"

#include <charconv>
#include <climits>
#include <string>

#include "nl/nl_environment.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// Among names sharing a code the order matters, because NLBuiltinName returns the first: a warning
// from "minus" speaks of "sub". The entry with the empty name stops that search and must stay
// last.
const NLBuiltin kTable[] = {
    {"add", 2, kNLAdd},
    {"sub", 2, kNLSub},
    {"minus", 2, kNLSub},
    {"mul", 2, kNLMul},
    {"times", 2, kNLMul},
    {"div", 2, kNLDiv},
    {"divide", 2, kNLDiv},
    {"neg", 1, kNLNeg},
    {"strcat", 2, kNLStrcat},
    {"concat", 2, kNLConcatCode},
    {"insert-begin", 2, kNLInsertBeginCode},
    {"insert-end", 2, kNLInsertEndCode},
    {"first", 1, kNLFirst},
    {"last", 1, kNLLast},
    {"rest", 1, kNLRest},
    {"", 0, -1},
};

const char *const kReporter = "EvaluateNLArgument";

// Wrapping arithmetic: signed overflow must not be undefined, nor INT_MIN / -1 trap.
std::int32_t Wrap(std::uint32_t value) { return static_cast<std::int32_t>(value); }

// Works on unsigned values, where overflow wraps: 2147483647 + 1 gives -2147483648. Codes other
// than the three named are taken as division, and the caller must have excluded b == 0.
std::int32_t Arithmetic(std::int32_t code, std::int32_t a, std::int32_t b) {
  std::uint32_t ua = static_cast<std::uint32_t>(a), ub = static_cast<std::uint32_t>(b);
  switch (code) {
    case kNLAdd:
      return Wrap(ua + ub);
    case kNLSub:
      return Wrap(ua - ub);
    case kNLMul:
      return Wrap(ua * ub);
    default:
      // Dividing by -1 is done as a negation, so -2147483648 / -1 wraps to -2147483648.
      if (b == -1) return Wrap(0u - ua);
      return a / b;
  }
}

// A temporary list of the items of `a` (when a list) with `before` in front and `after` behind.
const NLData *NewList(const NLData *a, const NLData *before, const NLData *after, const NLData *second_list,
                      NLEnvironment &environment) {
  NLData *list = NewNLEmptyList(kNLParsingAccount);
  auto add = [&](const NLData *item) { NLAppendSharedItem(list, item); };
  if (before != nullptr) add(before);
  if (a != nullptr)
    for (std::int32_t i = 0; i < a->list.count; ++i) add(a->list.items[i]);
  if (second_list != nullptr)
    for (std::int32_t i = 0; i < second_list->list.count; ++i) add(second_list->list.items[i]);
  if (after != nullptr) add(after);
  return environment.AddTempData(list);
}

bool IsList(const NLData *value) { return value != nullptr && value->tag == kNLList; }

// Warns and returns null, so that callers can report and leave in one statement.
const NLData *ListNotList(const char *reporter, std::int32_t code) {
  report_warning(reporter, "List function \"%s\" evaluated on non-list argument!\n", NLBuiltinName(code));
  return nullptr;
}

}  // namespace

const NLBuiltin *NLBuiltinTable() { return kTable; }

const char *NLBuiltinName(std::int32_t code) {
  for (const NLBuiltin *entry = kTable; entry->name[0] != '\0'; ++entry)
    if (entry->code == code) return entry->name;
  return "";
}

const NLData *NLEvaluateBuiltin(std::int32_t code, const NLData *const *args, std::int32_t count,
                                NLEnvironment &environment) {
  // Arguments beyond count are treated as null, so a call with too few does not read past the
  // array.
  const NLData *a = count > 0 ? args[0] : nullptr;
  const NLData *b = count > 1 ? args[1] : nullptr;
  switch (code) {
    case kNLAdd:
    case kNLSub:
    case kNLMul:
    case kNLDiv: {
      // A missing or non-integer operand becomes neutral where possible: 1 for both factors and
      // the divisor, 0 elsewhere. So 7 divided by a missing value is 7, and a missing value times
      // 5 is 5.
      auto operand = [&](const NLData *value, std::int32_t missing) {
        if (value == nullptr) return missing;
        if (value->tag == kNLInt) return value->integer;
        report_warning(kReporter, "Integer function \"%s\" evaluated on non-integer argument!\n", NLBuiltinName(code));
        return missing;
      };
      std::int32_t x = operand(a, code == kNLMul ? 1 : 0);
      std::int32_t y = operand(b, code == kNLMul || code == kNLDiv ? 1 : 0);
      std::int32_t result = 0;
      // Division by zero warns and yields 0, and keeps Arithmetic from ever seeing a zero divisor.
      if (code == kNLDiv && y == 0)
        report_warning(kReporter, "Attempt to divide %d by zero!\n", x);
      else
        result = Arithmetic(code, x, y);
      return environment.AddTempData(NewNLInt(result, kNLParsingAccount));
    }
    case kNLNeg: {
      std::int32_t result = 0;
      if (a != nullptr && a->tag == kNLInt)
        result = Wrap(0u - static_cast<std::uint32_t>(a->integer));
      else if (a != nullptr)
        report_warning(kReporter, "Integer function \"%s\" evaluated on non-integer argument!\n", NLBuiltinName(code));
      return environment.AddTempData(NewNLInt(result, kNLParsingAccount));
    }
    case kNLStrcat: {
      std::string text;
      // Joins all count arguments, not just two. Integers are written in decimal, so "ab" and -5
      // give "ab-5"; null adds nothing, and other kinds are left out with a warning.
      for (std::int32_t i = 0; i < count; ++i) {
        const NLData *arg = args[i];
        if (arg == nullptr) continue;
        if (arg->tag == kNLString) {
          text += arg->string;
        } else if (arg->tag == kNLInt) {
          char digits[16];
          // to_chars writes no terminating zero, so the text ends at the pointer it returns. An
          // int32 needs at most 11 characters.
          text.append(digits, std::to_chars(digits, digits + sizeof digits, arg->integer).ptr);
        } else {
          report_warning(kReporter, "String function \"%s\" evaluated on non-string argument!\n", NLBuiltinName(code));
        }
      }
      return environment.AddTempData(NewNLString(text.c_str(), kNLParsingAccount));
    }
    case kNLConcatCode:
      // Null counts as an empty list, so joining two nulls gives a new empty list, not null.
      if ((a != nullptr && !IsList(a)) || (b != nullptr && !IsList(b))) return ListNotList("Concatenate", code);
      return NewList(a, nullptr, nullptr, b, environment);
    case kNLInsertBeginCode:
    case kNLInsertEndCode: {
      if (a != nullptr && !IsList(a))
        return ListNotList(code == kNLInsertBeginCode ? "InsertBegin" : "InsertEnd", code);
      // With nothing to insert, a itself comes back, null included. Otherwise b goes in as one
      // item even if it is a list: inserting 3 into (1 2) gives (3 1 2) or (1 2 3).
      if (b == nullptr) return a;
      return code == kNLInsertBeginCode ? NewList(a, b, nullptr, nullptr, environment)
                                        : NewList(a, nullptr, b, nullptr, environment);
    }
    case kNLFirst:
    case kNLLast:
    case kNLRest: {
      if (a == nullptr) return nullptr;
      if (!IsList(a)) return ListNotList(kReporter, code);
      if (a->list.count == 0) {
        report_warning(kReporter, "List function \"%s\" evaluated on empty list!\n", NLBuiltinName(code));
        return nullptr;
      }
      // First and last return the list's own item and create no temporary. Rest builds a new list,
      // which for a one-item list is empty, not null.
      if (code == kNLFirst) return a->list.items[0];
      if (code == kNLLast) return a->list.items[a->list.count - 1];
      NLData *rest = NewNLEmptyList(kNLParsingAccount);
      for (std::int32_t i = 1; i < a->list.count; ++i) NLAppendSharedItem(rest, a->list.items[i]);
      return environment.AddTempData(rest);
    }
    default:
      report_nonfatal_error(kReporter, "Unknown function code: %i!\n", code);
      return nullptr;
  }
}
