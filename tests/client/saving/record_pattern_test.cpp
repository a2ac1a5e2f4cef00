// The record file-name pattern: only plain names with at most one integer field are taken.

#include <gtest/gtest.h>

#include <string>

#include "client/saving/record_pattern.h"

namespace {

TEST(RecordPattern, RefusesAnythingButAPlainNameWithOneNumber) {
  // The counter is one plain int, so other conversions, length modifiers, a second field,
  // positional arguments and '*' are refused. Slashes, dot names, the empty name and very large
  // widths or precisions are refused too.
  const char *refused[] = {"../x%d.wav", "/x.wav", "a/b.wav", "%s.wav", "%n",   "%d%d.wav", "%1$d",
                           "%ld",        "%*d",    "%.*d",    ".",      "..",   "",         "x%",
                           "%hd.wav",    "%zu",    "%c",      "%p",     "%f",   "%5000d",   "%.1234d"};
  for (const char *p : refused) EXPECT_FALSE(RecordPatternIsSafe(p)) << p;
  EXPECT_FALSE(RecordPatternIsSafe(nullptr));
  // A doubled percent is a literal and does not count as the field: x%%%d.wav holds one number.
  // Backslash and colon are ordinary characters here.
  const char *accepted[] = {"utt%02d.wav", "x%%%d.wav", "take.wav", "u%03d.wav", "%-5x.wav", "%+.3i.wav",
                            "%#o.wav",     "..x.wav",   "a\\b.wav", "C:%d.wav",  "%%%%.wav"};
  for (const char *p : accepted) EXPECT_TRUE(RecordPatternIsSafe(p)) << p;
}

TEST(RecordPattern, FormatsTheCounterIntoTheBuffer) {
  // Width is a minimum, so %02d turns 123 into utt123 with no digit lost.
  struct Case {
    const char *pattern;
    int counter;
    const char *name;
  } cases[] = {{"utt%02d.wav", 0, "utt00.wav"}, {"utt%02d.wav", 123, "utt123.wav"}, {"x%%%d.wav", 7, "x%7.wav"},
               {"take.wav", 5, "take.wav"},     {"u%03d.wav", 1, "u001.wav"},       {"%X.wav", 255, "FF.wav"}};
  for (const Case &c : cases) {
    char out[64];
    ASSERT_TRUE(FormatRecordName(c.pattern, c.counter, out, sizeof out)) << c.pattern;
    EXPECT_STREQ(out, c.name);
  }
}

TEST(RecordPattern, NamesThatDoNotFitOrVanishFail) {
  char out[8];
  // utt00001.wav needs 13 bytes with its terminator and out has 8; the buffer is left empty, not
  // truncated.
  EXPECT_FALSE(FormatRecordName("utt%05d.wav", 1, out, sizeof out));
  EXPECT_STREQ(out, "");
  // "%.0d" prints nothing for 0: the names "." and ".." and "" are never saved to.
  EXPECT_FALSE(FormatRecordName("..%.0d", 0, out, sizeof out));
  EXPECT_FALSE(FormatRecordName(".%.0d", 0, out, sizeof out));
  EXPECT_FALSE(FormatRecordName("%.0d", 0, out, sizeof out));
  // The same pattern passes for 1 because the formatted name is judged, not the pattern alone.
  EXPECT_TRUE(FormatRecordName("..%.0d", 1, out, sizeof out));
  EXPECT_STREQ(out, "..1");
  EXPECT_FALSE(FormatRecordName("%s", 1, out, sizeof out));
  EXPECT_FALSE(FormatRecordName("a.wav", 1, out, 0));
}

TEST(RecordPattern, ValuesWithoutADotGetTheWavExtension) {
  EXPECT_EQ(RecordPatternFromValue("take"), "take.wav");
  EXPECT_EQ(RecordPatternFromValue("take.sph"), "take.sph");
  EXPECT_EQ(RecordPatternFromValue(""), ".wav");
}

}  // namespace
