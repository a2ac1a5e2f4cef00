/*
 * Reads a grammar text, checks it and turns each rule into a finite-state network. Parse splits
 * the text into tokens, builds one expression tree per rule by recursive descent, and then rejects
 * what the networks could not express: undefined or recursive rules, names used in two roles, and
 * repeats of a part that can be empty. ToPfsgs relies on those checks when it walks the trees and
 * lays down nodes and transitions. Errors carry a line number where the text itself is at fault.
 */
#include "grammar-compiler/grammar_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "lexicon/networks/pfsg.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"

namespace grammar_text {
namespace {

// strchr also finds the terminating NUL, so this is true for '\0'. Tokenise therefore has to test
// for NUL first, or it would pass one on as a special token.
bool IsSpecial(char c) { return std::strchr("=;|()[]<>{}*+", c) != nullptr; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct Token {
  std::string text;  // one special character, or a name
  bool special = false;
  int line = 0;
};

// A comment is skipped up to its newline but not past it, so that the next turn of the loop still
// counts the line.
bool Tokenise(const std::string &text, std::vector<Token> *tokens, std::string *error) {
  int line = 1;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\n') ++line;
    if (IsSpace(c)) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '\0') {
      *error = "line " + std::to_string(line) + ": a NUL character";
      return false;
    } else if (IsSpecial(c)) {
      tokens->push_back({std::string(1, c), true, line});
      ++i;
    } else {
      // Only white space, a special character or NUL ends a name. '#' is none of these, so it
      // opens a comment only where a token could start: "a#b" is one name.
      const std::size_t start = i;
      while (i < text.size() && !IsSpace(text[i]) && !IsSpecial(text[i]) && text[i] != '\0') ++i;
      if (i - start > kMaxNameLength) {
        *error = "line " + std::to_string(line) + ": a name longer than " + std::to_string(kMaxNameLength) +
                 " characters";
        return false;
      }
      tokens->push_back({text.substr(start, i - start), false, line});
    }
  }
  return true;
}

// Repeat marks bind tightest, then sequence, then "|": "a b* | c" becomes an alternative of the
// sequence (a, star of b) and c. Every method returns false at once when a part fails, so the
// first error is the one reported. The tokens and the error string are only referred to and have
// to outlive the parser.
class Parser {
 public:
  Parser(const std::vector<Token> &tokens, std::string *error) : tokens_(tokens), error_(error) {}

  bool Rules(std::vector<Rule> *rules) {
    while (pos_ < tokens_.size()) {
      Rule rule;
      rule.line = Line();
      if (!Name(&rule.name, "a rule name") || !Expect("=")) return false;
      if (!Alternative(&rule.body, 0) || !Expect(";")) return false;
      rules->push_back(std::move(rule));
    }
    return true;
  }

 private:
  // At the end of the input the last token's line is used, or 1 when there are no tokens.
  int Line() const { return pos_ < tokens_.size() ? tokens_[pos_].line : (tokens_.empty() ? 1 : tokens_.back().line); }
  bool Fail(const std::string &what) {
    *error_ = "line " + std::to_string(Line()) + ": " + what;
    return false;
  }
  bool At(const char *special) const {
    return pos_ < tokens_.size() && tokens_[pos_].special && tokens_[pos_].text == special;
  }
  bool Expect(const char *special) {
    if (!At(special)) return Fail(std::string("\"") + special + "\" expected");
    ++pos_;
    return true;
  }
  bool Name(std::string *out, const char *what) {
    if (pos_ >= tokens_.size() || tokens_[pos_].special) return Fail(std::string(what) + " expected");
    *out = tokens_[pos_++].text;
    return true;
  }
  bool StartsAtom() const {
    if (pos_ >= tokens_.size()) return false;
    const Token &t = tokens_[pos_];
    return !t.special || t.text == "(" || t.text == "[" || t.text == "<" || t.text == "{";
  }

  // depth grows by one per bracket in Atom, so kMaxDepth nested brackets still pass and one more
  // fails. The limit bounds the recursion here and in the later walks over the tree.
  bool Alternative(Expr *out, int depth) {
    if (depth > kMaxDepth) return Fail("parts nested too deep");
    Expr first;
    if (!Sequence(&first, depth)) return false;
    // A single branch is handed up without a wrapper, and Sequence does the same with a single
    // item, so a plain word stays one kWord node.
    if (!At("|")) {
      *out = std::move(first);
      return true;
    }
    out->kind = Expr::kAlternative;
    out->parts.push_back(std::move(first));
    while (At("|")) {
      ++pos_;
      Expr next;
      if (!Sequence(&next, depth)) return false;
      out->parts.push_back(std::move(next));
    }
    return true;
  }

