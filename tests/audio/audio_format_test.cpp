/*
 * Pins down how a format made of rate, sample width and encoding is written as text, read back,
 * compared and combined in sets. In all of these a field of 0 means "not given": the parser leaves
 * it for parts the text lacks, the printer omits it, and comparison lets it match any value.
 * Parsing and printing are first tested alone against tables, then chained in a round trip. The
 * set tests build on the comparison rules, since formats that count as similar are merged. The
 * tests share no changing state, so they can run in any order.
 */
#include "audio/audio_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the fields directly, so the other tests do not lean on AudioFormatsAreIdentical, which
// is itself under test below.
bool same(const AudioFormat &a, const AudioFormat &b) {
  return a.sampling_rate == b.sampling_rate && a.bits_per_sample == b.bits_per_sample &&
         a.encoding == b.encoding;
}

// Gives raw numbers such as "8000/16/3" for failure messages. AudioFormatConvertToString would
// hide an encoding without a name, for example 9.
std::string text_of(const AudioFormat &f) {
  return std::to_string(f.sampling_rate) + std::string("/") + std::to_string(f.bits_per_sample) + "/" +
         std::to_string(f.encoding);
}

TEST(AudioEncoding, NamesAndPrefixes) {
  EXPECT_STREQ(AudioEncodingToString(0), "unknown");
  EXPECT_STREQ(AudioEncodingToString(1), "mulaw");
  EXPECT_STREQ(AudioEncodingToString(2), "alaw");
  EXPECT_STREQ(AudioEncodingToString(3), "linear");
  // Outside 0 to 3 the result is a null pointer and not "unknown", so a caller must check it
  // before using it as a string.
  EXPECT_EQ(AudioEncodingToString(4), nullptr);
  EXPECT_EQ(AudioEncodingToString(-1), nullptr);

  // The text only has to begin with a known name, so "linear16" and "mulaw-8k" match. Case counts,
  // and a shortened name such as "line" does not match.
  struct Case {
    const char *text;
    AudioEncoding expected;
  } cases[] = {
      {"linear", AUDIO_ENCODING_LINEAR},   {"linear16", AUDIO_ENCODING_LINEAR},
      {"alaw", AUDIO_ENCODING_ALAW},       {"mulaw-8k", AUDIO_ENCODING_MULAW},
      {"Linear", AUDIO_ENCODING_UNKNOWN},  {"line", AUDIO_ENCODING_UNKNOWN},
      {"unknown", AUDIO_ENCODING_UNKNOWN}, {"", AUDIO_ENCODING_UNKNOWN},
  };
  for (const Case &c : cases) EXPECT_EQ(AudioEncodingFromString(c.text), c.expected) << c.text;
  EXPECT_EQ(AudioEncodingFromString(nullptr), AUDIO_ENCODING_UNKNOWN);
}

TEST(AudioFormatText, Parsing) {
  struct Case {
    const char *text;
    AudioFormat expected;
    // Characters read from the start, including separators and skipped words: "foo-8k" gives 6,
    // and "8k-foo" gives 3 because the dash is passed before "foo" ends the reading. "8000Hz"
    // gives 4, as the unit is not part of the number.
    int consumed;
  } cases[] = {
      {"8K-16bit-linear", {8000, 16, 3}, 15},
      {"linear-8k-16bit", {8000, 16, 3}, 15},
      {"16BIT-8000-linear", {8000, 16, 3}, 17},
      {"8000", {8000, 0, 0}, 4},
      {"8000Hz", {8000, 0, 0}, 4},
      {"foo-8k", {8000, 0, 0}, 6},
      {"foo", {0, 0, 0}, 0},
      {"linear16", {0, 0, 3}, 6},
      {"22.05K-mulaw", {22050, 0, 1}, 12},
      {"8k-16k", {16000, 0, 0}, 6},  // later fields of a kind overwrite earlier ones
      {"alaw-unknown", {0, 0, 0}, 12},
      {"8k-foo", {8000, 0, 0}, 3},  // reading ends at a field that is neither
      {"8kHz-16bit", {8000, 0, 0}, 2},
      {"16bIt", {0, 16, 0}, 5},
      {"", {0, 0, 0}, 0},
      {"-", {0, 0, 0}, 0},
      // Numbers are decimal floating-point numbers: a sign and an exponent belong to them, a
      // hexadecimal form does not, and values beyond the range clamp.
      {"1e3k", {1000000, 0, 0}, 4},
      {"8e-1K-8bit", {800, 8, 0}, 10},
      {"16E0bit", {0, 16, 0}, 7},
      {"8e", {8, 0, 0}, 1},  // no digits after the 'e': not an exponent
      {"8e+k", {8, 0, 0}, 1},
      {"+8k", {8000, 0, 0}, 3},
      {"-8000", {-8000, 0, 0}, 5},
      {"-k", {0, 0, 0}, 0},
      {"0x10bit", {0, 0, 0}, 1},
      {"99999999999999999999k", {2147483647, 0, 0}, 21},
      {"1e999", {2147483647, 0, 0}, 5},
      {"-1e999bit", {0, -2147483647 - 1, 0}, 9},
      {"1e-999k", {0, 0, 0}, 7},
  };
  for (const Case &c : cases) {
    // The 7s show that the parser also clears fields the text does not mention, even when it
    // consumes nothing.
    AudioFormat f = {7, 7, 7};
    int consumed = AudioFormatSetFromString(&f, c.text);
    EXPECT_EQ(consumed, c.consumed) << c.text;
    EXPECT_TRUE(same(f, c.expected)) << c.text << " gave " << text_of(f);
  }
  AudioFormat f;
  EXPECT_EQ(AudioFormatSetFromString(&f, nullptr), 0);
  EXPECT_EQ(AudioFormatSetFromString(nullptr, "8k"), 0);
}

