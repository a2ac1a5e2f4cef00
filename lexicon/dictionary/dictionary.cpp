/*
 * Fills a table of words from text or binary dictionary files, then merges, overrides, checks,
 * maps, writes or searches it. ReadDictionaryFile hands each line to process_line, which builds a
 * temporary word with one pronunciation and adds it to the table, or calls ReadDictionaryFile
 * again for an include; one include level counter is shared by the whole chain. Words enter the
 * table through DictionaryAddBinaryWord, which merges or copies, so callers still free their own
 * words while the table's words live until DictionaryFree. Operations on a whole table first take
 * a list of its words from table_words.
 */
#include "lexicon/dictionary/dictionary.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "lexicon/dictionary/dict_pron.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary_file.h"
#include "lexicon/dictionary/phone_map.h"
#include "lexicon/dictionary/word_pieces.h"
#include "lexicon/dictionary/word_set.h"
#include "utilities/cfile.h"
#include "utilities/hash_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

constexpr const char *kAccount = "pronunciation dictionary";
constexpr const char *kPauseWord = "-pau-";
// Here \b is the backspace character, so a backspace also ends a word.
constexpr const char *kTokenSeparators = " \t\r\n\b";
// ReadDictionaryLine refuses binary entries of more than 999 characters, so with this size an
// accepted entry fits along with its terminating NUL.
constexpr int kLineBuffer = 1024;
constexpr std::size_t kMaxWordName = 1024;
constexpr int kVocabularyWord = 1024;

using WordEntry = std::pair<const char *, DictWord *>;

// The words in table order. Collected first so that nothing walks a table while it grows.
std::vector<WordEntry> table_words(Dictionary *dictionary) {
  // The list borrows the table's keys and words; it must not be used once they are freed.
  std::vector<WordEntry> words;
  map_string_hash(
      [](const char *key, std::intptr_t value, void *argument) {
        static_cast<std::vector<WordEntry> *>(argument)->emplace_back(key, reinterpret_cast<DictWord *>(value));
        return 0;
      },
      dictionary->table, &words);
  return words;
}

// Lookup without the messages of the public getter: absence is an ordinary answer here.
DictWord *find_word(Dictionary *dictionary, const char *word) {
  // The flag, not the value, tells an absent word from a stored one.
  int found = 0;
  std::intptr_t value = get_string_hash(word, dictionary->table, &found);
  return found ? reinterpret_cast<DictWord *>(value) : nullptr;
}

