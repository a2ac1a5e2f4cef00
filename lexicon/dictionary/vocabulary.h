#pragma once
// A set of words kept as a sorted list without duplicates. Words are appended freely; the list is
// sorted and made unique the first time it is read after a change, so indices always refer to the
// sorted order. Words are compared byte by byte as unsigned characters. Texts live in a block
// buffer and stay in place until the vocabulary is freed (a deleted word's text included).
//
// Every refusal is a NON-FATAL error; an operation on a missing vocabulary reports
// "NULL Vocabulary input.\n" and gives 0, -1 or null.

#include <cstdio>

struct LBUF;

inline constexpr const char *VOCABULARY_ACCOUNT = "Vocabulary data structure";
// A word is shorter than this, so a buffer of this size holds any word.
inline constexpr int kVocabularyMaxWordLength = 1024;

class Vocabulary {
 public:
  int count;       // words in the index (duplicates included until the next sort)
  int capacity;    // slots of the index
  char **index;    // the words
  LBUF *words;     // their texts, in blocks of 4096 bytes
  int sorted;      // 1 when the index is sorted and free of duplicates
};

// An empty vocabulary with room for `capacity` words (at least 1); null on failure.
Vocabulary *VocabularyCreate(int capacity);
void VocabularyFree(Vocabulary *vocabulary);
// Appends a copy of the word; 1 or 0. A full index doubles below 10000 slots and grows by 10000
// from there.
int VocabularyAddWord(Vocabulary *vocabulary, const char *word);
// The number of distinct words; -1 for a missing vocabulary.
int VocabularyGetNumWords(Vocabulary *vocabulary);
// Word i of the sorted list into the buffer, which holds kVocabularyMaxWordLength characters; 0
// with an empty buffer for an index outside the list.
int VocabularyGetWordN(Vocabulary *vocabulary, int i, char *buffer);
// 1 when the word is present.
int VocabularySearchWord(Vocabulary *vocabulary, const char *word);
// The stored copy of the word, or null.
const char *VocabularyGetWord(Vocabulary *vocabulary, const char *word);
// Removes word i of the sorted list; later words move down.
int VocabularyDeleteWord(Vocabulary *vocabulary, int i);
// Appends every word of the source, in the source's current order.
int VocabularyMerge(Vocabulary *destination, Vocabulary *source);
// The sorted words, one a line.
void VocabularyPrint(std::FILE *stream, Vocabulary *vocabulary);
int VocabularyWrite(Vocabulary *vocabulary, const char *path);
// Every word of a text file whose words are separated by blanks, tabs, carriage returns and line
// feeds; null when the file cannot be opened or a word is refused.
Vocabulary *VocabularyRead(const char *path);
