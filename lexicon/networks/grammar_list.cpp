/*
 * Keeps an ordered, growable list of name strings. A list is created first, filled by appending,
 * read by index and finally freed. Each append stores its own copy of the name, so the caller's
 * string may go away, and freeing the list frees the copies with it. The slots below count are in
 * use; those up to capacity are spare.
 */
#include "lexicon/networks/grammar_list.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {
constexpr const char *kAccount = "grammar list";
}

GRAMMAR_LIST *NewGrammarList(int capacity) {
  if (capacity < 0) capacity = 0;
  auto *list = static_cast<GRAMMAR_LIST *>(CALLOC(1, sizeof(GRAMMAR_LIST), kAccount));
  if (list == nullptr) {
    report_nonfatal_error("NewGrammarList", "failed CALLOC for GRAMMAR_LIST\n");
    return nullptr;
  }
  // A capacity of zero leaves names null until the first append allocates it.
  if (capacity > 0) {
    list->names = static_cast<char **>(CALLOC(static_cast<std::size_t>(capacity), sizeof(char *), kAccount));
    if (list->names == nullptr) {
      report_nonfatal_error("NewGrammarList", "failed CALLOC for GRAMMAR_LIST\n");
      FREE(list);
      return nullptr;
    }
  }
  list->capacity = capacity;
  return list;
}

int AddToGrammarList(GRAMMAR_LIST *list, const char *name) {
  if (list == nullptr || name == nullptr) return 0;
  if (list->count >= list->capacity) {
    // The + 2 lets a list of capacity 0 grow at all: the sizes run 0, 2, 6, 14.
    const int grown = 2 * list->capacity + 2;
    auto *names = static_cast<char **>(REALLOC(list->names, sizeof(char *) * static_cast<std::size_t>(grown),
                                               kAccount, sizeof(char *) * static_cast<std::size_t>(list->capacity)));
    if (names == nullptr) {
      report_nonfatal_error("AddToGrammarList", "failed REALLOC of grammar-list\n");
      return 0;
    }
    list->names = names;
    list->capacity = grown;
  }
  const std::size_t length = std::strlen(name) + 1;
  char *copy = static_cast<char *>(MALLOC(length, 1, kAccount));
  std::memcpy(copy, name, length);
  list->names[list->count++] = copy;
  return 1;
}

const char *GrammarListGetWord(const GRAMMAR_LIST *list, int i) {
  // A null list counts as empty, so any index is out of range for it.
  const int count = list != nullptr ? list->count : 0;
  if (i < 0 || i >= count) report_fatal_error("GrammarListGetWord", "Index %d out of range %d..%d\n", i, 0, count - 1);
  return list->names[i];
}

void FreeGrammarList(GRAMMAR_LIST *list) {
  if (list == nullptr) return;
  for (int i = 0; i < list->count; ++i) FREE(list->names[i]);
  FREE(list->names);
  FREE(list);
}
