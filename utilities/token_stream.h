// Typed text serialisation of ints, doubles, strings and status codes.
//
// A stream is one text: a header naming the field delimiter and the
// characters the carrying channel must not see, then self-delimiting
// tokens. Strings are escaped through an IllegalCharXlationTable whose
// escape character is the delimiter; a string token carries its escaped
// length, so its text may hold the delimiter itself.
//
// Streams parsed from outside text are validated: a bad header gives NULL,
// a bad token an error result, never the end of the process.
#pragma once

#include <cstddef>

#include "utilities/voxira_status.h"

struct IllegalCharXlationTable;

struct TokenStream {
  char* text;  // first field: the exported text getter relies on it
  int length;
  int capacity;  // bytes of text, terminator included
  char delimiter;
  IllegalCharXlationTable* translator;
  int data_start;
  int cursor;
};

// Translator (used by the streams only).
IllegalCharXlationTable* ICXTNew(const char* illegal_chars, char escape);
void ICXTDelete(IllegalCharXlationTable* table);
const char* ICXTGetIllegalChars(const IllegalCharXlationTable* table);
char ICXTGetEscapeChar(const IllegalCharXlationTable* table);
int ICXTMakeStringLegal(const IllegalCharXlationTable* table, const char* string,
                        char* buffer, int size);
int ICXTMakeCountedStringIllegal(const IllegalCharXlationTable* table, const char* text,
                                 int count, char* buffer, int size);
// Non-fatal check of translator arguments that come from outside.
bool ICXTArgumentsAreValid(const char* reporter, const char* illegal_chars, char escape);

TokenStream* TokenStreamNew(const char* illegal_chars, char delimiter);
TokenStream* TokenStreamNewFromString(const char* text);
TokenStream* TokenStreamNewFromFile(const char* path);
void TokenStreamDelete(TokenStream* stream);
int TokenStreamSaveToFile(const TokenStream* stream, const char* path);
const char* TokenStreamGetString(const TokenStream* stream);
const char* TokenStreamGetIllegalChars(const TokenStream* stream);
char TokenStreamGetEscapeChar(const TokenStream* stream);
int TokenStreamIsAtEOF(const TokenStream* stream);
void TokenStreamRewind(TokenStream* stream);
int TokenStreamAppendInt(TokenStream* stream, int value);
int TokenStreamAppendDouble(TokenStream* stream, double value);
int TokenStreamAppendString(TokenStream* stream, const char* string);
int TokenStreamNextTokenIsInt(const TokenStream* stream);
int TokenStreamNextTokenIsDouble(const TokenStream* stream);
int TokenStreamNextTokenIsString(const TokenStream* stream);
int TokenStreamGetNextStringLength(const TokenStream* stream);
int TokenStreamGrabInt(TokenStream* stream);
double TokenStreamGrabDouble(TokenStream* stream);
int TokenStreamGrabString(TokenStream* stream, char* buffer, int buffer_size);
int TokenStreamAppendVoxiraStatus(TokenStream* stream, VoxiraStatus status);
VoxiraStatus TokenStreamGrabVoxiraStatus(TokenStream* stream);
