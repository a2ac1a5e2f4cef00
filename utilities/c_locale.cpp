#include "utilities/c_locale.h"

#include <stdlib.h>

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>

locale_t CLocale() {
  // Made once and kept for the life of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

bool ScanFloatC(const char *text, float *value, const char **end) {
  locale_t locale = CLocale();
  if (text == nullptr || locale == static_cast<locale_t>(0)) return false;
  // "%f" itself, under the "C" locale of this thread only: strtof would also take what "%f"
  // refuses, reading "0x" or "0x-1" as the 0 before the x.
  locale_t previous = uselocale(locale);
  float number = 0.0f;
  int used = 0;
  const int converted = std::sscanf(text, "%f%n", &number, &used);
  uselocale(previous);
  if (converted != 1) return false;
  if (value != nullptr) *value = number;
  if (end != nullptr) *end = text + used;
  return true;
}

bool ScanIntC(const char *text, int *value) {
  if (text == nullptr) return false;
  const char *p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // One sign only: from_chars would take a second '-' itself.
  if (*p < '0' || *p > '9') return false;
  long long magnitude = 0;
  auto [next, ec] = std::from_chars(p, p + std::strlen(p), magnitude);
  if (ec != std::errc() || next == p) return false;
  long long number = negative ? -magnitude : magnitude;
  if (number < INT32_MIN || number > INT32_MAX) return false;
  if (value != nullptr) *value = static_cast<int>(number);
  return true;
}
