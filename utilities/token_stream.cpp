/*
 * Builds and reads a text stream of typed tokens, using a translator that rewrites forbidden
 * characters as two-character escapes. A new stream gets a header from which a later parse
 * rebuilds the same translator, so the text alone is enough to decode it. Appends write at the end
 * of the text, while the grab functions read at a separate cursor that moves only past a token
 * accepted in full. The type of the next token has to be tested before it is grabbed, and the end
 * of the stream before that. Every append either adds a whole token or restores the earlier
 * length.
 */
#include "utilities/token_stream.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>

#include "utilities/input_file.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/status.h"

// ---- Illegal-character translator ----

namespace {

// The order matters to stored text: substitutes are handed out from the front, so reordering this
// list would make existing streams decode to different characters. kLegalCount must stay equal to
// its length, since it bounds how many substitutes can be handed out.
constexpr const char *kLegal = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-+";
constexpr int kLegalCount = 65;
constexpr const char *kIcxtAccount = "IllegalCharXlationTable";
constexpr const char *kIcxtSource = "utilities\\src\\icxt";

}  // namespace

// Both directions of one mapping, filled once by ICXTNew and only read afterwards. The table owns
// its copy of illegal_chars.
struct IllegalCharXlationTable {
  char escape;
  char *illegal_chars;
  struct Form {
    // Not terminated; count says whether one or two characters are valid. The entry for NUL keeps
    // count 0 and is not reached, because encoding stops at the terminator.
    char chars[2];
    int count;
  } forward[256];
  // Decoding tree: the root, and the node that follows the escape character. A byte either
  // decodes to a character (and returns to the root) or leads to the second node.
  struct Node {
    // In the second node to_child stays false throughout, so an escape is exactly two characters
    // long and the byte after the escape character is always the last of it.
    unsigned char decoded[256];
    bool to_child[256];
  } root, second;
};

namespace {

// Misuse by the library's own callers; settings from outside are checked first with
// ICXTArgumentsAreValid.
#define ICXT_ASSERT(condition, text)                                                                         \
  do {                                                                                                       \
    if (!(condition))                                                                                        \
      report_fatal_error("ICXTNew", "\n  Failed assertion \"%s\" in %s:%d\n", text, kIcxtSource, __LINE__); \
  } while (0)

}  // namespace

// Repeats the conditions that ICXTNew treats as fatal, so arguments accepted here cannot trip its
// assertions, and adds an ASCII check on the illegal characters. NUL has to be ruled out before
// the strchr calls, because strchr finds the terminator when asked for '\0' and would give the
// wrong reason. Letters, digits, '.', '-' and '+' are refused because they serve as substitutes
// and also spell the numbers and type letters of tokens.
bool ICXTArgumentsAreValid(const char *reporter, const char *illegal_chars, char escape) {
  const char *problem = nullptr;
  if (illegal_chars == nullptr) {
    problem = "no illegal characters given";
  } else if (escape == '\0') {
    problem = "the escape character is NUL";
  } else if (std::strchr(illegal_chars, escape) != nullptr) {
    problem = "the escape character is one of the illegal characters";
  } else if (std::strchr(kLegal, escape) != nullptr) {
    problem = "the escape character is a letter, a digit, '.', '-' or '+'";
  } else if (std::strpbrk(kLegal, illegal_chars) != nullptr) {
    problem = "an illegal character is a letter, a digit, '.', '-' or '+'";
  } else {
    for (const char *c = illegal_chars; *c != '\0'; ++c) {
      if (static_cast<unsigned char>(*c) >= 128) problem = "an illegal character is not ASCII";
    }
  }
  if (problem != nullptr) {
    report_nonfatal_error(reporter, "%s.\n", problem);
    return false;
  }
  return true;
}

