// The token-stream family through the exported functions of the built shared library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "client/mivra.h"
#include "client/shared_library.h"
#include "support/capture.h"
#include "support/temp_dir.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// Each test runs against functions fetched by name from the freshly opened shared library, called
// as a host program would call them. Setup opens the library through the base fixture, then fills
// the function pointers, so a test body starts with the whole family bound. One test sends a
// stream through memory, a file and a second string, comparing the serialized text at each stop.
// The other gives bad arguments, malformed text and null streams, and expects plain return values
// in place of a crash. Streams are released through the library's own delete function.
class TokenStreamExports : public SharedLibraryTest {
 protected:
  void SetUp() override {
    SharedLibraryTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked here. Without this return the lookups would go ahead with a null library handle.
    if (HasFatalFailure()) return;
    Bind(New, "TokenStreamNewPublicWrapper");
    Bind(NewFromString, "TokenStreamNewFromStringPublicWrapper");
    Bind(NewFromFile, "TokenStreamNewFromFilePublicWrapper");
    Bind(Delete, "TokenStreamDeletePublicWrapper");
    Bind(SaveToFile, "TokenStreamSaveToFilePublicWrapper");
    Bind(GetString, "TokenStreamGetStringPublicWrapper");
    Bind(GetIllegalChars, "TokenStreamGetIllegalCharsPublicWrapper");
    Bind(GetEscapeChar, "TokenStreamGetEscapeCharPublicWrapper");
    Bind(IsAtEOF, "TokenStreamIsAtEOFPublicWrapper");
    Bind(Rewind, "TokenStreamRewindPublicWrapper");
    Bind(AppendInt, "TokenStreamAppendIntPublicWrapper");
    Bind(AppendDouble, "TokenStreamAppendDoublePublicWrapper");
    Bind(AppendString, "TokenStreamAppendStringPublicWrapper");
    Bind(NextIsInt, "TokenStreamNextTokenIsIntPublicWrapper");
    Bind(NextIsDouble, "TokenStreamNextTokenIsDoublePublicWrapper");
    Bind(NextIsString, "TokenStreamNextTokenIsStringPublicWrapper");
    Bind(NextStringLength, "TokenStreamGetNextStringLengthPublicWrapper");
    Bind(GrabInt, "TokenStreamGrabIntPublicWrapper");
    Bind(GrabDouble, "TokenStreamGrabDoublePublicWrapper");
    Bind(GrabString, "TokenStreamGrabStringPublicWrapper");
    Bind(AppendStatus, "TokenStreamAppendVoxiraStatusPublicWrapper");
    Bind(GrabStatus, "TokenStreamGrabVoxiraStatusPublicWrapper");
  }
  // F is deduced from the member passed in and handed on explicitly, because Lookup has it only in
  // its return type. The assertion leaves Bind but not SetUp, so the remaining names are still
  // tried and one run reports each missing export. GoogleTest then skips the test body.
  template <typename F>
  void Bind(F &f, const char *name) {
    f = Lookup<F>(name);
    ASSERT_NE(f, nullptr) << name;
  }

  // The types come from the header's declarations, so a changed signature reaches these pointers
  // by itself. Inside decltype the function is not evaluated, so naming it here does not make the
  // test link against it.
  decltype(&TokenStreamNewPublicWrapper) New;
  decltype(&TokenStreamNewFromStringPublicWrapper) NewFromString;
  decltype(&TokenStreamNewFromFilePublicWrapper) NewFromFile;
  decltype(&TokenStreamDeletePublicWrapper) Delete;
  decltype(&TokenStreamSaveToFilePublicWrapper) SaveToFile;
  decltype(&TokenStreamGetStringPublicWrapper) GetString;
  decltype(&TokenStreamGetIllegalCharsPublicWrapper) GetIllegalChars;
  decltype(&TokenStreamGetEscapeCharPublicWrapper) GetEscapeChar;
  decltype(&TokenStreamIsAtEOFPublicWrapper) IsAtEOF;
  decltype(&TokenStreamRewindPublicWrapper) Rewind;
  decltype(&TokenStreamAppendIntPublicWrapper) AppendInt;
  decltype(&TokenStreamAppendDoublePublicWrapper) AppendDouble;
  decltype(&TokenStreamAppendStringPublicWrapper) AppendString;
  decltype(&TokenStreamNextTokenIsIntPublicWrapper) NextIsInt;
  decltype(&TokenStreamNextTokenIsDoublePublicWrapper) NextIsDouble;
  decltype(&TokenStreamNextTokenIsStringPublicWrapper) NextIsString;
  decltype(&TokenStreamGetNextStringLengthPublicWrapper) NextStringLength;
  decltype(&TokenStreamGrabIntPublicWrapper) GrabInt;
  decltype(&TokenStreamGrabDoublePublicWrapper) GrabDouble;
  decltype(&TokenStreamGrabStringPublicWrapper) GrabString;
  decltype(&TokenStreamAppendVoxiraStatusPublicWrapper) AppendStatus;
  decltype(&TokenStreamGrabVoxiraStatusPublicWrapper) GrabStatus;
};

