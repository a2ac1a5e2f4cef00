#pragma once
// GRAMMAR_LIST: the names of the top-level grammars to compile, owned copies in order.

struct GRAMMAR_LIST {
  int count;
  int capacity;
  char **names;
};

GRAMMAR_LIST *NewGrammarList(int capacity);
// Appends a copy of the name; a full list grows to 2 x capacity + 2. 1, or 0 on failure.
int AddToGrammarList(GRAMMAR_LIST *list, const char *name);
// The i-th name; an index outside the list is a broken caller and fatal.
const char *GrammarListGetWord(const GRAMMAR_LIST *list, int i);
void FreeGrammarList(GRAMMAR_LIST *list);
