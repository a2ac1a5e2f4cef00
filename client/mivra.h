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

/* Token streams: typed text of ints, doubles, strings and status codes, with the characters a
   channel must not carry escaped. Streams parsed from text or files are validated (NULL when the
   header is bad); a read at the end or of the wrong type is reported and fails with 0, -2 or 152.
   The text of TokenStreamGetStringPublicWrapper belongs to the stream. */
typedef struct TokenStream TokenStream;
MIVRA_EXPORT TokenStream *TokenStreamNewPublicWrapper(const char *illegal_chars, char escape_char);
MIVRA_EXPORT TokenStream *TokenStreamNewFromStringPublicWrapper(const char *text);
MIVRA_EXPORT TokenStream *TokenStreamNewFromFilePublicWrapper(const char *path);
MIVRA_EXPORT void TokenStreamDeletePublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamSaveToFilePublicWrapper(TokenStream *stream, const char *path);
MIVRA_EXPORT const char *TokenStreamGetStringPublicWrapper(TokenStream *stream);
MIVRA_EXPORT const char *TokenStreamGetIllegalCharsPublicWrapper(TokenStream *stream);
MIVRA_EXPORT char TokenStreamGetEscapeCharPublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamIsAtEOFPublicWrapper(TokenStream *stream);
MIVRA_EXPORT void TokenStreamRewindPublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamAppendIntPublicWrapper(TokenStream *stream, int value);
MIVRA_EXPORT int TokenStreamAppendDoublePublicWrapper(TokenStream *stream, double value);
MIVRA_EXPORT int TokenStreamAppendStringPublicWrapper(TokenStream *stream, const char *string);
MIVRA_EXPORT int TokenStreamNextTokenIsIntPublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamNextTokenIsDoublePublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamNextTokenIsStringPublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamGetNextStringLengthPublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamGrabIntPublicWrapper(TokenStream *stream);
MIVRA_EXPORT double TokenStreamGrabDoublePublicWrapper(TokenStream *stream);
MIVRA_EXPORT int TokenStreamGrabStringPublicWrapper(TokenStream *stream, char *buffer, int buffer_size);
MIVRA_EXPORT int TokenStreamAppendVoxiraStatusPublicWrapper(TokenStream *stream, VoxiraStatus status);
MIVRA_EXPORT VoxiraStatus TokenStreamGrabVoxiraStatusPublicWrapper(TokenStream *stream);

#ifdef __cplusplus
}
#endif

#endif
