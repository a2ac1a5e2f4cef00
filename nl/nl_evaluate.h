#pragma once
// Evaluation of NL expressions and commands against the environment's variable chains.

#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_data.h"
#include "nl/nl_environment.h"

// Nested expressions deeper than this evaluate to absent, rather than exhaust the stack.
inline constexpr int kNLMaxEvaluationDepth = 100;

// The value of an expression, or absent: constants stand for themselves; structures and lists
// drop absent members; variable references follow their feature path; calls run a built-in or a
// user-defined function. New values become temporaries of the environment.
const NLData *EvaluateNLArgument(const NLData *expression, std::int32_t variable_head, NLEnvironment &environment);

// One command applied to the carried state; `passed_in` is what the phrase consumed by a call
// node returned.
NLCarried ExecuteCommand(const NLCommand &command, NLCarried carried, const NLData *passed_in,
                         NLEnvironment &environment);
// The commands of an array ending with kNLEndOfCommands, in order.
NLCarried ExecuteCommands(const NLCommand *commands, NLCarried carried, const NLData *passed_in,
                          NLEnvironment &environment);
// Binds each string marker of the commands to the current input position; the new variable head.
std::int32_t BindStringMarkers(const NLCommand *commands, std::int32_t variable_head, std::int32_t input_position,
                               NLEnvironment &environment);
