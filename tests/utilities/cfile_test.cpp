/*
 * Checks the reading of enciphered files from single hex tokens up to whole files, along with
 * plain files read through the same calls. A header line decides whether a file is enciphered;
 * each later line is parsed from hex into bytes, those are decrypted through a substitution table,
 * and the resulting characters are handed out one at a time. The tests follow that path upward and
 * use an encoder from the test support code to make their input. The substitution table is settled
 * once per process, so the tests that replace it run in a fresh one.
 */
#include "utilities/cfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "support/capture.h"
#include "support/encipher.h"
#include "support/fresh_process.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

using mivra_test::EncipherBytes;
using mivra_test::EncipherText;
using mivra_test::FormatEncipheredLine;
using mivra_test::OutputCapture;
using mivra_test::TempDir;

namespace {

const std::string kHeader = "<Voxira Encrypted File Version 1.0>";

std::vector<std::uint8_t> bytes_of(const std::string &text) { return {text.begin(), text.end()}; }

// Gives repeatable text for a seed: about one character in ten is a line feed, one in ten a byte
// from 128 to 255, and the rest are printable ASCII from 32 to 126. The NUL and carriage return
// placed at indexes 7 and 8 make sure that both turn up, so n must be at least 9.
std::string random_text(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string text(n, ' ');
  for (char &c : text) {
    unsigned r = gen() % 10;
    c = r == 0 ? '\n' : r == 1 ? static_cast<char>(128 + gen() % 128) : static_cast<char>(32 + gen() % 95);
  }
  text[7] = '\0';
  text[8] = '\r';
  return text;
}

// Every character of the file until the end.
std::string read_all(CFile *cfile) {
  std::string out;
  // The result stays an int so that a byte of 255 isn't confused with the -1 that marks the end.
  for (int c; (c = CFileGetc(cfile)) != -1;) {
    EXPECT_GE(c, 0);
    EXPECT_LE(c, 255);
    out += static_cast<char>(c);
  }
  return out;
}

class CFileTest : public ::testing::Test {
 protected:
  // Runs after a failed test as well, so a message level changed inside one test doesn't carry
  // over into the next.
  void TearDown() override { set_message_level(4); }
  TempDir dir_;
};

// The first pair of digits is the lowest byte of the word, so "01020304" becomes 0x04030201. A
// token must be exactly eight hex digits in either case; a blank or an 0x prefix is refused even
// when the length is right, and a refusal yields word 0 with ok set to 0.
TEST(CipherTest, HexTokensReadInMemoryOrder) {
  struct Case {
    const char *token;
    std::uint32_t word;
    int ok;
  } cases[] = {
      {"01020304", 0x04030201u, 1}, {"abcdef12", 0x12EFCDABu, 1}, {"AbCdEf12", 0x12EFCDABu, 1},
      {"00000000", 0, 1},           {"FFFFFFFF", 0xFFFFFFFFu, 1}, {"0102030", 0, 0},
      {"010203040", 0, 0},          {"0102030g", 0, 0},           {"", 0, 0},
      {" 1020304", 0, 0},           {"0x020304", 0, 0},
  };
  for (const Case &c : cases) {
    // Starting from 7, a value the function doesn't return, proves that ok is written on success
    // and on failure alike.
    int ok = 7;
    EXPECT_EQ(hex_token_to_word(c.token, &ok), c.word) << c.token;
    EXPECT_EQ(ok, c.ok) << c.token;
  }
  int ok = 7;
  EXPECT_EQ(hex_token_to_word(nullptr, &ok), 0u);
  EXPECT_EQ(ok, 0);
}

TEST(CipherTest, LineParsingTakesTheCountFromTheThirdByte) {
  unsigned char bytes[256] = {};
  int n = -1;
  // The count token AABB05CC holds the bytes AA, BB, 05 and CC, and only the third is used, so N
  // is 5. Five bytes need two data tokens, the second of which supplies just its first byte.
  ASSERT_EQ(hex_string_to_byte_array(bytes, "AABB05CC\t01020304 \b05060708", &n), 1);
  EXPECT_EQ(n, 5);
  // The sixth byte is still the 0 from the initializer, although the second token carried 06 in
  // that place.
  EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 6), (std::vector<unsigned char>{1, 2, 3, 4, 5, 0}))
      << "bytes beyond N are ignored";
  ASSERT_EQ(hex_string_to_byte_array(bytes, "12340099", &n), 1);
  EXPECT_EQ(n, 0);
  // Further tokens after the data carry nothing.
  ASSERT_EQ(hex_string_to_byte_array(bytes, "00000100 0a000000 zzzz", &n), 1);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(bytes[0], 0x0A);
}