// The line without its line end, for messages.
std::string printable(const char *line) {
  // Strips in a loop because ReadDictionaryLine adds a line feed of its own, so more than one line
  // end character may follow the text.
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Returns 1 even when the included file can't be read: a bad include costs a warning, and the
// including file goes on with its next line. Words taken from the included file before it failed
// stay in the dictionary.
int read_include(const char *line, const char *path, int line_number, Dictionary *dictionary, WordSet *vocabulary,
                 int *include_level) {
  // Tokenizing works on a copy, which leaves the caller's line as it was read.
  std::string copy(line);
  char *position = nullptr;
  tokenize_string(copy.data(), kTokenSeparators, &position);
  // The first call consumed the directive. This one adds quotes and angle brackets to the
  // separators so that they don't end up in the file name. The name is then used as written, not
  // taken relative to the including file.
  const char *included = tokenize_string(nullptr, " \t\r\n\b\"<>", &position);
  if (included == nullptr || !ReadDictionaryFile(included, dictionary, vocabulary, include_level)) {
    report_warning("ProcessDictionaryLine",
                   "Couldn't read dictionary \"%s\" included from line %d in dictionary \"%s\".\n",
                   included != nullptr ? included : "", line_number, path);
  }
  return 1;
}

// Returns 1 for a line that was added or deliberately skipped, and 0 for one that must stop the
// reading of this file.
int process_line(char *line, const char *path, int line_number, Dictionary *dictionary, WordSet *vocabulary,
                 int *include_level) {
  char *start = line + std::strspn(line, kTokenSeparators);
  // Blank lines and lines starting with ';' are skipped. Binary entries arrive here as text too,
  // so the same rules apply to their words.
  if (*start == '\0' || *start == ';') return 1;
  // Must come before the general '#' test below, which would drop the include with a warning.
  if (std::strncmp(start, "#include", 8) == 0) {
    return read_include(start, path, line_number, dictionary, vocabulary, include_level);
  }
  if (*start == '#') {
    report_warning("ProcessDictionaryLine", "Ignoring illegal directive: \"%s\" at line %d in dictionary \"%s\".\n",
                   printable(start).c_str(), line_number, path);
    return 1;
  }
  const std::string text = printable(start);
  const std::size_t word_length = std::strcspn(start, kTokenSeparators);
  const std::string word(start, word_length);
  // Filtering comes before the pronunciation is parsed, so a malformed pronunciation of an
  // unrequested word doesn't stop the load.
  if (vocabulary != nullptr && !vocabulary->SearchWord(word.c_str())) return 1;
  DictPron *pron = DictPronAsciiToBinary(start + word_length);
  if (pron == nullptr) {
    report_nonfatal_error("ProcessDictionaryLine",
                          "Couldn't get pronunciation from %dth line (\"%s\")\nin dictionary \"%s\".\n", line_number,
                          text.c_str(), path);
    return 0;
  }
  // The temporary word carries this line's single pronunciation. A word spread over several lines
  // gathers its pronunciations in the dictionary, where each add merges into the word already
  // there.
  DictWord *entry = DictWordNew(word.c_str(), 2);
  int ok = 1;
  if (entry == nullptr) {
    report_info("ProcessDictionaryLine", "Couldn't create binary word for word \"%s\".\n", word.c_str());
    ok = 0;
  } else if (DictWordAddBinaryPron(entry, pron) == nullptr) {
    report_info("ProcessDictionaryLine", "Couldn't set pronunciation from %dth line (\"%s\")\nin dictionary \"%s\".\n",
                line_number, text.c_str(), path);
    ok = 0;
  } else if (DictionaryAddBinaryWord(dictionary, entry) == nullptr) {
    report_info("ProcessDictionaryLine", "Couldn't add word \"%s\" to dictionary.\n", word.c_str());
    ok = 0;
  }
  // Both temporaries are released whether or not the add worked: the word took a copy of the
  // pronunciation, and the dictionary merged or copied the word.
  DictWordFree(entry);
  DictPronFree(pron);
  return ok;
}

// Shared body of DictionaryMerge and DictionaryOverride; function is the name shown in messages. A
// null source counts as nothing to merge and gives 1, while a null destination gives 0.
int merge_words(Dictionary *destination, Dictionary *source, WordSet *vocabulary, bool replace, const char *function) {
  if (destination == nullptr) {
    report_nonfatal_error(function, "NULL dictionary to merge into was input.\n");
    return 0;
  }
  if (source == nullptr) {
    report_warning(function, "NULL dictionary to merge from was input.\n");
    return 1;
  }
  // A dictionary already holds its own words; overriding it with itself would clear them.
  if (destination == source) return 1;
  // One failed word doesn't end the loop: the rest are still merged and the result becomes 0, so a
  // 0 can leave the destination partly changed.
  int ok = 1;
  for (const WordEntry &entry : table_words(source)) {
    if (vocabulary != nullptr && !vocabulary->SearchWord(entry.first)) continue;
    // The add below merges, so the old pronunciations have to go first. With A and B here and C in
    // the source, the word ends up with C alone; without this step it would have A, B and C.
    if (replace) DictWordClearProns(find_word(destination, entry.first));
    if (DictionaryAddBinaryWord(destination, entry.second) == nullptr) {
      report_info(function, "Couldn't merge word \"%s\".\n", entry.first);
      ok = 0;
    }
  }
  if (!ok) report_info(function, "An error occurred during the merge.\n");
  return ok;
}

}  // namespace

Dictionary *DictionaryNew(int n) {
  // Allocated with CALLOC, so it must be released through FREE in DictionaryFree, not with delete.
  auto *dictionary = static_cast<Dictionary *>(CALLOC(1, sizeof(Dictionary), kAccount));
  if (dictionary != nullptr) dictionary->table = make_string_hash("dictionary hash", n > 0 ? n : 0);
  if (dictionary == nullptr || dictionary->table == nullptr) {
    report_nonfatal_error("DictionaryNew", "Couldn't allocate dictionary struct.\n");
    FREE(dictionary);
    return nullptr;
  }
  return dictionary;
}

