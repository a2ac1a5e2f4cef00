/*
 * Keeps a word list as an array of pointers into a block buffer that holds the texts. Adding a
 * word appends a pointer and clears the sorted flag; counting, lookup, deletion and printing first
 * go through sort_vocabulary, which sorts and drops duplicates, so a run of additions pays for one
 * sort. A position obtained before an addition may therefore name a different word afterwards.
 * Reading a file gives either the whole list or null.
 */
#include "lexicon/dictionary/vocabulary.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "utilities/input_file.h"
#include "utilities/lbuf.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr int kWordBlockSize = 4096;
constexpr int kDoublingLimit = 10000;
constexpr int kReadCapacity = 1000;

bool word_less(const char *a, const char *b) {
  // strcmp compares as unsigned characters.
  return std::strcmp(a, b) < 0;
}

void sort_vocabulary(Vocabulary *v) {
  if (v->sorted) return;
  if (v->count >= 2) {
    std::sort(v->index, v->index + v->count, word_less);
    // Equal words are neighbours after the sort, so one pass squeezes them out in place. kept is
    // the length of the unique prefix: for a, a, b it stays 1 at the second a, then b moves to
    // slot 1 and the count becomes 2.
    int kept = 1;
    for (int i = 1; i < v->count; ++i)
      if (std::strcmp(v->index[i], v->index[kept - 1]) != 0) v->index[kept++] = v->index[i];
    v->count = kept;
  }
  v->sorted = 1;
}

bool missing(const Vocabulary *v, const char *function) {
  if (v != nullptr) return false;
  report_nonfatal_error(function, "NULL Vocabulary input.\n");
  return true;
}

// The slots that a full index of `capacity` grows to; 0 when that does not fit an int.
int grown_capacity(int capacity) {
  // From 1000 slots the sizes run 2000, 4000, 8000, 16000, 26000. Doubling cannot overflow, since
  // the capacity is below 10000 here.
  if (capacity < kDoublingLimit) return capacity * 2;
  return capacity <= INT_MAX - kDoublingLimit ? capacity + kDoublingLimit : 0;
}

}  // namespace

Vocabulary *VocabularyCreate(int capacity) {
  constexpr const char *kFunction = "VocabularyCreate";
  // At least one slot is needed for growth to work: a capacity of 0 would double to 0.
  if (capacity < 1) capacity = 1;
  int ok = 0;
  Vocabulary *v = static_cast<Vocabulary *>(MemCalloc(1, sizeof(Vocabulary), VOCABULARY_ACCOUNT, &ok));
  if (!ok || v == nullptr) {
    report_nonfatal_error(kFunction, "failed CALLOC(%d, %d, %s)\n", 1, static_cast<int>(sizeof(Vocabulary)),
                          VOCABULARY_ACCOUNT);
    return nullptr;
  }
  v->words = new_lbuf(VOCABULARY_ACCOUNT);
  if (v->words == nullptr) {
    report_nonfatal_error(kFunction, "Unable to create lbuf.\n");
    FREE(v);
    return nullptr;
  }
  set_lbuf_block_size(v->words, kWordBlockSize);
  v->index = static_cast<char **>(
      MemCalloc(static_cast<std::size_t>(capacity), sizeof(char *), VOCABULARY_ACCOUNT, &ok));
  if (!ok || v->index == nullptr) {
    report_nonfatal_error(kFunction, "Failed CALLOC(%d, %d, %s).\n", capacity, 4, VOCABULARY_ACCOUNT);
    free_lbuf(v->words);
    FREE(v);
    return nullptr;
  }
  v->capacity = capacity;
  // An empty list is already in order; the zeroed allocation has set the count to 0.
  v->sorted = 1;
  return v;
}

// The texts go with the block buffer, so pointers handed out by VocabularyGetWord end here too.
void VocabularyFree(Vocabulary *v) {
  if (missing(v, "VocabularyFree")) return;
  FREE(v->index);
  free_lbuf(v->words);
  FREE(v);
}

