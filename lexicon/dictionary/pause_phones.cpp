/*
 * Builds lists of phone names, answers questions about them, and uses such a list to mark the
 * nodes of a node array as pauses or rejects. A list starts in NewList and grows through Append,
 * whether its names come from a file or from the built-in set. When a step fails, the partial list
 * goes back to PauseFreePausePhones, so a caller gets a complete list or null, and owns what it
 * gets. Lookups are linear searches by exact name. The marking step only adds flags to nodes and
 * relies on PauseIsPausePhone to tell a pause model from a reject model.
 */
#include "lexicon/dictionary/pause_phones.h"

#include <cstdio>
#include <cstring>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/compile/null_skipping.h"
#include "lexicon/networks/symbol_table.h"
#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "PauseAccount";
constexpr int kGrowth = 10;
constexpr int kLineLimit = 255;

// The struct comes zeroed, so the count is 0 before the first name is stored. If the name array
// cannot be had, the struct is given back here, and the caller sees either both allocations or
// null.
PausePhones *NewList() {
  auto *list = static_cast<PausePhones *>(CALLOC(1, sizeof(PausePhones), kAccount));
  if (list == nullptr) return nullptr;
  list->names = static_cast<char **>(CALLOC(kGrowth, sizeof(char *), kAccount));
  if (list->names == nullptr) {
    FREE(list);
    return nullptr;
  }
  list->capacity = kGrowth;
  return list;
}

// Takes a length because the token in the line buffer is not terminated. Returns 0 when memory
// runs out; the count rises only once the copy exists, so the list can still be freed or read
// after a failure.
int Append(PausePhones *list, const char *name, std::size_t length) {
  if (list->count == list->capacity) {
    // A list full at 10 names moves to room for 20. The result goes to a separate pointer first,
    // so a failed growth leaves the old array in the list.
    const int grown = list->capacity + kGrowth;
    auto *names = static_cast<char **>(REALLOC(list->names, sizeof(char *) * static_cast<std::size_t>(grown), kAccount,
                                               sizeof(char *) * static_cast<std::size_t>(list->capacity)));
    if (names == nullptr) return 0;
    list->names = names;
    list->capacity = grown;
  }
  auto *copy = static_cast<char *>(MALLOC(length + 1, 1, kAccount));
  if (copy == nullptr) return 0;
  std::memcpy(copy, name, length);
  copy[length] = '\0';
  list->names[list->count++] = copy;
  return 1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

PausePhones *PauseSetPausePhones(const char *path) {
  const char *function = "PauseSetPausePhones";
  std::FILE *file = path != nullptr ? open_input_file(path) : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(function, "Cannot open Pause definitions file %s\n", path != nullptr ? path : "(null)");
    return nullptr;
  }
  PausePhones *list = NewList();
  bool failed = list == nullptr;
  char line[kLineLimit + 1];
  while (!failed && std::fgets(line, sizeof line, file) != nullptr) {
    const std::size_t length = std::strlen(line);
    // A line of 255 or more characters fills the buffer without its line feed. A last line that
    // simply lacks one also comes here, and the loop then meets the end of the file at once.
    if (length > 0 && line[length - 1] != '\n') {
      // The rest of an over-long line belongs to it, not to a line of its own.
      int c;
      while ((c = std::fgetc(file)) != EOF && c != '\n') {
      }
    }
    const char *start = line;
    while (*start != '\0' && IsBlank(*start)) ++start;
    const char *end = start;
    while (*end != '\0' && !IsBlank(*end)) ++end;
    // A blank line leaves both pointers at the terminator and adds nothing. A line such as "  sil
    // noise" gives just "sil".
    if (end == start) continue;
    failed = !Append(list, start, static_cast<std::size_t>(end - start));
  }
  // fgets returns null both at the end of the file and on a read error, so ferror is needed to
  // tell them apart.
  if (list != nullptr && (failed || std::ferror(file))) {
    report_nonfatal_error(function, "Error in Pause definitions file %s, line %d\n", path, list->count);
    failed = true;
  }
  std::fclose(file);
  // When NewList failed, the failed flag is already set and the count of the null list is not
  // read.
  if (failed || list->count == 0) {
    PauseFreePausePhones(list);
    return nullptr;
  }
  return list;
}

