/*
 * Reads the text description of a grammar, one directive per line, and fills a Grammar with it.
 * ParseDescription strips comments, splits a line into pieces and hands them to ParseLine, which
 * parses the arguments into terms and has Converter turn these into values, commands, slot specs,
 * expressions and trees. Problems travel as std::invalid_argument up to ParseDescription, which
 * adds the line number. The order of lines matters: slots, classes and functions are looked up
 * among those already read, and rows, nodes, empties and trees attach to the latest function or
 * grammar.
 */
#include "nl-grammar-writer/description.h"

#include <map>
#include <sstream>
#include <stdexcept>

#include "nl-grammar-writer/derivations.h"
#include "nl-grammar-writer/terms.h"
#include "node-array-writer/description.h"

namespace nlwriter {

namespace {

// The writer's own names of the built-in functions and their codes.
const std::map<std::string, std::int32_t> kBuiltins = {
    {"add", 0},          {"sub", 1},        {"minus", 1}, {"mul", 2},    {"times", 2},
    {"div", 3},          {"divide", 3},     {"neg", 4},   {"strcat", 5}, {"concat", 6},
    {"insert-begin", 7}, {"insert-end", 8}, {"first", 9}, {"last", 10},  {"rest", 11},
};

// Being noreturn, it lets callers go on without an else or a return, as the bare-name case in
// ToValue does.
[[noreturn]] void Refuse(const std::string &reason) { throw std::invalid_argument(reason); }

// Turns ParseTerm's false-with-reason into an exception, so the code for a directive can nest
// calls without checking each result.
Term Parse(const std::string &text) {
  Term term;
  std::string error;
  if (!ParseTerm(text, &term, &error)) Refuse(error);
  return term;
}

// Float terms are refused here, not rounded.
std::int32_t Number(const Term &term) {
  if (term.kind != Term::kInteger) Refuse("a number expected");
  return static_cast<std::int32_t>(term.integer);
}

// Holds a reference to the grammar being filled, so a lookup sees what earlier lines have added.
// The grammar must outlive the converter.
class Converter {
 public:
  explicit Converter(const Grammar &grammar) : grammar_(grammar) {}

  // Recurses through lists and structures, whose items and features keep their written order.
  // Forms, such as variables and function calls, go to FormValue.
  Value ToValue(const Term &term) const {
    Value value;
    switch (term.kind) {
      case Term::kInteger:
        value.tag = kInt;
        value.integer = static_cast<std::int32_t>(term.integer);
        break;
      case Term::kFloat:
        value.tag = kFloat;
        value.real = term.real;
        break;
      case Term::kString:
        value.tag = kString;
        value.text = term.text;
        break;
      case Term::kName:
        Refuse("a bare name is no value: " + term.text);
      // An absent term leaves the value as default-constructed.
      case Term::kAbsent:
        break;
      case Term::kList:
        value.tag = kList;
        for (const Term &item : term.items) value.items.push_back(ToValue(item));
        break;
      case Term::kStructure:
        value.tag = kStructure;
        for (const auto &[name, feature] : term.features) value.features.emplace_back(name, ToValue(feature));
        break;
      case Term::kForm:
        return FormValue(term);
    }
    return value;
  }

