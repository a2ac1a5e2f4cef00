/*
 * Turns the text of an attribute file into a list of statements in one pass from left to right.
 * The file reader loads everything into memory and hands it to the text parser, so both entry
 * points follow the same rules. In the parser, two lambdas share the statement being built and a
 * flag for a gap not yet written.
 */
#include "client/scoring/ctree_statements.h"

#include "client/scoring/ctree_exception.h"

namespace {

bool IsPunctuation(char c) {
  return c == '(' || c == ')' || c == ',' || c == ':' || c == '=' || c == '.';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string> ParseStatementText(const std::string &text) {
  std::vector<std::string> statements;
  std::string current;
  bool gap = false;
  const std::size_t size = text.size();
  std::size_t i = 0;
  auto end_statement = [&] {
    if (!current.empty()) statements.push_back(current);
    current.clear();
    gap = false;
  };
  // A gap becomes one space only between two word characters.
  auto write_word_char = [&](char c) {
    if (gap && !current.empty() && !IsPunctuation(current.back())) current.push_back(' ');
    gap = false;
    current.push_back(c);
  };
  while (i < size) {
    const char c = text[i];
    if (c == '|') {
      while (i < size && text[i] != '\n') ++i;
      continue;  // the line end itself is taken next
    }
    if (c == '\n') {
      ++i;
      // Blanks between the '.' and the line end do not matter, since they only set the flag. For
      // example, "x: a , b." and a line end give "x:a,b.".
      if (!current.empty() && current.back() == '.') {
        end_statement();
      } else {
        gap = true;
      }
      continue;
    }
    if (IsBlank(c)) {
      gap = true;
      ++i;
      continue;
    }
    if (IsPunctuation(c)) {
      gap = false;
      current.push_back(c);
      ++i;
      continue;
    }
    if (c == '"') {
      const std::size_t close = text.find('"', i + 1);
      if (close == std::string::npos) throw ClassificationTreeException("parse: unexpected end of file");
      write_word_char('"');
      // The copied length takes in the closing quote; blanks, '|' and line ends inside the quotes
      // stay as they are.
      current.append(text, i + 1, close - i);
      i = close + 1;
      continue;
    }
    write_word_char(c);
    ++i;
  }
  // A last statement without a line end still counts.
  end_statement();
  return statements;
}

std::vector<std::string> ParseStatements(std::FILE *file) {
  std::string text;
  char chunk[4096];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  return ParseStatementText(text);
}
