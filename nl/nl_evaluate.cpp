/*
 * Evaluates grammar expressions against a variable chain and runs command arrays on the state that
 * a parse carries. ExecuteCommands passes an NLCarried by value from command to command, so each
 * sees the bindings made before it, while the caller's copy and the older frames stay as they
 * were. Values built on the way are registered as temporaries of the environment. Null means "no
 * value": it is dropped from structures, lists and slots, but kept among call arguments. String
 * markers are bound separately by BindStringMarkers, and ExecuteCommand passes over them.
 */
#include "nl/nl_evaluate.h"

#include <cstring>
#include <vector>

#include "nl/nl_builtins.h"
#include "nl/nl_match.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

const char *const kReporter = "EvaluateNLArgument";

const NLData *Evaluate(const NLData *expression, std::int32_t head, NLEnvironment &environment, int depth);

const NLData *FollowPath(const NLVariableData &reference, std::int32_t head, NLEnvironment &environment) {
  const NLData *value = environment.LookupVariable(reference.index, head);
  // Each step goes one feature deeper: with the value [(date [(day 3)])] and the path date, day,
  // the first step yields [(day 3)] and the second 3. An empty path returns the variable's value
  // itself.
  for (int k = 0; k < reference.count && value != nullptr; ++k) {
    if (value->tag != kNLStructure) {
      report_warning(kReporter,
                     "Attempt has been made to get feature value of something that is not a feature structure!\n");
      return nullptr;
    }
    // Left null when the name is absent, which ends the walk without a warning; of repeated names
    // the first counts.
    const NLData *next = nullptr;
    for (std::int32_t f = 0; f < value->structure.count; ++f) {
      if (std::strcmp(value->structure.features[f].name, reference.path[k]) == 0) {
        next = value->structure.features[f].value;
        break;
      }
    }
    value = next;
  }
  return value;
}

const NLData *CallUserFunction(std::int32_t index, const std::vector<const NLData *> &args, std::int32_t head,
                               NLEnvironment &environment, int depth) {
  if (index < 0 || index >= environment.function_count()) {
    report_nonfatal_error(kReporter, "Unknown function code: %i!\n", index);
    return nullptr;
  }
  const NLUserFunction &function = environment.functions()[index];
  // Rows are tried in order and the first match decides, so a specific row must stand before a
  // more general one.
  for (std::int32_t r = 0; r < function.row_count; ++r) {
    const NLFunctionRow &row = function.rows[r];
    bool matches = true;
    // The arity governs the test: a missing argument is matched as null and surplus ones are
    // ignored.
    for (std::int32_t a = 0; a < function.arity && matches; ++a)
      matches = NLPatternMatches(a < static_cast<std::int32_t>(args.size()) ? args[a] : nullptr, row.patterns[a]);
    // The result is evaluated with the caller's chain, so its variables are the caller's. The
    // added depth is what stops a function that keeps calling itself.
    if (matches) return Evaluate(row.result, head, environment, depth + 1);
  }
  report_warning(kReporter, "User-defined function \"%s\" not defined on given arguments.\n", function.name);
  return nullptr;
}

const NLData *Evaluate(const NLData *expression, std::int32_t head, NLEnvironment &environment, int depth) {
  if (expression == nullptr) return nullptr;
  // Only this branch yields null, so enclosing expressions carry on without the part that is too
  // deep.
  if (depth > kNLMaxEvaluationDepth) {
    report_nonfatal_error(kReporter, "Expression nested too deeply!\n");
    return nullptr;
  }
  switch (expression->tag) {
    case kNLInt:
    case kNLString:
    case kNLFloat:
      // Constants are returned without a copy, so callers must neither change nor free the result.
      return expression;
    case kNLStructure: {
      NLData *structure = NewNLEmptyStructure(kNLParsingAccount);
      // Registered while still empty, so the environment owns the record whatever happens to the
      // features; its array may grow later because the record itself stays in place.
      environment.AddTempData(structure);
      for (std::int32_t i = 0; i < expression->structure.count; ++i) {
        const NLFeature &feature = expression->structure.features[i];
        const NLData *value = Evaluate(feature.value, head, environment, depth + 1);
        // A feature without a value is left out: [(a 1) (b X)] with X unbound becomes [(a 1)].
        if (value != nullptr) NLAppendSharedFeature(structure, feature.name, value);
      }
      return structure;
    }
    case kNLList: {
      NLData *list = NewNLEmptyList(kNLParsingAccount);
      environment.AddTempData(list);
      for (std::int32_t i = 0; i < expression->list.count; ++i) {
        const NLData *item = Evaluate(expression->list.items[i], head, environment, depth + 1);
        if (item != nullptr) NLAppendSharedItem(list, item);
      }
      return list;
    }
    case kNLVariable:
      return FollowPath(expression->variable, head, environment);
    case kNLFunctionCall: {
      const NLFunctionCallData &call = expression->call;
      std::vector<const NLData *> args;
      // Null arguments keep their place here, unlike list items, so that the others still line up
      // with the row patterns: (X, 2) with X unbound passes null, 2.
      for (std::int32_t i = 0; i < call.count; ++i)
        args.push_back(Evaluate(call.args[i], head, environment, depth + 1));
      if (call.builtin)
        return NLEvaluateBuiltin(call.code, args.data(), static_cast<std::int32_t>(args.size()), environment);
      // The depth is passed unchanged, since CallUserFunction adds the level itself.
      return CallUserFunction(call.code, args, head, environment, depth);
    }
    default:
      report_nonfatal_error(kReporter, "Unknown argument type!\n");
      return nullptr;
  }
}

}  // namespace