// Each refusal returns 0 and reports exactly one line that names the cause. A count of 5 calls for
// two data tokens of four bytes each, which is why the message for the missing one says "2 of 2".
TEST(CipherTest, LineParsingRefusals) {
  std::string too_long(1001, '0');
  struct Case {
    const char *name;
    const char *text;
    bool with_count;
    std::string error;
  } cases[] = {
      {"no text", nullptr, true, "NULL string pointer"},
      {"no count", "00000000", false, "NULL length pointer"},
      {"too long", too_long.c_str(), true, "string too long (1001)"},
      {"empty", "", true, "failed finding any fields"},
      {"blank", " \t \r", true, "failed finding any fields"},
      {"bad count token", "0000050 01020304 05000000", true, "malformed count token \"0000050\""},
      {"missing data", "00000500 01020304", true, "missing data token 2 of 2"},
      {"bad data", "00000500 01020304 0500000x", true, "malformed data token \"0500000x\""},
  };
  for (const Case &c : cases) {
    unsigned char bytes[256];
    int n = 0;
    OutputCapture capture;
    EXPECT_EQ(hex_string_to_byte_array(bytes, c.text, c.with_count ? &n : nullptr), 0) << c.name;
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: hex_string_to_byte_array: " + c.error + "\n") << c.name;
  }
  unsigned char bytes[256];
  int n = 0;
  // Exactly 1000 characters are still accepted, one fewer than the refused 1001. Blanks fill the
  // space after the count token, whose N of 0 means that no data token is needed.
  std::string longest(1000, ' ');
  longest.replace(0, 8, "00000000");
  EXPECT_EQ(hex_string_to_byte_array(bytes, longest.c_str(), &n), 1);
}

TEST(CipherTest, SubstitutionRowsArePermutations) {
  for (int row = 0; row < 2; ++row) {
    // Counting the hits per value proves the permutation: 256 inputs that reach each of 256 values
    // once leave no two stored bytes with the same substitute, which the encoder needs in order to
    // invert a row.
    std::vector<int> seen(256, 0);
    for (int b = 0; b < 256; ++b) {
      int v = substitution_lookup(b, row);
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 255);
      seen[static_cast<std::size_t>(v)] += 1;
      EXPECT_EQ(v, builtin_substitution_table().rows[row][b]);
    }
    EXPECT_EQ(seen, std::vector<int>(256, 1));
  }
  // Two equal rows would pass the permutation check too, so the rows must also differ in more than
  // 200 of the 256 positions.
  int differ = 0;
  for (int b = 0; b < 256; ++b) differ += substitution_lookup(b, 0) != substitution_lookup(b, 1);
  EXPECT_GT(differ, 200);
}

// The process exits with code 1 on these arguments instead of returning an error, so each call
// runs in a child process whose exit code and error text are examined.
TEST(CipherDeathTest, IllegalByteOrRowIsFatal) {
  EXPECT_EXIT(substitution_lookup(256, 0), ::testing::ExitedWithCode(1),
              "FATAL ERROR: substitution_lookup: illegal byte \\(256\\)");
  EXPECT_EXIT(substitution_lookup(0, 2), ::testing::ExitedWithCode(1),
              "FATAL ERROR: substitution_lookup: illegal type \\(2\\)");
}

