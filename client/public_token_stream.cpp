// Exported forwarders of the token streams.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "utilities/token_stream.h"

extern "C" {
// The escape character is a single char passed by value, while the illegal characters come as a
// string. Both other constructors take one string only and leave no way to choose these two.
MIVRA_EXPORT TokenStream *TokenStreamNewPublicWrapper(const char *illegal_chars, char escape_char) noexcept {
  return TokenStreamNew(illegal_chars, escape_char);
}
// The argument is the text itself; the next function has the same signature but takes a path.
// Mixing them up compiles.
MIVRA_EXPORT TokenStream *TokenStreamNewFromStringPublicWrapper(const char *text) noexcept {
  return TokenStreamNewFromString(text);
}
MIVRA_EXPORT TokenStream *TokenStreamNewFromFilePublicWrapper(const char *path) noexcept { return TokenStreamNewFromFile(path); }
// Returns void, so unlike the deletes of RecResult and SegmentInfo it gives the caller nothing to
// test.
MIVRA_EXPORT void TokenStreamDeletePublicWrapper(TokenStream *stream) noexcept { TokenStreamDelete(stream); }
MIVRA_EXPORT int TokenStreamSaveToFilePublicWrapper(TokenStream *stream, const char *path) noexcept {
  return TokenStreamSaveToFile(stream, path);
}
// The stream parameter is not const even in the getters, so a caller holding a const TokenStream
// cannot use them without a cast.
MIVRA_EXPORT const char *TokenStreamGetStringPublicWrapper(TokenStream *stream) noexcept { return TokenStreamGetString(stream); }
MIVRA_EXPORT const char *TokenStreamGetIllegalCharsPublicWrapper(TokenStream *stream) noexcept {
  return TokenStreamGetIllegalChars(stream);
}
MIVRA_EXPORT char TokenStreamGetEscapeCharPublicWrapper(TokenStream *stream) noexcept { return TokenStreamGetEscapeChar(stream); }
MIVRA_EXPORT int TokenStreamIsAtEOFPublicWrapper(TokenStream *stream) noexcept { return TokenStreamIsAtEOF(stream); }
// Takes no position, and returns nothing.
MIVRA_EXPORT void TokenStreamRewindPublicWrapper(TokenStream *stream) noexcept { TokenStreamRewind(stream); }
// The append functions return an int that is passed on and can be tested after each value.
MIVRA_EXPORT int TokenStreamAppendIntPublicWrapper(TokenStream *stream, int value) noexcept {
  return TokenStreamAppendInt(stream, value);
}
MIVRA_EXPORT int TokenStreamAppendDoublePublicWrapper(TokenStream *stream, double value) noexcept {
  return TokenStreamAppendDouble(stream, value);
}
MIVRA_EXPORT int TokenStreamAppendStringPublicWrapper(TokenStream *stream, const char *string) noexcept {
  return TokenStreamAppendString(stream, string);
}
// The type tests return their answer directly. They matter because the numeric grab functions have
// no other place to report a token of the wrong kind.
MIVRA_EXPORT int TokenStreamNextTokenIsIntPublicWrapper(TokenStream *stream) noexcept { return TokenStreamNextTokenIsInt(stream); }
MIVRA_EXPORT int TokenStreamNextTokenIsDoublePublicWrapper(TokenStream *stream) noexcept {
  return TokenStreamNextTokenIsDouble(stream);
}
MIVRA_EXPORT int TokenStreamNextTokenIsStringPublicWrapper(TokenStream *stream) noexcept {
  return TokenStreamNextTokenIsString(stream);
}
MIVRA_EXPORT int TokenStreamGetNextStringLengthPublicWrapper(TokenStream *stream) noexcept {
  return TokenStreamGetNextStringLength(stream);
}
// The value is the return value, so no separate status reaches the caller, and a 0 alone does not
// tell whether the token was the number 0.
MIVRA_EXPORT int TokenStreamGrabIntPublicWrapper(TokenStream *stream) noexcept { return TokenStreamGrabInt(stream); }
MIVRA_EXPORT double TokenStreamGrabDoublePublicWrapper(TokenStream *stream) noexcept { return TokenStreamGrabDouble(stream); }
// Here the text goes to the caller's buffer, which leaves the return value free.
// TokenStreamGetNextStringLengthPublicWrapper can be asked beforehand when choosing the buffer.
MIVRA_EXPORT int TokenStreamGrabStringPublicWrapper(TokenStream *stream, char *buffer, int buffer_size) noexcept {
  return TokenStreamGrabString(stream, buffer, buffer_size);
}
MIVRA_EXPORT int TokenStreamAppendVoxiraStatusPublicWrapper(TokenStream *stream, VoxiraStatus status) noexcept {
  return TokenStreamAppendVoxiraStatus(stream, status);
}
// The returned status is the token read from the stream, not the outcome of reading it.
MIVRA_EXPORT VoxiraStatus TokenStreamGrabVoxiraStatusPublicWrapper(TokenStream *stream) noexcept {
  return TokenStreamGrabVoxiraStatus(stream);
}
}
