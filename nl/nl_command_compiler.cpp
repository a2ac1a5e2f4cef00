/*
 * Parses a brace-delimited command string by recursive descent and builds the command array that
 * evaluation runs. CommandList reads words and hands each to Command, which resolves slot names
 * and asks Value for the expression; Value, Structure, List and Call recurse into one another, and
 * Leaf ends the recursion. Records, arrays and texts are carved from the pools of the compile
 * info, while half-read structures wait on its feature stack. One error flag serves the whole
 * parse, and each level returns as soon as it is set. The caller's array is replaced only after
 * the whole list has compiled.
 */
#include "nl/nl_command_compiler.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "nl/nl_builtins.h"
#include "nl/nl_token_reader.h"

namespace {

// The state of one parse. The position is the caller's own variable, advanced in place, so it may
// have moved even when the compile fails.
class Compiler {
 public:
  Compiler(const char *string, std::size_t *position, NLCompileInfo *info)
      : string_(string), position_(position), info_(info) {}

  bool CommandList(std::vector<NLCommand> *commands);
  bool failed() const { return error_ != 0; }

 private:
  // The result tells whether the token was quoted, not whether the read worked; callers ask
  // failed() for that.
  bool Token(std::string *token, const char *extra, int quotes) {
    return ReadNLToken1(string_, position_, token, extra, quotes, &error_) != 0;
  }
  // Reads a token and tells whether it is the unquoted `expected`.
  bool Expect(const char *expected) {
    // A quoted token never matches, so a quoted ">" cannot close a command. A mismatch sets no
    // error itself: callers check failed() before reporting, which keeps a reader's own error from
    // being followed by a second message.
    std::string token;
    bool quoted = Token(&token, nullptr, 1);
    return !failed() && !quoted && token == expected;
  }
  bool Command(const std::string &word, std::vector<NLCommand> *commands);
  NLData *Value(int depth);
  NLData *Structure(int depth);
  NLData *List(int depth);
  NLData *Call(bool builtin, std::int32_t code, std::int32_t arity, int depth);
  NLData *Leaf(const std::string &token, bool quoted);
  bool FunctionNamed(const std::string &name, bool *builtin, std::int32_t *code, std::int32_t *arity) const;
  std::int32_t SlotNamed(const std::string &name) const;
  void SkipBlanks();

  // The pool call takes int sizes, so a count whose byte total would pass INT32_MAX is refused
  // like a failed allocation. A count of 0 gives null without an error, which is how an empty list
  // or a call without arguments gets a null array.
  template <typename T>
  T *Carve(LBUF *pool, std::size_t count) {
    void *block = count == 0 || pool == nullptr || count > INT32_MAX / sizeof(T)
                      ? nullptr
                      : calloc_in_lbuf_aligned(pool, static_cast<int>(count), static_cast<int>(sizeof(T)));
    if (block == nullptr && count > 0) NLCompileError(&error_, "Memory allocation failed!\n");
    return static_cast<T *>(block);
  }
  NLData *NewData(std::int32_t tag) {
    NLData *data = Carve<NLData>(info_->data_pool, 1);
    if (data != nullptr) data->tag = tag;
    return data;
  }
  // Tokens live in local strings of the parsing methods, so a text that a record keeps must be
  // copied into the pool first.
  char *Text(const std::string &text) {
    char *copy = info_->string_pool != nullptr ? strdup_in_lbuf(info_->string_pool, text.c_str()) : nullptr;
    if (copy == nullptr) NLCompileError(&error_, "Memory allocation failed!\n");
    return copy;
  }