// Up to eight characters are followed by one flag byte, so the stored length is the plain length
// plus one for each full or partial group: 17 characters form groups of 8, 8 and 1 and take 17 + 3
// = 20 bytes.
TEST(CipherTest, GroupsOfNineGiveEightCharacters) {
  const std::string text = "abcdefghijklmnopq";
  struct Case {
    std::size_t plain;
    std::size_t cipher;
  } cases[] = {{0, 0}, {1, 2}, {7, 8}, {8, 9}, {9, 11}, {16, 18}, {17, 20}};
  for (const Case &c : cases) {
    std::vector<std::uint8_t> plain(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(c.plain));
    std::vector<std::uint8_t> cipher = EncipherBytes(plain);
    ASSERT_EQ(cipher.size(), c.cipher);
    unsigned char out[32];
    int count = -1;
    ASSERT_EQ(decrypt_bytes(cipher.data(), static_cast<int>(cipher.size()), 0, &count, out), 1);
    EXPECT_EQ(count, static_cast<int>(c.plain));
    // Building the string from a bare pointer relies on the zero that decrypt_bytes writes after
    // the last character.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), text.substr(0, c.plain));
  }
  // N = 10: eight characters and an empty final group of one flag byte.
  std::vector<std::uint8_t> ten = EncipherBytes(bytes_of("12345678"));
  // The flag byte stands alone in its group, so its set bits apply to no data and the count stays
  // 8.
  ten.push_back(0xFF);
  unsigned char out[32];
  int count = -1;
  ASSERT_EQ(decrypt_bytes(ten.data(), 10, 0, &count, out), 1);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out)), "12345678");
}

TEST(CipherTest, EachDataByteIsReducedByThePreviousStoredDataByte) {
  // Random data bytes with the flag bits that keep every value in range, checked against the
  // rule itself rather than the test encoder: v = S[c] - p (+ 256 when the byte's flag bit is
  // set), p being the previous stored data byte of the input; flag bytes never count as p.
  std::mt19937 gen(31);
  for (int row = 0; row < 2; ++row) {
    for (int n : {1, 2, 9, 10, 11, 18, 25, 255}) {
      std::vector<std::uint8_t> cipher(static_cast<std::size_t>(n));
      std::vector<std::uint8_t> expected;
      // The previous byte is set to 0 once per input and not per group, so the first data byte of
      // a later group is still reduced by the last data byte of the group before it.
      int previous = 0;
      for (int start = 0; start < n; start += 9) {
        // The last group may be shorter; for n = 10 it has one byte, which is the flag byte, and
        // the inner loop doesn't run.
        int group = std::min(9, n - start);
        int flags = 0;
        for (int j = 0; j < group - 1; ++j) {
          int c = static_cast<int>(gen() % 256);
          int v = substitution_lookup(c, row) - previous;
          // A substitute of 10 after a stored byte of 200 gives -190, which is stored as 66 with
          // bit j set. Without the flag the decoder would see a negative value and report a
          // checksum error.
          if (v < 0) {
            v += 256;
            flags |= 1 << j;
          }
          cipher[static_cast<std::size_t>(start + j)] = static_cast<std::uint8_t>(c);
          expected.push_back(static_cast<std::uint8_t>(v));
          // The stored byte c is carried forward, not the decoded value v, because the rule
          // subtracts what stands in the input.
          previous = c;
        }
        cipher[static_cast<std::size_t>(start + group - 1)] = static_cast<std::uint8_t>(flags);
      }
      unsigned char out[300];
      int count = -1;
      ASSERT_EQ(decrypt_bytes(cipher.data(), n, row, &count, out), 1) << n;
      EXPECT_EQ(std::vector<std::uint8_t>(out, out + count), expected) << n;
      EXPECT_EQ(out[count], 0) << n;
    }
  }
}

