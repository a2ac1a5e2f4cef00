/*
 * Checks the text a TokenStream writes, the values it reads back and its answers to bad input, and
 * then the character table that does the escaping. A stream is one string: a header with the
 * delimiter and the illegal characters, followed by typed tokens. Append calls add at the end of
 * that string, while grab calls move a cursor through it, so tokens must be read in the order and
 * with the types they were written. MixedStream, kMixedText and ExpectMixedTokens describe one
 * shared sequence and have to change together. Tests of refused input hold the error output in an
 * OutputCapture and compare its text after Stop.
 */
#include "utilities/token_stream.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"
#include "utilities/status.h"

using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

// Lets unique_ptr release a stream through its own delete function, so a test that an ASSERT ends
// early still frees it.
struct StreamDeleter {
  void operator()(TokenStream *s) const { TokenStreamDelete(s); }
};
using Stream = std::unique_ptr<TokenStream, StreamDeleter>;

class TokenStreamTest : public ::testing::Test {
 protected:
  // GoogleTest runs TearDown even after a fatal assertion, so the message level is 4 whenever a
  // test of this fixture has ended.
  void TearDown() override { set_message_level(4); }
};

// The stream of the usual example: delimiter '|', tab and newline illegal.
Stream MixedStream() {
  Stream s(TokenStreamNew("\t\n", '|'));
  // The checks here are EXPECT because the ASSERT macros return without a value, which a function
  // returning a Stream cannot do.
  EXPECT_NE(s, nullptr);
  EXPECT_EQ(TokenStreamAppendInt(s.get(), 7), 1);
  EXPECT_EQ(TokenStreamAppendString(s.get(), "a\nb"), 1);
  // A null string is a token of its own, distinct from the empty string appended below: it is
  // written with length -1, the empty one with length 0.
  EXPECT_EQ(TokenStreamAppendString(s.get(), nullptr), 1);
  EXPECT_EQ(TokenStreamAppendDouble(s.get(), 1.0 / 3.0), 1);
  EXPECT_EQ(TokenStreamAppendString(s.get(), ""), 1);
  EXPECT_EQ(TokenStreamAppendInt(s.get(), INT_MIN), 1);
  return s;
}

// The header names 2 illegal characters as hex pairs, 09 and 0a. Newline is the second, so its
// escape is "|b" and "a\nb" becomes "a|bb", whose written length is 4 and not 3. The null and
// empty strings both leave nothing between their last two delimiters and differ only in the length
// field.
const char kMixedText[] = "TokenStream|2|090a|i|7|s|4|a|bb|s|-1||d|0.33333333|s|0||i|-2147483648|";