PausePhones *PauseOldDefaultPausePhones() {
  report_warning("PauseOldDefaultPausePhones", "Setting old default pauses.\n");
  PausePhones *list = NewList();
  if (list == nullptr) return nullptr;
  for (const char *name : {"-", "clk", "exh", "inh"}) {
    if (!Append(list, name, std::strlen(name))) {
      PauseFreePausePhones(list);
      return nullptr;
    }
  }
  return list;
}

int PauseGetNumPausePhones(const PausePhones *list) { return list != nullptr ? list->count : 0; }

const char *PauseGetPausePhone(const PausePhones *list, int i) {
  if (list == nullptr || i < 0 || i >= list->count) return nullptr;
  return list->names[i];
}

// Slots past the count were never filled and are not touched. The names go before the array that
// points to them.
void PauseFreePausePhones(PausePhones *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; ++i) FREE(list->names[i]);
  FREE(list->names);
  FREE(list);
}

// The comparison is case-sensitive. A null name counts as no pause phone, which the marking step
// below relies on for models without a name.
int PauseIsPausePhone(const char *name, const PausePhones *list) {
  if (name == nullptr || list == nullptr) return 0;
  for (int i = 0; i < list->count; ++i) {
    if (std::strcmp(list->names[i], name) == 0) return 1;
  }
  return 0;
}

int PauseSetPauseAndRejectFlagsForNodeArray(Nodes *set, NODE_ARRAY *array, const PausePhones *pause_phones,
                                            ModelNameFunction model_name, void *context) {
  const char *function = "PauseSetPauseAndRejectFlagsForNodeArray";
  const char *array_name = array != nullptr && array->name != nullptr ? array->name : "";
  int pauses = 0;
  int rejects = 0;
  // A null array starts the loop at -1, so no node is visited and the report shows zeros.
  for (int n = array != nullptr ? array->num_nodes - 1 : -1; n >= 0; --n) {
    NODE &node = array->nodes[n];
    if ((node.flags & NODE_LINK) != 0) continue;
    const char *word = NaGetNodeWord(&node, set != nullptr ? set->word_symbols : nullptr);
    // A node without a word name is reported and keeps its flags as they were; the rest of the
    // array is still marked.
    if (word == nullptr) {
      report_info(function, "Couldn't get node word name.\n");
      report_info(function, "Couldn't check pause or reject status of node %d in node array \"%s\".\n", n, array_name);
      continue;
    }
    if (IsPauseWord(word)) {
      node.flags |= NODE_PAUSE;
      ++pauses;
    }
    const std::size_t length = std::strlen(word);
    // The length test keeps the last-character index valid for an empty word. A node whose model
    // is 0 is neither flagged nor counted as a reject.
    if (length >= 1 && word[0] == '@' && word[length - 1] == '@' && node.model != 0) {
      // Without a callback the model is used as a symbol number, which must fit an int. A value
      // outside 1 .. INT32_MAX gets no name, and the node is then marked as a reject.
      const char *model = model_name != nullptr
                              ? model_name(set, node.model, context)
                              : (node.model > 0 && node.model <= INT32_MAX
                                     ? get_symbol_name(set->model_symbols, static_cast<int>(node.model))
                                     : nullptr);
      if (!PauseIsPausePhone(model, pause_phones)) {
        node.flags |= NODE_REJECT;
        ++rejects;
      }
    }
  }
  report_info(function, "marked %d pause phones, %d reject phones, for node array \"%s\".\n", pauses, rejects,
              array_name);
  return 1;
}