// Together the four parts cover each byte value once per row. A part of 64 characters becomes 72
// stored bytes, which fits the limit of 255 that a one-byte count puts on a line.
TEST(CipherTest, EveryByteValueRoundTripsInBothRows) {
  std::vector<std::uint8_t> plain(256);
  for (int i = 0; i < 256; ++i) plain[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(255 - i);
  for (int row = 0; row < 2; ++row) {
    for (std::size_t start = 0; start < 256; start += 64) {
      std::vector<std::uint8_t> part(plain.begin() + static_cast<std::ptrdiff_t>(start),
                                     plain.begin() + static_cast<std::ptrdiff_t>(start + 64));
      std::vector<std::uint8_t> cipher = EncipherBytes(part, row);
      unsigned char out[128];
      int count = 0;
      ASSERT_EQ(decrypt_bytes(cipher.data(), static_cast<int>(cipher.size()), row, &count, out), 1);
      EXPECT_EQ(std::vector<std::uint8_t>(out, out + count), part);
    }
  }
}

TEST(CipherTest, DecryptRefusesDamagedAndOverlongInput) {
  std::vector<std::uint8_t> cipher = EncipherBytes(bytes_of("hello"));
  // A set flag bit on the first data byte pushes its value past 255 whatever the table.
  cipher.back() = 0x01;
  unsigned char out[1000];
  int count = -1;
  {
    OutputCapture capture;
    EXPECT_EQ(decrypt_bytes(cipher.data(), static_cast<int>(cipher.size()), 0, &count, out), 0);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: decrypt_bytes: checksum error\n");
  }
  // One byte over the longest accepted input of 874. The length is refused before the content
  // matters, so zeros will do.
  std::vector<std::uint8_t> big(875, 0);
  OutputCapture capture;
  EXPECT_EQ(decrypt_bytes(big.data(), 875, 0, &count, out), 0);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: decrypt_bytes: too long (875)\n");
  // The longest input: 97 full groups and a final group of its flag byte alone.
  std::vector<std::uint8_t> most = EncipherBytes(std::vector<std::uint8_t>(776, 'x'));
  most.push_back(0);
  ASSERT_EQ(most.size(), 874u);
  EXPECT_EQ(decrypt_bytes(most.data(), 874, 0, &count, out), 1);
  EXPECT_EQ(count, 776);
}

// How the stored text is cut into lines, and whether those lines end in LF or CRLF, must not show
// in the characters read. The text itself holds NULs, carriage returns and high bytes, so none of
// them may be dropped or taken for the end.
TEST_F(CFileTest, PlainAndEncipheredCopiesGiveTheSameCharacters) {
  const std::string text = random_text(5000, 21);
  struct Case {
    const char *name;
    std::string content;
  } cases[] = {
      {"plain", text},
      {"enciphered", EncipherText(text)},
      {"enciphered, CRLF", EncipherText(text, 226, true)},
      {"enciphered, short lines", EncipherText(text, 1)},
  };
  for (const Case &c : cases) {
    std::string path = dir_.Write("f", c.content);
    CFile *cfile = CFileOpen(path.c_str());
    ASSERT_NE(cfile, nullptr) << c.name;
    EXPECT_EQ(cfile->enciphered, std::string(c.name) != "plain") << c.name;
    OutputCapture capture;
    EXPECT_EQ(read_all(cfile), text) << c.name;
    capture.Stop();
    EXPECT_EQ(capture.err(), "") << c.name;
    // Reading again after the end keeps returning -1.
    EXPECT_EQ(CFileGetc(cfile), -1);
    CFileClose(cfile);
  }
}

// Carriage returns before the line feed are ignored when the first line is compared, and the line
// feed may be missing. With any other difference, even one trailing blank, the file counts as
// plain and its first line is handed out as ordinary text.
TEST_F(CFileTest, HeaderRecognition) {
  const std::string body = FormatEncipheredLine(EncipherBytes(bytes_of("ok\n")));
  struct Case {
    const char *name;
    std::string content;
    int enciphered;
    std::string characters;
  } cases[] = {
      {"header with LF", kHeader + "\n" + body, 1, "ok\n"},
      {"header with CRLF", kHeader + "\r\n" + body, 1, "ok\n"},
      {"header with CR CR LF", kHeader + "\r\r\n" + body, 1, "ok\n"},
      {"header only, no line end", kHeader, 1, ""},
      {"header with a trailing blank", kHeader + " \n" + body, 0, kHeader + " \n" + body},
      {"other first line", "<Voxira Encrypted File Version 2.0>\nabc", 0,
       "<Voxira Encrypted File Version 2.0>\nabc"},
      {"empty file", "", 0, ""},
  };
  for (const Case &c : cases) {
    std::string path = dir_.Write("h", c.content);
    CFile *cfile = CFileOpen(path.c_str());
    ASSERT_NE(cfile, nullptr) << c.name;
    EXPECT_EQ(cfile->enciphered, c.enciphered) << c.name;
    EXPECT_EQ(read_all(cfile), c.characters) << c.name;
    CFileClose(cfile);
  }
  // A file that can't be opened gives null, unlike an empty file, which opens as plain and ends at
  // once.
  EXPECT_EQ(CFileOpen(dir_.File("missing").c_str()), nullptr);
}

TEST_F(CFileTest, EmptyAndDamagedLinesAddNothingAndReadingGoesOn) {
  std::vector<std::uint8_t> bad_flags = EncipherBytes(bytes_of("lost"));
  // No byte precedes the first data byte, so with its flag bit set the value is S[c] + 256, above
  // 255 for whatever the table holds.
  bad_flags.back() = 0x01;
  const std::string content = kHeader + "\n" + FormatEncipheredLine(EncipherBytes(bytes_of("one ")), false, 0x12345678) +
                              FormatEncipheredLine({}) +                       // N = 0
                              FormatEncipheredLine(bad_flags) +                // checksum error
                              "00000800 0102zz04 05060708 \n" +                // bad token
                              "00000800 01020304 \n" +                         // missing token
                              "\n" +                                           // no fields
                              FormatEncipheredLine(EncipherBytes(bytes_of("two")));
  std::string path = dir_.Write("d", content);
  CFile *cfile = CFileOpen(path.c_str());
  ASSERT_NE(cfile, nullptr);
  OutputCapture capture;
  EXPECT_EQ(read_all(cfile), "one two");
  capture.Stop();
  // Four of the five lines between the two good ones are reported, in file order. The line with N
  // = 0 is valid and merely empty, so it passes in silence.
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: decrypt_bytes: checksum error",
                                    "NON-FATAL ERROR: hex_string_to_byte_array: malformed data token \"0102zz04\"",
                                    "NON-FATAL ERROR: hex_string_to_byte_array: missing data token 2 of 2",
                                    "NON-FATAL ERROR: hex_string_to_byte_array: failed finding any fields",
                                }));
  EXPECT_EQ(cfile->end_of_file, 1);
  CFileClose(cfile);
}