// Gives each illegal character the next substitute from kLegal, in order of character code and not
// in the order of the argument. With illegal characters space (32) and newline (10) and escape
// '_', newline becomes "_a", space becomes "_b", and '_' itself becomes "__". Returns null if
// there are too many illegal characters or memory runs out; the caller owns the result.
IllegalCharXlationTable *ICXTNew(const char *illegal_chars, char escape) {
  ICXT_ASSERT(nullptr != illegal_chars, "0 != illegal_chars");
  ICXT_ASSERT('\0' != escape, "'\\0' != escape");
  ICXT_ASSERT(nullptr == std::strchr(illegal_chars, escape), "0 == strchr(illegal_chars, escape)");
  ICXT_ASSERT(nullptr == std::strchr(kLegal, escape), "0 == strchr(legal, escape)");
  ICXT_ASSERT(nullptr == std::strpbrk(kLegal, illegal_chars), "0 == strpbrk(legal, illegal_chars)");
  // The length counts repeated characters too, although the loop below gives a repeated character
  // just one substitute.
  const std::size_t n = std::strlen(illegal_chars);
  if (n > static_cast<std::size_t>(kLegalCount)) {
    report_nonfatal_error("ICXTNew", "not enough legal characters to support the onslaught of illegal ones.\n");
    return nullptr;
  }
  auto *table = static_cast<IllegalCharXlationTable *>(CALLOC(1, sizeof(IllegalCharXlationTable), kIcxtAccount));
  if (table == nullptr) return nullptr;
  table->escape = escape;
  table->illegal_chars = static_cast<char *>(MALLOC(1, n + 1, kIcxtAccount));
  if (table->illegal_chars == nullptr) {
    FREEAndCheck(table, sizeof(IllegalCharXlationTable), kIcxtAccount);
    return nullptr;
  }
  std::memcpy(table->illegal_chars, illegal_chars, n + 1);

  const auto esc = static_cast<unsigned char>(escape);
  // Both nodes start as the identity. A byte after the escape that was never assigned therefore
  // decodes to itself, and so does a doubled escape character, which needs no entry of its own.
  for (int c = 0; c < 256; ++c) {
    table->root.decoded[c] = static_cast<unsigned char>(c);
    table->second.decoded[c] = static_cast<unsigned char>(c);
  }
  table->root.to_child[esc] = true;
  int next_legal = 0;
  // Starts at 1 because strchr would match the terminator for 0 and spend a substitute on NUL.
  for (int c = 1; c < 256; ++c) {
    auto &form = table->forward[c];
    if (std::strchr(illegal_chars, c) != nullptr) {
      const char legal = kLegal[next_legal++];
      form = {{escape, legal}, 2};
      table->second.decoded[static_cast<unsigned char>(legal)] = static_cast<unsigned char>(c);
    } else if (c == esc) {
      form = {{escape, escape}, 2};
    } else {
      form = {{static_cast<char>(c), '\0'}, 1};
    }
  }
  return table;
}

void ICXTDelete(IllegalCharXlationTable *table) {
  if (table == nullptr) return;
  FREEAndCheck(table->illegal_chars, std::strlen(table->illegal_chars) + 1, kIcxtAccount);
  FREEAndCheck(table, sizeof(IllegalCharXlationTable), kIcxtAccount);
}

const char *ICXTGetIllegalChars(const IllegalCharXlationTable *table) {
  return table != nullptr ? table->illegal_chars : nullptr;
}

char ICXTGetEscapeChar(const IllegalCharXlationTable *table) { return table != nullptr ? table->escape : '\0'; }

// Encodes a terminated string and returns 1, or returns 0 with an empty buffer when the result
// does not fit. A buffer of twice the string length plus one is always enough, since a character
// grows to two at most.
int ICXTMakeStringLegal(const IllegalCharXlationTable *table, const char *string, char *buffer, int size) {
  if (table == nullptr || string == nullptr || buffer == nullptr || size < 1) return 0;
  int out = 0;
  // Read as unsigned so that bytes from 128 up index the table at 128 to 255 instead of at
  // negative positions.
  for (const unsigned char *c = reinterpret_cast<const unsigned char *>(string); *c != '\0'; ++c) {
    const auto &form = table->forward[*c];
    if (out + form.count > size - 1) {
      buffer[0] = '\0';
      return 0;
    }
    for (int i = 0; i < form.count; ++i) buffer[out++] = form.chars[i];
  }
  buffer[out] = '\0';
  return 1;
}