  // The name of the form selects the numeric type, and the argument count is checked before an
  // argument is read.
  Command ToCommand(const Term &term) const {
    if (term.kind != Term::kForm) Refuse("a command expected");
    const std::string &name = term.text;
    const std::vector<Term> &args = term.items;
    Command command;
    auto need = [&](std::size_t n) {
      if (args.size() != n) Refuse(name + " takes " + std::to_string(n) + " arguments");
    };
    // These types share one layout: 2 to 4 take a number and a value, 5 and 6 a number alone. So
    // bind(3) becomes type 5 with operand 3 and no expression set.
    static const std::map<std::string, std::int16_t> kTyped = {
        {"concat", 2}, {"insert-begin", 3}, {"insert-end", 4}, {"bind", 5}, {"marker", 6}};
    if (name == "fill") {
      need(2);
      command.type = 0;
      // The operand is the slot's number. With city as the second slot, a fill of city stores
      // operand 2.
      command.operand = static_cast<std::int16_t>(SlotIndex(args[0]));
      command.expression = ToValue(args[1]);
    } else if (name == "return") {
      need(1);
      command.type = 1;
      command.expression = ToValue(args[0]);
    } else if (name == "command") {
      need(1);
      // Gives the type by its number and sets neither operand nor expression.
      command.type = static_cast<std::int16_t>(Number(args[0]));
    } else if (auto typed = kTyped.find(name); typed != kTyped.end()) {
      command.type = typed->second;
      need(command.type >= 5 ? 1 : 2);
      command.operand = static_cast<std::int16_t>(Number(args[0]));
      if (command.type < 5) command.expression = ToValue(args[1]);
    } else {
      Refuse("unknown command " + name);
    }
    return command;
  }

  // The name nospec yields a default SlotSpec. The forms not, any and all nest further specs,
  // which are converted by recursion.
  SlotSpec ToSpec(const Term &term) const {
    SlotSpec condition;
    if (term.kind == Term::kName && term.text == "nospec") return condition;
    if (term.kind != Term::kForm) Refuse("a slot spec expected");
    if (term.text == "slot") {
      if (term.items.empty() || term.items.size() > 2) Refuse("slot takes 1 or 2 arguments");
      condition.type = 1;
      const Term &which = term.items[0];
      // Index 0 stands for any slot. It cannot clash with a named one, because SlotOrClassIndex
      // numbers slots and classes from 1. In this position the name any is taken as the wildcard
      // before slot names are searched.
      condition.index = which.kind == Term::kName && which.text == "any" ? 0 : SlotIndex(which);
      if (term.items.size() == 2) condition.pattern = ToValue(term.items[1]);
      return condition;
    }
    static const std::map<std::string, std::int32_t> kTypes = {{"not", 2}, {"any", 3}, {"all", 4}};
    auto type = kTypes.find(term.text);
    if (type == kTypes.end()) Refuse("unknown slot spec " + term.text);
    condition.type = type->second;
    for (const Term &sub : term.items) condition.subs.push_back(ToSpec(sub));
    return condition;
  }

  // The name none yields a default Expr. The forms and and or take exactly two parts, so a
  // condition with three parts is written by nesting one inside the other.
  Expr ToExpr(const Term &term) const {
    Expr expr;
    if (term.kind == Term::kName && term.text == "none") return expr;
    if (term.kind != Term::kForm) Refuse("an expression expected");
    const std::string &name = term.text;
    if (name == "and" || name == "or" || name == "negate") {
      expr.type = name == "and" ? 1 : name == "or" ? 2 : 3;
      if (term.items.size() != (expr.type == 3 ? 1u : 2u)) Refuse(name + ": wrong number of arguments");
      for (const Term &sub : term.items) expr.subs.push_back(ToExpr(sub));
    } else if (name == "has") {
      if (term.items.size() != 1) Refuse("has takes one slot spec");
      expr.type = 5;
      expr.condition = ToSpec(term.items[0]);
    } else if (name == "test") {
      if (term.items.size() < 3) Refuse("test takes a code, a count and operands");
      expr.type = 4;
      expr.code = Number(term.items[0]);
      // The count is stored as written and is kept apart from the number of operands that follow.
      // At least one operand is required.
      expr.operand_count = Number(term.items[1]);
      for (std::size_t i = 2; i < term.items.size(); ++i) expr.operands.push_back(ToOperand(term.items[i]));
    } else {
      Refuse("unknown expression " + name);
    }
    return expr;
  }