// A plain file holds its integers most significant byte first, so 00 00 01 02 reads as 256 + 2 =
// 258, and FF FF FF FE as -2.
TEST_F(CFileTest, IntegersReadInEachFilesByteOrder) {
  const std::vector<std::uint8_t> plain_bytes = {0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFE, 0x07};
  std::string plain_path = dir_.Write("pi", std::string(plain_bytes.begin(), plain_bytes.end()));
  CFile *plain = CFileOpen(plain_path.c_str());
  ASSERT_NE(plain, nullptr);
  std::int32_t v = 0;
  ASSERT_EQ(CFileReadInt(plain, &v), 1);
  EXPECT_EQ(v, 258);
  ASSERT_EQ(CFileReadInt(plain, &v), 1);
  EXPECT_EQ(v, -2);
  // Only the byte 07 is left, too few for a four-byte integer, so the read fails.
  EXPECT_EQ(CFileReadInt(plain, &v), 0);
  CFileClose(plain);

  // The same integers enciphered, least significant byte first, split across lines.
  std::string content = kHeader + "\n" + FormatEncipheredLine(EncipherBytes({0x02, 0x01, 0x00})) +
                        FormatEncipheredLine(EncipherBytes({0x00, 0xFE, 0xFF, 0xFF, 0xFF, 'x', 0x07}));
  std::string path = dir_.Write("ei", content);
  CFile *cfile = CFileOpen(path.c_str());
  ASSERT_NE(cfile, nullptr);
  // This integer takes three bytes from the first line and one from the second, so the reader has
  // to decipher another line in the middle of an item.
  ASSERT_EQ(CFileReadInt(cfile, &v), 1);
  EXPECT_EQ(v, 258);
  ASSERT_EQ(CFileReadInt(cfile, &v), 1);
  EXPECT_EQ(v, -2);
  EXPECT_EQ(CFileGetc(cfile), 'x');
  // A failed read must leave the caller's value alone and must not use up the character it found,
  // which the CFileGetc below still returns.
  v = 99;
  EXPECT_EQ(CFileReadInt(cfile, &v), 0) << "one character left";
  EXPECT_EQ(v, 99);
  EXPECT_EQ(CFileGetc(cfile), 0x07);
  EXPECT_EQ(CFileGetc(cfile), -1);
  CFileClose(cfile);
}

