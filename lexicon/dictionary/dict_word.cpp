/*
 * Keeps the pronunciations of one word as a growing array of private copies, in the order they
 * were added. DictWordCopy and DictWordMerge both add through DictWordAddBinaryPron, which refuses
 * duplicates, and DictWordApplyPhoneMap drops duplicates that a mapping creates. Slots from
 * num_prons up to capacity are kept null. Pointers handed out for a pronunciation still belong to
 * the word and last only until it is removed, cleared or freed.
 */
#include "lexicon/dictionary/dict_word.h"

#include <cstring>

#include "lexicon/dictionary/dict_pron.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "pronunciation dictionary";
// Limit for one pronunciation's text in DictWordWrite, terminator included, so at most 1023
// characters.
constexpr int kWriteBuffer = 1024;

// Twice the capacity while it is below 4, then 4 more.
int grown_capacity(int capacity) {
  if (capacity < 1) return 1;
  return capacity < 4 ? capacity * 2 : capacity + 4;
}

// Closes the gap so the order is kept. With 4 pronunciations and i at 1, two pointers move down
// and slot 3, now past the end, is set to null. The index must be below num_prons.
void remove_pron(DictWord *word, int i) {
  DictPronFree(word->prons[i]);
  std::memmove(word->prons + i, word->prons + i + 1,
               static_cast<std::size_t>(word->num_prons - i - 1) * sizeof(DictPron *));
  word->num_prons -= 1;
  word->prons[word->num_prons] = nullptr;
}

}  // namespace

// A capacity below 1 is raised to 1, so there is always a slot array to allocate. The name is
// duplicated, and the word owns that copy.
DictWord *DictWordNew(const char *name, int capacity) {
  if (capacity < 1) capacity = 1;
  auto *word = static_cast<DictWord *>(CALLOC(1, sizeof(DictWord), kAccount));
  if (word == nullptr) {
    report_nonfatal_error("DictWordNew", "Couldn't allocate word struct.\n");
    report_info("DictWordNew", "Couldn't create binary word .\n");
    return nullptr;
  }
  word->prons = static_cast<DictPron **>(CALLOC(static_cast<std::size_t>(capacity), sizeof(DictPron *), kAccount));
  if (word->prons == nullptr) {
    report_nonfatal_error("DictWordNew", "Couldn't allocate prons list.\n");
    report_info("DictWordNew", "Couldn't create binary word .\n");
    FREE(word);
    return nullptr;
  }
  word->capacity = capacity;
  word->name = STRDUP(name);
  return word;
}

void DictWordFree(DictWord *word) {
  if (word == nullptr) return;
  DictWordClearProns(word);
  FREE(word->prons);
  FREE(word->name);
  FREE(word);
}

// A deep copy with the same capacity, so adding the pronunciations does not have to grow the
// array. A failure part way frees the unfinished copy.
DictWord *DictWordCopy(const DictWord *word) {
  if (word == nullptr) return nullptr;
  DictWord *copy = DictWordNew(word->name, word->capacity);
  if (copy == nullptr) {
    report_info("DictWordCopy", "Couldn't allocate new binary word.\n");
    return nullptr;
  }
  for (int k = 0; k < word->num_prons; ++k) {
    if (DictWordAddBinaryPron(copy, word->prons[k]) == nullptr) {
      report_info("DictWordCopy", "Couldn't copy pronunciations.\n");
      DictWordFree(copy);
      return nullptr;
    }
  }
  return copy;
}

// Frees the pronunciations but keeps the array and its capacity, so the word can be filled again.
void DictWordClearProns(DictWord *word) {
  if (word == nullptr) return;
  for (int k = 0; k < word->num_prons; ++k) {
    DictPronFree(word->prons[k]);
    word->prons[k] = nullptr;
  }
  word->num_prons = 0;
}

// Returns the word's own entry, which is either a new copy or the identical one already there. The
// input stays with the caller, and a null result means failure, never a duplicate.
DictPron *DictWordAddBinaryPron(DictWord *word, const DictPron *pron) {
  if (word == nullptr) {
    report_nonfatal_error("DictWordAddBinaryPron", "NULL word input.\n");
    return nullptr;
  }
  if (pron == nullptr) {
    report_nonfatal_error("DictWordAddBinaryPron", "NULL pron input.\n");
    return nullptr;
  }
  for (int k = 0; k < word->num_prons; ++k) {
    if (DictPronsAreIdentical(word->prons[k], pron)) return word->prons[k];
  }
  if (word->num_prons >= word->capacity) {
    const int capacity = grown_capacity(word->capacity);
    auto *prons = static_cast<DictPron **>(
        REALLOC(word->prons, static_cast<std::size_t>(capacity) * sizeof(DictPron *), kAccount,
                static_cast<std::size_t>(word->capacity) * sizeof(DictPron *)));
    if (prons == nullptr) {
      report_nonfatal_error("DictWordAddBinaryPron", "Couldn't resize DictPron array for word \"%s\".\n",
                            word->name != nullptr ? word->name : "");
      // A failed growth empties the word: its earlier pronunciations are freed, and the count and
      // capacity become 0 together with the null array, so the fields still agree.
      DictWordClearProns(word);
      FREE(word->prons);
      word->prons = nullptr;
      word->capacity = 0;
      return nullptr;
    }
    // REALLOC is not relied on to clear the added slots; this keeps the unused ones null.
    std::memset(prons + word->capacity, 0, static_cast<std::size_t>(capacity - word->capacity) * sizeof(DictPron *));
    word->prons = prons;
    word->capacity = capacity;
  }
  DictPron *copy = DictPronCopy(pron);
  if (copy == nullptr) {
    report_nonfatal_error("DictWordAddBinaryPron", "Couldn't copy pron.\n");
    return nullptr;
  }
  word->prons[word->num_prons++] = copy;
  return copy;
}

