// Token streams from outside text and files: the header, then every token grabbed by its type.
// A file gives the stream its text gives; the values read are appended to a new stream with the
// same header, which must read back the same.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/fuzz_input.h"
#include "utilities/token_stream.h"

namespace {

struct Value {
  char type;
  int number;
  std::string text;
};

// Reads every token; stops at the first that cannot be read.
std::vector<Value> GrabAll(TokenStream *stream) {
  std::vector<Value> values;
  while (!TokenStreamIsAtEOF(stream) && values.size() < 4096) {
    if (TokenStreamNextTokenIsInt(stream)) {
      values.push_back({'i', TokenStreamGrabInt(stream), {}});
    } else if (TokenStreamNextTokenIsDouble(stream)) {
      TokenStreamGrabDouble(stream);
      values.push_back({'d', 0, {}});
    } else if (TokenStreamNextTokenIsString(stream)) {
      const int length = TokenStreamGetNextStringLength(stream);
      if (length < 0 || length > (1 << 20)) break;
      std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
      const int got = TokenStreamGrabString(stream, buffer.data(), static_cast<int>(buffer.size()));
      if (got == -2) break;
      values.push_back({'s', got, got >= 0 ? std::string(buffer.data(), static_cast<std::size_t>(got)) : std::string()});
    } else {
      break;
    }
  }
  return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static mivra_fuzz::NamedInput input;
  static const bool ready = (mivra_fuzz::QuietSetUp(), true);
  (void)ready;
  const std::string text = mivra_fuzz::AsText(data, size);
  TokenStream *stream = TokenStreamNewFromString(text.c_str());
  TokenStream *from_file = TokenStreamNewFromFile(input.Set(data, size));
  // The file keeps NUL bytes that end the text early, so only a text without them must agree.
  if (text.find('\0') == std::string::npos) {
    FUZZ_CHECK((stream == nullptr) == (from_file == nullptr));
    if (stream != nullptr) FUZZ_CHECK(std::strcmp(TokenStreamGetString(stream), TokenStreamGetString(from_file)) == 0);
  }
  TokenStreamDelete(from_file);
  if (stream == nullptr) return 0;
  const std::vector<Value> values = GrabAll(stream);
  TokenStreamRewind(stream);
  FUZZ_CHECK(GrabAll(stream).size() == values.size());

  TokenStream *copy = TokenStreamNew(TokenStreamGetIllegalChars(stream), TokenStreamGetEscapeChar(stream));
  FUZZ_CHECK(copy != nullptr);
  bool all_appended = true;
  for (const Value &value : values) {
    if (value.type == 'i') all_appended &= TokenStreamAppendInt(copy, value.number) == 1;
    if (value.type == 'd') all_appended &= TokenStreamAppendDouble(copy, 0.5) == 1;
    // A string read back from a stream may hold a NUL, which a C string cannot carry.
    if (value.type == 's') {
      all_appended &= TokenStreamAppendString(copy, value.number < 0 ? nullptr : value.text.c_str()) == 1;
    }
  }
  if (all_appended) {
    TokenStream *again = TokenStreamNewFromString(TokenStreamGetString(copy));
    FUZZ_CHECK(again != nullptr);
    const std::vector<Value> back = GrabAll(again);
    FUZZ_CHECK(back.size() == values.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
      FUZZ_CHECK(back[i].type == values[i].type);
      if (back[i].type == 'i') FUZZ_CHECK(back[i].number == values[i].number);
      if (back[i].type == 's' && values[i].text.find('\0') == std::string::npos) {
        FUZZ_CHECK(back[i].text == values[i].text);
      }
    }
    TokenStreamDelete(again);
  }
  TokenStreamDelete(copy);
  TokenStreamDelete(stream);
  return 0;
}