// Walks the two-node tree over count bytes and returns the decoded length, which may be smaller
// than count. With '_' as escape and space mapped to "_a", the four bytes "a_ab" give "a b" and
// the result 3. Failure is -1, but a null table gives 0, the same as empty text.
int ICXTMakeCountedStringIllegal(const IllegalCharXlationTable *table, const char *text, int count, char *buffer,
                                 int size) {
  if (table == nullptr) return 0;
  if (text == nullptr || buffer == nullptr || size < 1 || count < 0) return -1;
  const IllegalCharXlationTable::Node *node = &table->root;
  int out = 0;
  for (int i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (node->to_child[c]) {
      node = &table->second;
      continue;
    }
    // One byte is kept for the terminator, so a buffer of 4 takes at most 3 decoded characters.
    if (out >= size - 1) {
      buffer[0] = '\0';
      return -1;
    }
    buffer[out++] = static_cast<char>(node->decoded[c]);
    node = &table->root;
  }
  buffer[out] = '\0';
  if (node != &table->root) return -1;  // the text ended inside an escape
  return out;
}

// ---- Token streams ----

namespace {

constexpr const char *kStreamAccount = "TokenStream";
constexpr const char *kStreamSource = "utilities\\src\\token-stream";
constexpr const char *kHeaderWord = "TokenStream";
// Must match the length of kHeaderWord; both the writer and the parser use it in place of strlen.
constexpr int kHeaderWordLength = 11;
// Room added whenever the text buffer grows.
constexpr int kGrowth = 1024;

// Preconditions of the readers. Token streams come from hosts, so a violated one is reported
// and the call fails instead of ending the process.
bool Precondition(bool holds, const char *function, const char *condition, int line) {
  if (!holds) report_nonfatal_error(function, "\n  Failed assertion \"%s\" in %s:%d\n", condition, kStreamSource, line);
  return holds;
}
// A macro, so that __LINE__ names the failing check in the caller and not a line inside
// Precondition.
#define TS_REQUIRE(condition, text, function) Precondition((condition), function, text, __LINE__)

bool AtEnd(const TokenStream *s) { return s->cursor >= s->length; }

char CharAt(const TokenStream *s, int position) { return position < s->length ? s->text[position] : '\0'; }

// Ensures room for `more` further characters plus the terminator. The first test is written as a
// subtraction so that neither needed nor the enlarged capacity can overflow an int. With length
// 1000 and capacity 1024, asking for 30 needs 1031 and gives a new capacity of 2055. On failure
// the old text is left intact; on success it may have moved, so earlier pointers into it are void.
bool Reserve(TokenStream *s, int more) {
  if (more < 0 || more > INT_MAX - kGrowth - 1 - s->length) return false;
  const int needed = s->length + more + 1;
  if (needed <= s->capacity) return true;
  const int capacity = needed + kGrowth;
  auto *text = static_cast<char *>(MALLOC(1, static_cast<std::size_t>(capacity), kStreamAccount));
  if (text == nullptr) return false;
  std::memcpy(text, s->text, static_cast<std::size_t>(s->length) + 1);
  FREEAndCheck(s->text, static_cast<std::size_t>(s->capacity), kStreamAccount);
  s->text = text;
  s->capacity = capacity;
  return true;
}

// The source must not point into the stream's own text, because Reserve may free that buffer
// before the copy. The text is terminated again after each append.
bool AppendText(TokenStream *s, const char *text, int n) {
  if (!Reserve(s, n)) return false;
  std::memcpy(s->text + s->length, text, static_cast<std::size_t>(n));
  s->length += n;
  s->text[s->length] = '\0';
  return true;
}

bool AppendChar(TokenStream *s, char c) { return AppendText(s, &c, 1); }

bool AppendNumber(TokenStream *s, long long value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  return AppendText(s, digits, static_cast<int>(result.ptr - digits));
}

// A stream record owning `text` (length bytes, terminated, capacity bytes of room).
TokenStream *NewStreamRecord(char *text, int length, int capacity) {
  // Takes ownership of text only on success; on null the caller still has to free it. The zeroed
  // translator lets TokenStreamDelete run on a stream whose header has not been accepted yet.
  auto *s = static_cast<TokenStream *>(CALLOC(1, sizeof(TokenStream), kStreamAccount));
  if (s == nullptr) return nullptr;
  s->text = text;
  s->length = length;
  s->capacity = capacity;
  return s;
}

// Reads a decimal int from [position, end of text); the position after it, or -1.
int ParseInt(const TokenStream *s, int position, int *value) {
  // Bounded by the text length and not by the terminator. A leading '-' is accepted, but blanks
  // and '+' are not, and a number outside the range of int counts as a failure.
  if (position >= s->length) return -1;
  const char *first = s->text + position;
  const char *last = s->text + s->length;
  const auto result = std::from_chars(first, last, *value);
  if (result.ec != std::errc()) return -1;
  return static_cast<int>(result.ptr - s->text);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses the header of a stream that owns its text; false when it is not valid.
bool ParseHeader(TokenStream *s, const char *reporter) {
  // Expects the word, one character, the count, the delimiter, two hex digits for each illegal
  // character, and the delimiter again. For space and newline with '_' the header is
  // "TokenStream_2_200a_", and the first token starts at position 19. The stream's translator,
  // delimiter and positions are set only after everything has been checked.
  if (s->length < kHeaderWordLength + 1 || std::memcmp(s->text, kHeaderWord, kHeaderWordLength) != 0) {
    report_nonfatal_error(reporter, "text does not begin with a token stream header\n");
    return false;
  }
  int count = 0;
  int p = ParseInt(s, kHeaderWordLength + 1, &count);  // the character after the word is skipped
  // The limit of 255 leaves room for the terminator in the 256-byte array below. The count must
  // also be followed by at least one character, since that character defines the delimiter.
  if (p < 0 || count < 0 || count > 255 || p >= s->length) {
    report_nonfatal_error(reporter, "bad count of illegal characters in the header\n");
    return false;
  }
  const char delimiter = s->text[p++];
  char illegal[256];
  int pairs = 0;
  while (p < s->length && s->text[p] != delimiter) {
    const int high = HexDigit(CharAt(s, p));
    const int low = HexDigit(CharAt(s, p + 1));
    if (high < 0 || low < 0 || pairs >= count) {
      report_nonfatal_error(reporter, "bad list of illegal characters in the header\n");
      return false;
    }
    const int code = high * 16 + low;
    if (code == 0) {
      report_nonfatal_error(reporter, "NUL listed as an illegal character\n");
      return false;
    }
    illegal[pairs++] = static_cast<char>(code);
    p += 2;
  }
  // The loop also ends when the text runs out. The position test is needed because CharAt returns
  // '\0' there, which would equal a delimiter read from a NUL byte.
  if (pairs != count || CharAt(s, p) != delimiter || p >= s->length) {
    report_nonfatal_error(reporter, "header lists %d illegal characters instead of %d\n", pairs, count);
    return false;
  }
  illegal[pairs] = '\0';
  if (!ICXTArgumentsAreValid(reporter, illegal, delimiter)) return false;
  s->translator = ICXTNew(illegal, delimiter);
  if (s->translator == nullptr) return false;
  s->delimiter = delimiter;
  s->data_start = s->cursor = p + 1;
  return true;
}

TokenStream *NewFromText(const char *text, std::size_t length, const char *reporter) {
  // Keeps length + 1 within int, the type of the capacity field. The text is copied by length, so
  // NUL bytes inside file content survive.
  if (length > static_cast<std::size_t>(INT_MAX - 1)) {
    report_nonfatal_error(reporter, "text too long for a token stream\n");
    return nullptr;
  }
  auto *copy = static_cast<char *>(MALLOC(1, length + 1, kStreamAccount));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  TokenStream *s = NewStreamRecord(copy, static_cast<int>(length), static_cast<int>(length) + 1);
  if (s == nullptr) {
    FREEAndCheck(copy, length + 1, kStreamAccount);
    return nullptr;
  }
  if (!ParseHeader(s, reporter)) {
    TokenStreamDelete(s);
    return nullptr;
  }
  return s;
}

// The int or double of the token at the cursor, which the caller has checked for its type.
template <typename Number>
Number GrabNumber(TokenStream *s, const char *function) {
  // Reads the delimiter, the number and the closing delimiter. For "i_42_" with the cursor at 19,
  // start is 20, end is 23 and the cursor moves to 24. On failure the cursor stays where it was
  // and the result is 0, which a valid token can also give; only the report tells them apart.
  const int start = s->cursor + 1;
  if (CharAt(s, start) != s->delimiter || start >= s->length) {
    report_nonfatal_error(function, "missing start field delimiter\n");
    return 0;
  }
  Number value = 0;
  int end = -1;
  if (start + 1 < s->length) {
    const char *first = s->text + start + 1;
    std::from_chars_result result;
    // The integer overload of from_chars takes no format argument, so the two calls cannot share
    // one line.
    if constexpr (std::is_same_v<Number, double>) {
      result = std::from_chars(first, s->text + s->length, value, std::chars_format::general);
    } else {
      result = std::from_chars(first, s->text + s->length, value);
    }
    if (result.ec == std::errc()) end = static_cast<int>(result.ptr - s->text);
  }
  // end is still -1 when no number was found or it was out of range; trailing characters such as
  // in "4x" fail the delimiter comparison.
  if (end < 0 || end >= s->length || s->text[end] != s->delimiter) {
    report_nonfatal_error(function, "missing end field delimiter\n");
    return 0;
  }
  s->cursor = end + 1;
  return value;
}

}  // namespace

TokenStream *TokenStreamNew(const char *illegal_chars, char delimiter) {
  if (!ICXTArgumentsAreValid("TokenStreamNew", illegal_chars, delimiter)) return nullptr;
  IllegalCharXlationTable *translator = ICXTNew(illegal_chars, delimiter);
  if (translator == nullptr) return nullptr;
  // Zeroed memory makes the empty text already terminated, which Reserve relies on when it copies
  // length + 1 bytes.
  auto *text = static_cast<char *>(CALLOC(1, kGrowth, kStreamAccount));
  TokenStream *s = text != nullptr ? NewStreamRecord(text, 0, kGrowth) : nullptr;
  if (s == nullptr) {
    if (text != nullptr) FREEAndCheck(text, kGrowth, kStreamAccount);
    ICXTDelete(translator);
    return nullptr;
  }
  // From here the stream owns the translator, so a failed append is cleaned up by
  // TokenStreamDelete alone; before this point the pieces are freed one by one.
  s->translator = translator;
  s->delimiter = delimiter;
  bool ok = AppendText(s, kHeaderWord, kHeaderWordLength) && AppendChar(s, delimiter);
  const auto count = static_cast<long long>(std::strlen(illegal_chars));
  ok = ok && AppendNumber(s, count) && AppendChar(s, delimiter);
  static const char kHex[] = "0123456789abcdef";
  // Illegal characters go into the header as hex, because written plainly they would put the very
  // characters the stream must avoid into its text. Newline, code 10, becomes "0a".
  for (const char *c = illegal_chars; ok && *c != '\0'; ++c) {
    const auto code = static_cast<unsigned char>(*c);
    const char pair[2] = {kHex[code >> 4], kHex[code & 15]};
    ok = AppendText(s, pair, 2);
  }
  ok = ok && AppendChar(s, delimiter);
  if (!ok) {
    TokenStreamDelete(s);
    return nullptr;
  }
  s->data_start = s->cursor = s->length;
  return s;
}

TokenStream *TokenStreamNewFromString(const char *text) {
  if (text == nullptr) return nullptr;
  return NewFromText(text, std::strlen(text), "TokenStreamNewFromString");
}

TokenStream *TokenStreamNewFromFile(const char *path) {
  if (path == nullptr) return nullptr;
  // Only a regular file has a whole content: a device such as /dev/zero would be read until the
  // buffer could grow no further, and a failed growth ends the process.
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    // errno must be read before the report, which could change it. These two values select the
    // "couldn't read" wording, and the rest select "couldn't open".
    const bool exists = errno == EISDIR || errno == EINVAL;
    report_nonfatal_error("TokenStreamNewFromFile", exists ? "couldn't read file \"%s\"\n" : "couldn't open file \"%s\"\n",
                          path);
    return nullptr;
  }
  std::size_t capacity = 4096, length = 0;
  auto *content = static_cast<char *>(MALLOC(1, capacity, kStreamAccount));
  bool ok = content != nullptr;
  while (ok) {
    if (length == capacity) {
      // Capacity doubles from 4096 and is refused once it has reached 1073741824, so the largest
      // file accepted is one byte shorter than that.
      if (capacity > static_cast<std::size_t>(INT_MAX) / 2) {
        report_nonfatal_error("TokenStreamNewFromFile", "file \"%s\" too large\n", path);
        ok = false;
        break;
      }
      auto *grown = static_cast<char *>(REALLOC(content, capacity * 2, kStreamAccount, capacity));
      if (grown == nullptr) {
        ok = false;
        break;
      }
      // Pointer and capacity change together and only after success, so the final FREEAndCheck
      // always gets a matching block and size.
      content = grown;
      capacity *= 2;
    }
    // A short read is not taken as the end; only a read of nothing is. ferror afterwards separates
    // a read error from the end of the file.
    const std::size_t n = std::fread(content + length, 1, capacity - length, file);
    if (n == 0) break;
    length += n;
  }
  if (ok && std::ferror(file)) {
    report_nonfatal_error("TokenStreamNewFromFile", "couldn't read file \"%s\"\n", path);
    ok = false;
  }
  std::fclose(file);
  // NewFromText makes its own copy, so the read buffer is freed whether or not parsing succeeds.
  TokenStream *s = ok ? NewFromText(content, length, "TokenStreamNewFromFile") : nullptr;
  if (content != nullptr) FREEAndCheck(content, capacity, kStreamAccount);
  return s;
}