  bool Sequence(Expr *out, int depth) {
    if (!StartsAtom()) return Fail("a word, rule, label or part expected");
    std::vector<Expr> items;
    while (StartsAtom()) {
      Expr item;
      if (!Postfix(&item, depth)) return false;
      items.push_back(std::move(item));
    }
    if (items.size() == 1) {
      *out = std::move(items[0]);
    } else {
      out->kind = Expr::kSequence;
      out->parts = std::move(items);
    }
    return true;
  }

  bool Postfix(Expr *out, int depth) {
    if (!Atom(out, depth)) return false;
    int repeats = 0;
    // Each mark wraps what came before: "a+*" is a star of a plus. Marks deepen the tree without
    // recursion in the parser, hence a count of their own.
    while (At("*") || At("+")) {
      if (++repeats > kMaxDepth) return Fail("parts nested too deep");
      // The moved-from part is in an unspecified state, so *out is reset before its kind and parts
      // are filled again.
      Expr inner = std::move(*out);
      *out = Expr();
      out->kind = tokens_[pos_].text == "*" ? Expr::kStar : Expr::kPlus;
      out->parts.push_back(std::move(inner));
      ++pos_;
    }
    return true;
  }

  bool Atom(Expr *out, int depth) {
    // Unchecked access: callers make sure with StartsAtom that a token is there. The reference
    // stays good after pos_ moves on, since the token list does not change.
    const Token &t = tokens_[pos_];
    if (!t.special) {
      out->kind = Expr::kWord;
      out->name = t.text;
      ++pos_;
      return true;
    }
    ++pos_;
    if (t.text == "<" || t.text == "{") {
      out->kind = t.text == "<" ? Expr::kRule : Expr::kLabel;
      return Name(&out->name, t.text == "<" ? "a rule name" : "a label name") && Expect(t.text == "<" ? ">" : "}");
    }
    Expr inner;
    if (!Alternative(&inner, depth + 1)) return false;
    // Round brackets only group and leave no node of their own, while square ones become
    // kOptional.
    if (t.text == "(") {
      *out = std::move(inner);
      return Expect(")");
    }
    out->kind = Expr::kOptional;
    out->parts.push_back(std::move(inner));
    return Expect("]");
  }

  const std::vector<Token> &tokens_;
  std::string *error_;
  std::size_t pos_ = 0;
};

void Collect(const Expr &e, std::set<std::string> *words, std::vector<std::string> *labels,
             std::set<std::string> *rules_used) {
  switch (e.kind) {
    case Expr::kWord:
      words->insert(e.name);
      break;
    case Expr::kLabel:
      // Labels keep the order of their first appearance and appear once, which a set would not
      // give.
      if (std::find(labels->begin(), labels->end(), e.name) == labels->end()) labels->push_back(e.name);
      break;
    case Expr::kRule:
      rules_used->insert(e.name);
      break;
    default:
      for (const Expr &p : e.parts) Collect(p, words, labels, rules_used);
  }
}

// Whether the part can match no word at all (a rule through its body).
bool CanBeEmpty(const Expr &e, const std::map<std::string, const Rule *> &rules, std::set<std::string> *open) {
  switch (e.kind) {
    // A label counts as something matched, so "{x}*" is accepted.
    case Expr::kWord:
    case Expr::kLabel:
      return false;
    case Expr::kRule: {
      const auto it = rules.find(e.name);
      // Parse asks this before it looks for cycles, and before it has checked the later rules for
      // undefined names. Without the open set, "a = <a>*;" would recurse without end.
      if (it == rules.end() || open->count(e.name)) return false;
      open->insert(e.name);
      const bool empty = CanBeEmpty(it->second->body, rules, open);
      // Only rules on the current path are open. Taking the name out again lets "<x> <x>" judge
      // the second use like the first.
      open->erase(e.name);
      return empty;
    }
    case Expr::kOptional:
    case Expr::kStar:
      return true;
    case Expr::kPlus:
      return CanBeEmpty(e.parts[0], rules, open);
    case Expr::kSequence:
      for (const Expr &p : e.parts) {
        if (!CanBeEmpty(p, rules, open)) return false;
      }
      return true;
    case Expr::kAlternative:
      for (const Expr &p : e.parts) {
        if (CanBeEmpty(p, rules, open)) return true;
      }
      return false;
  }
  return false;
}

// Finds repeats such as "[a]*", for which Build would make a loop of NULL nodes with no word in
// it. Rule uses are not followed when looking for repeats, because Parse calls this on every
// rule's own body.
bool RepeatsEmpty(const Expr &e, const std::map<std::string, const Rule *> &rules) {
  if ((e.kind == Expr::kStar || e.kind == Expr::kPlus)) {
    std::set<std::string> open;
    if (CanBeEmpty(e.parts[0], rules, &open)) return true;
  }
  for (const Expr &p : e.parts) {
    if (RepeatsEmpty(p, rules)) return true;
  }
  return false;
}

// Depth-first over rule uses; true when a rule reaches itself.
bool Cycles(const std::string &name, const std::map<std::string, std::set<std::string>> &uses,
            std::map<std::string, int> *state, std::string *where) {
  // 0 is not yet visited, 1 is on the current path, 2 is done. Map references survive the
  // insertions made by the recursion.
  int &s = (*state)[name];
  // Meeting a rule that is still on the path closes a loop. With "a = <b>; b = <a>;" the walk goes
  // a, b, a and names a.
  if (s == 1) {
    *where = name;
    return true;
  }
  if (s == 2) return false;
  s = 1;
  const auto it = uses.find(name);
  if (it != uses.end()) {
    for (const std::string &used : it->second) {
      if (Cycles(used, uses, state, where)) return true;
    }
  }
  (*state)[name] = 2;
  return false;
}

}  // namespace