// Reads the tokens of MixedStream back, checking types and values.
void ExpectMixedTokens(TokenStream *s) {
  char buffer[64];
  // The cursor must stand on the first token; it is left at the end, so a second pass needs a
  // rewind first. A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(TokenStreamIsAtEOF(s), 0);
  // The type queries only look ahead: two of them can ask about the same token, and the grab after
  // them still finds it.
  EXPECT_EQ(TokenStreamNextTokenIsInt(s), 1);
  EXPECT_EQ(TokenStreamNextTokenIsString(s), 0);
  EXPECT_EQ(TokenStreamGrabInt(s), 7);
  EXPECT_EQ(TokenStreamNextTokenIsString(s), 1);
  EXPECT_EQ(TokenStreamGetNextStringLength(s), 4);  // the escaped length
  // The grab returns the length after unescaping, 3, where the query above gave 4.
  EXPECT_EQ(TokenStreamGrabString(s, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "a\nb");
  EXPECT_EQ(TokenStreamGetNextStringLength(s), -1);
  // The buffer is filled first so that the check for an empty string proves the grab wrote to it.
  // The return value alone tells a null string (-1) from an empty one (0).
  std::strcpy(buffer, "junk");
  EXPECT_EQ(TokenStreamGrabString(s, buffer, sizeof buffer), -1);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(TokenStreamNextTokenIsDouble(s), 1);
  // Exact comparison works because the stream holds the eight-digit text: the result is the double
  // nearest to 0.33333333, not the original 1.0 / 3.0.
  EXPECT_EQ(TokenStreamGrabDouble(s), 0.33333333);
  std::strcpy(buffer, "junk");
  EXPECT_EQ(TokenStreamGrabString(s, buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(TokenStreamGrabInt(s), INT_MIN);
  EXPECT_EQ(TokenStreamIsAtEOF(s), 1);
}

TEST_F(TokenStreamTest, ExactTextOfAMixedSequence) {
  Stream s = MixedStream();
  EXPECT_STREQ(TokenStreamGetString(s.get()), kMixedText);
  EXPECT_STREQ(TokenStreamGetIllegalChars(s.get()), "\t\n");
  EXPECT_EQ(TokenStreamGetEscapeChar(s.get()), '|');
}

// The header is the name, the count of illegal characters, two hex digits for each of them, and a
// delimiter after each part. With none, the hex part is empty but its closing delimiter stays,
// which gives "#0##". The header is no token, so a new stream is already at its end.
TEST_F(TokenStreamTest, NewStreamHoldsOnlyItsHeader) {
  struct Case {
    const char *illegal;
    char delimiter;
    const char *text;
  } cases[] = {
      {"\t\n", '|', "TokenStream|2|090a|"},
      {"", '#', "TokenStream#0##"},
      {"\x01\x7f", '/', "TokenStream/2/017f/"},
  };
  for (const Case &c : cases) {
    Stream s(TokenStreamNew(c.illegal, c.delimiter));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(TokenStreamGetString(s.get()), c.text);
    EXPECT_EQ(TokenStreamIsAtEOF(s.get()), 1);
  }
}

TEST_F(TokenStreamTest, AnyByteOutsideTheAlphabetCanDelimit) {
  // The cast keeps the byte as a plain char, which may be signed; the comparison with
  // GetEscapeChar below is then between equal types.
  const char d = static_cast<char>(0xe9);
  Stream s(TokenStreamNew("\n", d));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(TokenStreamAppendString(s.get(), "a\xe9z\n"), 1);
  ASSERT_EQ(TokenStreamAppendInt(s.get(), -3), 1);
  // The literal is cut into pieces because a hex escape takes in all hex digits that follow it:
  // "\xe91" would be read as one oversized character. The string "a\xe9z\n" has length 6 here,
  // since the delimiter is doubled and the newline becomes the delimiter and 'a'.
  const std::string text = "TokenStream\xe9" "1\xe9" "0a\xe9" "s\xe9" "6\xe9" "a\xe9\xe9z\xe9" "a\xe9" "i\xe9" "-3\xe9";
  EXPECT_EQ(std::string(TokenStreamGetString(s.get())), text);
  Stream copy(TokenStreamNewFromString(text.c_str()));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(TokenStreamGetEscapeChar(copy.get()), d);
  char buffer[16];
  EXPECT_EQ(TokenStreamGrabString(copy.get(), buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "a\xe9z\n");
  EXPECT_EQ(TokenStreamGrabInt(copy.get()), -3);
  EXPECT_EQ(TokenStreamIsAtEOF(copy.get()), 1);
}

TEST_F(TokenStreamTest, ReadsBackAndRewinds) {
  Stream s = MixedStream();
  ExpectMixedTokens(s.get());
  TokenStreamRewind(s.get());
  ExpectMixedTokens(s.get());
}

TEST_F(TokenStreamTest, EscapesTheDelimiterAndIllegalCharacters) {
  Stream s(TokenStreamNew("\t\n\r", '|'));
  ASSERT_NE(s, nullptr);
  const std::string tricky = "x|y\r\n\t||z";
  // Of the nine characters only x, y and z stay single. The three delimiters are doubled and the
  // three illegal bytes take two characters each, so the written length is 3 + 6 + 6 = 15.
  ASSERT_EQ(TokenStreamAppendString(s.get(), tricky.c_str()), 1);
  // Illegal bytes in increasing order take a, b, c: tab 'a', newline 'b', return 'c'.
  EXPECT_STREQ(TokenStreamGetString(s.get()), "TokenStream|3|090a0d|s|15|x||y|c|b|a||||z|");
  char buffer[32];
  EXPECT_EQ(TokenStreamGrabString(s.get(), buffer, sizeof buffer), static_cast<int>(tricky.size()));
  EXPECT_EQ(std::string(buffer), tricky);
}

// Values are rounded to eight significant digits, trailing zeros are dropped, and large or small
// magnitudes take an exponent: 123456789.0 becomes "1.2345679e+08". What is read back is the
// rounded value, so a double that needs more digits does not survive the trip.
TEST_F(TokenStreamTest, DoublesKeepEightSignificantDigits) {
  struct Case {
    double value;
    const char *text;
    double read_back;
  } cases[] = {
      {3.14159265358979, "3.1415927", 3.1415927}, {-2.5, "-2.5", -2.5},   {1.0, "1", 1.0},
      {1e20, "1e+20", 1e20},                      {1.23456789e-7, "1.2345679e-07", 1.2345679e-07},
      {0.0, "0", 0.0},                            {123456789.0, "1.2345679e+08", 1.2345679e+08},
  };
  for (const Case &c : cases) {
    Stream s(TokenStreamNew("", '|'));
    ASSERT_EQ(TokenStreamAppendDouble(s.get(), c.value), 1);
    EXPECT_EQ(std::string(TokenStreamGetString(s.get())), std::string("TokenStream|0||d|") + c.text + "|");
    EXPECT_EQ(TokenStreamGrabDouble(s.get()), c.read_back) << c.text;
  }
}

TEST_F(TokenStreamTest, DoublesIgnoreTheProcessLocale) {
  // The name is copied into a string because a later setlocale call may overwrite the storage it
  // returns.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // The second spelling is tried only if the first is refused. A refused setlocale changes
  // nothing, so skipping here needs no restore.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  Stream s(TokenStreamNew("", '|'));
  TokenStreamAppendDouble(s.get(), 2.75);
  const std::string text = TokenStreamGetString(s.get());
  const double value = TokenStreamGrabDouble(s.get());
  // The old locale comes back before the results are compared, so the comparisons and later tests
  // run without the decimal comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(text, "TokenStream|0||d|2.75|");
  EXPECT_EQ(value, 2.75);
}

TEST_F(TokenStreamTest, RebuildsFromItsText) {
  Stream s = MixedStream();
  Stream copy(TokenStreamNewFromString(TokenStreamGetString(s.get())));
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(TokenStreamGetString(copy.get()), kMixedText);
  EXPECT_STREQ(TokenStreamGetIllegalChars(copy.get()), "\t\n");
  EXPECT_EQ(TokenStreamGetEscapeChar(copy.get()), '|');
  // This leaves the cursor of the copy at its end. The token appended next is therefore the one
  // the following grab finds, with no rewind.
  ExpectMixedTokens(copy.get());
  // A rebuilt stream can be appended to.
  EXPECT_EQ(TokenStreamAppendString(copy.get(), "\t"), 1);
  char buffer[8];
  EXPECT_EQ(TokenStreamGrabString(copy.get(), buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "\t");
}

TEST_F(TokenStreamTest, RoundTripThroughAFile) {
  TempDir dir;
  Stream s = MixedStream();
  const std::string path = dir.File("stream.txt");
  EXPECT_EQ(TokenStreamSaveToFile(s.get(), path.c_str()), 1);
  // The file holds the stream's text and nothing more, not even a final newline.
  EXPECT_EQ(mivra_test::ReadFile(path), kMixedText);
  Stream loaded(TokenStreamNewFromFile(path.c_str()));
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(TokenStreamGetString(loaded.get()), kMixedText);
  ExpectMixedTokens(loaded.get());

  // A long stream: the text grows past the first buffer.
  Stream big(TokenStreamNew("\n", ':'));
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(TokenStreamAppendInt(big.get(), i), 1);
  // The capacity counts the terminating NUL, hence the + 1, and never leaves more than 1024 spare
  // bytes after this long run of appends.
  EXPECT_GE(big->capacity, big->length + 1);
  EXPECT_LE(big->capacity, big->length + 1 + 1024);
  const std::string big_path = dir.File("big.txt");
  ASSERT_EQ(TokenStreamSaveToFile(big.get(), big_path.c_str()), 1);
  Stream big_loaded(TokenStreamNewFromFile(big_path.c_str()));
  ASSERT_NE(big_loaded, nullptr);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(TokenStreamGrabInt(big_loaded.get()), i);
  EXPECT_EQ(TokenStreamIsAtEOF(big_loaded.get()), 1);

  OutputCapture capture;
  EXPECT_EQ(TokenStreamNewFromFile(dir.File("missing").c_str()), nullptr);
  // The parent directories do not exist, so the file cannot be created and the save returns 0.
  EXPECT_EQ(TokenStreamSaveToFile(s.get(), dir.File("no/such/dir").c_str()), 0);
}

TEST_F(TokenStreamTest, GrowsByTheNeededSizePlus1024) {
  Stream s(TokenStreamNewFromString("TokenStream|0||"));
  ASSERT_NE(s, nullptr);
  // The text has 15 characters, and the NUL makes 16, so there is no room to append in place. The
  // token "i|5|" adds 4, giving length 19, a need of 20 bytes and a new capacity of 1044.
  EXPECT_EQ(s->capacity, 16);  // exactly the copied text
  ASSERT_EQ(TokenStreamAppendInt(s.get(), 5), 1);
  EXPECT_EQ(s->length, 19);
  EXPECT_EQ(s->capacity, 20 + 1024);
}

TEST_F(TokenStreamTest, MalformedHeadersAreRefused) {
  // Every pair is the same tab character, so the count in this header is right and its pairs are
  // valid hex; repeats still count towards the limit.
  std::string sixty_six = "TokenStream|66|";
  for (int i = 0; i < 66; ++i) sixty_six += "09";
  sixty_six += "|";
  const std::string cases[] = {
      "",
      "Token",
      "TokenStream",
      "TokenStream|",
      "TokenStream|x|",
      "TokenStream|-1||",
      "TokenStream|999||",
      "TokenStream|3|090a|",     // says three, lists two
      "TokenStream|1|090a|",     // says one, lists two
      "TokenStream|2|090a",      // no closing delimiter
      "TokenStream|1|0g|",       // not hexadecimal
      "TokenStream|1|9|",        // half a pair
      "TokenStream|1|61|",       // a letter cannot be illegal
      "TokenStream|1|2b|",       // nor '+'
      "TokenStream|1|00|",       // nor NUL
      "TokenStream|1|7c|",       // nor the delimiter itself
      "TokenStream|1|80|",       // nor a byte beyond ASCII
      "TokenStream1a0aa",        // the delimiter would be a letter
      "TokenStream|0-",          // nor '-'
      "Tokenstream|0||",
      sixty_six,                 // more illegal characters than escapes
  };
  for (const std::string &text : cases) {
    OutputCapture capture;
    TokenStream *s = TokenStreamNewFromString(text.c_str());
    capture.Stop();
    EXPECT_EQ(s, nullptr) << text;
    // Does nothing when the header was refused, as expected, and frees the stream if one was
    // wrongly built.
    TokenStreamDelete(s);
    EXPECT_NE(capture.err().find("NON-FATAL ERROR: "), std::string::npos) << text;
  }
  EXPECT_EQ(TokenStreamNewFromString(nullptr), nullptr);
}

TEST_F(TokenStreamTest, MalformedHeaderFromAFileIsRefused) {
  TempDir dir;
  // The pair 41 is the letter 'A', which may not be illegal. The token after the header is well
  // formed, so only the header can cause the refusal.
  const std::string path = dir.Write("bad.txt", "TokenStream|1|41|i|1|");
  OutputCapture capture;
  EXPECT_EQ(TokenStreamNewFromFile(path.c_str()), nullptr);
}

// A token that cannot be read whole is not consumed. In "s|2|abc|" the character after two bytes
// of text is 'c', not the delimiter. In "s|1|||" the one counted byte is a delimiter and the end
// delimiter follows it, so the layout is right and only the unescaping fails.
TEST_F(TokenStreamTest, BadTokensReportAndKeepTheCursor) {
  struct Case {
    const char *body;
    char kind;  // which grab to try
    const char *message;
  } cases[] = {
      {"i7|", 'i', "missing start field delimiter"},
      {"i|7", 'i', "missing end field delimiter"},
      {"i|x|", 'i', "missing end field delimiter"},
      {"i|99999999999|", 'i', "missing end field delimiter"},  // does not fit an int
      {"d", 'd', "missing start field delimiter"},
      {"d|1.5", 'd', "missing end field delimiter"},
      {"d|", 'd', "missing end field delimiter"},
      {"s3|abc|", 's', "missing start field delimiter"},
      {"s|3abc|", 's', "missing length-end field delimiter"},
      {"s|2|abc|", 's', "missing end field delimiter"},
      {"s|9|abc|", 's', "missing end field delimiter"},   // the length runs past the text
      {"s|40|abc|", 's', "missing end field delimiter"},  // far past it
      {"s|1|||", 's', "unable to unconvert string \"|\""},  // ends inside an escape
  };
  for (const Case &c : cases) {
    const std::string text = std::string("TokenStream|1|0a|") + c.body;
    Stream s(TokenStreamNewFromString(text.c_str()));
    ASSERT_NE(s, nullptr) << text;
    // The cursor already stands behind the header, on the broken token.
    const int before = s->cursor;
    OutputCapture capture;
    char buffer[64] = "junk";
    // A failed number grab returns 0, which a valid token could also hold, so the unmoved cursor
    // and the message are what show the failure. For strings, -2 is kept apart from the -1 of a
    // null string.
    switch (c.kind) {
      case 'i':
        EXPECT_EQ(TokenStreamGrabInt(s.get()), 0) << text;
        break;
      case 'd':
        EXPECT_EQ(TokenStreamGrabDouble(s.get()), 0.0) << text;
        break;
      default:
        EXPECT_EQ(TokenStreamGrabString(s.get(), buffer, sizeof buffer), -2) << text;
        EXPECT_STREQ(buffer, "") << text;
    }
    capture.Stop();
    EXPECT_EQ(s->cursor, before) << text;
    EXPECT_NE(capture.err().find(std::string(": ") + c.message + "\n"), std::string::npos)
        << text << " gave " << capture.err();
  }
}

TEST_F(TokenStreamTest, FailedPreconditionsAreReportedNotFatal) {
  Stream s(TokenStreamNew("\n", '|'));
  TokenStreamAppendString(s.get(), "abcdef");
  // The old contents make it visible that a refused grab still empties the buffer.
  char small[4] = "xyz";
  {
    OutputCapture capture;
    EXPECT_EQ(TokenStreamGrabInt(s.get()), 0);            // a string is next
    EXPECT_EQ(TokenStreamGrabDouble(s.get()), 0.0);
    EXPECT_EQ(TokenStreamGrabString(s.get(), nullptr, 10), -2);
    EXPECT_EQ(TokenStreamGrabString(s.get(), small, sizeof small), -2);  // 4 is not above 6
    capture.Stop();
    EXPECT_STREQ(small, "");  // emptied even though the text did not fit
    // The four refused grabs above print eight lines together.
    EXPECT_EQ(capture.ErrLines().size(), 8u) << capture.err();
    EXPECT_NE(capture.err().find("Failed assertion \"NextTokenIsInt()\" in utilities\\src\\token-stream:"),
              std::string::npos);
    EXPECT_NE(capture.err().find("Failed assertion \"buffer_size > length\""), std::string::npos);
  }
  char buffer[8];
  // The refused grabs left the string in place. Its length is 6 and the size must be greater than
  // that, so 7 is the smallest that works.
  EXPECT_EQ(TokenStreamGrabString(s.get(), buffer, 7), 6);
  ASSERT_EQ(TokenStreamIsAtEOF(s.get()), 1);
  OutputCapture capture;
  EXPECT_EQ(TokenStreamNextTokenIsInt(s.get()), 0);
  EXPECT_EQ(TokenStreamNextTokenIsDouble(s.get()), 0);
  EXPECT_EQ(TokenStreamNextTokenIsString(s.get()), 0);
  // At the end the answer is 0, the same as for an empty string, so callers must test for the end
  // first.
  EXPECT_EQ(TokenStreamGetNextStringLength(s.get()), 0);
  EXPECT_EQ(TokenStreamGrabInt(s.get()), 0);
  EXPECT_EQ(TokenStreamGrabDouble(s.get()), 0.0);
  EXPECT_EQ(TokenStreamGrabString(s.get(), buffer, 8), -2);
  EXPECT_EQ(TokenStreamGrabVoxiraStatus(s.get()), 152);
  capture.Stop();
  int at_end = 0;
  // Eight calls were made at the end of the stream, and the total of lines naming this assertion
  // must match them.
  for (const std::string &line : capture.ErrLines()) at_end += line.find("\"!IsAtEOF()\"") != std::string::npos;
  EXPECT_EQ(at_end, 8) << capture.err();
}

// A status travels as an ordinary string token holding its name, so 3 is written as the 16
// characters of CANNOT_OPEN_FILE. Reading looks the name up again and gives 152 when it finds no
// match.
TEST_F(TokenStreamTest, StatusTokens) {
  Stream s(TokenStreamNew("", '|'));
  ASSERT_EQ(TokenStreamAppendVoxiraStatus(s.get(), 3), 1);
  EXPECT_STREQ(TokenStreamGetString(s.get()), "TokenStream|0||s|16|CANNOT_OPEN_FILE|");
  EXPECT_EQ(TokenStreamGrabVoxiraStatus(s.get()), 3);
  for (VoxiraStatus status = 0; status < VOXIRA_NUM_STATUS_CODES; ++status) {
    ASSERT_EQ(TokenStreamAppendVoxiraStatus(s.get(), status), 1);
    // The reserved code has the empty name, which names no status.
    const bool reserved = VoxiraStatusToString(status)[0] == '\0';
    // The token is consumed even when its name gives 152; otherwise the next pass would read the
    // old one again.
    ASSERT_EQ(TokenStreamGrabVoxiraStatus(s.get()), reserved ? 152 : status) << status;
  }
  // Everything that is not a status name gives 152.
  TokenStreamAppendVoxiraStatus(s.get(), 400);  // written as OUT_OF_RANGE_STATUS_CODE
  TokenStreamAppendString(s.get(), "VOXIRA_OK");
  TokenStreamAppendString(s.get(), nullptr);
  TokenStreamAppendString(s.get(), std::string(300, 'A').c_str());
  TokenStreamAppendInt(s.get(), 0);
  // These three string tokens are consumed although none of them names a status. The 300-character
  // string and the int after it also give 152 but stay in place, so 152 alone does not tell a
  // caller whether the cursor moved.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(TokenStreamGrabVoxiraStatus(s.get()), 152) << i;
  // A string of 256 characters or more is not taken.
  EXPECT_EQ(TokenStreamGrabVoxiraStatus(s.get()), 152);
  EXPECT_EQ(TokenStreamGetNextStringLength(s.get()), 300);
  // Room for the 300 characters and the terminating NUL.
  char long_buffer[301];
  EXPECT_EQ(TokenStreamGrabString(s.get(), long_buffer, sizeof long_buffer), 300);
  EXPECT_EQ(TokenStreamGrabVoxiraStatus(s.get()), 152);  // an int is next: not taken
  EXPECT_EQ(TokenStreamGrabInt(s.get()), 0);
  EXPECT_EQ(TokenStreamIsAtEOF(s.get()), 1);
}

// The delimiter may not be NUL, a letter, '+' or one of the illegal characters. The illegal
// characters may not include a letter, in whatever position, or the byte 0xe9, although that same
// byte is accepted as a delimiter. Each refusal prints one line.
TEST_F(TokenStreamTest, InvalidSettingsGiveNoStream) {
  struct Case {
    const char *illegal;
    char delimiter;
  } cases[] = {
      {nullptr, '|'}, {"\t", '\0'}, {"\t|", '|'}, {"\t", 'a'}, {"a", '|'}, {"\t", '+'}, {"x\t", '|'},
      {"\xe9", '|'},
  };
  for (const Case &c : cases) {
    OutputCapture capture;
    EXPECT_EQ(TokenStreamNew(c.illegal, c.delimiter), nullptr);
    capture.Stop();
    EXPECT_EQ(capture.ErrLines().size(), 1u) << capture.err();
  }
}

TEST_F(TokenStreamTest, NullStreamAnswers) {
  char buffer[4];
  TokenStreamDelete(nullptr);
  TokenStreamRewind(nullptr);
  EXPECT_EQ(TokenStreamGetString(nullptr), nullptr);
  EXPECT_EQ(TokenStreamGetIllegalChars(nullptr), nullptr);
  EXPECT_EQ(TokenStreamGetEscapeChar(nullptr), '\0');
  // A null stream counts as ended, so a loop that reads until the end stops at once.
  EXPECT_EQ(TokenStreamIsAtEOF(nullptr), 1);
  EXPECT_EQ(TokenStreamAppendInt(nullptr, 1), 0);
  EXPECT_EQ(TokenStreamAppendDouble(nullptr, 1.0), 0);
  EXPECT_EQ(TokenStreamAppendString(nullptr, "x"), 0);
  EXPECT_EQ(TokenStreamAppendVoxiraStatus(nullptr, 0), 0);
  EXPECT_EQ(TokenStreamNextTokenIsInt(nullptr), 0);
  EXPECT_EQ(TokenStreamNextTokenIsDouble(nullptr), 0);
  EXPECT_EQ(TokenStreamNextTokenIsString(nullptr), 0);
  EXPECT_EQ(TokenStreamGrabInt(nullptr), 0);
  EXPECT_EQ(TokenStreamGrabDouble(nullptr), 0.0);
  EXPECT_EQ(TokenStreamGrabString(nullptr, buffer, 4), -2);
  EXPECT_EQ(TokenStreamGrabVoxiraStatus(nullptr), 152);
  EXPECT_EQ(TokenStreamSaveToFile(nullptr, "/tmp/x"), 0);
}

TEST(IllegalCharXlationTable, EncodesAndDecodes) {
  // The characters are given out of order on purpose: the table returns them as given but assigns
  // escapes by byte value, so byte 1 gets 'a' and newline gets 'b'.
  IllegalCharXlationTable *t = ICXTNew("\n\x01", '%');
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(ICXTGetIllegalChars(t), "\n\x01");
  EXPECT_EQ(ICXTGetEscapeChar(t), '%');
  char out[16];
  ASSERT_EQ(ICXTMakeStringLegal(t, "\x01%\nz", out, sizeof out), 1);
  EXPECT_STREQ(out, "%a%%%bz");  // byte 1 is the lowest illegal one: 'a'
  ASSERT_EQ(ICXTMakeStringLegal(t, "", out, sizeof out), 1);
  EXPECT_STREQ(out, "");
  // Seven characters need a size of eight.
  EXPECT_EQ(ICXTMakeStringLegal(t, "\x01%\nz", out, 7), 0);
  EXPECT_EQ(ICXTMakeStringLegal(t, "\x01%\nz", out, 8), 1);

  char back[16];
  EXPECT_EQ(ICXTMakeCountedStringIllegal(t, "%a%%%bz", 7, back, sizeof back), 4);
  EXPECT_STREQ(back, "\x01%\nz");
  // An escape before an unassigned character gives that character; the count bounds the text.
  EXPECT_EQ(ICXTMakeCountedStringIllegal(t, "%qrs", 2, back, sizeof back), 1);
  EXPECT_STREQ(back, "q");
  EXPECT_EQ(ICXTMakeCountedStringIllegal(t, "ab%", 3, back, sizeof back), -1);  // ends inside an escape
  EXPECT_EQ(ICXTMakeCountedStringIllegal(t, "abcd", 4, back, 4), -1);  // does not fit
  // With no table, decoding gives 0, which is also the count for an empty result, unlike the -1 of
  // a failed decoding.
  EXPECT_EQ(ICXTMakeCountedStringIllegal(nullptr, "ab", 2, back, 4), 0);
  EXPECT_EQ(ICXTMakeStringLegal(nullptr, "ab", out, 4), 0);
  ICXTDelete(t);
  ICXTDelete(nullptr);
}

TEST(IllegalCharXlationTable, TooManyIllegalCharactersGiveNoTable) {
  std::string many;
  // Leaves out the letters, digits, '.', '-' and '+', which must stay legal, and '|', which serves
  // as the escape character. That gives 61 candidates among the bytes 1 to 127.
  for (int c = 1; c < 128 && many.size() < 66; ++c) {
    if (!std::isalnum(c) && c != '.' && c != '-' && c != '+' && c != '|') many += static_cast<char>(c);
  }
  // The first five characters are repeated to reach 66, since the 61 distinct ones are too few.
  // The limit thus applies to the length of the list, repeats included.
  many += many.substr(0, 66 - many.size());
  ASSERT_EQ(many.size(), 66u);
  OutputCapture capture;
  EXPECT_EQ(ICXTNew(many.c_str(), '|'), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "NON-FATAL ERROR: ICXTNew: not enough legal characters to support the onslaught of illegal ones.\n");
  // Sixty-five is the most: every legal character becomes an escape.
  IllegalCharXlationTable *t = ICXTNew(many.substr(0, 65).c_str(), '|');
  EXPECT_NE(t, nullptr);
  ICXTDelete(t);
}

TEST(IllegalCharXlationTable, DirectMisuseIsAFailedAssertion) {
  // The failed assertion ends the process with code 1, so GoogleTest runs the call in a child
  // process. TokenStreamNew refuses the same settings with a null result instead. The dots in the
  // pattern stand for the path separators.
  EXPECT_EXIT(ICXTNew("a", '|'), ::testing::ExitedWithCode(1),
              "Failed assertion \"0 == strpbrk\\(legal, illegal_chars\\)\" in utilities.src.icxt:");
}

}  // namespace