TEST_F(CFileTest, UngetAfterTheEndAndAtTheBufferStart) {
  for (bool enciphered : {false, true}) {
    std::string path = dir_.Write("u", enciphered ? EncipherText("ab") : std::string("ab"));
    CFile *cfile = CFileOpen(path.c_str());
    ASSERT_NE(cfile, nullptr);
    EXPECT_EQ(CFileGetc(cfile), 'a');
    // The character put back differs from the one read, so the next read has to return what was
    // put back and not simply step back to the old buffer content.
    CFileUngetc('z', cfile);
    EXPECT_EQ(CFileGetc(cfile), 'z') << enciphered;
    EXPECT_EQ(CFileGetc(cfile), 'b');
    EXPECT_EQ(CFileGetc(cfile), -1);
    CFileUngetc('q', cfile);
    // Putting a character back after the end clears the end mark; otherwise the next read would
    // return -1 instead of the character.
    EXPECT_EQ(cfile->end_of_file, 0);
    EXPECT_EQ(CFileGetc(cfile), 'q') << enciphered;
    EXPECT_EQ(CFileGetc(cfile), -1);
    CFileClose(cfile);
  }
  // Ungetting more characters than were read shifts the buffer up.
  std::string path = dir_.Write("u2", EncipherText("xyz"));
  CFile *cfile = CFileOpen(path.c_str());
  EXPECT_EQ(CFileGetc(cfile), 'x');
  CFileUngetc('x', cfile);
  // Only one character had been read, so the second and third have no free place before the read
  // position. They come back last in, first out, ahead of the unread rest: v, w, x, y, z.
  CFileUngetc('w', cfile);
  CFileUngetc('v', cfile);
  EXPECT_EQ(read_all(cfile), "vwxyz");
  CFileClose(cfile);
}