void DictionaryFree(Dictionary *dictionary) {
  if (dictionary == nullptr) return;
  // The words are reached through the table, so they are collected and freed before the table
  // goes.
  for (const WordEntry &entry : table_words(dictionary)) DictWordFree(entry.second);
  free_string_hash(dictionary->table);
  FREE(dictionary);
}

// Returns the dictionary's own word, not a copy: the caller must not free it, and later merges or
// phone maps show through it. An absent word gives null without a message.
DictWord *DictionaryGetBinaryWordFromAscii(Dictionary *dictionary, const char *word) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryGetBinaryWordFromAscii", "NULL input dictionary structure.\n");
    return nullptr;
  }
  if (word == nullptr) {
    report_nonfatal_error("DictionaryGetBinaryWordFromAscii", "NULL input word.\n");
    return nullptr;
  }
  return find_word(dictionary, word);
}

// Returns the word held by the dictionary, which stays its owner, or null on failure.
DictWord *DictionaryAddBinaryWord(Dictionary *dictionary, const DictWord *word) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryAddBinaryWord", "NULL dictionary input.\n");
    return nullptr;
  }
  if (word == nullptr) {
    report_nonfatal_error("DictionaryAddBinaryWord", "NULL word input.\n");
    return nullptr;
  }
  // The longest name accepted has 1023 characters; one of 1024 is refused.
  if (word->name == nullptr || std::strlen(word->name) >= kMaxWordName) {
    report_nonfatal_error("DictionaryAddBinaryWord", "Couldn't get source word name.\n");
    return nullptr;
  }
  if (DictWord *present = find_word(dictionary, word->name)) {
    if (!DictWordMerge(present, word)) {
      report_info("DictionaryAddBinaryWord", "Couldn't merge source pronunciations.\n");
      return nullptr;
    }
    return present;
  }
  DictWord *copy = DictWordCopy(word);
  if (copy == nullptr) {
    report_info("DictionaryAddBinaryWord", "Couldn't get copy binary word structure.\n");
    return nullptr;
  }
  // If the table doesn't take the copy, nothing else refers to it, so it is freed here.
  if (!put_string_hash(copy->name, reinterpret_cast<std::intptr_t>(copy), 1, dictionary->table)) {
    DictWordFree(copy);
    return nullptr;
  }
  return copy;
}

// Adds one pronunciation per call, through the same temporary word route as process_line.
// Repeating a call with a pronunciation the word already has succeeds and adds nothing.
int DictionaryAddAsciiWordAndPron(Dictionary *dictionary, const char *word, const char *pron_text) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryAddAsciiWordAndPron", "NULL dictionary structure input.\n");
    return 0;
  }
  if (word == nullptr) {
    report_nonfatal_error("DictionaryAddAsciiWordAndPron", "NULL word input.\n");
    return 0;
  }
  if (pron_text == nullptr) {
    report_nonfatal_error("DictionaryAddAsciiWordAndPron", "NULL pronunciation string input.\n");
    return 0;
  }
  DictWord *entry = DictWordNew(word, 2);
  if (entry == nullptr) {
    report_info("DictionaryAddAsciiWordAndPron", "Couldn't create binary word for \"%s\".\n", word);
    return 0;
  }
  DictPron *pron = DictPronAsciiToBinary(pron_text);
  int ok = 1;
  if (pron == nullptr) {
    report_info("DictionaryAddAsciiWordAndPron", "Couldn't get pronunciation structure.\n");
    ok = 0;
  } else if (DictWordAddBinaryPron(entry, pron) == nullptr) {
    report_info("DictionaryAddAsciiWordAndPron", "Couldn't set pronunciation \"%s\" for \"%s\".\n", pron_text, word);
    ok = 0;
  } else if (DictionaryAddBinaryWord(dictionary, entry) == nullptr) {
    report_info("DictionaryAddAsciiWordAndPron", "Couldn't add word \"%s\" to dictionary.\n", word);
    ok = 0;
  }
  DictPronFree(pron);
  DictWordFree(entry);
  return ok;
}

