#pragma once
// The token reader of NL command strings. Character classes are fixed by ASCII, whatever locale
// the host has set: white space is blank, tab, line feed, carriage return and form feed; word
// characters are letters, digits, ".-_@'" and every byte from 0x80 up (so that UTF-8 words read
// as words); every other character is a delimiter, a token of its own. ";" starts a comment to
// the end of the line; a double-quoted token takes every character, a doubled quote standing for
// one.

#include <cstddef>
#include <string>

#include "utilities/messages.h"

inline constexpr int kNLEndOfInput = -1;

// The character at *position, advancing past it; kNLEndOfInput at the end of the string, where
// the position stays.
int Getc2(const char *string, std::size_t *position);

bool NLIsWhiteSpace(int c);
// A word character unless `extra_delimiters` (or null) names it.
bool NLIsWordCharacter(int c, const char *extra_delimiters);

// Writes the message to the standard error stream as it stands and sets the error flag.
void NLCompileError(int *error, const char *format, ...) MIVRA_PRINTF(2, 3);

// Reads the next token into *token (empty at the end of the input): 1 when it was quoted, else 0.
// A token ends before the white space or delimiter that follows it, which stays unread. Errors
// set *error after their message.
int ReadNLToken1(const char *string, std::size_t *position, std::string *token, const char *extra_delimiters,
                 int quotes_allowed, int *error);
