// Exported forwarders of the token streams.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "utilities/token_stream.h"

extern "C" {
MIVRA_EXPORT TokenStream *TokenStreamNewPublicWrapper(const char *illegal_chars, char escape_char) {
  return TokenStreamNew(illegal_chars, escape_char);
}
MIVRA_EXPORT TokenStream *TokenStreamNewFromStringPublicWrapper(const char *text) {
  return TokenStreamNewFromString(text);
}
MIVRA_EXPORT TokenStream *TokenStreamNewFromFilePublicWrapper(const char *path) { return TokenStreamNewFromFile(path); }
MIVRA_EXPORT void TokenStreamDeletePublicWrapper(TokenStream *stream) { TokenStreamDelete(stream); }
MIVRA_EXPORT int TokenStreamSaveToFilePublicWrapper(TokenStream *stream, const char *path) {
  return TokenStreamSaveToFile(stream, path);
}
MIVRA_EXPORT const char *TokenStreamGetStringPublicWrapper(TokenStream *stream) { return TokenStreamGetString(stream); }
MIVRA_EXPORT const char *TokenStreamGetIllegalCharsPublicWrapper(TokenStream *stream) {
  return TokenStreamGetIllegalChars(stream);
}
MIVRA_EXPORT char TokenStreamGetEscapeCharPublicWrapper(TokenStream *stream) { return TokenStreamGetEscapeChar(stream); }
MIVRA_EXPORT int TokenStreamIsAtEOFPublicWrapper(TokenStream *stream) { return TokenStreamIsAtEOF(stream); }
MIVRA_EXPORT void TokenStreamRewindPublicWrapper(TokenStream *stream) { TokenStreamRewind(stream); }
MIVRA_EXPORT int TokenStreamAppendIntPublicWrapper(TokenStream *stream, int value) {
  return TokenStreamAppendInt(stream, value);
}
MIVRA_EXPORT int TokenStreamAppendDoublePublicWrapper(TokenStream *stream, double value) {
  return TokenStreamAppendDouble(stream, value);
}
MIVRA_EXPORT int TokenStreamAppendStringPublicWrapper(TokenStream *stream, const char *string) {
  return TokenStreamAppendString(stream, string);
}
MIVRA_EXPORT int TokenStreamNextTokenIsIntPublicWrapper(TokenStream *stream) { return TokenStreamNextTokenIsInt(stream); }
MIVRA_EXPORT int TokenStreamNextTokenIsDoublePublicWrapper(TokenStream *stream) {
  return TokenStreamNextTokenIsDouble(stream);
}
MIVRA_EXPORT int TokenStreamNextTokenIsStringPublicWrapper(TokenStream *stream) {
  return TokenStreamNextTokenIsString(stream);
}
MIVRA_EXPORT int TokenStreamGetNextStringLengthPublicWrapper(TokenStream *stream) {
  return TokenStreamGetNextStringLength(stream);
}
MIVRA_EXPORT int TokenStreamGrabIntPublicWrapper(TokenStream *stream) { return TokenStreamGrabInt(stream); }
MIVRA_EXPORT double TokenStreamGrabDoublePublicWrapper(TokenStream *stream) { return TokenStreamGrabDouble(stream); }
MIVRA_EXPORT int TokenStreamGrabStringPublicWrapper(TokenStream *stream, char *buffer, int buffer_size) {
  return TokenStreamGrabString(stream, buffer, buffer_size);
}
MIVRA_EXPORT int TokenStreamAppendVoxiraStatusPublicWrapper(TokenStream *stream, VoxiraStatus status) {
  return TokenStreamAppendVoxiraStatus(stream, status);
}
MIVRA_EXPORT VoxiraStatus TokenStreamGrabVoxiraStatusPublicWrapper(TokenStream *stream) {
  return TokenStreamGrabVoxiraStatus(stream);
}
}
