/* Audio format types shared by the library and the public header of hosts. Compiles as C. */
#ifndef MIVRA_AUDIO_FORMAT_TYPES_H
#define MIVRA_AUDIO_FORMAT_TYPES_H

#include <stdint.h>

enum {
  AUDIO_ENCODING_UNKNOWN = 0,
  AUDIO_ENCODING_MULAW = 1,
  AUDIO_ENCODING_ALAW = 2,
  AUDIO_ENCODING_LINEAR = 3
};
/* Kept as a plain int so that any value a host passes is well defined. */
typedef int AudioEncoding;

/* 0 in any field means "unspecified". */
typedef struct AudioFormat {
  int32_t sampling_rate;
  int32_t bits_per_sample;
  int32_t encoding;
} AudioFormat;

#endif
