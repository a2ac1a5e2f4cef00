/*
 * Checks a host's file-name pattern and turns it into a name with one counter. FormatRecordName
 * puts the pattern through RecordPatternIsSafe first, so only an accepted one reaches snprintf as
 * a format, and then checks the finished name too. A refusal at either point leaves an empty
 * string in a usable output buffer.
 */
#include "client/saving/record_pattern.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Skips one conversion after its '%': true when it is an integer conversion we accept.
bool SkipIntegerConversion(const char *&p) {
  while (*p != '\0' && std::strchr("-+ #0", *p) != nullptr) ++p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '$') return false;  // positional argument
  if (digits > 3) return false;  // a width no file name needs
  if (*p == '.') {
    ++p;
    digits = 0;
    while (IsDigit(*p)) ++p, ++digits;
    if (digits > 3) return false;
  }
  // strchr would also find the terminator, so the end of the pattern is tested first. A '*' or the
  // 'l' of "%ld" is refused here as well.
  if (*p == '\0' || std::strchr("diouxX", *p) == nullptr) return false;
  ++p;
  return true;
}

}  // namespace

bool RecordPatternIsSafe(const char *pattern) {
  if (pattern == nullptr || pattern[0] == '\0') return false;
  if (std::strcmp(pattern, ".") == 0 || std::strcmp(pattern, "..") == 0) return false;
  int conversions = 0;
  for (const char *p = pattern; *p != '\0';) {
    if (*p == '/') return false;
    if (*p != '%') {
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    // "a%d_%d" fails at its second conversion, which would read an argument snprintf is not given.
    if (!SkipIntegerConversion(p) || ++conversions > 1) return false;
  }
  return true;
}

bool FormatRecordName(const char *pattern, int counter, char *out, int size) {
  if (out == nullptr || size < 1) return false;
  out[0] = '\0';
  if (!RecordPatternIsSafe(pattern)) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int length = std::snprintf(out, static_cast<size_t>(size), pattern, counter);
#pragma GCC diagnostic pop
  // snprintf returns the length the whole name needs, so a result equal to size already means the
  // name was cut.
  if (length < 0 || length >= size) {
    out[0] = '\0';
    return false;
  }
  // "%.0d" prints nothing for 0, so the name is checked again once formatted.
  if (out[0] == '\0' || std::strcmp(out, ".") == 0 || std::strcmp(out, "..") == 0 || std::strchr(out, '/') != nullptr) {
    out[0] = '\0';
    return false;
  }
  return true;
}

std::string RecordPatternFromValue(const std::string &value) {
  return value.find('.') != std::string::npos ? value : value + ".wav";
}