// Works on a local grammar and moves it out at the end, so *grammar is unchanged on failure.
bool Parse(const std::string &text, Grammar *grammar, std::string *error) {
  std::vector<Token> tokens;
  if (!Tokenise(text, &tokens, error)) return false;
  Grammar g;
  Parser parser(tokens, error);
  if (!parser.Rules(&g.rules)) return false;
  if (g.rules.empty()) {
    *error = "line 1: no rules";
    return false;
  }
  // The pointers lead into g.rules, which must not grow or be moved while this map is in use.
  std::map<std::string, const Rule *> by_name;
  std::map<std::string, std::set<std::string>> uses;
  std::set<std::string> words;
  for (const Rule &r : g.rules) {
    if (!by_name.emplace(r.name, &r).second) {
      *error = "line " + std::to_string(r.line) + ": rule \"" + r.name + "\" defined twice";
      return false;
    }
    Collect(r.body, &words, &g.labels, &uses[r.name]);
  }
  // A second pass, since a rule may be used before its definition, and the words and labels are
  // complete only after all bodies are collected.
  for (const Rule &r : g.rules) {
    for (const std::string &used : uses[r.name]) {
      if (!by_name.count(used)) {
        *error = "line " + std::to_string(r.line) + ": rule \"" + r.name + "\" uses the undefined rule \"" + used +
                 "\"";
        return false;
      }
    }
    // Build writes words, rules and labels alike as bare node names, so a name with two roles
    // could not be told apart in the network.
    if (words.count(r.name) ||
        std::find(g.labels.begin(), g.labels.end(), r.name) != g.labels.end()) {
      *error = "line " + std::to_string(r.line) + ": rule \"" + r.name + "\" has the name of a word or label";
      return false;
    }
    if (RepeatsEmpty(r.body, by_name)) {
      *error = "line " + std::to_string(r.line) + ": rule \"" + r.name + "\" repeats a part that can match nothing";
      return false;
    }
  }
  for (const std::string &label : g.labels) {
    if (words.count(label)) {
      *error = "line 1: label \"" + label + "\" is also a word";
      return false;
    }
  }
  std::map<std::string, int> state;
  for (const Rule &r : g.rules) {
    std::string where;
    if (Cycles(r.name, uses, &state, &where)) {
      *error = "line " + std::to_string(by_name[where]->line) + ": rule \"" + where + "\" uses itself";
      return false;
    }
  }
  // Copied from a set, so the words come out sorted and without duplicates.
  g.words.assign(words.begin(), words.end());
  *grammar = std::move(g);
  return true;
}

bool ParseFile(const char *path, Grammar *grammar, std::string *error) {
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
  // Asked before fclose, after which the stream may no longer be used. The bytes read are kept
  // with their NULs, so that Tokenise can report them.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    *error = std::string("cannot read ") + path;
    return false;
  }
  return Parse(text, grammar, error);
}

