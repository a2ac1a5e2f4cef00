/*
 * Keeps word entries sorted by name, with an optional grammar string and a summary of the items'
 * probabilities beside them. Adding stores a clone at its sorted place, so callers keep their own
 * item, and the early stop in deleting by name relies on that order. The summary is stored, not
 * worked out on demand, so functions that change the items call WGILUpdateProbabilitiesInfo
 * afterwards. Files hold one item per line in the text form of WordGrammarInfo, followed by the
 * grammar string between two marker lines.
 */
#include "lexicon/word-grammar/word_grammar_info_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lexicon/regular_file.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kSource = "word-grammar\\src\\word-grammar-info-list";
constexpr const char *kStartMarker = "@GRAMMAR-STRING:START@";
constexpr const char *kEndMarker = "@GRAMMAR-STRING:END@";
constexpr const char *kLineSpace = " \t\n\r";
// Saving and printing share this limit: an item's text form can have at most 1023 characters plus
// the terminator.
constexpr int kItemText = 1024;

bool index_is_valid(const WordGrammarInfoList *list, int index, const char *function) {
  if (index < 0) {
    report_nonfatal_error(function, "\n  Failed assertion \"%s\" in %s:%d\n", "0 <= index", kSource, __LINE__);
    return false;
  }
  if (index >= WGILGetNumItems(list)) {
    report_nonfatal_error(function, "\n  Failed assertion \"%s\" in %s:%d\n", "index < WGILGetNumItems(wgil)", kSource,
                          __LINE__);
    return false;
  }
  return true;
}

// Uses malloc because the grammar string is released with std::free, unlike the texts inside the
// items, which WGIDelete releases.
char *copy_plain(const char *text) {
  const std::size_t n = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, text, n);
  return copy;
}

bool reserve(WordGrammarInfoList *list, int needed) {
  if (needed <= list->capacity) return true;
  const int capacity = list->capacity < 8 ? 8 : list->capacity * 2;
  auto *items = static_cast<WordGrammarInfo **>(
      std::realloc(list->items, static_cast<std::size_t>(capacity) * sizeof(WordGrammarInfo *)));
  if (items == nullptr) return false;
  list->items = items;
  list->capacity = capacity;
  return true;
}

// Frees the item and closes the gap: at index 2 of 5 items, two pointers move down. The caller
// must refresh the probability summary.
void remove_at(WordGrammarInfoList *list, int index) {
  WGIDelete(list->items[index]);
  std::memmove(list->items + index, list->items + index + 1,
               static_cast<std::size_t>(list->count - index - 1) * sizeof(WordGrammarInfo *));
  list->count -= 1;
}