TEST(AudioFormatText, Printing) {
  // In these rows a rate gets the K form when two decimals hold it exactly: 22050 becomes 22.05K
  // and 44100 becomes 44.10K. 11025 would need 11.025, so it is printed in full.
  struct Case {
    AudioFormat format;
    const char *text;
  } cases[] = {
      {{8000, 16, 3}, "8K-16bit-linear"},
      {{16000, 0, 0}, "16K"},
      {{11025, 0, 0}, "11025"},
      {{22050, 16, 3}, "22.05K-16bit-linear"},
      {{44100, 0, 0}, "44.10K"},
      {{0, 16, 0}, "16bit"},
      {{0, 0, 2}, "alaw"},
      {{0, 8, 1}, "8bit-mulaw"},
      {{8000, 0, 1}, "8K-mulaw"},
      {{0, 0, 0}, ""},
      {{0, 0, 9}, ""},  // no name for the encoding
  };
  for (const Case &c : cases) {
    char buffer[64];
    const char *text = AudioFormatConvertToString(&c.format, buffer, sizeof buffer);
    ASSERT_NE(text, nullptr) << c.text;
    EXPECT_STREQ(text, c.text);
    // The returned pointer is the caller's own buffer, so the text lives just as long as that
    // buffer.
    EXPECT_EQ(text, buffer);
  }
}

TEST(AudioFormatText, BufferMustHoldTextAndTerminator) {
  AudioFormat f = {8000, 16, 3};
  char buffer[16];
  EXPECT_NE(AudioFormatConvertToString(&f, buffer, 16), nullptr);  // 15 characters and the terminator
  // One byte short is refused with null; the text is not cut off.
  EXPECT_EQ(AudioFormatConvertToString(&f, buffer, 15), nullptr);
  EXPECT_EQ(AudioFormatConvertToString(&f, buffer, 0), nullptr);
  EXPECT_EQ(AudioFormatConvertToString(&f, nullptr, 16), nullptr);
  EXPECT_EQ(AudioFormatConvertToString(nullptr, buffer, 16), nullptr);
  AudioFormat empty = {0, 0, 0};
  // A format with nothing given has an empty text, which is a success and needs one byte for the
  // terminator.
  EXPECT_STREQ(AudioFormatConvertToString(&empty, buffer, 1), "");
}

TEST(AudioFormatText, EveryRateRoundTrips) {
  char buffer[32];
  // A decimal such as 22.05 has no exact binary form, so scaling it by 1000 can land just beside
  // 22050. The loop catches any rate that comes back off by one.
  for (int r = 1; r <= 100000; ++r) {
    AudioFormat f = {r, 0, 0};
    ASSERT_NE(AudioFormatConvertToString(&f, buffer, sizeof buffer), nullptr);
    AudioFormat back;
    ASSERT_GT(AudioFormatSetFromString(&back, buffer), 0) << buffer;
    ASSERT_EQ(back.sampling_rate, r) << buffer;
  }
  const AudioFormat formats[] = {{8000, 16, 3}, {22050, 8, 1}, {0, 8, 2}, {48000, 0, 0}};
  for (const AudioFormat &f : formats) {
    ASSERT_NE(AudioFormatConvertToString(&f, buffer, sizeof buffer), nullptr);
    AudioFormat back;
    // The parser must use up the whole printed text, for example all 9 characters of "8bit-alaw".
    EXPECT_EQ(AudioFormatSetFromString(&back, buffer), static_cast<int>(std::string(buffer).size()));
    EXPECT_TRUE(same(back, f)) << buffer;
  }
}

TEST(AudioFormatCompare, IdentityAndSimilarity) {
  AudioFormat a = {8000, 0, 3}, b = {8000, 16, 3}, c = {16000, 16, 3}, d = {8000, 16, 3};
  EXPECT_EQ(AudioFormatsAreIdentical(&a, &b), 0);
  EXPECT_EQ(AudioFormatsAreIdentical(&b, &d), 1);
  // a gives no sample width, so it is similar to b but not identical. b and c both give a rate and
  // the rates differ, so they are not similar.
  EXPECT_EQ(AudioFormatsAreSimilar(&a, &b), 1);
  EXPECT_EQ(AudioFormatsAreSimilar(&b, &a), 1);
  EXPECT_EQ(AudioFormatsAreSimilar(&b, &c), 0);
  EXPECT_EQ(AudioFormatsAreIdentical(nullptr, nullptr), 1);
  EXPECT_EQ(AudioFormatsAreSimilar(nullptr, nullptr), 1);
  EXPECT_EQ(AudioFormatsAreIdentical(&a, nullptr), 0);
  EXPECT_EQ(AudioFormatsAreSimilar(nullptr, &a), 0);
}