const NLData *EvaluateNLArgument(const NLData *expression, std::int32_t variable_head, NLEnvironment &environment) {
  return Evaluate(expression, variable_head, environment, 0);
}

NLCarried ExecuteCommand(const NLCommand &command, NLCarried carried, const NLData *passed_in,
                         NLEnvironment &environment) {
  switch (command.type) {
    case kNLFillSlot: {
      const NLData *value = EvaluateNLArgument(command.expression, carried.variable_head, environment);
      // Without a value no frame is added, and an earlier fill of the slot stays the newest.
      if (value != nullptr)
        carried.slot_head = environment.AddSlotStackFrame(command.operand, value, carried.slot_head);
      return carried;
    }
    case kNLReturn:
      // Unlike a slot, this is overwritten even by null, so the last such command decides.
      carried.returned = EvaluateNLArgument(command.expression, carried.variable_head, environment);
      return carried;
    case kNLConcat:
    case kNLInsertBegin:
    case kNLInsertEnd: {
      const NLData *x = EvaluateNLArgument(command.expression, carried.variable_head, environment);
      const NLData *v = environment.LookupVariable(command.operand, carried.variable_head);
      // The variable's current value comes first and the new operand second; either may be null
      // here.
      const NLData *args[2] = {v, x};
      std::int32_t code = command.type == kNLConcat        ? kNLConcatCode
                          : command.type == kNLInsertBegin ? kNLInsertBeginCode
                                                           : kNLInsertEndCode;
      const NLData *value = NLEvaluateBuiltin(code, args, 2, environment);
      // The result is a new frame that hides the old binding, while parse states sharing the older
      // chain still see the old value.
      if (value != nullptr)
        carried.variable_head = environment.AddVarStackFrame(command.operand, value, carried.variable_head);
      return carried;
    }
    case kNLBindCall:
      // With nothing passed in, a lookup still finds an older binding of the same variable, if
      // there is one.
      if (passed_in != nullptr)
        carried.variable_head = environment.AddVarStackFrame(command.operand, passed_in, carried.variable_head);
      return carried;
    case kNLStringMarker:
      return carried;
    default:
      report_nonfatal_error("ExecuteCommand", "Unexpected command type!\n");
      return carried;
  }
}

NLCarried ExecuteCommands(const NLCommand *commands, NLCarried carried, const NLData *passed_in,
                          NLEnvironment &environment) {
  // A null array means no commands; other arrays must end with kNLEndOfCommands, the only thing
  // that stops the walk.
  for (const NLCommand *command = commands; command != nullptr && command->type != kNLEndOfCommands; ++command)
    carried = ExecuteCommand(*command, carried, passed_in, environment);
  return carried;
}

std::int32_t BindStringMarkers(const NLCommand *commands, std::int32_t variable_head, std::int32_t input_position,
                               NLEnvironment &environment) {
  for (const NLCommand *command = commands; command != nullptr && command->type != kNLEndOfCommands; ++command) {
    if (command->type != kNLStringMarker) continue;
    // Stores the start that LookupVariable later reads: bound at position 1 and looked up at input
    // position 3, the marker covers words 1 and 2.
    NLData *position = environment.AddTempData(NewNLInt(input_position, kNLParsingAccount));
    variable_head = environment.AddVarStackFrame(command->operand, position, variable_head);
  }
  // The caller must carry this head on, as the bindings are reachable only through it.
  return variable_head;
}
