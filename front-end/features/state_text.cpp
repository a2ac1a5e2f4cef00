#include "front-end/features/state_text.h"

#include <cstdio>
#include <cstring>

#include "utilities/c_locale.h"

void append_state_number(String *text, double value) {
  char buffer[64];
  locale_t c_locale = CLocale();
  locale_t previous = c_locale != static_cast<locale_t>(0) ? uselocale(c_locale) : static_cast<locale_t>(0);
  std::snprintf(buffer, sizeof buffer, "%g;", value);
  if (previous != static_cast<locale_t>(0)) uselocale(previous);
  *text += buffer;
}

const char *find_state_part(const char *state, const char *name) {
  if (state == nullptr || name == nullptr || *name == '\0') return nullptr;
  const std::size_t length = std::strlen(name);
  // The name as a whole part: at the start or after a ';', and followed by its ':' (one name may
  // end another, as "frame_cepstral_energy" ends "frame_rasta_cepstral_energy").
  for (const char *at = std::strstr(state, name); at != nullptr; at = std::strstr(at + 1, name)) {
    if ((at == state || at[-1] == ';') && at[length] == ':') return at;
  }
  return nullptr;
}

bool read_state_number(const char **cursor, char separator, float *value) {
  const char *at = std::strchr(*cursor, separator);
  if (at == nullptr) return false;
  const char *end = nullptr;
  if (!ScanFloatC(at + 1, value, &end)) return false;
  *cursor = end;
  return true;
}
