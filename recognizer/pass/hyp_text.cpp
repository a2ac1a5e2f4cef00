/*
 * Turns recognised text into its summary form and averages a probability over frames.
 */
#include "recognizer/pass/hyp_text.h"

#include <cstring>

std::string NormalizeHypothesisText(const char *text) {
  std::string out;
  if (text == nullptr) return out;
  for (const char *p = text; *p != '\0'; ++p) {
    char c = *p;
    if (c == '<') {
      const char *close = std::strchr(p, '>');
      if (close == nullptr) break;
      p = close;
      continue;
    }
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c == '\'') c = '+';
    else if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    out.push_back(c);
  }
  // Runs after the capitals are made, so "-pau-" matches too: "<s>it's -pau- ok" becomes "IT+S",
  // seven blanks and "OK".
  static const char kPause[] = "-PAU-";
  constexpr std::size_t kPauseLength = sizeof kPause - 1;
  for (std::size_t at = out.find(kPause); at != std::string::npos; at = out.find(kPause, at + kPauseLength))
    out.replace(at, kPauseLength, kPauseLength, ' ');
  return out;
}

// For example, -7 over 2 frames gives -3, and 0 frames count as 1.
int ProbabilityPerFrame(int total_probability, int frames) {
  return total_probability / (frames < 1 ? 1 : frames);
}
