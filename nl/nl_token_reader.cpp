/*
 * Splits an NL command string into tokens, one call at a time. The caller keeps the string and a
 * position, which is moved past what was consumed, so nothing is remembered between calls.
 * ReadNLToken1 skips white space and comments, then takes a quoted text, a run of word characters
 * or one delimiter. The error flag is only set here, so the caller must clear it beforehand.
 */
#include "nl/nl_token_reader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "utilities/messages.h"

int Getc2(const char *string, std::size_t *position) {
  if (string == nullptr) report_fatal_error("Getc2", "No source provided to read from!\n");
  // Unsigned, so that byte 0xFF comes back as 255 and cannot be confused with the end value -1.
  unsigned char c = static_cast<unsigned char>(string[*position]);
  if (c == 0) return kNLEndOfInput;
  ++*position;
  return c;
}

bool NLIsWhiteSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool NLIsWordCharacter(int c, const char *extra_delimiters) {
  if (c == kNLEndOfInput) return false;
  if (extra_delimiters != nullptr && std::strchr(extra_delimiters, c) != nullptr) return false;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80) return true;
  return c == '.' || c == '-' || c == '_' || c == '@' || c == '\'';
}

void NLCompileError(int *error, const char *format, ...) {
  std::fflush(stdout);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fflush(stderr);
  *error = 1;
}

namespace {

void SkipComment(const char *string, std::size_t *position) {
  for (int c = Getc2(string, position); c != kNLEndOfInput && c != '\n'; c = Getc2(string, position)) {
  }
}

int ReadQuoted(const char *string, std::size_t *position, std::string *token, int *error) {
  for (;;) {
    int c = Getc2(string, position);
    if (c == kNLEndOfInput) {
      NLCompileError(error, "No terminating quote found!\n");
      return 1;
    }
    if (c == '"') {
      // A doubled quote adds one quote and reading goes on: "a""b" yields a"b. When the string
      // ends here the next byte is 0, and the token closes normally.
      if (string[*position] != '"') return 1;
      ++*position;
    }
    token->push_back(static_cast<char>(c));
  }
}

}  // namespace

int ReadNLToken1(const char *string, std::size_t *position, std::string *token, const char *extra_delimiters,
                 int quotes_allowed, int *error) {
  token->clear();
  if (string == nullptr) {
    report_nonfatal_error("ReadNLToken1", "No input means supplied!\n");
    *error = 1;
    return 0;
  }
  int c;
  for (;;) {
    c = Getc2(string, position);
    // The end gives an empty token and 0, whereas an empty quoted token gives 1.
    if (c == kNLEndOfInput) return 0;
    if (NLIsWhiteSpace(c)) continue;
    if (c == ';') {
      SkipComment(string, position);
      continue;
    }
    break;
  }
  if (c == '"') {
    if (quotes_allowed) return ReadQuoted(string, position, token, error);
    NLCompileError(error, "Unexpected %c!\n", c);
    return 0;
  }
  token->push_back(static_cast<char>(c));
  if (!NLIsWordCharacter(c, extra_delimiters)) return 0;
  // Looks at the next byte before taking it, so "foo(bar)" gives foo, (, bar and ) in four calls.
  // The terminating 0 is not a word character, which stops the loop at the end.
  while (NLIsWordCharacter(static_cast<unsigned char>(string[*position]), extra_delimiters))
    token->push_back(string[(*position)++]);
  return 0;
}