void TokenStreamDelete(TokenStream *stream) {
  if (stream == nullptr) return;
  FREEAndCheck(stream->text, static_cast<std::size_t>(stream->capacity), kStreamAccount);
  ICXTDelete(stream->translator);
  FREEAndCheck(stream, sizeof(TokenStream), kStreamAccount);
}

int TokenStreamSaveToFile(const TokenStream *stream, const char *path) {
  if (stream == nullptr || path == nullptr) return 0;
  std::FILE *file = std::fopen(path, "w");
  if (file == nullptr) return 0;
  const std::size_t written = std::fwrite(stream->text, 1, static_cast<std::size_t>(stream->length), file);
  // Buffered output may fail only when it is flushed, so the result of fclose counts too. The file
  // is closed even after a short write.
  const bool closed = std::fclose(file) == 0;
  return written == static_cast<std::size_t>(stream->length) && closed ? 1 : 0;
}

// The pointer is to the stream's own text, header included. It must not be freed, and an append
// that enlarges the buffer invalidates it.
const char *TokenStreamGetString(const TokenStream *stream) { return stream != nullptr ? stream->text : nullptr; }

const char *TokenStreamGetIllegalChars(const TokenStream *stream) {
  return stream != nullptr ? ICXTGetIllegalChars(stream->translator) : nullptr;
}

