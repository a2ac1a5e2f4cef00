/*
 * Converts audio formats to and from dash-separated text such as "8K-16bit-linear", and compares
 * and combines lists of them. A zero field means "not specified" throughout: the parser leaves it
 * for what the text omits, the printer skips it, and the similarity test lets it match anything.
 * Intersection narrows each compatible pair to its specified fields, while union joins the two
 * lists; both then pass through compact, which folds similar entries into more general ones.
 * Numbers are read and printed independently of the process locale. Results go into storage
 * supplied by the caller.
 */
#include "audio/audio_format.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include <stdlib.h>

#include "utilities/c_locale.h"

namespace {

// Indexed by the encoding value, so the order must follow the enum. The same names serve printing
// and parsing.
const char *const kEncodingNames[] = {"unknown", "mulaw", "alaw", "linear"};

// The order in which names are tried when reading an encoding from text.
const AudioEncoding kNameOrder[] = {AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_ALAW, AUDIO_ENCODING_MULAW};

// The length is written only on a match. Text may follow the prefix, so "linear16" matches
// "linear".
bool starts_with(const char *text, const char *prefix, size_t *length) {
  size_t n = std::strlen(prefix);
  if (std::strncmp(text, prefix, n) != 0) return false;
  *length = n;
  return true;
}

// Values from a text can be anything; keep the conversion to int defined.
int32_t truncate_to_int(double value) {
  // The comparison is negated so that NaN, for which every ordering test is false, lands here too
  // instead of reaching the cast, which is undefined for it.
  if (!(value > -2147483648.0)) return value != value ? 0 : INT32_MIN;  // NaN gives 0
  if (value >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(value);  // truncates toward zero
}

// A decimal floating-point number: an optional sign, digits with at most one '.', and an optional
// exponent; no leading blanks, hexadecimal form, infinity or NaN. Returns the characters it spans
// (0 when none).
size_t scan_number(const char *text, double *value) {
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') i = 1;
  bool digits = false;
  bool point = false;
  for (;; ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return 0;
  // A trailing '.' is part of the number ("8." is 8). An 'e' belongs to the number only when
  // digits follow it ("8e" is 8 followed by 'e').
  if (text[i] == 'e' || text[i] == 'E') {
    // Looks ahead with a second index, so that i stays before the 'e' when no digits follow.
    size_t j = i + 1;
    if (text[j] == '+' || text[j] == '-') ++j;
    if (text[j] >= '0' && text[j] <= '9') {
      while (text[j] >= '0' && text[j] <= '9') ++j;
      i = j;
    }
  }
  locale_t c_locale = CLocale();
  // Without the C locale, strtod could expect another decimal separator, so the text is treated as
  // holding no number.
  if (c_locale == static_cast<locale_t>(0)) return 0;
  // strtod alone would also take a hexadecimal form, so it reads a copy of just the span. Out of
  // range gives a huge value or 0, both fine for what follows.
  try {
    std::string span(text, i);
    *value = strtod_l(span.c_str(), nullptr, c_locale);
  } catch (const std::bad_alloc &) {
    return 0;
  }
  return i;
}

// Only the text is folded to lower case, so word must be given in lower case.
bool equal_ci(const char *text, const char *word, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// Merges b into a: a field survives only where both specify it.
void merge_into(AudioFormat *a, const AudioFormat &b) {
  // Callers merge only similar formats, so where both values are nonzero they are equal and the
  // one in a can stay.
  if (a->sampling_rate == 0 || b.sampling_rate == 0) a->sampling_rate = 0;
  if (a->bits_per_sample == 0 || b.bits_per_sample == 0) a->bits_per_sample = 0;
  if (a->encoding == 0 || b.encoding == 0) a->encoding = 0;
}

// Folds each later entry that is similar to entry i into it and closes the gap, returning the new
// count. For example, 8000/16/linear and 8000/0/linear become the single entry 8000/0/linear,
// which covers both.
int compact(AudioFormat *list, int count) {
  for (int i = 0; i < count; ++i) {
    int j = i + 1;
    while (j < count) {
      if (AudioFormatsAreSimilar(&list[i], &list[j])) {
        merge_into(&list[i], list[j]);
        for (int k = j; k + 1 < count; ++k) list[k] = list[k + 1];
        // j stays put here, because the shift has moved the next candidate into its place.
        --count;
      } else {
        ++j;
      }
    }
  }
  return count;
}

bool append_text(char *buffer, size_t size, size_t *used, const char *piece) {
  size_t n = std::strlen(piece);
  // The extra 1 is for the terminator: "8K" needs a size of 3. When the piece does not fit,
  // nothing is written.
  if (*used + n + 1 > size) return false;
  std::memcpy(buffer + *used, piece, n);
  *used += n;
  buffer[*used] = '\0';
  return true;
}

// Prints a 32-bit integer in decimal.
void int_text(int32_t value, char *out, size_t size) {
  // One byte is held back from to_chars for the terminator.
  auto r = std::to_chars(out, out + size - 1, value);
  *r.ptr = '\0';
}

}  // namespace

const char *AudioEncodingToString(AudioEncoding encoding) {
  if (encoding < 0 || encoding > 3) return nullptr;
  return kEncodingNames[encoding];
}

// Matches by prefix and is case-sensitive. Null or unrecognised text gives AUDIO_ENCODING_UNKNOWN,
// which is also what the text "unknown" gives.
AudioEncoding AudioEncodingFromString(const char *text) {
  if (text == nullptr) return AUDIO_ENCODING_UNKNOWN;
  for (AudioEncoding e : kNameOrder) {
    size_t n;
    if (starts_with(text, kEncodingNames[e], &n)) return e;
  }
  return AUDIO_ENCODING_UNKNOWN;
}

// Reads fields separated by '-' in whatever order they come and returns the number of characters
// consumed, or 0 when no field was recognised. For "8K-16bit-linear" it sets 8000, 16 and linear
// and returns 15. The fields are zeroed first, so a failed parse leaves an unspecified format, and
// a field given twice keeps its last value.
int AudioFormatSetFromString(AudioFormat *format, const char *text) {
  if (format == nullptr) return 0;
  format->sampling_rate = 0;
  format->bits_per_sample = 0;
  format->encoding = 0;
  if (text == nullptr) return 0;

  size_t pos = 0;
  int counted = 0;
  for (;;) {
    const char *field = text + pos;
    double number = 0.0;
    size_t n = scan_number(field, &number);
    if (n > 0) {
      ++counted;
      pos += n;
      char next = text[pos];
      // A number with no unit is a rate in hertz, whether it ends the text, as here, or is
      // followed by something else, as in "8000-16bit".
      if (next == '\0') {
        format->sampling_rate = truncate_to_int(number);
        break;
      }
      if (next == 'k' || next == 'K') {
        format->sampling_rate = truncate_to_int(number * 1000.0);
        ++pos;
      } else if (equal_ci(text + pos, "bit", 3)) {
        // equal_ci stops at a terminator, which matches no letter
        format->bits_per_sample = truncate_to_int(number);
        pos += 3;
      } else {
        format->sampling_rate = truncate_to_int(number);
      }
    } else {
      bool matched = false;
      static const AudioEncoding kFieldOrder[] = {AUDIO_ENCODING_LINEAR, AUDIO_ENCODING_ALAW,
                                                  AUDIO_ENCODING_MULAW, AUDIO_ENCODING_UNKNOWN};
      for (AudioEncoding e : kFieldOrder) {
        size_t len;
        if (starts_with(field, kEncodingNames[e], &len)) {
          format->encoding = e;
          pos += len;
          ++counted;
          matched = true;
          break;
        }
      }
      if (!matched) {
        // An unrecognised field is skipped up to its dash, so "foo-8K" still gives 8000. Without a
        // further dash the parse ends.
        const char *dash = std::strchr(field, '-');
        if (dash == nullptr) break;
        pos = static_cast<size_t>(dash - text) + 1;
        continue;
      }
    }
    // Whatever follows a recognised field other than a dash ends the parse: "linear16" stops after
    // 6 characters.
    if (text[pos] != '-') break;
    ++pos;
  }
  if (counted == 0) return 0;
  return pos > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(pos);
}

// Joins the specified fields with dashes, in the order rate, bits, encoding. Returns null for bad
// arguments or when the text does not fit. A format with nothing specified gives empty text.
char *AudioFormatConvertToString(const AudioFormat *format, char *buffer, int size) {
  if (format == nullptr || buffer == nullptr || size <= 0) return nullptr;
  size_t cap = static_cast<size_t>(size);
  size_t used = 0;
  char piece[64];
  bool wrote = false;
  // Build into the caller's buffer only when it fits; on failure the
  // buffer's first byte is left as the empty text.
  buffer[0] = '\0';

  int32_t r = format->sampling_rate;
  if (r != 0) {
    double khz = static_cast<double>(r) * 0.001;
    char two[48];
    auto res = std::to_chars(two, two + sizeof two - 1, khz, std::chars_format::fixed, 2);
    *res.ptr = '\0';
    double back = 0.0;
    std::from_chars(two, res.ptr, back, std::chars_format::fixed);
    // The K form is used only if two decimals reproduce the rate exactly. 12500 prints as "12.50K"
    // and 8000 as "8K", but 11025 would be rounded, so it is printed in full as "11025".
    if (back * 1000.0 != static_cast<double>(r)) {
      int_text(r, piece, sizeof piece);
    } else if (r % 1000 == 0) {
      int_text(r / 1000, piece, sizeof piece);
      std::strcat(piece, "K");
    } else {
      std::strcpy(piece, two);
      std::strcat(piece, "K");
    }
    if (!append_text(buffer, cap, &used, piece)) return nullptr;
    wrote = true;
  }
  if (format->bits_per_sample != 0) {
    if (wrote && !append_text(buffer, cap, &used, "-")) return nullptr;
    int_text(format->bits_per_sample, piece, sizeof piece);
    std::strcat(piece, "bit");
    if (!append_text(buffer, cap, &used, piece)) return nullptr;
    wrote = true;
  }
  if (format->encoding != 0) {
    const char *name = AudioEncodingToString(format->encoding);
    // An encoding outside the table has no name and is left out rather than failing the
    // conversion.
    if (name != nullptr) {
      if (wrote && !append_text(buffer, cap, &used, "-")) return nullptr;
      if (!append_text(buffer, cap, &used, name)) return nullptr;
    }
  }
  return buffer;
}

int AudioFormatsAreIdentical(const AudioFormat *a, const AudioFormat *b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  return a->sampling_rate == b->sampling_rate && a->bits_per_sample == b->bits_per_sample &&
                 a->encoding == b->encoding
             ? 1
             : 0;
}

// Zero acts as a wildcard, so similarity is not transitive: an unspecified rate is similar to both
// 8000 and 16000, which are not similar to each other. Null is similar only to null.
int AudioFormatsAreSimilar(const AudioFormat *a, const AudioFormat *b) {
  if (a == nullptr || b == nullptr) return a == b ? 1 : 0;
  auto field = [](int32_t x, int32_t y) { return x == y || x == 0 || y == 0; };
  return field(a->sampling_rate, b->sampling_rate) && field(a->bits_per_sample, b->bits_per_sample) &&
                 field(a->encoding, b->encoding)
             ? 1
             : 0;
}

int AudioFormatsIntersection(const AudioFormat *list_a, int count_a, const AudioFormat *list_b, int count_b,
                             AudioFormat *out, int capacity) {
  // Entries are written to out while both lists are still being read, so out must not overlap
  // either of them.
  if (list_a == nullptr || list_b == nullptr || out == nullptr) return 0;
  int written = 0;
  for (int i = 0; i < count_a && written < capacity; ++i) {
    const AudioFormat &a = list_a[i];
    for (int j = 0; j < count_b && written < capacity; ++j) {
      const AudioFormat &b = list_b[j];
      if (!AudioFormatsAreSimilar(&a, &b)) continue;
      AudioFormat narrow;
      // Each field comes from whichever side specifies it: 8000/0/unknown with 0/16/linear gives
      // 8000/16/linear.
      narrow.sampling_rate = a.sampling_rate != 0 ? a.sampling_rate : b.sampling_rate;
      narrow.bits_per_sample = a.bits_per_sample != 0 ? a.bits_per_sample : b.bits_per_sample;
      narrow.encoding = a.encoding != 0 ? a.encoding : b.encoding;
      bool present = false;
      // Duplicates are dropped before they take up a slot, since the loops stop as soon as
      // capacity is reached.
      for (int k = 0; k < written && !present; ++k) {
        present = AudioFormatsAreIdentical(&out[k], &narrow) != 0;
      }
      if (!present) out[written++] = narrow;
    }
  }
  return compact(out, written);
}

int AudioFormatsUnion(const AudioFormat *list_a, int count_a, const AudioFormat *list_b, int count_b,
                      AudioFormat *out, int capacity) {
  if (list_a == nullptr || list_b == nullptr || out == nullptr) return 0;
  if (count_a < 0 || count_b < 0) return 0;
  // The capacity must hold both lists in full, even if compacting would shrink them; otherwise the
  // result is 0, the same as for two empty lists. The sum is made in long long so that it cannot
  // overflow an int.
  if (static_cast<long long>(count_a) + count_b > capacity) return 0;
  int n = 0;
  for (int i = 0; i < count_a; ++i) out[n++] = list_a[i];
  for (int i = 0; i < count_b; ++i) out[n++] = list_b[i];
  return compact(out, n);
}