// Gives either a dictionary or null: if the top file fails partway, the words already read are
// discarded. A failed include is only a warning and doesn't make the load fail.
Dictionary *DictionaryNewFromFile(const char *path, WordSet *vocabulary) {
  Dictionary *dictionary = DictionaryNew(1000);
  if (dictionary == nullptr) {
    report_info("DictionaryNewFromFile", "Couldn't create empty Dictionary structure for loading file \"%s\".\n",
                path != nullptr ? path : "(null)");
    return nullptr;
  }
  int level = 0;
  if (!ReadDictionaryFile(path, dictionary, vocabulary, &level)) {
    DictionaryFree(dictionary);
    return nullptr;
  }
  return dictionary;
}

// Adds to whatever the dictionary already holds. On a 0, words from the lines before the failure
// remain, so a caller wanting all or nothing must discard the dictionary, as DictionaryNewFromFile
// does.
int ReadDictionaryFile(const char *path, Dictionary *dictionary, WordSet *vocabulary, int *include_level) {
  int top_level = 0;
  // Without a counter from the caller this is a top file, and the local one serves its includes.
  if (include_level == nullptr) include_level = &top_level;
  // The level is 0 for the top file, so levels 0 to 16 are read and 17 is refused. This also ends
  // include cycles: a file that includes itself once is read 17 times, the next attempt fails with
  // a warning, and the readings unwind.
  if (*include_level > kMaxDictionaryIncludeLevels) {
    report_nonfatal_error("ReadDictionaryFile", "Too many include levels! (%d max)\n", kMaxDictionaryIncludeLevels);
    return 0;
  }
  if (dictionary == nullptr || path == nullptr) {
    report_nonfatal_error("ReadDictionaryFile", "Couldn't read dictionary \"%s\".\n", path != nullptr ? path : "(null)");
    return 0;
  }
  // Stays null for a text dictionary; BinaryDictInfoFree accepts that at the end.
  BinaryDictInfo *info = nullptr;
  int is_binary = 0;
  CFile *file = OpenDictionaryFile(path, &info, &is_binary);
  if (file == nullptr) {
    report_nonfatal_error("ReadDictionaryFile", "Couldn't read dictionary \"%s\".\n", path);
    return 0;
  }
  report_info("ReadDictionaryFile", vocabulary != nullptr ? "reading REQUESTED pronunciations from %s\n"
                                                          : "reading ALL pronunciations from %s\n",
              path);
  *include_level += 1;
  int ok = 1;
  char line[kLineBuffer];
  int error = 0;
  // For a binary dictionary the number counts entries, not lines of the file.
  for (int number = 1; ok; ++number) {
    // Null means either the end of the file or a damaged binary entry; error tells them apart.
    if (ReadDictionaryLine(line, kLineBuffer, file, info, is_binary, &error) == nullptr) {
      if (error) {
        report_nonfatal_error("ReadDictionaryFile", "Couldn't process line %d in dictionary \"%s\".\n", number, path);
        ok = 0;
      }
      break;
    }
    if (!process_line(line, path, number, dictionary, vocabulary, include_level)) {
      report_nonfatal_error("ReadDictionaryFile", "Couldn't process line %d in dictionary \"%s\".\n", number, path);
      ok = 0;
    }
  }
  *include_level -= 1;
  CFileClose(file);
  BinaryDictInfoFree(info);
  return ok;
}