  // The first item is the node's number and the rest are subtrees, so a leaf is a tree form with a
  // number alone, such as tree(7).
  Tree ToTree(const Term &term) const {
    if (term.kind != Term::kForm || term.text != "tree" || term.items.empty()) Refuse("tree(VALUE CHILD...) expected");
    Tree tree;
    tree.value = Number(term.items[0]);
    for (std::size_t i = 1; i < term.items.size(); ++i) tree.children.push_back(ToTree(term.items[i]));
    return tree;
  }

 private:
  // Types 1 and 2 hold two or three plain numbers, type 3 holds a value, and type 4 holds a code
  // with nested operands, converted by recursion.
  Operand ToOperand(const Term &term) const {
    if (term.kind != Term::kForm) Refuse("an operand expected");
    Operand operand;
    if (term.text == "pair" || term.text == "triple") {
      operand.type = term.text == "pair" ? 1 : 2;
      if (term.items.size() != (operand.type == 1 ? 2u : 3u)) Refuse(term.text + ": wrong number of arguments");
      for (const Term &n : term.items) operand.numbers.push_back(Number(n));
    } else if (term.text == "constant") {
      if (term.items.size() != 1) Refuse("constant takes one value");
      operand.type = 3;
      operand.constant = ToValue(term.items[0]);
    } else if (term.text == "op") {
      if (term.items.empty()) Refuse("op takes a code");
      operand.type = 4;
      operand.code = Number(term.items[0]);
      for (std::size_t i = 1; i < term.items.size(); ++i) operand.subs.push_back(ToOperand(term.items[i]));
    } else {
      Refuse("unknown operand " + term.text);
    }
    return operand;
  }

  // An integer is taken as the index itself, while a name is looked up. Since a class's index
  // depends on the number of slots, the slot lines must precede the first use of a class by name.
  std::int32_t SlotIndex(const Term &term) const {
    if (term.kind == Term::kInteger) return static_cast<std::int32_t>(term.integer);
    if (term.kind != Term::kName) Refuse("a slot expected");
    std::int32_t index = SlotOrClassIndex(grammar_, term.text);
    if (index == 0) Refuse("no slot or class " + term.text);
    return index;
  }

  // Handles three shapes: a variable with an optional path of feature names, a call whose first
  // item gives the function, and a call by one of the names in kBuiltins. In the last shape the
  // items are arguments from the first one on.
  Value FormValue(const Term &term) const {
    Value value;
    std::size_t first_arg = 0;
    if (term.text == "var") {
      if (term.items.empty()) Refuse("var takes an index");
      value.tag = kVariable;
      value.variable = static_cast<std::int16_t>(Number(term.items[0]));
      for (std::size_t i = 1; i < term.items.size(); ++i) {
        if (term.items[i].kind != Term::kName) Refuse("a feature name expected");
        value.path.push_back(term.items[i].text);
      }
      return value;
    }
    value.tag = kCall;
    if (term.text == "builtin" || term.text == "fn") {
      if (term.items.empty()) Refuse(term.text + " takes a code");
      value.builtin = term.text == "builtin" ? 1 : 0;
      const Term &which = term.items[0];
      // A name is accepted for fn only, and its code is the function's position counted from 0, so
      // the second function described gets 1. The function line must come earlier. A row may still
      // call its own function, which is added before its rows are read.
      if (which.kind == Term::kName && value.builtin == 0) {
        value.code = -1;
        for (std::size_t f = 0; f < grammar_.functions.size(); ++f)
          if (grammar_.functions[f].name == which.text) value.code = static_cast<std::int32_t>(f);
        if (value.code < 0) Refuse("no function " + which.text);
      } else {
        value.code = Number(which);
      }
      // Item 0 was the function's code or name, so the arguments start after it.
      first_arg = 1;
    } else {
      auto builtin = kBuiltins.find(term.text);
      if (builtin == kBuiltins.end()) Refuse("unknown function " + term.text);
      value.code = builtin->second;
    }
    for (std::size_t i = first_arg; i < term.items.size(); ++i) value.items.push_back(ToValue(term.items[i]));
    return value;
  }

