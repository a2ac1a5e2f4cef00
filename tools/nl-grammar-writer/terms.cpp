/*
 * Turns description text into terms in two independent steps. SplitTopLevel cuts a line at white
 * space that lies outside brackets and quotes, leaving each piece as written. ParseTerm reads one
 * text into a tree of Term by recursive descent: Parse picks the kind from the first character and
 * calls itself, directly or through Items, for nested terms. A single position, at_, moves forward
 * through the text and also supplies the column in error messages.
 */
#include "nl-grammar-writer/terms.h"

#include <cctype>
#include <cstdlib>

#include "node-array-writer/description.h"

namespace nlwriter {

namespace {

// Includes '.', '-' and '+' so that a number such as -1.5e+3 is scanned as one word. '=' must stay
// out, because it ends a feature name.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == '$' || c == ':' ||
         c == '+';
}

class Parser {
 public:
  explicit Parser(const std::string &text) : text_(text) {}

  // Allows white space after the term but nothing else: "(1 2) x" fails at column 7, where the x
  // stands.
  bool Whole(Term *term, std::string *error) {
    if (!Parse(term, error)) return false;
    Skip();
    if (at_ != text_.size()) return Fail(error, "text after the term");
    return true;
  }

 private:
  bool Fail(std::string *error, const std::string &reason) {
    *error = reason + " at column " + std::to_string(at_ + 1);
    return false;
  }
  void Skip() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
  }
  // Expects the opening bracket to be consumed already. White space separates items and a comma is
  // an error; an immediate closing bracket gives an empty list.
  bool Items(char close, std::vector<Term> *items, std::string *error) {
    for (;;) {
      Skip();
      if (at_ >= text_.size()) return Fail(error, std::string("missing '") + close + "'");
      if (text_[at_] == close) {
        ++at_;
        return true;
      }
      Term item;
      if (!Parse(&item, error)) return false;
      items->push_back(std::move(item));
    }
  }
  bool Parse(Term *term, std::string *error) {
    Skip();
    if (at_ >= text_.size()) return Fail(error, "missing term");
    char c = text_[at_];
    if (c == '"') {
      ++at_;
      term->kind = Term::kString;
      while (at_ < text_.size() && text_[at_] != '"') {
        // A backslash makes the next character literal, so \" gives a quote and \n gives the
        // letter n, not a line break.
        if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
        term->text += text_[at_++];
      }
      if (at_ >= text_.size()) return Fail(error, "unclosed string");
      ++at_;
      return true;
    }
    if (c == '(') {
      ++at_;
      term->kind = Term::kList;
      return Items(')', &term->items, error);
    }
    if (c == '[') {
      ++at_;
      term->kind = Term::kStructure;
      for (;;) {
        Skip();
        if (at_ >= text_.size()) return Fail(error, "missing ']'");
        if (text_[at_] == ']') {
          ++at_;
          return true;
        }
        std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '=' && IsNameChar(text_[at_])) ++at_;
        // The '=' must touch the name, so "a =1" is rejected, while white space after it is
        // skipped by the nested Parse.
        if (at_ >= text_.size() || text_[at_] != '=' || at_ == start) return Fail(error, "expected name=value");
        std::string name = text_.substr(start, at_ - start);
        ++at_;
        Term value;
        if (!Parse(&value, error)) return false;
        term->features.emplace_back(std::move(name), std::move(value));
      }
    }
    std::size_t start = at_;
    while (at_ < text_.size() && IsNameChar(text_[at_])) ++at_;
    if (at_ == start) return Fail(error, "unexpected character");
    std::string word = text_.substr(start, at_ - start);
    // The bracket must follow the word directly to make a form; "add (1 2)" is a name and then a
    // separate list.
    if (at_ < text_.size() && text_[at_] == '(') {
      ++at_;
      term->kind = Term::kForm;
      term->text = word;
      return Items(')', &term->items, error);
    }
    long long integer = 0;
    if (word == "_") {
      term->kind = Term::kAbsent;
    } else if (nawriter::ParseInteger(word, &integer)) {
      term->kind = Term::kInteger;
      term->integer = integer;
    } else {
      char *end = nullptr;
      double real = std::strtod(word.c_str(), &end);
      // strtod has to use up the whole word, and the first character must be a digit or '-', so
      // that inf, nan and .5 stay names.
      if (end != nullptr && *end == '\0' && (std::isdigit(static_cast<unsigned char>(word[0])) || word[0] == '-')) {
        term->kind = Term::kFloat;
        term->real = real;
      } else {
        term->kind = Term::kName;
        term->text = word;
      }
    }
    return true;
  }

  const std::string &text_;
  std::size_t at_ = 0;
};

}  // namespace

// Appends to pieces without clearing it, and may have added some before it fails. A blank line
// succeeds with none.
bool SplitTopLevel(const std::string &line, std::vector<std::string> *pieces, std::string *error) {
  std::string piece;
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      // Quotes and backslashes are kept in the piece, since Parse decodes them later. Brackets
      // inside quotes do not reach the depth count.
      piece += c;
      if (c == '\\' && i + 1 < line.size())
        piece += line[++i];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (depth == 0 && std::isspace(static_cast<unsigned char>(c))) {
      if (!piece.empty()) pieces->push_back(piece);
      piece.clear();
      continue;
    }
    if (c == '"') quoted = true;
    // Both kinds of bracket share one depth, so "(]" passes here and is rejected by Parse.
    if (c == '(' || c == '[') ++depth;
    if (c == ')' || c == ']') --depth;
    piece += c;
  }
  if (quoted || depth != 0) {
    *error = quoted ? "unclosed string" : "unbalanced brackets";
    return false;
  }
  if (!piece.empty()) pieces->push_back(piece);
  return true;
}

bool ParseTerm(const std::string &text, Term *term, std::string *error) { return Parser(text).Whole(term, error); }

}  // namespace nlwriter
