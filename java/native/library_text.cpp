/*
 * Turns library bytes into UTF-16 in one pass. DecodeLibraryText offers the rest of the text to
 * DecodeSequence, which either reports a character and its byte count or refuses with 0, and then
 * a single byte is taken as Latin-1. No terminator is written; the caller uses the returned count.
 */
#include "java/native/library_text.h"

namespace trovik {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed sequence at `bytes` and its code point, or 0.
std::size_t DecodeSequence(const unsigned char *bytes, std::size_t available, char32_t *code) {
  unsigned char lead = bytes[0];
  if (lead < 0x80) {
    *code = lead;
    return 1;
  }
  if (available >= 2 && lead == 0xC0 && bytes[1] == 0x80) {
    *code = 0;  // the two-byte NUL of modified UTF-8
    return 2;
  }
  // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms. Example: C3 A9
  // gives (0x03 << 6) | 0x29 = 0xE9.
  if (lead >= 0xC2 && lead <= 0xDF && available >= 2 && IsContinuation(bytes[1])) {
    *code = (static_cast<char32_t>(lead & 0x1F) << 6) | (bytes[1] & 0x3F);
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF && available >= 3 && IsContinuation(bytes[1]) && IsContinuation(bytes[2])) {
    // Overlong forms are refused; surrogates (after 0xED) are kept, as modified UTF-8 has them.
    if (lead == 0xE0 && bytes[1] < 0xA0) return 0;
    *code = (static_cast<char32_t>(lead & 0x0F) << 12) | (static_cast<char32_t>(bytes[1] & 0x3F) << 6) |
            (bytes[2] & 0x3F);
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4 && available >= 4 && IsContinuation(bytes[1]) && IsContinuation(bytes[2]) &&
      IsContinuation(bytes[3])) {
    // F0 followed by less than 0x90 would be overlong, and F4 followed by more than 0x8F would
    // pass U+10FFFF, which no surrogate pair can express.
    if ((lead == 0xF0 && bytes[1] < 0x90) || (lead == 0xF4 && bytes[1] > 0x8F)) return 0;
    *code = (static_cast<char32_t>(lead & 0x07) << 18) | (static_cast<char32_t>(bytes[1] & 0x3F) << 12) |
            (static_cast<char32_t>(bytes[2] & 0x3F) << 6) | (bytes[3] & 0x3F);
    return 4;
  }
  return 0;
}

}  // namespace

std::size_t DecodeLibraryText(const char *text, std::size_t length, char16_t *out) {
  const auto *bytes = reinterpret_cast<const unsigned char *>(text);
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < length) {
    char32_t code = 0;
    std::size_t used = DecodeSequence(bytes + i, length - i, &code);
    if (used == 0) {
      // Only this one byte is consumed, so decoding picks up again at the next. Example: a final
      // E9 lacks its two continuation bytes and becomes U+00E9.
      out[written++] = static_cast<char16_t>(bytes[i]);
      ++i;
    } else if (code >= 0x10000) {
      // Example: F0 9F 98 80 is 0x1F600; less 0x10000 that leaves 0xF600, whose upper bits 0x3D
      // and lower bits 0x200 give the pair D83D DE00.
      code -= 0x10000;
      out[written++] = static_cast<char16_t>(0xD800 + (code >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      i += used;
    } else {
      out[written++] = static_cast<char16_t>(code);
      i += used;
    }
  }
  return written;
}

}  // namespace trovik
