#pragma once
// Words such as spelled-out codes or hyphenated compounds are looked up through their pieces:
// runs of ordinary characters, single digits, "and" for "&" and "+", "at" for "@". Separator
// characters (punctuation) only end a piece.

#include <string>
#include <vector>

// Splits the word into *pieces (replaced). With max >= 0 splitting stops before piece max + 2
// would begin, so at most max + 1 pieces are made. The number of pieces; 0 for no word.
int DictUtilsSplitWord(const char *word, std::vector<std::string> *pieces, int max);
int DictUtilsGetNumWordPieces(const char *word);
// 1 with piece i in the buffer of `size` characters; an empty buffer (and still 1) when i is
// beyond the last piece. 0 for missing arguments or a piece that does not fit.
int DictUtilsGetWordPiece(const char *word, int i, char *buffer, int size);
// 1 when the word's first piece differs from the whole word.
int DictUtilsIsSpecialWord(const char *word);
