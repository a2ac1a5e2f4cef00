#pragma once
// Within its scope this thread prints and reads numbers in the "C" locale, so that "%.2f" writes a
// "." decimal point whatever locale the host has set.

#include <locale.h>

#include "utilities/c_locale.h"

class CLocaleScope {
 public:
  CLocaleScope() {
    locale_t c = CLocale();
    previous_ = c != static_cast<locale_t>(0) ? uselocale(c) : static_cast<locale_t>(0);
  }
  ~CLocaleScope() {
    if (previous_ != static_cast<locale_t>(0)) uselocale(previous_);
  }
  CLocaleScope(const CLocaleScope &) = delete;
  CLocaleScope &operator=(const CLocaleScope &) = delete;

 private:
  locale_t previous_;
};