int VocabularyAddWord(Vocabulary *v, const char *word) {
  constexpr const char *kFunction = "VocabularyAddWord";
  if (missing(v, kFunction) || word == nullptr) return 0;
  const std::size_t length = std::strlen(word);
  // The limit includes the terminator: 1023 characters pass and 1024 are refused.
  // VocabularyGetWordN relies on this when it copies without a size check.
  if (length >= static_cast<std::size_t>(kVocabularyMaxWordLength)) {
    report_nonfatal_error(kFunction, "Length %d of word \"%s\" exceeds max.\n",
                          length > INT_MAX ? INT_MAX : static_cast<int>(length), word);
    return 0;
  }
  // Room is made before the text is copied, so a failure in either step leaves the count and the
  // words already listed as they were.
  if (v->count >= v->capacity) {
    const int grown = grown_capacity(v->capacity);
    int ok = 0;
    char **index = grown == 0 ? nullptr
                              : static_cast<char **>(MemRealloc(v->index, sizeof(char *) * static_cast<std::size_t>(grown),
                                                                VOCABULARY_ACCOUNT,
                                                                sizeof(char *) * static_cast<std::size_t>(v->capacity), &ok));
    if (grown == 0 || !ok || index == nullptr) {
      report_nonfatal_error(kFunction, "Couldn't resize Vocabulary to %d words.\n", grown);
      return 0;
    }
    v->index = index;
    v->capacity = grown;
  }
  char *copy = strdup_in_lbuf(v->words, word);
  if (copy == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't add word \"%s\" to lbuf.\n", word);
    return 0;
  }
  v->index[v->count++] = copy;
  // Cleared even for a word that is already present, because duplicates are found only by the next
  // sort.
  v->sorted = 0;
  return 1;
}

int VocabularyGetNumWords(Vocabulary *v) {
  if (missing(v, "VocabularyGetNumWords")) return -1;
  sort_vocabulary(v);
  return v->count;
}

int VocabularyGetWordN(Vocabulary *v, int i, char *buffer) {
  if (buffer != nullptr) buffer[0] = '\0';
  if (missing(v, "VocabularyGetWordN") || buffer == nullptr) return 0;
  sort_vocabulary(v);
  if (i < 0 || i >= v->count) return 0;
  // Every stored word is shorter than the buffer.
  std::memcpy(buffer, v->index[i], std::strlen(v->index[i]) + 1);
  return 1;
}

const char *VocabularyGetWord(Vocabulary *v, const char *word) {
  if (missing(v, "VocabularyGetWord") || word == nullptr) return nullptr;
  sort_vocabulary(v);
  char **end = v->index + v->count;
  // The search must use the same comparison as the sort. The result equals end for an empty list
  // or a word past the last one, so that is tested before the pointer is followed.
  char **at = std::lower_bound(v->index, end, word, word_less);
  return at != end && std::strcmp(*at, word) == 0 ? *at : nullptr;
}

int VocabularySearchWord(Vocabulary *v, const char *word) {
  if (missing(v, "VocabularySearchWord")) return 0;
  return VocabularyGetWord(v, word) != nullptr ? 1 : 0;
}

int VocabularyDeleteWord(Vocabulary *v, int i) {
  constexpr const char *kFunction = "VocabularyDeleteWord";
  if (missing(v, kFunction)) return 0;
  sort_vocabulary(v);
  if (i < 0 || i >= v->count) {
    report_nonfatal_error(kFunction, "Word_index is invalid (%d).\n", i);
    return 0;
  }
  // For the last word this moves zero bytes. Removal keeps the order and uniqueness, so the sorted
  // flag stays set. Later words shift down, so a loop that deletes several positions must run from
  // high to low.
  std::memmove(v->index + i, v->index + i + 1, sizeof(char *) * static_cast<std::size_t>(v->count - i - 1));
  --v->count;
  return 1;
}