char TokenStreamGetEscapeChar(const TokenStream *stream) {
  return stream != nullptr ? ICXTGetEscapeChar(stream->translator) : '\0';
}

// A null stream counts as ended, so a reading loop on it stops at once.
int TokenStreamIsAtEOF(const TokenStream *stream) { return stream == nullptr || AtEnd(stream) ? 1 : 0; }

void TokenStreamRewind(TokenStream *stream) {
  // Returns to the first token and not to position 0, where the header lies.
  if (stream != nullptr) stream->cursor = stream->data_start;
}

// Writes the letter, the delimiter, the digits and the delimiter, so the 3 in the reservation
// covers all but the digits: 42 takes five characters, as in "i_42_". Once Reserve succeeds the
// appends need no further memory.
int TokenStreamAppendInt(TokenStream *stream, int value) {
  if (stream == nullptr) return 0;
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  const int digits_length = static_cast<int>(result.ptr - digits);
  const int before = stream->length;
  const char d = stream->delimiter;
  // The whole token is formed first, so the text grows once, to the needed size plus 1024.
  if (Reserve(stream, 3 + digits_length) && AppendChar(stream, 'i') && AppendChar(stream, d) &&
      AppendText(stream, digits, digits_length) && AppendChar(stream, d)) {
    return 1;
  }
  // Drops whatever part of the token was written. An enlarged buffer is kept.
  stream->length = before;
  stream->text[before] = '\0';
  return 0;
}