int DictWordGetNumProns(const DictWord *word) {
  if (word == nullptr) {
    report_nonfatal_error("DictWordGetNumProns", "NULL input word structure.\n");
    return 0;
  }
  return word->num_prons;
}

DictPron *DictWordGetBinaryPron(const DictWord *word, int i) {
  if (word == nullptr) {
    report_nonfatal_error("DictWordGetBinaryPron", "NULL input word structure.\n");
    return nullptr;
  }
  if (i < 0 || i >= word->num_prons) {
    report_nonfatal_error("DictWordGetBinaryPron", "Invalid pronunciation index %d for word \"%s\" (%d prons).\n", i,
                          word->name != nullptr ? word->name : "", word->num_prons);
    return nullptr;
  }
  return word->prons[i];
}

// An index out of range is reported by DictWordGetBinaryPron, so only a failed conversion gets a
// message here.
int DictWordGetAsciiPron(const DictWord *word, int i, char *buffer, int size) {
  const DictPron *pron = DictWordGetBinaryPron(word, i);
  if (pron == nullptr) return 0;
  if (!DictPronBinaryToAscii(pron, buffer, size)) {
    report_nonfatal_error("DictWordGetAsciiPron", "Couldn't get ascii string for %dth pron for word \"%s\".\n", i,
                          word->name != nullptr ? word->name : "");
    return 0;
  }
  return 1;
}

int DictionaryGetAsciiWord(const DictWord *word, char *buffer, int size) {
  if (word == nullptr || word->name == nullptr) {
    report_nonfatal_error("DictionaryGetAsciiWord", "NULL input word structure.\n");
    return 0;
  }
  const std::size_t length = std::strlen(word->name);
  // The terminator needs room too: a name of 5 characters fits a buffer of 6 but not one of 5.
  if (buffer == nullptr || size < 1 || length >= static_cast<std::size_t>(size)) {
    report_nonfatal_error("DictionaryGetAsciiWord", "Output buffer too short to copy word \"%s\" into.\n", word->name);
    return 0;
  }
  std::memcpy(buffer, word->name, length + 1);
  return 1;
}

// Adds the source's pronunciations to the destination and leaves the source unchanged. A null
// source counts as nothing to merge, and this is tested first, so it succeeds even when the
// destination is null.
int DictWordMerge(DictWord *destination, const DictWord *source) {
  if (source == nullptr) {
    report_warning("DictWordMerge", "NULL source word input.\n");
    return 1;
  }
  if (destination == nullptr) {
    report_nonfatal_error("DictWordMerge", "NULL destination word input.\n");
    return 0;
  }
  if (destination->name == nullptr) report_warning("DictWordMerge", "Merging into word with NULL name.\n");
  if (source->name == nullptr) report_warning("DictWordMerge", "Merging from word with NULL name.\n");
  // Differing names bring a warning only; the merge goes ahead and the destination keeps its name.
  if (destination->name != nullptr && source->name != nullptr && std::strcmp(destination->name, source->name) != 0) {
    report_warning("DictWordMerge", "Merging prons for unlike words: source=\"%s\", dest=\"%s\".\n", source->name,
                   destination->name);
  }
  for (int k = 0; k < source->num_prons; ++k) {
    if (DictWordAddBinaryPron(destination, source->prons[k]) == nullptr) {
      report_info("DictWordMerge", "Couldn't merge %dth pronunciation.\n", k);
      return 0;
    }
  }
  return 1;
}

// Writes one line per pronunciation, repeating the word each time. A failure makes the result 0
// but the remaining lines are still tried, so the file may hold part of the word.
int DictWordWrite(const DictWord *word, std::FILE *file) {
  if (word == nullptr || file == nullptr) return 0;
  int result = 1;
  char text[kWriteBuffer];
  for (int k = 0; k < word->num_prons; ++k) {
    if (!DictPronBinaryToAscii(word->prons[k], text, kWriteBuffer)) {
      report_warning("DictWordWrite",
                     "Couldn't get string for %dth pronunciation of word \"%s\". Continuing without writing.\n", k,
                     word->name != nullptr ? word->name : "");
      result = 0;
      continue;
    }
    if (std::fprintf(file, "%s %s\n", word->name != nullptr ? word->name : "", text) < 0) result = 0;
  }
  return result;
}

int DictWordApplyPhoneMap(DictWord *word, DictPhoneMap *map) {
  if (word == nullptr) {
    report_nonfatal_error("DictWordApplyPhoneMap", "NULL binary word was input.\n");
    return 0;
  }
  // Goes from the end down, so a removal at or above k shifts only entries that have been handled
  // already. After a failure the entries above k stay mapped.
  for (int k = word->num_prons - 1; k >= 0; --k) {
    int changed = 0;
    if (!DictPronApplyPhoneMap(word->prons[k], map, &changed)) {
      report_info("DictWordApplyPhoneMap", "Couldn't apply phone mapping to %dth pron.\n", k);
      return 0;
    }
    // An unchanged pronunciation needs no comparison, since the mapping has given it no new
    // likeness.
    if (!changed) continue;
    for (int other = 0; other < word->num_prons; ++other) {
      if (other == k || !DictPronsAreIdentical(word->prons[other], word->prons[k])) continue;
      // The later of the two goes. With B mapped to A, the list A, B loses entry 1 when k is 1,
      // and the list B, A loses entry 1 when k is 0; a single A remains both times.
      remove_pron(word, other > k ? other : k);
      break;
    }
  }
  return 1;
}