// A word that can't be written brings a warning and the remaining words are still tried.
int DictionaryWriteAscii(Dictionary *dictionary, const char *path) {
  if (dictionary == nullptr || path == nullptr) return 0;
  report_info("DictionaryWriteAscii", "%s\n", path);
  std::FILE *file = nullptr;
  // The standard streams belong to the whole process, so they are flushed below and not closed.
  const bool standard = std::strcmp(path, "stdout") == 0 || std::strcmp(path, "stderr") == 0;
  if (std::strcmp(path, "stdout") == 0) {
    file = stdout;
  } else if (std::strcmp(path, "stderr") == 0) {
    file = stderr;
  } else {
    file = std::fopen(path, "w");
  }
  if (file == nullptr) {
    report_nonfatal_error("DictionaryWriteAscii", "failed fopen(%s, %s)\n", path, "w");
    return 0;
  }
  for (const WordEntry &entry : table_words(dictionary)) {
    if (!DictWordWrite(entry.second, file)) {
      report_warning("DictionaryWriteAscii", "Couldn't write out word \"%s\".\n", entry.first);
    }
  }
  if (standard) {
    std::fflush(file);
    return 1;
  }
  // Closing writes out what is still buffered, so a full disk may show up only here.
  return std::fclose(file) == 0 ? 1 : 0;
}

int DictionaryMerge(Dictionary *destination, Dictionary *source, WordSet *vocabulary) {
  return merge_words(destination, source, vocabulary, false, "DictionaryMerge");
}

int DictionaryOverride(Dictionary *destination, Dictionary *source, WordSet *vocabulary) {
  return merge_words(destination, source, vocabulary, true, "DictionaryOverride");
}

// The result says whether the check ran, not whether words are missing: a completed check that
// finds gaps returns 1 with *num_missing above 0. If it breaks off, *num_missing holds the
// distinct words found missing so far and *missing stays empty.
int DictionaryCheckWords(Dictionary *dictionary, WordSet *vocabulary, const char *missing_words_file,
                         int *num_missing, std::vector<std::string> *missing) {
  if (num_missing == nullptr) {
    report_nonfatal_error("DictionaryCheckWords", "NULL value for num_missing_words was input.\n");
    return 0;
  }
  *num_missing = 0;
  if (missing != nullptr) missing->clear();
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryCheckWords", "NULL dictionary was input.\n");
    return 0;
  }
  if (vocabulary == nullptr) {
    report_warning("DictionaryCheckWords", "NULL vocabulary was input, so there is nothing to check.\n");
    return 1;
  }
  std::vector<std::string> absent;
  int ok = 1;
  char word[kVocabularyWord];
  const int count = vocabulary->GetNumWords();
  for (int k = 0; k < count; ++k) {
    if (!vocabulary->GetWordN(k, word)) {
      report_nonfatal_error("DictionaryCheckWords", "Unable to get %dth word from vocabulary.\n", k);
      ok = 0;
      break;
    }
    if (find_word(dictionary, word) == nullptr) absent.emplace_back(word);
  }
  // std::unique drops only neighbouring duplicates, so sorting has to come first: "b", "a", "b"
  // becomes "a", "b" and counts as 2.
  std::sort(absent.begin(), absent.end());
  absent.erase(std::unique(absent.begin(), absent.end()), absent.end());
  // With nothing missing the file isn't opened, so one left from an earlier run keeps its
  // contents.
  if (ok && !absent.empty() && missing_words_file != nullptr) {
    std::FILE *file = std::fopen(missing_words_file, "w");
    if (file == nullptr) report_nonfatal_error("DictionaryCheckWords", "failed fopen(%s, %s)\n", missing_words_file, "w");
    bool written = file != nullptr;
    // Stops at the first failed write; the file is still closed below, and a failed close counts
    // as a failed write.
    for (std::size_t k = 0; written && k < absent.size(); ++k) written = std::fprintf(file, "%s\n", absent[k].c_str()) >= 0;
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) {
      report_info("DictionaryCheckWords", "Couldn't write missing words file.\n");
      ok = 0;
    }
  }
  *num_missing = static_cast<int>(absent.size());
  // Moving empties the local list, so the count has to be taken before this.
  if (ok && missing != nullptr) *missing = std::move(absent);
  return ok;
}

// Changes the words in place. A word that fails makes the result 0, but the others are still
// mapped, so a 0 can leave the dictionary partly mapped.
int DictionaryApplyPhoneMap(Dictionary *dictionary, const char *phone_map_file) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryApplyPhoneMap", "NULL dictionary was input.\n");
    return 0;
  }
  DictPhoneMap *map = DictPhoneMapNewFromFile(phone_map_file);
  if (map == nullptr) {
    report_info("DictionaryApplyPhoneMap", "Couldn't create phone map from file.\n");
    return 0;
  }
  int ok = 1;
  for (const WordEntry &entry : table_words(dictionary)) {
    if (!DictWordApplyPhoneMap(entry.second, map)) ok = 0;
  }
  DictPhoneMapFree(map);
  if (!ok) report_info("DictionaryApplyPhoneMap", "An error occurred during the mapping.\n");
  return ok;
}

