#pragma once
// A run-time word grammar as a host builds it: items kept sorted by name (equal names in the
// order they came), an optional grammar string, and facts about the items' probabilities. The
// list holds clones of the items given to it; items it hands out belong to it. Its record, item
// array and grammar string come from the plain heap.
//
// File form: one item text line per item in list order; then, for a non-empty grammar string,
// "\n@GRAMMAR-STRING:START@\n", "\n<string>\n", "\n@GRAMMAR-STRING:END@\n". Lines are read
// stripped of surrounding blanks, tabs and line ends, empty ones skipped; the lines between the
// markers are joined without separators.

struct WordGrammarInfo;

enum { WGIL_COMPRESSION_NONE = 0, WGIL_COMPRESSION_LOSSY_ENROLLMENT = 1 };

struct WordGrammarInfoList {
  WordGrammarInfo **items;
  int count;
  int capacity;
  int all_equal;       // 1 when non-empty and every probability equals the first item's
  double probability;  // the first item's, -1.0 for an empty list
  char *grammar_string;
  int compression_scheme;
};

WordGrammarInfoList *WGILNew();
void WGILDelete(WordGrammarInfoList *list);
void WGILFlush(WordGrammarInfoList *list);
WordGrammarInfoList *WGILClone(const WordGrammarInfoList *list);
WordGrammarInfoList *WGILNewFromFile(const char *path);
// Replaces the list's contents with the file's; 0 when it cannot be opened (list untouched) or
// does not parse (the items read so far stay).
int WGILLoadFromFile(WordGrammarInfoList *list, const char *path);
int WGILSaveToFile(const WordGrammarInfoList *list, const char *path);
int WGILGetNumItems(const WordGrammarInfoList *list);
// Inserts a clone after the items whose names order before it or equal it.
int WGILAddItem(WordGrammarInfoList *list, const WordGrammarInfo *item);
// The index of the first item of the same name, or -1.
int WGILFindItem(const WordGrammarInfoList *list, const WordGrammarInfo *item);
// The list's own item; an index outside 0 .. count - 1 is refused with nothing.
WordGrammarInfo *WGILGetItem(const WordGrammarInfoList *list, int index);
void WGILDeleteItem(WordGrammarInfoList *list, int index);
// Deletes every item of the item's name; the number deleted.
int WGILDeleteAllMatchingItems(WordGrammarInfoList *list, const WordGrammarInfo *item);
const char *WGILGetGrammarString(const WordGrammarInfoList *list);
int WGILSetGrammarString(WordGrammarInfoList *list, const char *text);
void WGILUpdateProbabilitiesInfo(WordGrammarInfoList *list);
int WGILAllProbabilitiesAreEqual(const WordGrammarInfoList *list);
double WGILGetProbability(const WordGrammarInfoList *list);
void WGILPrint(const WordGrammarInfoList *list, const char *label);