int TokenStreamAppendDouble(TokenStream *stream, double value) {
  if (stream == nullptr) return 0;
  // "%.8g", whatever the process locale.
  char digits[64];
  // Eight significant digits do not preserve every double: 1234567890 is written as 1.2345679e+09
  // and reads back as 1234567900.
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 8);
  const int before = stream->length;
  const char d = stream->delimiter;
  const int digits_length = static_cast<int>(result.ptr - digits);
  if (result.ec == std::errc() && Reserve(stream, 3 + digits_length) && AppendChar(stream, 'd') && AppendChar(stream, d) &&
      AppendText(stream, digits, digits_length) && AppendChar(stream, d)) {
    return 1;
  }
  stream->length = before;
  stream->text[before] = '\0';
  return 0;
}

// Writes the length of the escaped text, then the text. With '_' as delimiter and space mapped to
// "_a", "a b" becomes "s_4_a_ab_". Null is kept apart from empty: null gives "s_-1__" and an empty
// string "s_0__".
int TokenStreamAppendString(TokenStream *stream, const char *string) {
  if (stream == nullptr) return 0;
  const char d = stream->delimiter;
  const int before = stream->length;
  bool ok;
  if (string == nullptr) {
    ok = Reserve(stream, 6) && AppendChar(stream, 's') && AppendChar(stream, d) && AppendNumber(stream, -1) && AppendChar(stream, d) &&
         AppendChar(stream, d);
  } else {
    const std::size_t n = std::strlen(string);
    // Escaping can double the text, so this bound keeps 2 * n + 16 within int.
    if (n > static_cast<std::size_t>(INT_MAX - 16) / 2) return 0;
    const int size = static_cast<int>(2 * n + 16);
    auto *escaped = static_cast<char *>(MALLOC(1, static_cast<std::size_t>(size), kStreamAccount));
    if (escaped == nullptr) return 0;
    ok = ICXTMakeStringLegal(stream->translator, string, escaped, size) == 1;
    if (ok) {
      const int escaped_length = static_cast<int>(std::strlen(escaped));
      char digits[16];
      const auto length_field = std::to_chars(digits, digits + sizeof digits, escaped_length);
      const int digits_length = static_cast<int>(length_field.ptr - digits);
      ok = escaped_length <= INT_MAX - 16 && Reserve(stream, 4 + digits_length + escaped_length) &&
           AppendChar(stream, 's') && AppendChar(stream, d) && AppendText(stream, digits, digits_length) &&
           AppendChar(stream, d) && AppendText(stream, escaped, escaped_length) && AppendChar(stream, d);
    }
    FREEAndCheck(escaped, static_cast<std::size_t>(size), kStreamAccount);
  }
  if (ok) return 1;
  stream->length = before;
  stream->text[before] = '\0';
  return 0;
}