int DictionaryAddPausePronsIfNotPresent(Dictionary *dictionary, const char *const *pause_phones, int count) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryAddPausePronsIfNotPresent", "NULL dictionary was input.\n");
    return 0;
  }
  const DictWord *pause = find_word(dictionary, kPauseWord);
  // A pause word that exists without pronunciations counts as missing and gets the defaults.
  if (pause != nullptr && pause->num_prons > 0) return 1;
  if (pause_phones == nullptr || count <= 0) {
    report_warning("DictionaryAddPausePronsIfNotPresent",
                   "No pause phones are present in dictionaries, and \nno default pronunciations for pause have been "
                   "specified.\n");
    return 0;
  }
  for (int k = 0; k < count; ++k) {
    // The first phone that fails ends the loop, and those added before it stay. A phone listed
    // twice gives one pronunciation, since adding skips identical ones.
    if (pause_phones[k] == nullptr || !DictionaryAddAsciiWordAndPron(dictionary, kPauseWord, pause_phones[k])) {
      report_warning("DictionaryAddPausePronsIfNotPresent", "Couldn't add pause pron \"%s\".\n",
                     pause_phones[k] != nullptr ? pause_phones[k] : "");
      return 0;
    }
  }
  return 1;
}

int DictionaryGetNumWordPieces(Dictionary *dictionary, const char *word) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryGetNumWordPieces", "NULL input dictionary structure.\n");
    return 0;
  }
  if (word == nullptr) {
    report_nonfatal_error("DictionaryGetNumWordPieces", "NULL input word.\n");
    return 0;
  }
  // A whole-word entry wins over splitting, even if the pieces are present too.
  if (find_word(dictionary, word) != nullptr) return 1;
  std::vector<std::string> pieces;
  const int n = DictUtilsSplitWord(word, &pieces, -1);
  // One absent piece makes the result 0, so a positive result n means that
  // DictionaryGetBinaryWordPieceFromAscii finds a word for every i from 0 to n - 1.
  for (const std::string &piece : pieces) {
    if (find_word(dictionary, piece.c_str()) == nullptr) return 0;
  }
  return n;
}

// Splits and looks up as DictionaryGetNumWordPieces does, so call that first and ask only for
// indexes below its result. The word returned belongs to the dictionary.
DictWord *DictionaryGetBinaryWordPieceFromAscii(Dictionary *dictionary, const char *word, int i) {
  if (dictionary == nullptr) {
    report_nonfatal_error("DictionaryGetBinaryWordPieceFromAscii", "NULL input dictionary structure.\n");
    return nullptr;
  }
  if (word == nullptr) {
    report_nonfatal_error("DictionaryGetBinaryWordPieceFromAscii", "NULL input word.\n");
    return nullptr;
  }
  if (i < 0) {
    report_nonfatal_error("DictionaryGetBinaryWordPieceFromAscii", "Invalid value for word piece number (%d).\n", i);
    return nullptr;
  }
  if (DictWord *whole = find_word(dictionary, word)) {
    if (i > 0) {
      report_nonfatal_error("DictionaryGetBinaryWordPieceFromAscii", "Requested word piece number (%d) invalid.\n", i);
    }
    return whole;
  }
  std::vector<std::string> pieces;
  const int n = DictUtilsSplitWord(word, &pieces, -1);
  // Indexes start at 0: with 3 pieces, 2 is the last one accepted.
  if (i >= n) {
    report_nonfatal_error("DictionaryGetBinaryWordPieceFromAscii", "Requested word piece number (%d) invalid.\n", i);
    return nullptr;
  }
  // A piece the dictionary lacks gives null without a message, unlike an index out of range.
  return find_word(dictionary, pieces[static_cast<std::size_t>(i)].c_str());
}
