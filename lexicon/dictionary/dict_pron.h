#pragma once
// A pronunciation: a sequence of phone names, each a private copy. Phones are held by name,
// never by index. Its text form is the phone names separated by single blanks.

struct DictPhoneMap;

struct DictPron {
  int num_phones;
  char **phones;
};

DictPron *DictPronNew(const char *const *phones, int n);
void DictPronFree(DictPron *pron);
DictPron *DictPronCopy(const DictPron *pron);
int DictPronGetNumPhones(const DictPron *pron);
// 1 with phone i in the buffer (emptied first), 0 when i is out of range or the name needs
// size characters or more.
int DictPronGetPhone(const DictPron *pron, int i, char *buffer, int size);
// 1 with the text form, 0 when it (without its terminator) needs size characters or more.
int DictPronBinaryToAscii(const DictPron *pron, char *buffer, int size);
// Phones are the maximal runs of characters other than blank, line feed, tab, carriage return
// and backspace. Nothing for a text without phones or of 2048 characters or more.
DictPron *DictPronAsciiToBinary(const char *text);
int DictPronsAreIdentical(const DictPron *a, const DictPron *b);
// Replaces every mapped phone by its mapped phones; *changed tells whether any was replaced.
int DictPronApplyPhoneMap(DictPron *pron, DictPhoneMap *map, int *changed);
