#pragma once
// One entry of a run-time word grammar: a word, optionally its pronunciation, its probability and
// optionally the NL command run when the word is recognised. The item owns copies of its texts;
// getters hand out the item's own texts.
//
// Its one-line text form: name, pronunciation, the probability as " %f ", NL command. A missing
// text is written <NULL>; an empty text or one holding a blank, tab, line feed or carriage return
// is put in double quotes; double quotes and backslashes inside are preceded by a backslash.

struct WordGrammarInfo {
  char *name;  // no blank; or none
  char *pronunciation;
  double probability;  // 1.0 when made
  char *nl_command;
};

// Nothing for a name holding a blank (only the blank character is refused).
WordGrammarInfo *WGINew(const char *name);
void WGIDelete(WordGrammarInfo *item);
const char *WGIGetName(const WordGrammarInfo *item);
const char *WGIGetPronunciation(const WordGrammarInfo *item);
const char *WGIGetNLCommand(const WordGrammarInfo *item);
double WGIGetProbability(const WordGrammarInfo *item);
// Store a copy of the text (nothing clears the field); the old value stays when no copy can be made.
void WGISetPronunciation(WordGrammarInfo *item, const char *text);
void WGISetNLCommand(WordGrammarInfo *item, const char *text);
void WGISetProbability(WordGrammarInfo *item, double probability);
// A sort comparator over pointers to item pointers: by name, byte by byte as unsigned
// characters; a missing name orders first.
int WGICompare(const void *item1, const void *item2);
int WGIIsEqualTo(const WordGrammarInfo *item1, const WordGrammarInfo *item2);
// All four fields, or nothing changed when the copies cannot be made.
void WGICopy(WordGrammarInfo *destination, const WordGrammarInfo *source);
WordGrammarInfo *WGIClone(const WordGrammarInfo *item);
// 1 with the text form in the buffer, 0 when it does not fit in `size` characters.
int WGIConvertToString(const WordGrammarInfo *item, char *buffer, int size);
// Parses a text form into the item; 0, with the item unchanged, when it does not parse.
int WGISetFromString(WordGrammarInfo *item, const char *text);

// One text field written to the buffer without a terminator: the characters written, 0 when
// they would not leave at least one position of the size free.
int StringPrintToBuffer(const char *text, char *buffer, int size);
// One text field read from the input into the output (room for the input's length plus one):
// the input characters consumed, 0 after a message for a backslash not followed by a double
// quote or a backslash.
int StringScanString(const char *input, char *output);
