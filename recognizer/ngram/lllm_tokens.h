#pragma once
// Whitespace-separated tokens of an LLLM file, one token of look-ahead, and the checks both
// readers make of the declared counts before anything is allocated.

#include <cstdio>
#include <string>

inline constexpr std::size_t kLllmMaxToken = 10000;

class LllmTokens {
 public:
  explicit LllmTokens(std::FILE *file) : file_(file) {}
  // The next token; false at the end of the file or after "Output buffer too small for word %s"
  // (then failed() is true). The white space after a token is left unread.
  bool Next(std::string *token);
  void PushBack(std::string token);
  bool failed() const { return failed_; }

 private:
  std::FILE *file_;
  std::string pushed_;
  bool has_pushed_ = false;
  bool failed_ = false;
};

// Reads the whole token as a finite-or-infinite float in the "C" locale; NaN and trailing text
// are refused.
bool lllm_parse_log10(const std::string &token, double *value);

// The bytes from the file's current position to its end; -1 when unknown.
long long lllm_bytes_left(std::FILE *file);

// False, after a message, when the counts are negative, exceed the word-index limit, or cannot
// fit in the bytes left at the given least size of each entry.
bool lllm_counts_fit(const char *who, int n1, int n2, int n3, int min1, int min2, int min3, long long bytes_left);
