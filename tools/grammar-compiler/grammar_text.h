#pragma once
// The grammar text format of the grammar compiler: named rules over words, in which every rule
// becomes one network of the compiled file and may be used inside the others.
//
//   # a comment runs to the end of the line
//   digit = one | two | three ;            alternatives
//   .main = [ please ] <digit>+ {NAMES} ;  a sequence, an optional part, a repeated rule, a label
//
//   a b        sequence              a | b      alternatives (binds loosest)
//   ( ... )    group                 [ ... ]    optional part
//   x*         zero or more x        x+         one or more x
//   <rule>     the rule's grammar    {LABEL}    a dynamic-grammar label, filled at run time
//
// Any other token is a word of the dictionary. Tokens end at white space and at the characters
// = ; | ( ) [ ] < > { } * +. A rule ends with ";". Rule names are used only inside < >, and may
// not also be words or labels; rules may not use themselves, directly or through others; a
// repeated part may not be able to match nothing. Labels are numbered in the order of their first
// use. Names are at most 255 characters; parts nest at most 100 deep.

#include <string>
#include <vector>

struct PFSG_ARRAY;

namespace grammar_text {

struct Expr {
  enum Kind { kWord, kRule, kLabel, kSequence, kAlternative, kOptional, kStar, kPlus };
  Kind kind = kWord;
  std::string name;         // kWord, kRule, kLabel
  std::vector<Expr> parts;  // the others (one part for kOptional, kStar, kPlus)
};

struct Rule {
  std::string name;
  Expr body;
  int line = 0;
};

struct Grammar {
  std::vector<Rule> rules;          // in definition order
  std::vector<std::string> words;   // distinct, sorted
  std::vector<std::string> labels;  // in order of first use
};

inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr int kMaxDepth = 100;

// False with "line N: reason" in *error when the text does not parse or breaks a rule above.
bool Parse(const std::string &text, Grammar *grammar, std::string *error);
// The same for a file; false with the reason when it cannot be read.
bool ParseFile(const char *path, Grammar *grammar, std::string *error);

// One PFSG per rule, named after it, with "NULL" nodes joining the parts; transitions carry
// weight 0. Null when the records cannot be made.
PFSG_ARRAY *ToPfsgs(const Grammar &grammar);

}  // namespace grammar_text
