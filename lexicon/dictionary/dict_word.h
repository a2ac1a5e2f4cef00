#pragma once
// A dictionary word: its name and its distinct pronunciations, in the order they first appeared.

#include <cstdio>

struct DictPron;
struct DictPhoneMap;

struct DictWord {
  char *name;
  int num_prons;
  int capacity;      // slots in prons
  DictPron **prons;  // owned by the word; no two identical
};

DictWord *DictWordNew(const char *name, int capacity);
void DictWordFree(DictWord *word);
DictWord *DictWordCopy(const DictWord *word);
void DictWordClearProns(DictWord *word);
// The word's pronunciation equal to pron: an identical one already there, or a copy appended.
DictPron *DictWordAddBinaryPron(DictWord *word, const DictPron *pron);
int DictWordGetNumProns(const DictWord *word);
DictPron *DictWordGetBinaryPron(const DictWord *word, int i);
int DictWordGetAsciiPron(const DictWord *word, int i, char *buffer, int size);
int DictionaryGetAsciiWord(const DictWord *word, char *buffer, int size);
// Adds every pronunciation of source to destination, skipping those it has.
int DictWordMerge(DictWord *destination, const DictWord *source);
// One line "<word> <pronunciation>" per pronunciation; 1 when every one was written.
int DictWordWrite(const DictWord *word, std::FILE *file);
// Maps every pronunciation; one that becomes identical to another is dropped (the higher index).
int DictWordApplyPhoneMap(DictWord *word, DictPhoneMap *map);
