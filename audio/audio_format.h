// Audio formats (rate, bits, encoding) and their short text form such as
// "8K-16bit-linear"; comparison and set operations used to negotiate formats.
#pragma once

#include "audio/audio_format_types.h"

// The name of an encoding, or NULL outside 0 to 3.
const char *AudioEncodingToString(AudioEncoding encoding);
// The encoding whose name begins the text ("linear16" is linear); 0 for none.
AudioEncoding AudioEncodingFromString(const char *text);

// Parses a format text; returns the characters consumed, 0 on failure.
int AudioFormatSetFromString(AudioFormat *format, const char *text);
// Writes the text form into the buffer; NULL when it does not fit or an
// argument is missing.
char *AudioFormatConvertToString(const AudioFormat *format, char *buffer, int size);

int AudioFormatsAreIdentical(const AudioFormat *a, const AudioFormat *b);
int AudioFormatsAreSimilar(const AudioFormat *a, const AudioFormat *b);

// Both return the number of formats written to out (at most capacity).
int AudioFormatsIntersection(const AudioFormat *list_a, int count_a, const AudioFormat *list_b, int count_b,
                             AudioFormat *out, int capacity);
int AudioFormatsUnion(const AudioFormat *list_a, int count_a, const AudioFormat *list_b, int count_b,
                      AudioFormat *out, int capacity);
