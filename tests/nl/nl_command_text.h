/*
 * Turns compiled commands into one line of text, so that tests can compare whole results as
 * strings. The command version walks the array and names the slots through the client, and hands
 * values to the other overload, which calls itself for nested values.
 */
#pragma once
// Compiled NL commands written as text for comparison: fill SLOT VALUE, return VALUE; integers
// bare, strings in single quotes, structures [<f v> ...], lists (v ...), calls
// builtin<code>(args) or user<index>(args).

#include <string>

#include "nl/nl_client.h"
#include "nl/nl_command.h"
#include "nl/nl_data.h"

namespace nl_test {

// Text inside strings is not escaped, so a quote in the value appears as it is.
inline std::string CompiledText(const NLData *d) {
  if (d == nullptr) return "absent";
  std::string text;
  switch (d->tag) {
    case kNLInt:
      return std::to_string(d->integer);
    case kNLString:
      return "'" + std::string(d->string) + "'";
    case kNLStructure:
      text = "[";
      for (std::int32_t i = 0; i < d->structure.count; ++i)
        text += (i ? " <" : "<") + std::string(d->structure.features[i].name) + " " +
                CompiledText(d->structure.features[i].value) + ">";
      return text + "]";
    case kNLList:
      text = "(";
      for (std::int32_t i = 0; i < d->list.count; ++i) text += (i ? " " : "") + CompiledText(d->list.items[i]);
      return text + ")";
    case kNLFunctionCall:
      text = (d->call.builtin ? "builtin" : "user") + std::to_string(d->call.code) + "(";
      for (std::int32_t i = 0; i < d->call.count; ++i) text += (i ? " " : "") + CompiledText(d->call.args[i]);
      return text + ")";
    // Other kinds, variables among them, show their tag number, so an unexpected value appears in
    // the comparison.
    default:
      return "tag" + std::to_string(d->tag);
  }
}

// The array must end with a kNLEndOfCommands entry, as no count is passed. A null pointer gives
// empty text.
inline std::string CompiledText(const NLCommand *commands, const NLClient &client) {
  std::string text;
  for (const NLCommand *c = commands; c != nullptr && c->type != kNLEndOfCommands; ++c) {
    if (!text.empty()) text += "; ";
    if (c->type == kNLFillSlot)
      text += "fill " + std::string(client.slot_names[c->operand]) + " " + CompiledText(c->expression);
    else if (c->type == kNLReturn)
      text += "return " + CompiledText(c->expression);
    else
      text += "type" + std::to_string(c->type);
  }
  return text;
}

}  // namespace nl_test
