#pragma once
// The compiler of NL command strings: "{" commands "}" into the fill-slot and return commands of
// a compiled grammar, their values carved from the compile information's pools.
//
//   command:  "<" slot value ">"  |  "return" "(" value ")"
//   value:    "[" ("<" feature value ">")+ "]"  |  "(" value* ")"  |  function "(" value^arity ")"
//             |  integer  |  word  |  "quoted text"
//
// A function call needs its "(" right after the name; an unquoted -?[0-9]+ is an integer (one
// outside 32 bits is refused); any other word, and every quoted token, is a string. Blanks may
// stand before a list's ")". Variables and the list commands are refused. Each error's message
// goes to the standard error stream without prefix, and the first error ends the compile.

#include <cstddef>
#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_compile_info.h"

// Values nested deeper than this are refused, so that a string cannot exhaust the stack.
inline constexpr int kNLMaxCompileNesting = 100;

// Compiles the list at *position (white space, then "{" ... "}" or no list at all), leaving the
// position after the list and the white space that follows it; whatever remains is the caller's
// to judge. The new commands follow those already in *commands, in a new array of the command
// pool ending with kNLEndOfCommands (none when there are no commands at all). 1, or 0 after an
// error with *commands unchanged. *string_variable becomes 0.
int CompileNLCommandList(const char *string, std::size_t *position, NLCommand **commands,
                         std::int32_t *string_variable, NLCompileInfo *info);
