#pragma once
// The small term syntax of NL grammar descriptions:
//   12  -3  0x1F            integers
//   2.5  -1e3               floats (a '.' or an exponent)
//   "text"                  strings, with \" and \\ inside
//   _                       the absent value
//   name                    a bare name (letters, digits and - _ . $ :)
//   (t t ...)               a list
//   [name=t name=t ...]     a structure
//   name(t t ...)           a form: a function call, command, condition, ... by context

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace nlwriter {

struct Term {
  enum Kind { kInteger, kFloat, kString, kName, kAbsent, kList, kStructure, kForm } kind = kAbsent;
  long long integer = 0;
  double real = 0.0;
  std::string text;  // string, name, or form name
  std::vector<Term> items;
  std::vector<std::pair<std::string, Term>> features;
};

// Splits a line into top-level pieces at blanks (a quoted string or a bracketed group stays in
// one piece). False with the reason for an unclosed quote or bracket.
bool SplitTopLevel(const std::string &line, std::vector<std::string> *pieces, std::string *error);
// Parses one whole term. False with the reason.
bool ParseTerm(const std::string &text, Term *term, std::string *error);

}  // namespace nlwriter