const AudioFormat kNative[7] = {{8000, 16, 3}, {16000, 16, 3}, {22050, 16, 3}, {8000, 8, 1},
                                {16000, 8, 1}, {22050, 8, 1},  {8000, 8, 2}};

TEST(AudioFormatSets, Intersection) {
  AudioFormat out[7];
  AudioFormat want16k = {16000, 0, 0};
  // The matches are entries 1 and 4 of kNative, and they keep the order of the first list.
  ASSERT_EQ(AudioFormatsIntersection(kNative, 7, &want16k, 1, out, 7), 2);
  EXPECT_TRUE(same(out[0], {16000, 16, 3}));
  EXPECT_TRUE(same(out[1], {16000, 8, 1}));

  // Narrowing takes each field from the first list's format where it is given.
  AudioFormat a = {8000, 0, 3}, b = {8000, 16, 3};
  ASSERT_EQ(AudioFormatsIntersection(&a, 1, &b, 1, out, 7), 1);
  EXPECT_TRUE(same(out[0], {8000, 16, 3}));

  // The capacity bounds what is written.
  AudioFormat any = {0, 0, 0};
  // All seven formats match, but the result is cut to the first three without an error.
  // AudioFormatsUnion below returns 0 when its room is too small.
  ASSERT_EQ(AudioFormatsIntersection(kNative, 7, &any, 1, out, 3), 3);
  EXPECT_TRUE(same(out[0], kNative[0]));
  EXPECT_TRUE(same(out[2], kNative[2]));

  // Duplicates are written once; then similar results are merged.
  AudioFormat twice[2] = {{8000, 16, 3}, {8000, 0, 0}};
  AudioFormat linear = {0, 0, 3};
  // The two matches are {8000, 16, 3} and {8000, 0, 3}. They are similar, and the less specific
  // one stays.
  EXPECT_EQ(AudioFormatsIntersection(twice, 2, &linear, 1, out, 7), 1);
  EXPECT_TRUE(same(out[0], {8000, 0, 3}));

  AudioFormat none = {11025, 0, 0};
  EXPECT_EQ(AudioFormatsIntersection(kNative, 7, &none, 1, out, 7), 0);
  EXPECT_EQ(AudioFormatsIntersection(nullptr, 7, &none, 1, out, 7), 0);
  EXPECT_EQ(AudioFormatsIntersection(kNative, 7, nullptr, 1, out, 7), 0);
  EXPECT_EQ(AudioFormatsIntersection(kNative, 7, &none, 1, nullptr, 7), 0);
  EXPECT_EQ(AudioFormatsIntersection(kNative, 7, &any, 1, out, 0), 0);
}

TEST(AudioFormatSets, Union) {
  AudioFormat out[4];
  AudioFormat a1[1] = {{8000, 16, 3}};
  AudioFormat b1[2] = {{8000, 16, 3}, {16000, 16, 3}};
  ASSERT_EQ(AudioFormatsUnion(a1, 1, b1, 2, out, 4), 2);
  EXPECT_TRUE(same(out[0], {8000, 16, 3}));
  EXPECT_TRUE(same(out[1], {16000, 16, 3}));

  AudioFormat a2[1] = {{8000, 0, 3}};
  AudioFormat b2[1] = {{8000, 16, 3}};
  ASSERT_EQ(AudioFormatsUnion(a2, 1, b2, 1, out, 4), 1);
  EXPECT_TRUE(same(out[0], {8000, 0, 3}));

  // Compaction goes on with the format that moved up into a removed one's place.
  AudioFormat a3[3] = {{8000, 16, 3}, {8000, 16, 0}, {8000, 16, 1}};
  AudioFormat b3[1] = {{16000, 8, 1}};
  // {8000, 16, 0} replaces the first format and moves to index 0, where it must then be compared
  // with {8000, 16, 1} and absorb that too. The first and third formats are not similar to each
  // other.
  ASSERT_EQ(AudioFormatsUnion(a3, 3, b3, 1, out, 4), 2);
  EXPECT_TRUE(same(out[0], {8000, 16, 0}));
  EXPECT_TRUE(same(out[1], {16000, 8, 1}));

  // Room is needed for all inputs before merging, although the merged result would have only 2
  // formats.
  EXPECT_EQ(AudioFormatsUnion(a1, 1, b1, 2, out, 2), 0);  // 3 formats do not fit 2
  EXPECT_EQ(AudioFormatsUnion(nullptr, 1, b1, 2, out, 4), 0);
  EXPECT_EQ(AudioFormatsUnion(a1, -1, b1, 2, out, 4), 0);
}

}  // namespace
