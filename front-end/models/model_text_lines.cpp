/*
 * Reads a text line into a buffer of kModelTextLineSize + 1 bytes, without its line ending, and
 * scans integers from such lines.
 */
#include "front-end/models/model_text_lines.h"

#include <cstring>

#include "utilities/c_locale.h"

bool ReadModelTextLine(std::FILE *file, char *line) {
  line[0] = '\0';
  if (file == nullptr || std::fgets(line, kModelTextLineSize + 1, file) == nullptr) return false;
  std::size_t length = std::strlen(line);
  if (length > 0 && line[length - 1] == '\n') {
    line[--length] = '\0';
  } else {
    // Drops the rest of an overlong line, so the next call starts on a new one.
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
    }
  }
  if (length > 0 && line[length - 1] == '\r') line[--length] = '\0';
  return true;
}

bool ScanModelInts(const char *line, int *values, int n) {
  const char *at = line;
  for (int i = 0; i < n; ++i) {
    while (*at == ' ' || *at == '\t') ++at;
    if (!ScanIntC(at, &values[i])) return false;
    // Steps past the number just scanned: "12 -3" gives 12, then -3.
    if (*at == '+' || *at == '-') ++at;
    while (*at >= '0' && *at <= '9') ++at;
  }
  return true;
}