  const Grammar &grammar_;
};

// Takes either a number, used as the bit set itself, or names joined by commas, whose bits are
// combined: "word,final" gives kWordNode | kFinalNode. An empty name between two commas is refused
// as unknown.
std::uint16_t Flags(const std::string &text) {
  long long number = 0;
  if (nawriter::ParseInteger(text, &number)) return static_cast<std::uint16_t>(number);
  static const std::map<std::string, std::uint16_t> kFlags = {
      {"null", kNullNode}, {"word", kWordNode}, {"final", kFinalNode}, {"call", kCallNode}};
  std::uint16_t flags = 0;
  std::stringstream names(text);
  std::string name;
  while (std::getline(names, name, ',')) {
    auto flag = kFlags.find(name);
    if (flag == kFlags.end()) Refuse("unknown flag " + name);
    flags |= flag->second;
  }
  return flags;
}

// key=value pieces after the positional ones.
std::vector<std::pair<std::string, std::string>> Options(const std::vector<std::string> &pieces, std::size_t from) {
  // A vector of pairs and not a map, because a key such as cmd may be repeated and the order of
  // its values must be kept.
  std::vector<std::pair<std::string, std::string>> options;
  for (std::size_t i = from; i < pieces.size(); ++i) {
    // The split is at the first '=', so the value may contain further ones. An empty key is
    // refused, an empty value is not.
    std::size_t equals = pieces[i].find('=');
    if (equals == std::string::npos || equals == 0) Refuse("key=value expected: " + pieces[i]);
    options.emplace_back(pieces[i].substr(0, equals), pieces[i].substr(equals + 1));
  }
  return options;
}

// Expects at least one piece, the directive. Arguments are converted before the result is
// appended, so a refused argument does not leave a half-built rule, row or node behind.
void ParseLine(const std::vector<std::string> &pieces, Grammar *grammar) {
  const std::string &directive = pieces[0];
  Converter convert(*grammar);
  auto names = [&] { return std::vector<std::string>(pieces.begin() + 1, pieces.end()); };
  // The network that node, empty and tree lines add to: the one of the latest grammar line.
  auto network = [&]() -> Network & {
    if (grammar->networks.empty()) Refuse(directive + " before any grammar");
    return grammar->networks.back();
  };
  if (directive == "slot") {
    for (const std::string &name : names()) grammar->slots.push_back(name);
  } else if (directive == "function") {
    if (pieces.size() != 3) Refuse("function NAME ARITY");
    grammar->functions.push_back(Function{pieces[1], Number(Parse(pieces[2])), {}});
  } else if (directive == "row") {
    if (grammar->functions.empty()) Refuse("row before any function");
    std::vector<Value> patterns;
    std::size_t i = 1;
    // Collects patterns up to the arrow, after which exactly one result must stand. For two
    // patterns, i stops at 3 and the line must have 5 pieces. Without an arrow, i reaches the end
    // and the check below refuses the line.
    for (; i < pieces.size() && pieces[i] != "->"; ++i) patterns.push_back(convert.ToValue(Parse(pieces[i])));
    if (i + 2 != pieces.size()) Refuse("row PATTERN... -> RESULT");
    grammar->functions.back().rows.emplace_back(std::move(patterns), convert.ToValue(Parse(pieces[i + 1])));
  } else if (directive == "class") {
    if (pieces.size() < 2) Refuse("class NAME MEMBER...");
    // The members may be missing, which gives an empty class.
    grammar->classes.emplace_back(pieces[1], std::vector<std::string>(pieces.begin() + 2, pieces.end()));
  } else if (directive == "next-marker") {
    if (pieces.size() != 2) Refuse("next-marker N");
    grammar->next_marker = Number(Parse(pieces[1]));
  } else if (directive == "word") {
    // LayOut puts these words into the word table even if no node uses them.
    for (const std::string &name : names()) grammar->extra_words.push_back(name);
  } else if (directive == "rule") {
    if (pieces.size() != 3) Refuse("rule TRIGGER CONDITION");
    grammar->rules.push_back(Rule{convert.ToExpr(Parse(pieces[1])), convert.ToExpr(Parse(pieces[2]))});
  } else if (directive == "template") {
    if (pieces.size() != 2) Refuse("template SPEC");
    grammar->templates.push_back(convert.ToSpec(Parse(pieces[1])));
  } else if (directive == "grammar") {
    if (pieces.size() < 2) Refuse("grammar NAME [start=NODE]");
    Network added;
    added.grammar = pieces[1];
    for (const auto &[key, value] : Options(pieces, 2)) {
      if (key != "start") Refuse("unknown key " + key);
      // Kept as a name, since the nodes follow on later lines. LayOut resolves it.
      added.start = value;
    }
    grammar->networks.push_back(std::move(added));
  } else if (directive == "node") {
    if (pieces.size() < 3) Refuse("node NAME FLAGS ...");
    Node node;
    node.name = pieces[1];
    node.flags = Flags(pieces[2]);
    // A repeated label replaces the earlier one, while repeated succ and cmd keys add to their
    // lists. Successors and labels stay names here, so a node may refer to nodes and grammars
    // described further down.
    for (const auto &[key, value] : Options(pieces, 3)) {
      if (key == "label") {
        node.label = value;
      } else if (key == "succ") {
        std::stringstream list(value);
        std::string succ;
        while (std::getline(list, succ, ',')) node.succs.push_back(succ);
      } else if (key == "cmd") {
        node.commands.push_back(convert.ToCommand(Parse(value)));
      } else {
        Refuse("unknown key " + key);
      }
    }
    // A node before the first grammar line is refused here, when the network is asked for.
    network().nodes.push_back(std::move(node));
  } else if (directive == "empty") {
    if (pieces.size() < 2) Refuse("empty VALUE [cmd=COMMAND]...");
    Alternative alternative;
    alternative.value = convert.ToValue(Parse(pieces[1]));
    for (const auto &[key, value] : Options(pieces, 2)) {
      if (key != "cmd") Refuse("unknown key " + key);
      alternative.commands.push_back(convert.ToCommand(Parse(value)));
    }
    // One such alternative is enough for LayOut to mark the grammar as deriving empty.
    network().empty.push_back(std::move(alternative));
  } else if (directive == "tree") {
    if (pieces.size() != 2) Refuse("tree TREE");
    network().trees.push_back(convert.ToTree(Parse(pieces[1])));
  } else if (directive == "dynamic") {
    for (const std::string &name : names()) grammar->dynamic.push_back(name);
  } else {
    Refuse("unknown directive " + directive);
  }
}

}  // namespace

// Fills the grammar in place and stops at the first refused line, so after a failure the grammar
// still holds what the earlier lines added. The error is written only on failure. Success does not
// mean that start nodes, successors and called grammars exist, as LayOut checks these.
bool ParseDescription(std::istream &in, Grammar *grammar, std::string *error) {
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines count too, so the reported number matches the line in the input.
    ++number;
    // Lines that end in CR LF keep the CR after getline, and it would otherwise stick to the last
    // piece.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A '#' outside a string starts a comment.
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"' && (i == 0 || line[i - 1] != '\\')) quoted = !quoted;
      if (line[i] == '#' && !quoted) {
        line.resize(i);
        break;
      }
    }
    std::vector<std::string> pieces;
    std::string reason;
    if (!SplitTopLevel(line, &pieces, &reason)) {
      *error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    // ParseLine reads the first piece without a check, so a line without pieces must not reach it.
    if (pieces.empty()) continue;
    try {
      // Only std::invalid_argument, the type Refuse throws, becomes an error message. Other
      // exceptions pass on to the caller.
      ParseLine(pieces, grammar);
    } catch (const std::invalid_argument &e) {
      *error = "line " + std::to_string(number) + ": " + e.what();
      return false;
    }
  }
  return true;
}

}  // namespace nlwriter
