// The audio encoding and format exports of the shared library answer as the operations behind them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "client/mivra.h"
#include "client/shared_library.h"

namespace {

// Calls the audio encoding and format functions through pointers looked up by name in the shared
// library. A test fetches its pointers with find, stops if one is null, then checks return values
// and the formats or text written to its own buffers. Failure shows in the return value: null for
// text, 0 for a parse or a union without room.
class AudioFormatExports : public SharedLibraryTest {
 protected:
  template <typename F>
  F find(const char *name) {
    F f = Lookup<F>(name);
    // ASSERT cannot be used in a function that returns a value, so the failure is only recorded
    // here and the tests assert the pointers themselves.
    EXPECT_NE(f, nullptr) << name;
    return f;
  }
};

TEST_F(AudioFormatExports, EncodingNames) {
  auto to_string = find<decltype(&AudioEncodingToStringPublicWrapper)>("AudioEncodingToStringPublicWrapper");
  auto from_string =
      find<decltype(&AudioEncodingFromStringPublicWrapper)>("AudioEncodingFromStringPublicWrapper");
  ASSERT_TRUE(to_string && from_string);
  EXPECT_STREQ(to_string(AUDIO_ENCODING_MULAW), "mulaw");
  EXPECT_EQ(to_string(77), nullptr);
  EXPECT_EQ(from_string("alaw"), AUDIO_ENCODING_ALAW);
  EXPECT_EQ(from_string("linear16"), AUDIO_ENCODING_LINEAR);
  EXPECT_EQ(from_string(NULL), AUDIO_ENCODING_UNKNOWN);
}

TEST_F(AudioFormatExports, FormatTexts) {
  auto set = find<decltype(&AudioFormatSetFromStringPublicWrapper)>("AudioFormatSetFromStringPublicWrapper");
  auto print =
      find<decltype(&AudioFormatConvertToStringPublicWrapper)>("AudioFormatConvertToStringPublicWrapper");
  ASSERT_TRUE(set && print);
  AudioFormat f;
  // The result is the number of characters read: 6 + 1 + 2 + 1 + 5 = 15.
  EXPECT_EQ(set(&f, "linear-8k-16bit"), 15);
  EXPECT_EQ(f.sampling_rate, 8000);
  EXPECT_EQ(f.bits_per_sample, 16);
  EXPECT_EQ(f.encoding, AUDIO_ENCODING_LINEAR);
  EXPECT_EQ(set(&f, "foo"), 0);
  char buffer[32];
  AudioFormat g = {22050, 16, AUDIO_ENCODING_LINEAR};
  EXPECT_STREQ(print(&g, buffer, sizeof buffer), "22.05K-16bit-linear");
  EXPECT_EQ(print(&g, buffer, 5), nullptr);
}

TEST_F(AudioFormatExports, ComparisonsAndSets) {
  auto identical =
      find<decltype(&AudioFormatsAreIdenticalPublicWrapper)>("AudioFormatsAreIdenticalPublicWrapper");
  auto similar = find<decltype(&AudioFormatsAreSimilarPublicWrapper)>("AudioFormatsAreSimilarPublicWrapper");
  auto intersect =
      find<decltype(&AudioFormatsIntersectionPublicWrapper)>("AudioFormatsIntersectionPublicWrapper");
  auto unite = find<decltype(&AudioFormatsUnionPublicWrapper)>("AudioFormatsUnionPublicWrapper");
  ASSERT_TRUE(identical && similar && intersect && unite);
  // Zero bits matches 16 bits for similarity, but not for identity.
  AudioFormat a = {8000, 0, 3}, b = {8000, 16, 3};
  EXPECT_EQ(identical(&a, &b), 0);
  EXPECT_EQ(similar(&a, &b), 1);
  EXPECT_EQ(identical(NULL, NULL), 1);

  const AudioFormat native[3] = {{8000, 16, 3}, {16000, 16, 3}, {16000, 8, 1}};
  AudioFormat want = {16000, 0, 0};
  AudioFormat out[3];
  // Zero fields in want match anything, so both 16000 entries pass, in native order.
  ASSERT_EQ(intersect(native, 3, &want, 1, out, 3), 2);
  EXPECT_EQ(out[0].bits_per_sample, 16);
  EXPECT_EQ(out[1].encoding, AUDIO_ENCODING_MULAW);
  ASSERT_EQ(unite(&a, 1, &b, 1, out, 3), 1);
  EXPECT_EQ(out[0].bits_per_sample, 0);
  // b repeats native[0], yet 3 + 1 is still expected to exceed the room.
  EXPECT_EQ(unite(native, 3, &b, 1, out, 3), 0);  // four formats do not fit three
}

}  // namespace
