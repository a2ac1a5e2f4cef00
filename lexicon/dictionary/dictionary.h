#pragma once
// The pronunciation dictionary: a table from word name (case-sensitive) to its DictWord, which
// the dictionary owns. Filled from text dictionary files (with includes) or binary ones, merged
// or overridden into one another, checked against a word set, mapped through phone maps and
// given pause pronunciations.

#include <string>
#include <vector>

struct HASH_TABLE;
struct DictWord;
class WordSet;

struct Dictionary {
  HASH_TABLE *table;  // "dictionary hash": word name -> DictWord*
};

// Includes nest at most this deep below the top file.
inline constexpr int kMaxDictionaryIncludeLevels = 16;

Dictionary *DictionaryNew(int n);
void DictionaryFree(Dictionary *dictionary);
DictWord *DictionaryGetBinaryWordFromAscii(Dictionary *dictionary, const char *word);
// Merges the word's pronunciations into the dictionary's word of that name, or stores a copy.
// The caller keeps its word.
DictWord *DictionaryAddBinaryWord(Dictionary *dictionary, const DictWord *word);
int DictionaryAddAsciiWordAndPron(Dictionary *dictionary, const char *word, const char *pron);

// A new dictionary filled from the file; with a word set only its words are kept.
Dictionary *DictionaryNewFromFile(const char *path, WordSet *vocabulary);
// Reads the file into the dictionary at the given include level (0 for a top file); 1 or 0.
int ReadDictionaryFile(const char *path, Dictionary *dictionary, WordSet *vocabulary, int *include_level);
// Every word in table order; the paths "stdout" and "stderr" name those streams.
int DictionaryWriteAscii(Dictionary *dictionary, const char *path);

int DictionaryMerge(Dictionary *destination, Dictionary *source, WordSet *vocabulary);
// As merging, except that a word already in the destination takes the source's pronunciations.
int DictionaryOverride(Dictionary *destination, Dictionary *source, WordSet *vocabulary);
// Counts the vocabulary words that the dictionary lacks; writes them to the missing-words file
// when one is named and words are missing, and hands them (sorted) to *missing when asked.
int DictionaryCheckWords(Dictionary *dictionary, WordSet *vocabulary, const char *missing_words_file,
                         int *num_missing, std::vector<std::string> *missing);
int DictionaryApplyPhoneMap(Dictionary *dictionary, const char *phone_map_file);
// Gives "-pau-" one one-phone pronunciation per pause phone unless it has a pronunciation.
int DictionaryAddPausePronsIfNotPresent(Dictionary *dictionary, const char *const *pause_phones, int count);

// 1 when the whole word is present; otherwise its number of pieces when every piece is present,
// else 0.
int DictionaryGetNumWordPieces(Dictionary *dictionary, const char *word);
DictWord *DictionaryGetBinaryWordPieceFromAscii(Dictionary *dictionary, const char *word, int i);