int VocabularyMerge(Vocabulary *destination, Vocabulary *source) {
  constexpr const char *kFunction = "VocabularyMerge";
  if (destination == nullptr) {
    report_nonfatal_error(kFunction, "NULL destination Vocabulary input.\n");
    return 0;
  }
  if (source == nullptr) {
    report_nonfatal_error(kFunction, "NULL source Vocabulary input.\n");
    return 0;
  }
  // Counted first: merging a vocabulary into itself appends each word once.
  const int n = source->count;
  for (int i = 0; i < n; ++i) {
    // source->index is read anew on each turn, because in a self-merge the addition may reallocate
    // it. The text it points to lies in the block buffer and does not move. After a failure the
    // words added so far remain.
    if (!VocabularyAddWord(destination, source->index[i])) {
      report_nonfatal_error(kFunction, "Couldn't add word to destination list.\n");
      return 0;
    }
  }
  return 1;
}

void VocabularyPrint(std::FILE *stream, Vocabulary *v) {
  if (missing(v, "VocabularyPrint") || stream == nullptr) return;
  sort_vocabulary(v);
  for (int i = 0; i < v->count; ++i) std::fprintf(stream, "%s\n", v->index[i]);
}

int VocabularyWrite(Vocabulary *v, const char *path) {
  constexpr const char *kFunction = "VocabularyWrite";
  // Tested before the file is opened, since mode "w" would already have emptied an existing file.
  if (missing(v, kFunction)) return 0;
  std::FILE *file = path != nullptr ? std::fopen(path, "w") : nullptr;
  if (file == nullptr) {
    report_nonfatal_error(kFunction, "failed fopen(%s, %s)\n", path != nullptr ? path : "(null)", "w");
    return 0;
  }
  VocabularyPrint(file, v);
  const bool written = std::ferror(file) == 0;
  // Closing flushes buffered output and can fail by itself, so both results count. fclose stands
  // first in the condition so that the file is closed even after a write error.
  return std::fclose(file) == 0 && written ? 1 : 0;
}

Vocabulary *VocabularyRead(const char *path) {
  constexpr const char *kFunction = "VocabularyRead";
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error(kFunction, "failed fopen(%s, %s)\n", path != nullptr ? path : "(null)", "r");
    return nullptr;
  }
  Vocabulary *v = VocabularyCreate(kReadCapacity);
  if (v == nullptr) {
    std::fclose(file);
    return nullptr;
  }
  int read = 0;
  bool ok = true;
  std::string word;
  // A word too long for the vocabulary is refused rather than split.
  for (int c = std::fgetc(file);; c = std::fgetc(file)) {
    // End of file counts as a separator, so a last word without a line feed is still stored before
    // the loop ends.
    const bool separator = c == EOF || c == ' ' || c == '\t' || c == '\n' || c == '\r';
    // A run of 5000 characters is held as its first 1024, which is just long enough for
    // VocabularyAddWord to refuse it.
    if (!separator) {
      // Past the longest word the rest cannot matter: the word is refused as it stands.
      if (word.size() < static_cast<std::size_t>(kVocabularyMaxWordLength)) word.push_back(static_cast<char>(c));
      continue;
    }
    if (!word.empty()) {
      // A NUL inside a word would cut it short: such a file is not a vocabulary.
      const bool has_nul = word.find('\0') != std::string::npos;
      if (has_nul) report_nonfatal_error(kFunction, "Couldn't add word \"%s\" from file %s.\n", word.c_str(), path);
      if (has_nul || !VocabularyAddWord(v, word.c_str())) {
        ok = false;
        break;
      }
      // Counts occurrences, so the reported number can exceed the number of distinct words.
      ++read;
      word.clear();
    }
    if (c == EOF) break;
  }
  std::fclose(file);
  if (!ok) {
    VocabularyFree(v);
    return nullptr;
  }
  report_info(kFunction, "read %d vocabulary words from file %s.\n", read, path);
  return v;
}
