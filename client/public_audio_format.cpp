// Exported forwarders of the audio encodings and formats.
#define MIVRA_BUILDING_LIBRARY
#include "audio/audio_format.h"
#include "client/mivra.h"

extern "C" {
// C linkage leaves the parameter types out of the symbol name, so a changed parameter list would
// still link with hosts built for the old one. An exception that reached noexcept would end the
// process instead of unwinding into the host.
MIVRA_EXPORT AudioEncoding AudioEncodingFromStringPublicWrapper(const char *text) noexcept {
  return AudioEncodingFromString(text);
}
MIVRA_EXPORT const char *AudioEncodingToStringPublicWrapper(AudioEncoding encoding) noexcept {
  return AudioEncodingToString(encoding);
}
// The converter's own pointer is returned, and buffer and size go on untested.
MIVRA_EXPORT char *AudioFormatConvertToStringPublicWrapper(const AudioFormat *format, char *buffer,
                                                           int size) noexcept {
  return AudioFormatConvertToString(format, buffer, size);
}
MIVRA_EXPORT int AudioFormatSetFromStringPublicWrapper(AudioFormat *format, const char *text) noexcept {
  return AudioFormatSetFromString(format, text);
}
MIVRA_EXPORT int AudioFormatsAreIdenticalPublicWrapper(const AudioFormat *a, const AudioFormat *b) noexcept {
  return AudioFormatsAreIdentical(a, b);
}
MIVRA_EXPORT int AudioFormatsAreSimilarPublicWrapper(const AudioFormat *a, const AudioFormat *b) noexcept {
  return AudioFormatsAreSimilar(a, b);
}
// Each count belongs to the list before it, and capacity to out. All three are plain ints, so the
// compiler does not notice a swap.
MIVRA_EXPORT int AudioFormatsIntersectionPublicWrapper(const AudioFormat *list_a, int count_a,
                                                       const AudioFormat *list_b, int count_b,
                                                       AudioFormat *out, int capacity) noexcept {
  return AudioFormatsIntersection(list_a, count_a, list_b, count_b, out, capacity);
}
// Takes the same arguments in the same order as the intersection.
MIVRA_EXPORT int AudioFormatsUnionPublicWrapper(const AudioFormat *list_a, int count_a,
                                                const AudioFormat *list_b, int count_b, AudioFormat *out,
                                                int capacity) noexcept {
  return AudioFormatsUnion(list_a, count_a, list_b, count_b, out, capacity);
}
}