// Looks only at the type letter and leaves the cursor alone. At the end of the stream it reports
// an error and returns 0, so TokenStreamIsAtEOF should be asked first; the two functions below
// follow the same rule.
int TokenStreamNextTokenIsInt(const TokenStream *stream) {
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", "TokenStreamNextTokenIsInt")) return 0;
  return stream->text[stream->cursor] == 'i';
}

int TokenStreamNextTokenIsDouble(const TokenStream *stream) {
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", "TokenStreamNextTokenIsDouble")) return 0;
  return stream->text[stream->cursor] == 'd';
}

int TokenStreamNextTokenIsString(const TokenStream *stream) {
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", "TokenStreamNextTokenIsString")) return 0;
  return stream->text[stream->cursor] == 's';
}

// Gives the length field without moving the cursor: the escaped length, or -1 for a null string.
// Decoding never lengthens text, so a buffer one larger than this is enough. A malformed field
// gives 0, the same as an empty string.
int TokenStreamGetNextStringLength(const TokenStream *stream) {
  const char *fn = "TokenStreamGetNextStringLength";
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", fn)) return 0;
  if (!TS_REQUIRE(stream->text[stream->cursor] == 's', "NextTokenIsString()", fn)) return 0;
  const int start = stream->cursor + 1;
  if (CharAt(stream, start) != stream->delimiter || start >= stream->length) return 0;
  int length = 0;
  if (ParseInt(stream, start + 1, &length) < 0) return 0;
  return length;
}

int TokenStreamGrabInt(TokenStream *stream) {
  const char *fn = "TokenStreamGrabInt";
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", fn)) return 0;
  if (!TS_REQUIRE(stream->text[stream->cursor] == 'i', "NextTokenIsInt()", fn)) return 0;
  return GrabNumber<int>(stream, fn);
}

