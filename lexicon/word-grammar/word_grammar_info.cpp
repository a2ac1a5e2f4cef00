/*
 * Keeps the four values of a word entry and turns them into one line of text and back. Writing
 * goes through StringPrintToBuffer for the texts and format_probability for the number; reading
 * takes the same order apart with StringScanString and strtod, so the quoting rules of the two
 * sides must change together. Changes to an item are prepared apart and put in place at the end:
 * copies are made before old texts are freed, and a parsed line fills a temporary item first. A
 * null text means "missing" and is kept distinct from an empty one.
 */
#include "lexicon/word-grammar/word_grammar_info.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "utilities/c_locale.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "WordGrammarInfo";
constexpr const char *kSource = "word-grammar\\src\\word-grammar-info";
constexpr const char *kMissingText = "<NULL>";

// A broken precondition of a caller: reported, and the call refused, since hosts reach these
// functions directly.
bool precondition(bool holds, const char *function, const char *condition, int line) {
  if (!holds) report_nonfatal_error(function, "\n  Failed assertion \"%s\" in %s:%d\n", condition, kSource, line);
  return holds;
}

// A copy of the text, or null for no text; *ok is 0 when a copy was needed and not made.
char *copy_text(const char *text, bool *ok) {
  *ok = true;
  if (text == nullptr) return nullptr;
  char *copy = STRDUP(text);
  if (copy == nullptr) {
    report_nonfatal_error("WGI", "unable to dupe string \"%s\"\n", text);
    *ok = false;
  }
  return copy;
}

// The copy is made before the old text is freed, so a field can be set from its own current text.
void set_text(char **field, const char *text) {
  bool ok = true;
  char *copy = copy_text(text, &ok);
  if (!ok) return;
  FREE(*field);
  *field = copy;
}