  const char *string_;
  std::size_t *position_;
  NLCompileInfo *info_;
  int error_ = 0;
};

// Accepts "7", "-12" and "007"; refuses "", a lone "-" and "+5", which then become strings. The
// range is left to Leaf.
bool IsInteger(const std::string &token) {
  std::size_t i = !token.empty() && token[0] == '-' ? 1 : 0;
  if (i == token.size()) return false;
  for (; i < token.size(); ++i)
    if (token[i] < '0' || token[i] > '9') return false;
  return true;
}

bool Compiler::CommandList(std::vector<NLCommand> *commands) {
  while (NLIsWhiteSpace(static_cast<unsigned char>(string_[*position_]))) ++*position_;
  if (string_[*position_] != '{') return true;
  ++*position_;
  for (;;) {
    std::string word;
    // At the end of the string the word comes back empty, which Command refuses, so an unclosed
    // "{" ends in an error and not in an endless loop.
    Token(&word, nullptr, 0);
    if (failed()) return false;
    if (word == "}") break;
    if (!Command(word, commands)) return false;
  }
  while (NLIsWhiteSpace(static_cast<unsigned char>(string_[*position_]))) ++*position_;
  return true;
}

bool Compiler::Command(const std::string &word, std::vector<NLCommand> *commands) {
  // Each command starts with an empty feature stack; structures inside it push and pop above this
  // base.
  info_->feature_count = 0;
  if (word == "<") {
    std::string name;
    Token(&name, nullptr, 1);
    if (failed()) return false;
    std::int32_t slot = SlotNamed(name);
    if (slot == 0) {
      NLCompileError(&error_, "Undefined slot name in grammar: \"%s\"!\n", name.c_str());
      return false;
    }
    NLData *value = Value(1);
    if (failed()) return false;
    if (!Expect(">")) {
      if (!failed()) NLCompileError(&error_, "Missing '%c'!\n", '>');
      return false;
    }
    commands->push_back(NLCommand{kNLFillSlot, static_cast<std::int16_t>(slot), value});
    return true;
  }
  if (word == "return") {
    if (!Expect("(")) {
      if (!failed()) NLCompileError(&error_, "Missing '%c'!\n", '(');
      return false;
    }
    NLData *value = Value(1);
    if (failed()) return false;
    if (!Expect(")")) {
      if (!failed()) NLCompileError(&error_, "Missing '%c'!\n", ')');
      return false;
    }
    commands->push_back(NLCommand{kNLReturn, 0, value});
    return true;
  }
  if (word == "concat" || word == "insert-begin" || word == "insert-end") {
    // Their first operand is a variable, and a command string has none.
    NLCompileError(&error_, "No variables are allowed here!\n");
    return false;
  }
  NLCompileError(&error_, "Unrecognized NL command \"%s\"\n", word.c_str());
  return false;
}

// Index 0 is unused in the table, so 0 can mean "not found". The search stops at INT16_MAX because
// the result is narrowed into the 16-bit operand of a command.
std::int32_t Compiler::SlotNamed(const std::string &name) const {
  if (info_->slot_names == nullptr) return 0;
  for (std::int32_t s = 1; s <= info_->slot_count && s <= INT16_MAX; ++s)
    if (info_->slot_names[s] != nullptr && name == info_->slot_names[s]) return s;
  return 0;
}

// Built-ins are searched first, so a user function of the same name is not reached from a command
// string. The built-in table ends with an entry whose name is empty.
bool Compiler::FunctionNamed(const std::string &name, bool *builtin, std::int32_t *code, std::int32_t *arity) const {
  for (const NLBuiltin *entry = NLBuiltinTable(); entry->name[0] != '\0'; ++entry) {
    if (name == entry->name) {
      *builtin = true;
      *code = entry->code;
      *arity = entry->arity;
      return true;
    }
  }
  for (std::int32_t f = 0; f < info_->function_count; ++f) {
    const NLUserFunction &function = info_->functions[f];
    if (function.name != nullptr && name == function.name) {
      *builtin = false;
      *code = f;
      *arity = function.arity;
      return true;
    }
  }
  return false;
}

NLData *Compiler::Value(int depth) {
  // Commands start at depth 1 and each nested value adds one. A list at depth 100 is still
  // accepted, but only when empty, since its first item would be at depth 101.
  if (depth > kNLMaxCompileNesting) {
    NLCompileError(&error_, "Values nested more than %d deep!\n", kNLMaxCompileNesting);
    return nullptr;
  }
  std::string token;
  bool quoted = Token(&token, nullptr, 1);
  if (failed()) return nullptr;
  // Quoted tokens skip this block, so a quoted "[" or "$" is plain text, and a quoted empty token
  // is an empty string, not the end of the input.
  if (!quoted) {
    if (token.empty()) {
      NLCompileError(&error_, "Unexpected EOF!\n");
      return nullptr;
    }
    if (token == "$") {
      NLCompileError(&error_, "No variables are allowed here!\n");
      return nullptr;
    }
    if (token == "[") return Structure(depth);
    if (token == "(") return List(depth);
    bool builtin = false;
    std::int32_t code = 0, arity = 0;
    // The character directly after the name decides: "f(" starts a call if f is known, while "f ("
    // leaves f a string. An unknown name before "(" also falls through to Leaf.
    if (string_[*position_] == '(' && FunctionNamed(token, &builtin, &code, &arity)) {
      ++*position_;
      return Call(builtin, code, arity, depth);
    }
  }
  return Leaf(token, quoted);
}

NLData *Compiler::Leaf(const std::string &token, bool quoted) {
  if (!quoted && IsInteger(token)) {
    std::int32_t integer = 0;
    // The conversion reports overflow instead of wrapping: -2147483648 is accepted, 2147483648 is
    // refused.
    auto [end, problem] = std::from_chars(token.data(), token.data() + token.size(), integer);
    if (problem != std::errc() || end != token.data() + token.size()) {
      NLCompileError(&error_, "Integer out of range: \"%s\"!\n", token.c_str());
      return nullptr;
    }
    NLData *data = NewData(kNLInt);
    if (data != nullptr) data->integer = integer;
    return data;
  }
  NLData *data = NewData(kNLString);
  if (data != nullptr) data->string = Text(token);
  return failed() ? nullptr : data;
}

NLData *Compiler::Structure(int depth) {
  // Nested structures share one stack, so each remembers where its own features begin. In [<c 2>
  // <a [<b 1>]>], c lies at 0, the inner structure starts at 1, pushes b there and pops back to 1,
  // and then a is pushed at 1. An index is kept, not a pointer, because a push may move the stack.
  const std::int32_t first = info_->feature_count;
  for (;;) {
    std::string token;
    bool quoted = Token(&token, nullptr, 1);
    if (failed()) return nullptr;
    if (!quoted && token == "]") break;
    if (quoted || token != "<") {
      NLCompileError(&error_, "Unexpected token: \"%s\"!\n", token.c_str());
      return nullptr;
    }
    std::string name;
    Token(&name, ".", 1);
    if (failed()) return nullptr;
    char *copy = Text(name);
    NLData *value = failed() ? nullptr : Value(depth + 1);
    if (failed()) return nullptr;
    if (!Expect(">")) {
      if (!failed()) NLCompileError(&error_, "Missing \"%c\"!\n", '>');
      return nullptr;
    }
    NLCompilePushFeature(info_, copy, value);
  }
  const std::int32_t count = info_->feature_count - first;
  if (count == 0) {
    NLCompileError(&error_, "Empty structure!\n");
    return nullptr;
  }
  NLData *data = NewData(kNLStructure);
  NLFeature *features = Carve<NLFeature>(info_->data_pool, static_cast<std::size_t>(count));
  if (failed()) return nullptr;
  for (std::int32_t i = 0; i < count; ++i)
    features[i] = NLFeature{info_->features[first + i].name, info_->features[first + i].value};
  // Popping must wait until the features are copied out, and must happen before the enclosing
  // structure pushes the feature that holds this one.
  info_->feature_count = first;
  data->structure = NLStructureData{count, features};
  return data;
}

void Compiler::SkipBlanks() {
  for (;;) {
    int c = static_cast<unsigned char>(string_[*position_]);
    if (NLIsWhiteSpace(c)) {
      ++*position_;
    } else if (c == ';') {
      while (string_[*position_] != '\0' && string_[*position_] != '\n') ++*position_;
    } else {
      return;
    }
  }
}

NLData *Compiler::List(int depth) {
  std::vector<NLData *> items;
  for (;;) {
    SkipBlanks();
    // The end must be looked for before calling Value, which would take an unquoted ")" as a
    // string. If the input ends first, Value reports it and the loop stops.
    if (string_[*position_] == ')') {
      ++*position_;
      break;
    }
    NLData *item = Value(depth + 1);
    if (failed()) return nullptr;
    items.push_back(item);
  }
  NLData *data = NewData(kNLList);
  NLData **array = Carve<NLData *>(info_->data_pool, items.size());
  if (failed()) return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) array[i] = items[i];
  data->list = NLListData{static_cast<std::int32_t>(items.size()), array};
  return data;
}