double TokenStreamGrabDouble(TokenStream *stream) {
  const char *fn = "TokenStreamGrabDouble";
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", fn)) return 0;
  if (!TS_REQUIRE(stream->text[stream->cursor] == 'd', "NextTokenIsDouble()", fn)) return 0;
  return GrabNumber<double>(stream, fn);
}

// Returns the decoded length, -1 for a null string and -2 on failure. Null and empty both leave an
// empty buffer, so only the result tells them apart.
int TokenStreamGrabString(TokenStream *stream, char *buffer, int buffer_size) {
  const char *fn = "TokenStreamGrabString";
  // Emptied first, so that a caller who misses the failure never reads stale text.
  if (buffer != nullptr && buffer_size > 0) buffer[0] = '\0';
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", fn)) return -2;
  if (!TS_REQUIRE(stream->text[stream->cursor] == 's', "NextTokenIsString()", fn)) return -2;
  if (!TS_REQUIRE(buffer != nullptr, "0 != buffer", fn)) return -2;
  const int length = TokenStreamGetNextStringLength(stream);
  // Compared with the escaped length, so "a_ab" needs a buffer of 5 although it decodes to three
  // characters.
  if (!TS_REQUIRE(buffer_size > length, "buffer_size > length", fn)) return -2;

  const char d = stream->delimiter;
  const int start = stream->cursor + 1;
  if (CharAt(stream, start) != d || start >= stream->length) {
    report_nonfatal_error(fn, "missing start field delimiter\n");
    return -2;
  }
  int field = 0;
  // The field is parsed a second time because the position after it is needed, and to report a
  // malformed one that the length query turned into 0.
  const int after_length = ParseInt(stream, start + 1, &field);
  if (after_length < 0 || CharAt(stream, after_length) != d || after_length >= stream->length) {
    report_nonfatal_error(fn, "missing length-end field delimiter\n");
    return -2;
  }
  const int text_start = after_length + 1;
  // A null string has no text but still has its closing delimiter. The check below compares with
  // what remains instead of adding to text_start, so a length field near INT_MAX cannot overflow,
  // and it comes before the character is read.
  const int text_length = field > 0 ? field : 0;
  // The length field is outside input: the text must lie inside the stream.
  if (text_length > stream->length - text_start - 1 || stream->text[text_start + text_length] != d) {
    report_nonfatal_error(fn, "missing end field delimiter\n");
    return -2;
  }
  int result;
  if (field < 0) {
    result = -1;
  } else if (field == 0) {
    result = 0;
  } else {
    result = ICXTMakeCountedStringIllegal(stream->translator, stream->text + text_start, field, buffer, buffer_size);
    if (result < 0) {
      // Quote the escaped text, bounded to what the stream holds.
      report_nonfatal_error(fn, "unable to unconvert string \"%.*s\"\n", field, stream->text + text_start);
      if (buffer_size > 0) buffer[0] = '\0';
      return -2;
    }
  }
  // For "s_4_a_ab_" at position 0, text_start is 4, the closing delimiter is at 8 and the cursor
  // becomes 9.
  stream->cursor = text_start + text_length + 1;
  return result;
}

int TokenStreamAppendVoxiraStatus(TokenStream *stream, VoxiraStatus status) {
  // Stored as an ordinary string token holding the name, so the stream does not depend on the
  // numeric value of a status.
  return TokenStreamAppendString(stream, VoxiraStatusToString(status));
}

VoxiraStatus TokenStreamGrabVoxiraStatus(TokenStream *stream) {
  constexpr VoxiraStatus kNoStatus = VOXIRA_NUM_STATUS_CODES;  // 152: no status has the name
  if (stream == nullptr || !TS_REQUIRE(!AtEnd(stream), "!IsAtEOF()", "TokenStreamGrabVoxiraStatus")) return kNoStatus;
  if (!TokenStreamNextTokenIsString(stream)) return kNoStatus;
  char name[256];
  // A name whose escaped form does not fit is turned down before the grab, so the cursor stays on
  // the token.
  if (TokenStreamGetNextStringLength(stream) >= static_cast<int>(sizeof name)) return kNoStatus;
  // Negative covers a null string as well as a failure; in the null case the cursor has already
  // moved past the token.
  if (TokenStreamGrabString(stream, name, sizeof name) < 0) return kNoStatus;
  return VoxiraStatusFromString(name);
}
