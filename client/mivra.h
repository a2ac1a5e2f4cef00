/* The public interface of libmivra.so for hosts. Compiles as C and as C++. Every function here
   is exported under exactly this name; status codes and event ids are in voxira_status.h. */
#ifndef MIVRA_PUBLIC_H
#define MIVRA_PUBLIC_H

#include <stddef.h>

#include "voxira_status.h"

#if defined(MIVRA_BUILDING_LIBRARY)
#define MIVRA_EXPORT __attribute__((visibility("default")))
#else
#define MIVRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses and events. Returned names are constant strings that the caller must not free. */
MIVRA_EXPORT const char *VoxiraStatusMessagePublicWrapper(VoxiraStatus status);
MIVRA_EXPORT const char *VoxiraStatusToStringPublicWrapper(VoxiraStatus status);
MIVRA_EXPORT VoxiraStatus VoxiraStatusFromStringPublicWrapper(const char *short_name);
MIVRA_EXPORT int VoxiraStatusIsValidPublicWrapper(VoxiraStatus status);
MIVRA_EXPORT const char *VoxiraEventNamePublicWrapper(VoxiraEvent event);

/* String copy and version constants. StringNCopyPublicWrapper copies at most size - 1 characters
   and a terminator and returns the number copied; a size of 0 or less writes nothing. */
MIVRA_EXPORT int StringNCopyPublicWrapper(char *destination, const char *source, int size);
MIVRA_EXPORT const char *VoxiraVersionNamePublicWrapper(void);
MIVRA_EXPORT int VoxiraVersionNumberPublicWrapper(void);
MIVRA_EXPORT const char *VoxiraVersionDatePublicWrapper(void);

#ifdef __cplusplus
}
#endif

/* Audio encodings and formats. An AudioFormat's fields are 0 where unspecified; encodings are
   0 unknown, 1 mu-law, 2 a-law, 3 linear. */
#include <stdint.h>
#ifndef MIVRA_AUDIO_FORMAT_TYPES
#define MIVRA_AUDIO_FORMAT_TYPES
enum {
    AUDIO_ENCODING_UNKNOWN = 0,
    AUDIO_ENCODING_MULAW = 1,
    AUDIO_ENCODING_ALAW = 2,
    AUDIO_ENCODING_LINEAR = 3
};
typedef int AudioEncoding;
typedef struct AudioFormat {
    int32_t sampling_rate;
    int32_t bits_per_sample;
    int32_t encoding;
} AudioFormat;
#endif
#ifdef __cplusplus
extern "C" {
#endif
MIVRA_EXPORT AudioEncoding AudioEncodingFromStringPublicWrapper(const char *text);
MIVRA_EXPORT const char *AudioEncodingToStringPublicWrapper(AudioEncoding encoding);
MIVRA_EXPORT char *AudioFormatConvertToStringPublicWrapper(const AudioFormat *format, char *buffer, int size);
MIVRA_EXPORT int AudioFormatSetFromStringPublicWrapper(AudioFormat *format, const char *text);
MIVRA_EXPORT int AudioFormatsAreIdenticalPublicWrapper(const AudioFormat *a, const AudioFormat *b);
MIVRA_EXPORT int AudioFormatsAreSimilarPublicWrapper(const AudioFormat *a, const AudioFormat *b);
MIVRA_EXPORT int AudioFormatsIntersectionPublicWrapper(const AudioFormat *list_a, int count_a,
                                                       const AudioFormat *list_b, int count_b,
                                                       AudioFormat *out, int capacity);
MIVRA_EXPORT int AudioFormatsUnionPublicWrapper(const AudioFormat *list_a, int count_a, const AudioFormat *list_b,
                                                int count_b, AudioFormat *out, int capacity);
#ifdef __cplusplus
}
#endif

#endif