NLData *Compiler::Call(bool builtin, std::int32_t code, std::int32_t arity, int depth) {
  std::vector<NLData *> args;
  // Exactly `arity` values are read, without looking for an early ")"; a surplus argument makes
  // the following Expect fail. With arity 0 the ")" must come next.
  for (std::int32_t i = 0; i < arity; ++i) {
    NLData *arg = Value(depth + 1);
    if (failed()) return nullptr;
    args.push_back(arg);
  }
  if (!Expect(")")) {
    if (!failed()) NLCompileError(&error_, "Missing \")\"!\n");
    return nullptr;
  }
  NLData *data = NewData(kNLFunctionCall);
  NLData **array = Carve<NLData *>(info_->data_pool, args.size());
  if (failed()) return nullptr;
  for (std::size_t i = 0; i < args.size(); ++i) array[i] = args[i];
  data->call = NLFunctionCallData{builtin ? 1 : 0, code, arity, array};
  return data;
}

}  // namespace

int CompileNLCommandList(const char *string, std::size_t *position, NLCommand **commands,
                         std::int32_t *string_variable, NLCompileInfo *info) {
  *string_variable = 0;
  if (string == nullptr) return 1;
  Compiler compiler(string, position, info);
  std::vector<NLCommand> compiled;
  if (!compiler.CommandList(&compiled)) return 0;
  // An empty "{}" succeeds and leaves *commands as it was, even when that is null.
  if (compiled.empty()) return 1;
  std::size_t existing = 0;
  for (const NLCommand *c = *commands; c != nullptr && c->type != kNLEndOfCommands; ++c) ++existing;
  // One entry is added for the terminator: 2 existing and 3 new commands need 6 entries, with the
  // end mark at index 5.
  std::size_t total = existing + compiled.size() + 1;
  auto *array = info->command_pool != nullptr && total <= INT32_MAX / sizeof(NLCommand)
                    ? static_cast<NLCommand *>(calloc_in_lbuf_aligned(info->command_pool, static_cast<int>(total),
                                                                      static_cast<int>(sizeof(NLCommand))))
                    : nullptr;
  if (array == nullptr) {
    int error = 0;
    NLCompileError(&error, "Memory allocation failed!\n");
    return 0;
  }
  // Only the command records are copied; their expressions are shared with the old array, so the
  // pools behind them must outlive the new one.
  for (std::size_t i = 0; i < existing; ++i) array[i] = (*commands)[i];
  for (std::size_t i = 0; i < compiled.size(); ++i) array[existing + i] = compiled[i];
  array[total - 1] = NLCommand{kNLEndOfCommands, 0, nullptr};
  *commands = array;
  return 1;
}
