/*
 * Splits a text stream into whitespace-separated tokens and checks declared counts against what is
 * left of the file. Next hands out a pushed-back token before it reads on, which gives callers
 * their look-ahead. The failure flag is never cleared, so after one oversized token nothing more
 * is read from the stream.
 */
#include "recognizer/ngram/lllm_tokens.h"

#include <cctype>
#include <cmath>
#include <sys/stat.h>

#include "recognizer/ngram/lllm.h"
#include "utilities/c_locale.h"
#include "utilities/messages.h"

bool LllmTokens::Next(std::string *token) {
  if (has_pushed_) {
    has_pushed_ = false;
    *token = std::move(pushed_);
    return true;
  }
  token->clear();
  if (failed_) return false;
  int c = std::getc(file_);
  while (c != EOF && std::isspace(c)) c = std::getc(file_);
  if (c == EOF) return false;
  while (c != EOF && !std::isspace(c)) {
    // A token of exactly kLllmMaxToken characters passes; one more character fails it.
    if (token->size() >= kLllmMaxToken) {
      report_nonfatal_error("read_lllm_file", "Output buffer too small for word %s\n", token->c_str());
      failed_ = true;
      return false;
    }
    token->push_back(static_cast<char>(c));
    c = std::getc(file_);
  }
  // Keeps the stream position right behind the token, where lllm_bytes_left measures from.
  if (c != EOF) std::ungetc(c, file_);
  return true;
}

void LllmTokens::PushBack(std::string token) {
  // There is one slot, so a second push before Next replaces the first.
  pushed_ = std::move(token);
  has_pushed_ = true;
}

bool lllm_parse_log10(const std::string &token, double *value) {
  float parsed = 0.0f;
  const char *end = nullptr;
  if (!ScanFloatC(token.c_str(), &parsed, &end) || *end != '\0' || std::isnan(parsed)) return false;
  *value = parsed;
  return true;
}

long long lllm_bytes_left(std::FILE *file) {
  struct stat info {};
  const long position = std::ftell(file);
  // Pipes and other non-regular files have no usable size; lllm_counts_fit skips its size test on
  // -1.
  if (position < 0 || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<long long>(info.st_size) - position;
}

bool lllm_counts_fit(const char *who, int n1, int n2, int n3, int min1, int min2, int min3, long long bytes_left) {
  if (n1 < 0 || n2 < 0 || n3 < 0) {
    report_nonfatal_error(who, "negative n-gram count (%d, %d, %d)\n", n1, n2, n3);
    return false;
  }
  if (n1 > kLllmMaxWords) {
    report_nonfatal_error(who, "%d ugrams are more than the %d words a model can hold\n", n1, kLllmMaxWords);
    return false;
  }
  // Summed in 64 bits because int could overflow. If 40 bytes are needed, 39 left are accepted and
  // 38 refused.
  const long long least = static_cast<long long>(n1) * min1 + static_cast<long long>(n2) * min2 +
                          static_cast<long long>(n3) * min3;
  // One byte of slack: the last entry needs no separator after it.
  if (bytes_left >= 0 && least > bytes_left + 1) {
    report_nonfatal_error(who, "%d ugrams, %d bigrams and %d trigrams cannot fit in the %lld bytes left\n", n1,
                          n2, n3, bytes_left);
    return false;
  }
  return true;
}
