#include "utilities/c_locale.h"

#include <stdlib.h>

locale_t CLocale() {
  // Made once and kept for the life of the process.
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

bool ScanFloatC(const char *text, float *value, const char **end) {
  locale_t locale = CLocale();
  if (text == nullptr || locale == static_cast<locale_t>(0)) return false;
  char *stop = nullptr;
  float number = strtof_l(text, &stop, locale);
  if (stop == text) return false;
  if (value != nullptr) *value = number;
  if (end != nullptr) *end = stop;
  return true;
}