// Line ends, LF or CRLF, are stripped from a plain file's lines. For an enciphered file the call
// reports an error, returns null and empties the buffer without consuming anything, so the whole
// text can still be read by characters.
TEST_F(CFileTest, LineReadingOfPlainAndEncipheredFiles) {
  std::string plain_path = dir_.Write("pl", "first line\r\nsecond\n");
  CFile *plain = CFileOpen(plain_path.c_str());
  char line[64];
  ASSERT_NE(CFileFgets(plain, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "first line");
  ASSERT_NE(CFileFgets(plain, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "second");
  EXPECT_EQ(CFileFgets(plain, line, sizeof line), nullptr);
  CFileClose(plain);

  std::string path = dir_.Write("el", EncipherText("first line\n"));
  CFile *cfile = CFileOpen(path.c_str());
  // The old content proves that the refused call empties the buffer, so a caller who misses the
  // null doesn't go on with a previous line.
  std::strcpy(line, "stale");
  OutputCapture capture;
  EXPECT_EQ(CFileFgets(cfile, line, sizeof line), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(), "NON-FATAL ERROR: CFileFgets: CFileFgets() not yet implemented for encrypted files\n");
  EXPECT_STREQ(line, "");
  // The file is still readable by characters.
  EXPECT_EQ(read_all(cfile), "first line\n");
  CFileClose(cfile);
}

TEST_F(CFileTest, MixedModeFileLines) {
  std::string path = dir_.Write("m", "abcdefgh\r\n\nxy\rz\n\r\nlast");
  int ok = 0;
  MixedModeFile file(path.c_str(), &ok);
  ASSERT_EQ(ok, 1);
  // Five bytes leave room for four characters and the terminator, so the eight letters come back
  // as two pieces. The line end left after them then counts as a line of its own and gives the
  // first empty string. The carriage return inside "xy\rz" is dropped, and the last line needs no
  // line feed.
  char buffer[5];
  std::vector<std::string> lines;
  while (file.Gets(buffer, sizeof buffer) != nullptr) lines.push_back(buffer);
  EXPECT_EQ(lines, (std::vector<std::string>{"abcd", "efgh", "", "", "xyz", "", "last"}));
  EXPECT_EQ(file.Gets(buffer, sizeof buffer), nullptr);
  EXPECT_STREQ(buffer, "");
  // Rewinding also has to undo the end of file reached by the loop, or the next read would return
  // -1.
  file.Rewind();
  EXPECT_EQ(file.Getc(), 'a');
  file.Ungetc('Q');
  EXPECT_EQ(file.Getc(), 'Q');
  EXPECT_EQ(file.Getc(), 'b');
}

TEST_F(CFileTest, MixedModeFileReadsBigEndianItems) {
  // The explicit length of 6 is needed because the data starts with NUL bytes, at which a plain C
  // string would end.
  std::string path = dir_.Write("b", std::string("\x00\x00\x01\x02\xAB\xCD", 6));
  int ok = 0;
  MixedModeFile file(path.c_str(), "rb", &ok);
  ASSERT_EQ(ok, 1);
  std::int32_t i = 0;
  // Each item is turned from the file's big-endian order into the host's, according to the item
  // size: four bytes give 258, and the two that follow give 0xABCD.
  EXPECT_EQ(file.Read(&i, 4, 1), 1u);
  EXPECT_EQ(i, 258);
  std::uint16_t s = 0;
  EXPECT_EQ(file.Read(&s, 2, 1), 1u);
  EXPECT_EQ(s, 0xABCD);
  EXPECT_EQ(file.Getc(), -1);
}

TEST_F(CFileTest, UnopenedMixedModeFileWarns) {
  // Starting from 1 shows that the constructor clears ok itself when the open fails.
  int ok = 1;
  MixedModeFile file(dir_.File("absent").c_str(), &ok);
  EXPECT_EQ(ok, 0);
  char buffer[8];
  int i = 0;
  // The object can still be used without an open file: each call warns once, and those with a
  // result return null, 0 or -1. Nothing is printed for the constructor, which runs before the
  // capture starts.
  OutputCapture capture;
  EXPECT_EQ(file.Gets(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(file.Read(&i, 4, 1), 0u);
  EXPECT_EQ(file.Getc(), -1);
  file.Ungetc('a');
  file.Rewind();
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "WARNING: MixedModeFile::Gets: NULL fp",
                                    "WARNING: MixedModeFile::Read: NULL fp",
                                    "WARNING: MixedModeFile::Getc: NULL fp",
                                    "WARNING: MixedModeFile::Ungetc: NULL fp",
                                    "WARNING: MixedModeFile::Rewind: NULL fp",
                                }));
}

TEST_F(CFileTest, TableFilesAreChecked) {
  std::string good(512, '\0');
  for (int i = 0; i < 256; ++i) {
    // Multiplying by the odd number 7 modulo 256 reaches each value once, so the row is a
    // permutation; index 1 gives 7 + 3 = 10, which is checked below.
    good[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + 3) & 0xFF);
    good[static_cast<std::size_t>(256 + i)] = static_cast<char>(255 - i);
  }
  std::string repeated = good;
  // Index 300 is entry 44 of the second row. It held 211 and now takes the 210 of entry 45, so 210
  // occurs twice and 211 is gone while the size stays right.
  repeated[300] = repeated[301];
  struct Case {
    const char *name;
    std::string content;
    bool ok;
    std::string reason;
  } cases[] = {
      {"good", good, true, ""},
      {"short", good.substr(0, 511), false, "the file must hold exactly 512 bytes"},
      {"long", good + "x", false, "the file must hold exactly 512 bytes"},
      {"not a permutation", repeated, false, "a row is not a permutation of 0..255"},
  };
  for (const Case &c : cases) {
    std::string path = dir_.Write("t", c.content);
    SubstitutionTable table{};
    // The reason starts out empty and is expected to stay so on success; it is set only when the
    // table is refused.
    const char *reason = "";
    EXPECT_EQ(load_substitution_table(path.c_str(), &table, &reason), c.ok) << c.name;
    EXPECT_EQ(std::string(reason), c.reason) << c.name;
    if (c.ok) {
      EXPECT_EQ(table.rows[0][1], 10);
      EXPECT_EQ(table.rows[1][0], 255);
    }
  }
  SubstitutionTable table{};
  const char *reason = "";
  EXPECT_FALSE(load_substitution_table(dir_.File("absent").c_str(), &table, &reason));
  EXPECT_STREQ(reason, "cannot open the file");
}

