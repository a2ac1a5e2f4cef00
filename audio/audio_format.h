// Audio formats (rate, bits, encoding) and their short text form such as
// "8K-16bit-linear"; comparison and set operations used to negotiate formats.
#pragma once

#include <stdint.h>

// The same definitions appear in the public header; the guard lets a file
// include both.
#ifndef MIVRA_AUDIO_FORMAT_TYPES
#define MIVRA_AUDIO_FORMAT_TYPES
enum {
  AUDIO_ENCODING_UNKNOWN = 0,
  AUDIO_ENCODING_MULAW = 1,
  AUDIO_ENCODING_ALAW = 2,
  AUDIO_ENCODING_LINEAR = 3
};
// Kept as a plain int so that any value a host passes is well defined.
typedef int AudioEncoding;

// 0 in any field means "unspecified".
typedef struct AudioFormat {
  int32_t sampling_rate;
  int32_t bits_per_sample;
  int32_t encoding;
} AudioFormat;
#endif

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