TEST_F(TokenStreamExports, WriteSaveLoadAndRead) {
  TokenStream *s = New("\t\n", '|');
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(IsAtEOF(s), 1);
  EXPECT_EQ(AppendInt(s, 7), 1);
  EXPECT_EQ(AppendString(s, "a\nb"), 1);
  EXPECT_EQ(AppendString(s, nullptr), 1);
  EXPECT_EQ(AppendDouble(s, 1.0 / 3.0), 1);
  EXPECT_EQ(AppendStatus(s, 39), 1);
  // The header holds the number of escaped characters and their hex codes: 2, then 09 and 0a. The
  // newline in the string is written as the delimiter plus b, so three characters take 4. A null
  // string has length -1 and empty text, the double keeps eight digits, and status 39 travels as a
  // string of 17 characters.
  const std::string expected = "TokenStream|2|090a|i|7|s|4|a|bb|s|-1||d|0.33333333|s|17|UNKNOWN_PARAMETER|";
  EXPECT_EQ(std::string(GetString(s)), expected);
  EXPECT_STREQ(GetIllegalChars(s), "\t\n");
  EXPECT_EQ(GetEscapeChar(s), '|');

  TempDir dir;
  const std::string path = dir.File("stream");
  EXPECT_EQ(SaveToFile(s, path.c_str()), 1);
  Delete(s);

  TokenStream *loaded = NewFromFile(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::string(GetString(loaded)), expected);
  // The second pass shows that Rewind makes the same tokens readable again after the end was
  // reached.
  for (int pass = 0; pass < 2; ++pass) {
    char buffer[32];
    EXPECT_EQ(NextIsInt(loaded), 1);
    EXPECT_EQ(GrabInt(loaded), 7);
    EXPECT_EQ(NextIsString(loaded), 1);
    // This is the stored length with the escape counted, 4, while the grab below returns the
    // decoded length, 3. A buffer sized from it also has room for the terminator in this case.
    EXPECT_EQ(NextStringLength(loaded), 4);
    EXPECT_EQ(GrabString(loaded, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "a\nb");
    // -1 reports the null string that was appended, which keeps it distinct from an empty string
    // and from the -2 of a failed grab.
    EXPECT_EQ(GrabString(loaded, buffer, sizeof buffer), -1);
    EXPECT_EQ(NextIsDouble(loaded), 1);
    EXPECT_EQ(GrabDouble(loaded), 0.33333333);
    EXPECT_EQ(GrabStatus(loaded), 39);
    EXPECT_EQ(IsAtEOF(loaded), 1);
    Rewind(loaded);
  }

  TokenStream *copy = NewFromString(GetString(loaded));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::string(GetString(copy)), expected);
  Delete(copy);
  Delete(loaded);
}

TEST_F(TokenStreamExports, HostMistakesFailWithoutEndingTheProcess) {
  OutputCapture capture;
  EXPECT_EQ(New("a", '|'), nullptr);     // a letter cannot be escaped
  EXPECT_EQ(New("\t", 'x'), nullptr);    // nor be the delimiter
  EXPECT_EQ(New(nullptr, '|'), nullptr);
  // Hex 61 is the letter a, so the rule against escaping letters also holds for a header read from
  // text. The next header promises three characters but lists two.
  EXPECT_EQ(NewFromString("TokenStream|1|61|"), nullptr);
  EXPECT_EQ(NewFromString("TokenStream|3|090a|"), nullptr);
  EXPECT_EQ(NewFromString("garbage"), nullptr);
  EXPECT_EQ(NewFromFile("/nonexistent/stream"), nullptr);

  // The string token claims 50 characters while ten remain after its length field. The failed
  // integer grab must leave the token in place, or the string grabs below would not meet it.
  TokenStream *s = NewFromString("TokenStream|0||s|50|short|i|x|");
  ASSERT_NE(s, nullptr);
  char buffer[8];
  EXPECT_EQ(GrabInt(s), 0);                             // a string is next
  EXPECT_EQ(GrabString(s, buffer, sizeof buffer), -2);  // the length is beyond the buffer
  char big[64];
  EXPECT_EQ(GrabString(s, big, sizeof big), -2);        // and beyond the text
  EXPECT_EQ(GrabStatus(s), 152);
  Delete(s);

  TokenStream *empty = New("", '|');
  // Zero is also a valid value, so the result alone cannot tell failure from data; the NextIs
  // functions make that distinction.
  EXPECT_EQ(GrabInt(empty), 0);  // at the end
  EXPECT_EQ(GrabDouble(empty), 0.0);
  EXPECT_EQ(GrabString(empty, buffer, sizeof buffer), -2);
  EXPECT_EQ(GrabStatus(empty), 152);
  EXPECT_EQ(NextIsString(empty), 0);
  Delete(empty);
  capture.Stop();
  // The search proves that at least one of the captured calls reported an error, not which one.
  // The null-stream calls below run after the capture has stopped.
  EXPECT_NE(capture.err().find("NON-FATAL ERROR: "), std::string::npos);

  // Null streams.
  EXPECT_EQ(GetString(nullptr), nullptr);
  EXPECT_EQ(GetIllegalChars(nullptr), nullptr);
  EXPECT_EQ(GetEscapeChar(nullptr), '\0');
  // A null stream counts as finished, so a loop that reads until the end stops at once.
  EXPECT_EQ(IsAtEOF(nullptr), 1);
  EXPECT_EQ(AppendInt(nullptr, 1), 0);
  EXPECT_EQ(AppendString(nullptr, "x"), 0);
  EXPECT_EQ(GrabStatus(nullptr), 152);
  Rewind(nullptr);
  Delete(nullptr);
}

}  // namespace