// The table is chosen once per process, so these run in a fresh process each.

TEST_F(CFileTest, ADeploymentMayNameItsOwnTable) {
  std::string table(512, '\0');
  for (int i = 0; i < 256; ++i) {
    // Both rows are permutations, since 37 is odd and an exclusive or can be undone. Entry 1 is 37
    // + 11 = 48 in the first row and 1 ^ 0x5A = 0x5B in the second.
    table[static_cast<std::size_t>(i)] = static_cast<char>((i * 37 + 11) & 0xFF);
    table[static_cast<std::size_t>(256 + i)] = static_cast<char>(i ^ 0x5A);
  }
  std::string table_path = dir_.Write("own.table", table);
  std::string text_path = dir_.File("own.txt");
  // The override has to be in place before the first lookup, which settles the table. The text is
  // enciphered inside this process as well, so that both directions work with the same table.
  IN_FRESH_PROCESS({
    platform_set_env_override("VOXIRA_CIPHER_TABLE", table_path.c_str());
    EXPECT_EQ(substitution_lookup(1, 0), 48);
    EXPECT_EQ(substitution_lookup(1, 1), 0x5B);
    const std::string text = random_text(3000, 5);
    std::string enciphered = EncipherText(text);
    FILE *f = std::fopen(text_path.c_str(), "wb");
    std::fwrite(enciphered.data(), 1, enciphered.size(), f);
    std::fclose(f);
    CFile *cfile = CFileOpen(text_path.c_str());
    EXPECT_EQ(read_all(cfile), text);
    CFileClose(cfile);
    platform_remove_env_override("VOXIRA_CIPHER_TABLE");
  });
}

TEST_F(CFileTest, AnUnusableTableFileFallsBackToTheBuiltInOne) {
  // The content is nine bytes long, so it is refused for its size before its values count.
  std::string bad_path = dir_.Write("bad.table", "too short");
  // The first lookup alone is captured, because that is when the table is chosen and the refusal
  // reported. The lookups after it show that the built-in rows are then in use.
  IN_FRESH_PROCESS({
    platform_set_env_override("VOXIRA_CIPHER_TABLE", bad_path.c_str());
    OutputCapture capture;
    int first = substitution_lookup(0, 0);
    capture.Stop();
    EXPECT_EQ(capture.err(), "NON-FATAL ERROR: substitution_lookup: Cannot use the cipher table \"" + bad_path +
                                 "\" named by VOXIRA_CIPHER_TABLE (the file must hold exactly 512 bytes); using "
                                 "the built-in table.\n");
    EXPECT_EQ(first, builtin_substitution_table().rows[0][0]);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(substitution_lookup(b, 1), builtin_substitution_table().rows[1][b]);
    platform_remove_env_override("VOXIRA_CIPHER_TABLE");
  });
}

}  // namespace