// Two missing texts are equal, but a missing text and an empty one are not.
bool texts_equal(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

int compare_names(const char *a, const char *b) {
  // With one name missing the difference is -1 or 1, and with both missing it is 0, so missing
  // names group at the front.
  if (a == nullptr || b == nullptr) return (a != nullptr) - (b != nullptr);
  const int c = std::strcmp(a, b);  // strcmp compares as unsigned characters
  return (c > 0) - (c < 0);
}

// " %f " whatever the process locale.
std::string format_probability(double value) {
  // The longest finite value needs 317 characters: a sign, 309 digits, the point and six decimals.
  char digits[400];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
  std::string text = " ";
  // to_chars writes no terminator, so the end of the digits comes from result.ptr.
  if (result.ec == std::errc()) text.append(digits, result.ptr);
  text.push_back(' ');
  return text;
}

// A carriage return is not among these, so inside a field it is kept as part of the text.
bool is_field_space(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

WordGrammarInfo *WGINew(const char *name) {
  if (name != nullptr && std::strchr(name, ' ') != nullptr) {
    report_nonfatal_error("WGINew", "A WordGrammarInfo name may not contain white space\n");
    return nullptr;
  }
  auto *item = static_cast<WordGrammarInfo *>(CALLOC(1, sizeof(WordGrammarInfo), kAccount));
  if (item == nullptr) {
    report_nonfatal_error("WGINew", "Unable to allocate WordGrammarInfo object.\n");
    return nullptr;
  }
  // CALLOC leaves the three texts null, which means missing; the probability is the one field
  // whose default is not zero.
  item->probability = 1.0;
  if (name != nullptr) {
    item->name = STRDUP(name);
    if (item->name == nullptr) {
      report_nonfatal_error("WGINew", "Unable to copy WordGrammarInfo name \"%s\".\n", name);
      FREE(item);
      return nullptr;
    }
  }
  return item;
}

void WGIDelete(WordGrammarInfo *item) {
  if (item == nullptr) return;
  FREE(item->name);
  FREE(item->pronunciation);
  FREE(item->nl_command);
  FREE(item);
}

const char *WGIGetName(const WordGrammarInfo *item) { return item != nullptr ? item->name : nullptr; }
const char *WGIGetPronunciation(const WordGrammarInfo *item) {
  return item != nullptr ? item->pronunciation : nullptr;
}
const char *WGIGetNLCommand(const WordGrammarInfo *item) { return item != nullptr ? item->nl_command : nullptr; }
double WGIGetProbability(const WordGrammarInfo *item) { return item != nullptr ? item->probability : 0.0; }

void WGISetPronunciation(WordGrammarInfo *item, const char *text) {
  if (item != nullptr) set_text(&item->pronunciation, text);
}
void WGISetNLCommand(WordGrammarInfo *item, const char *text) {
  if (item != nullptr) set_text(&item->nl_command, text);
}
void WGISetProbability(WordGrammarInfo *item, double probability) {
  if (item != nullptr) item->probability = probability;
}

// The arguments are addresses of item pointers, as qsort passes them for an array of pointers. A
// single item must therefore be handed over as &item.
int WGICompare(const void *item1, const void *item2) {
  const WordGrammarInfo *a = item1 != nullptr ? *static_cast<const WordGrammarInfo *const *>(item1) : nullptr;
  const WordGrammarInfo *b = item2 != nullptr ? *static_cast<const WordGrammarInfo *const *>(item2) : nullptr;
  return compare_names(WGIGetName(a), WGIGetName(b));
}

int WGIIsEqualTo(const WordGrammarInfo *item1, const WordGrammarInfo *item2) {
  if (item1 == nullptr || item2 == nullptr) return item1 == item2 ? 1 : 0;
  // Probabilities are compared exactly, without a tolerance.
  return item1->probability == item2->probability && texts_equal(item1->name, item2->name) &&
                 texts_equal(item1->pronunciation, item2->pronunciation) &&
                 texts_equal(item1->nl_command, item2->nl_command)
             ? 1
             : 0;
}

// The three copies are made and compared with the source before anything in the destination is
// freed, so a failure costs just the new copies.
void WGICopy(WordGrammarInfo *destination, const WordGrammarInfo *source) {
  if (destination == nullptr || source == nullptr || destination == source) return;
  bool ok_name = true, ok_pron = true, ok_nl = true;
  char *name = copy_text(source->name, &ok_name);
  char *pron = copy_text(source->pronunciation, &ok_pron);
  char *nl = copy_text(source->nl_command, &ok_nl);
  if (!ok_name || !ok_pron || !ok_nl || !texts_equal(name, source->name) ||
      !texts_equal(pron, source->pronunciation) || !texts_equal(nl, source->nl_command)) {
    report_nonfatal_error("WGICopy", "Unable to make a word grammar info copy.\n");
    FREE(name);
    FREE(pron);
    FREE(nl);
    return;
  }
  FREE(destination->name);
  FREE(destination->pronunciation);
  FREE(destination->nl_command);
  destination->name = name;
  destination->pronunciation = pron;
  destination->nl_command = nl;
  destination->probability = source->probability;
}

WordGrammarInfo *WGIClone(const WordGrammarInfo *item) {
  if (item == nullptr) {
    report_nonfatal_error("WGIClone", "unable to clone WordGrammarInfo object\n");
    return nullptr;
  }
  WordGrammarInfo *clone = WGINew(item->name);
  if (clone == nullptr) {
    report_nonfatal_error("WGIClone", "unable to create clone WordGrammarInfo object\n");
    return nullptr;
  }
  WGICopy(clone, item);
  // WGICopy returns no status, so comparing the clone with the item is how a failed copy is
  // noticed here.
  if (!WGIIsEqualTo(clone, item)) {
    report_nonfatal_error("WGIClone", "unable to clone WordGrammarInfo object\n");
    WGIDelete(clone);
    return nullptr;
  }
  return clone;
}

// The field is built in full before its length is tested. The text a b becomes "a b" with its
// quotes, five characters, and needs a size of at least 6. An empty text still yields two quotes,
// so 0 can't be mistaken for a field that was written.
int StringPrintToBuffer(const char *text, char *buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  std::string field;
  if (text == nullptr) {
    field = kMissingText;
  } else {
    // Tabs and line feeds end an unquoted field when it is read back, and a list file's lines
    // lose their carriage returns at the ends, so texts holding them are quoted too.
    const bool quoted = *text == '\0' || std::strpbrk(text, " \t\n\r") != nullptr;
    if (quoted) field.push_back('"');
    for (const char *p = text; *p != '\0'; ++p) {
      // The reader takes a bare double quote as the end of a field and a backslash as an escape,
      // so both get a backslash in front, in quoted and unquoted fields alike.
      if (*p == '"' || *p == '\\') field.push_back('\\');
      field.push_back(*p);
    }
    if (quoted) field.push_back('"');
  }
  // A cut field would read back as another text, so a field that does not fit is not written.
  if (field.size() >= static_cast<std::size_t>(size)) return 0;
  std::memcpy(buffer, field.data(), field.size());
  return static_cast<int>(field.size());
}

// Leading field spaces count as consumed, and so does a closing quote, while the space that ends
// an unquoted field is left for the next call. For a blank followed by "a b" in quotes the output
// is a b and the result is 6. A quoted field without its closing quote runs to the end of the
// input.
int StringScanString(const char *input, char *output) {
  if (input == nullptr || output == nullptr) return 0;
  const char *p = input;
  while (is_field_space(*p)) ++p;
  const bool quoted = *p == '"';
  if (quoted) ++p;
  char *out = output;
  while (*p != '\0') {
    // Tested for unquoted fields too: a bare quote ends them and is consumed.
    if (*p == '"') {
      ++p;
      break;
    }
    if (!quoted && is_field_space(*p)) break;
    if (*p == '\\') {
      // A backslash at the very end is refused here as well, since p[1] is then the terminator.
      if (p[1] != '"' && p[1] != '\\') {
        report_nonfatal_error("StringScanString", "missing backslash or double-quote after a backslash\n");
        *output = '\0';
        return 0;
      }
      ++p;
    }
    *out++ = *p++;
  }
  *out = '\0';
  return static_cast<int>(p - input);
}

int WGIConvertToString(const WordGrammarInfo *item, char *buffer, int size) {
  if (!precondition(buffer != nullptr, "WGIConvertToString", "((void *)0) != buffer", __LINE__)) return 0;
  if (!precondition(0 < size, "WGIConvertToString", "0 < buffer_size", __LINE__)) return 0;
  buffer[0] = '\0';
  if (item == nullptr) return 0;
  const std::string probability = format_probability(item->probability);
  int used = 0;
  auto append_field = [&](const char *text) {
    const int n = StringPrintToBuffer(text, buffer + used, size - used);
    used += n;
    return n > 0;
  };
  auto append_text = [&](const std::string &text) {
    // The strict comparison keeps one position free for the terminator, as StringPrintToBuffer
    // does for the fields.
    if (text.size() >= static_cast<std::size_t>(size - used)) return false;
    std::memcpy(buffer + used, text.data(), text.size());
    used += static_cast<int>(text.size());
    return true;
  };
  // The first part that doesn't fit stops the chain, so nothing is appended after a gap.
  const bool fits = append_field(item->name) && append_text(" ") && append_field(item->pronunciation) &&
                    append_text(probability) && append_field(item->nl_command);
  // On failure the buffer becomes an empty string, which hides the parts already written.
  buffer[fits ? used : 0] = '\0';
  return fits ? 1 : 0;
}

int WGISetFromString(WordGrammarInfo *item, const char *text) {
  if (!precondition(text != nullptr, "WGISetFromString", "((void *)0) != string", __LINE__)) return 0;
  if (item == nullptr) return 0;
  // A field can run to the end of the text, so the scratch holds the whole text and its end.
  std::string scratch(std::strlen(text) + 1, '\0');
  // Zero characters consumed is an error only while text remains, since then it means a bad
  // escape. At the end of the text it means an empty field, so a line holding just hello yields an
  // empty pronunciation and NL command, not missing ones, and probability 0.0.
  auto field = [&](const char **position, bool *missing) {
    const int consumed = StringScanString(*position, scratch.data());
    if (consumed == 0 && **position != '\0') return false;
    *position += consumed;
    *missing = std::strcmp(scratch.c_str(), kMissingText) == 0;
    return true;
  };
  const char *position = text;
  bool missing = false;
  if (!field(&position, &missing)) return 0;
  // WGINew refuses a blank in the name, so a quoted name holding one fails here.
  WordGrammarInfo *parsed = WGINew(missing ? nullptr : scratch.c_str());
  if (parsed == nullptr) return 0;
  bool ok = field(&position, &missing);
  if (ok) WGISetPronunciation(parsed, missing ? nullptr : scratch.c_str());
  if (ok) {
    // strtod sets errno on a range error but does not clear it on success, so an old value must be
    // removed first.
    errno = 0;
    char *end = nullptr;
    const locale_t c_locale = CLocale();
    // The C locale keeps the decimal point a point, matching what format_probability writes; plain
    // strtod serves when that locale can't be had.
    const double value =
        c_locale != static_cast<locale_t>(0) ? strtod_l(position, &end, c_locale) : std::strtod(position, &end);
    if (errno == ERANGE || end == position) {
      parsed->probability = 0.0;
    } else {
      parsed->probability = value;
      position = end;
    }
    ok = field(&position, &missing);
  }
  if (ok) WGISetNLCommand(parsed, missing ? nullptr : scratch.c_str());
  // The caller's item is touched only now, after the whole line has parsed.
  if (ok) WGICopy(item, parsed);
  WGIDelete(parsed);
  return ok ? 1 : 0;
}