// The next line of any length, stripped of surrounding blanks, tabs and line ends (a file
// written on Windows loads too). False at the end of the file.
bool read_stripped_line(std::FILE *file, std::string *line) {
  line->clear();
  int c = 0;
  // Tells an empty line from the end of the file, and lets a last line without a line feed still
  // count as a line.
  bool any = false;
  while ((c = std::fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  if (!any) return false;
  const std::size_t first = line->find_first_not_of(kLineSpace);
  if (first == std::string::npos) {
    line->clear();
  } else {
    *line = line->substr(first, line->find_last_not_of(kLineSpace) - first + 1);
  }
  return true;
}

// Values other than the lossy enrollment scheme are shown as no compression.
const char *scheme_name(int scheme) {
  return scheme == WGIL_COMPRESSION_LOSSY_ENROLLMENT ? "WGIL_COMPRESSION_LOSSY_ENROLLMENT" : "WGIL_COMPRESSION_NONE";
}

}  // namespace

WordGrammarInfoList *WGILNew() {
  auto *list = static_cast<WordGrammarInfoList *>(std::calloc(1, sizeof(WordGrammarInfoList)));
  if (list == nullptr) return nullptr;
  list->compression_scheme = WGIL_COMPRESSION_NONE;
  // Needed even for a new list, because the summary of an empty list holds probability -1.0, not
  // the zero left by calloc.
  WGILUpdateProbabilitiesInfo(list);
  return list;
}

void WGILDelete(WordGrammarInfoList *list) {
  if (list == nullptr) return;
  WGILFlush(list);
  std::free(list);
}

void WGILFlush(WordGrammarInfoList *list) {
  if (list == nullptr) return;
  for (int k = 0; k < list->count; ++k) WGIDelete(list->items[k]);
  std::free(list->items);
  // The pointer and capacity are reset together, so the list can be filled again: the next growth
  // reallocates from null.
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
  std::free(list->grammar_string);
  list->grammar_string = nullptr;
  list->compression_scheme = WGIL_COMPRESSION_NONE;
  WGILUpdateProbabilitiesInfo(list);
}

WordGrammarInfoList *WGILClone(const WordGrammarInfoList *list) {
  if (list == nullptr) return nullptr;
  WordGrammarInfoList *clone = WGILNew();
  if (clone == nullptr) return nullptr;
  if (!reserve(clone, list->count)) {
    WGILDelete(clone);
    return nullptr;
  }
  for (int k = 0; k < list->count; ++k) {
    WordGrammarInfo *item = WGIClone(list->items[k]);
    if (item == nullptr) {
      WGILDelete(clone);
      return nullptr;
    }
    clone->items[clone->count++] = item;
  }
  // A missing grammar string is skipped, since WGILSetGrammarString refuses null and would look
  // like a failed copy.
  if (list->grammar_string != nullptr && !WGILSetGrammarString(clone, list->grammar_string)) {
    WGILDelete(clone);
    return nullptr;
  }
  clone->compression_scheme = list->compression_scheme;
  WGILUpdateProbabilitiesInfo(clone);
  return clone;
}

WordGrammarInfoList *WGILNewFromFile(const char *path) {
  WordGrammarInfoList *list = WGILNew();
  if (list != nullptr && !WGILLoadFromFile(list, path)) {
    WGILDelete(list);
    return nullptr;
  }
  return list;
}

// Replaces the list's contents. A path that can't be opened leaves the list as it was; a line that
// fails later returns 0 with the items read so far still in the list.
int WGILLoadFromFile(WordGrammarInfoList *list, const char *path) {
  if (list == nullptr || !IsRegularFilePath(path)) return 0;
  std::FILE *file = std::fopen(path, "r");
  if (file == nullptr) return 0;
  WGILFlush(list);
  std::string line;
  int ok = 1;
  bool in_grammar = false;
  while (ok && read_stripped_line(file, &line)) {
    // Blank lines carry no meaning, and WGILSaveToFile puts some around its markers.
    if (line.empty()) continue;
    if (line == kStartMarker) {
      in_grammar = true;
      break;
    }
    WordGrammarInfo *item = WGINew(nullptr);
    // WGILAddItem stores a clone, so this item is scratch and is deleted below whether or not it
    // was added.
    if (item == nullptr || !WGISetFromString(item, line.c_str()) || !WGILAddItem(list, item)) ok = 0;
    WGIDelete(item);
  }
  if (ok && in_grammar) {
    std::string grammar;
    bool ended = false;
    while (read_stripped_line(file, &line)) {
      if (line.empty()) continue;
      if (line == kEndMarker) {
        ended = true;
        break;
      }
      // Lines are joined without a separator, so ab and cd on two lines become abcd.
      grammar += line;
    }
    // A start marker without its end marker counts as a cut-off file.
    if (!ended) {
      ok = 0;
    } else if (!grammar.empty() && !WGILSetGrammarString(list, grammar.c_str())) {
      ok = 0;
    }
  }
  std::fclose(file);
  WGILUpdateProbabilitiesInfo(list);
  return ok;
}

// The file is opened for writing first, which empties it, so an item too long for the text buffer
// leaves a file with just the items before it.
int WGILSaveToFile(const WordGrammarInfoList *list, const char *path) {
  if (list == nullptr || path == nullptr) return 0;
  std::FILE *file = std::fopen(path, "w");
  if (file == nullptr) return 0;
  char text[kItemText];
  for (int k = 0; k < list->count; ++k) {
    if (!WGIConvertToString(list->items[k], text, kItemText)) {
      std::fclose(file);
      return 0;
    }
    std::fprintf(file, "%s\n", text);
  }
  // An empty grammar string is saved like a missing one, without markers.
  if (list->grammar_string != nullptr && list->grammar_string[0] != '\0') {
    std::fprintf(file, "\n%s\n", kStartMarker);
    std::fprintf(file, "\n%s\n", list->grammar_string);
    std::fprintf(file, "\n%s\n", kEndMarker);
  }
  // Read before fclose, after which the stream may not be used. The result of fclose counts too,
  // because buffered text may not reach the file until then.
  const bool written = !std::ferror(file);
  return std::fclose(file) == 0 && written ? 1 : 0;
}

int WGILGetNumItems(const WordGrammarInfoList *list) { return list != nullptr ? list->count : 0; }

// The new item goes before the first one with a greater name, hence after those with the same
// name. Adding b to a, b, b, c gives position 3 and moves one pointer; adding d finds no greater
// name and goes to the end.
int WGILAddItem(WordGrammarInfoList *list, const WordGrammarInfo *item) {
  if (list == nullptr || item == nullptr) return 0;
  if (!reserve(list, list->count + 1)) return 0;
  WordGrammarInfo *clone = WGIClone(item);
  if (clone == nullptr) return 0;
  int at = list->count;
  for (int k = 0; k < list->count; ++k) {
    if (WGICompare(&list->items[k], &clone) > 0) {
      at = k;
      break;
    }
  }
  std::memmove(list->items + at + 1, list->items + at,
               static_cast<std::size_t>(list->count - at) * sizeof(WordGrammarInfo *));
  list->items[at] = clone;
  list->count += 1;
  WGILUpdateProbabilitiesInfo(list);
  return 1;
}

// Matches by name alone and returns the first of several equal names; pronunciation, probability
// and NL command play no part.
int WGILFindItem(const WordGrammarInfoList *list, const WordGrammarInfo *item) {
  if (list == nullptr || item == nullptr) return -1;
  for (int k = 0; k < list->count; ++k) {
    if (WGICompare(&list->items[k], &item) == 0) return k;
  }
  return -1;
}

// The item stays the list's own. After changing its probability, call WGILUpdateProbabilitiesInfo,
// or the stored summary stays out of date.
WordGrammarInfo *WGILGetItem(const WordGrammarInfoList *list, int index) {
  if (list == nullptr || !index_is_valid(list, index, "WGILGetItem")) return nullptr;
  return list->items[index];
}

void WGILDeleteItem(WordGrammarInfoList *list, int index) {
  if (list == nullptr || !index_is_valid(list, index, "WGILDeleteItem")) return;
  remove_at(list, index);
  WGILUpdateProbabilitiesInfo(list);
}

int WGILDeleteAllMatchingItems(WordGrammarInfoList *list, const WordGrammarInfo *item) {
  if (list == nullptr || item == nullptr) return 0;
  int deleted = 0;
  for (int k = 0; k < list->count;) {
    const int order = WGICompare(&list->items[k], &item);
    // The items are sorted by name, so no match can follow the first greater one.
    if (order > 0) break;
    if (order == 0) {
      // The index stays put because the next item has just moved into this place.
      remove_at(list, k);
      ++deleted;
    } else {
      ++k;
    }
  }
  WGILUpdateProbabilitiesInfo(list);
  return deleted;
}

const char *WGILGetGrammarString(const WordGrammarInfoList *list) {
  return list != nullptr ? list->grammar_string : nullptr;
}

// The copy is made before the old string is freed, so the text may be the list's own grammar
// string. Null is refused; WGILFlush is what removes a string.
int WGILSetGrammarString(WordGrammarInfoList *list, const char *text) {
  if (list == nullptr || text == nullptr) return 0;
  char *copy = copy_plain(text);
  if (copy == nullptr) return 0;
  std::free(list->grammar_string);
  list->grammar_string = copy;
  return 1;
}

// With items present, the stored probability is the first item's even when the others differ, so
// it speaks for the whole list only when all_equal is 1. An empty list has all_equal 0 and
// probability -1.0.
void WGILUpdateProbabilitiesInfo(WordGrammarInfoList *list) {
  if (list == nullptr) return;
  if (list->count == 0) {
    list->all_equal = 0;
    list->probability = -1.0;
    return;
  }
  const double first = WGIGetProbability(list->items[0]);
  list->probability = first;
  list->all_equal = 1;
  for (int k = 1; k < list->count; ++k) {
    if (WGIGetProbability(list->items[k]) != first) {
      list->all_equal = 0;
      break;
    }
  }
}

int WGILAllProbabilitiesAreEqual(const WordGrammarInfoList *list) { return list != nullptr ? list->all_equal : 0; }

double WGILGetProbability(const WordGrammarInfoList *list) { return list != nullptr ? list->probability : 0.0; }

void WGILPrint(const WordGrammarInfoList *list, const char *label) {
  if (list == nullptr) return;
  if (label == nullptr) label = "";
  report_info(label, "\n");
  report_info(label, "This word grammar info list contains %d words\n    and uses the compression scheme %s\n",
              list->count, scheme_name(list->compression_scheme));
  char text[kItemText];
  for (int k = 0; k < list->count; ++k) {
    if (WGIConvertToString(list->items[k], text, kItemText)) {
      // Numbers shown here start at 1, while the index WGILGetItem takes starts at 0.
      report_info(label, "  %3d:  %s\n", k + 1, text);
    } else {
      // An item too long for the buffer is shown by its name alone, and the listing goes on.
      const char *name = WGIGetName(list->items[k]);
      report_info(label, "<Unable to convert %s WGI to string.\n", name != nullptr ? name : "<NULL>");
    }
  }
  report_info(label, "\n");
  report_info(label, "Grammar string:\n\n");
  const char *grammar = list->grammar_string;
  // Missing and empty grammar strings are printed as different words, since both would otherwise
  // look blank.
  report_info(label, "%s\n", grammar == nullptr ? "NULL" : (grammar[0] == '\0' ? "NULL_STRING" : grammar));
  report_info(label, "\n\n");
}