namespace {

// A node's number is its position in nodes, and transitions refer to those numbers. Each part
// becomes a piece with one entry and one exit, which the enclosing part links up. For the rule
// body "a [b]", ToPfsgs gets 0 initial, 1 a, 2 and 3 the NULL pair, 4 b, 5 final, with links 2-4,
// 4-3, 2-3, 1-2, 0-1 and 3-5.
struct Builder {
  std::vector<std::string> nodes;
  std::vector<PFSG_TRANSITION> transitions;

  int Node(const std::string &name) {
    nodes.push_back(name);
    return static_cast<int>(nodes.size()) - 1;
  }
  void Link(int from, int to) { transitions.push_back({from, to, 0}); }

  // The entry and exit node of the part's piece of network.
  std::pair<int, int> Build(const Expr &e) {
    switch (e.kind) {
      case Expr::kWord:
      case Expr::kRule:
      case Expr::kLabel: {
        const int n = Node(e.name);
        return {n, n};
      }
      case Expr::kSequence: {
        // Needs at least one part; the parser makes a sequence only from two or more.
        std::pair<int, int> whole = Build(e.parts[0]);
        for (std::size_t i = 1; i < e.parts.size(); ++i) {
          const std::pair<int, int> next = Build(e.parts[i]);
          Link(whole.second, next.first);
          whole.second = next.second;
        }
        return whole;
      }
      case Expr::kAlternative: {
        // The NULL pair gathers the branches, so the whole still has a single entry and exit.
        const int in = Node("NULL");
        const int out = Node("NULL");
        for (const Expr &p : e.parts) {
          const std::pair<int, int> piece = Build(p);
          Link(in, piece.first);
          Link(piece.second, out);
        }
        return {in, out};
      }
      case Expr::kOptional: {
        const int in = Node("NULL");
        const int out = Node("NULL");
        const std::pair<int, int> piece = Build(e.parts[0]);
        Link(in, piece.first);
        Link(piece.second, out);
        Link(in, out);
        return {in, out};
      }
      // Entry and exit are the same hub, so the part can be passed over without a word, and each
      // pass comes back to the hub.
      case Expr::kStar: {
        const int hub = Node("NULL");
        const std::pair<int, int> piece = Build(e.parts[0]);
        Link(hub, piece.first);
        Link(piece.second, hub);
        return {hub, hub};
      }
      // The link from out back to in repeats the part. There is none from in to out, so it is
      // passed at least once.
      case Expr::kPlus: {
        const int in = Node("NULL");
        const int out = Node("NULL");
        const std::pair<int, int> piece = Build(e.parts[0]);
        Link(in, piece.first);
        Link(piece.second, out);
        Link(out, in);
        return {in, out};
      }
    }
    return {0, 0};
  }
};

}  // namespace

// Expects a grammar that Parse accepted. Returns one PFSG per rule in rule order, owned by the
// caller, or null when one cannot be created; the partly filled array is deleted then.
PFSG_ARRAY *ToPfsgs(const Grammar &grammar) {
  const int n = static_cast<int>(grammar.rules.size());
  PFSG_ARRAY *array = PfsgCreatePfsgArray(nullptr, n);
  if (array == nullptr) return nullptr;
  for (int k = 0; k < n; ++k) {
    const Rule &rule = grammar.rules[static_cast<std::size_t>(k)];
    Builder b;
    // Initial and final are nodes of their own, because a body such as "a*" has one hub as both
    // entry and exit.
    const int initial = b.Node("NULL");
    const std::pair<int, int> body = b.Build(rule.body);
    const int final = b.Node("NULL");
    b.Link(initial, body.first);
    b.Link(body.second, final);
    PFSG *pfsg = &array->pfsgs[k];
    // The sizes have to be known here, which is why the network is first built in b and copied
    // afterwards.
    if (!PfsgInitializePfsg(pfsg, rule.name.c_str(), static_cast<int>(b.nodes.size()),
                            static_cast<int>(b.transitions.size()), initial, final)) {
      PfsgDeletePfsgArray(array);
      return nullptr;
    }
    // The names are duplicated because b ends with each turn of the loop.
    for (std::size_t i = 0; i < b.nodes.size(); ++i) pfsg->node_names[i] = STRDUP(b.nodes[i].c_str());
    std::copy(b.transitions.begin(), b.transitions.end(), pfsg->transitions);
  }
  return array;
}

}  // namespace grammar_text
