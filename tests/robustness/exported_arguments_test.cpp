// Extreme and missing arguments to the exported functions: every call returns, and nothing is
// written outside the buffers given.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "client/results/rec_result.h"
#include "support/capture.h"
#include "support/client_fixture.h"
#include "robustness/mutator.h"

namespace {

using mivra_robust::TerminatedWithin;

// Buffer sizes that sit on the edges: two that are negative, zero, one with room for the
// terminator alone, and two that are too short for the texts used below. Some loops also reuse
// them as indices.
const int kSizes[] = {INT_MIN, -1, 0, 1, 2, 7};

// A buffer with guard bytes: room for `size` (when positive) and 16 more that must stay untouched.
struct Guarded {
  // A size of 7 allocates 23 bytes, and INT_MIN allocates just the 16 guards, so data() is a real
  // address even when the callee is told there is no room. Inside the initialisers `size` is the
  // parameter, which is why `bytes` may be declared ahead of the member `size`.
  explicit Guarded(int size) : bytes(static_cast<std::size_t>(size > 0 ? size : 0) + 16, '#'), size(size) {}
  char *data() { return bytes.data(); }
  bool GuardsIntact() const {
    // The guards start right behind the usable part: for size 7 the indices 7 to 22 are checked.
    // For a size of zero or less the whole buffer is guard, so a single written byte, even a
    // terminator, fails.
    for (std::size_t i = static_cast<std::size_t>(size > 0 ? size : 0); i < bytes.size(); ++i) {
      if (bytes[i] != '#') return false;
    }
    return true;
  }
  // For a positive size, either untouched or terminated within the size.
  bool Sane() const {
    if (!GuardsIntact()) return false;
    // The size test has to come before the cast below, where a negative size would turn into a
    // huge length. A first byte that is still '#' is taken as "nothing written", since a callee
    // may refuse a request and leave the buffer alone.
    if (size <= 0 || bytes[0] == '#') return true;
    return TerminatedWithin(bytes.data(), static_cast<std::size_t>(size));
  }
  std::vector<char> bytes;
  int size;
};

// Gives each test its own small configuration with two known parameters, so that lookups can be
// tried both with names that exist and with names that do not.
class ExportedArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    mivra_robust::InstallHarness();
    // The assignments are writable arrays because the argument vector has type char **, to which
    // string literals do not convert. The count of 2 leaves out the closing null entry.
    char a0[] = "rec.Pruning=500", a1[] = "client.Language=en-US";
    char *args[] = {a0, a1, nullptr};
    int count = 2, status = -1;
    config_ = VoxiraConfigFromStringArrayPublicWrapper(nullptr, &count, args, "host", 0, 0, 0, &status);
    ASSERT_NE(config_, nullptr);
  }
  // GoogleTest runs TearDown even when the assertion in SetUp fails, so the free function can
  // receive the null that config_ starts with.
  void TearDown() override { VoxiraConfigFreePublicWrapper(config_); }
  VoxiraConfig *config_ = nullptr;
};

// Crosses each buffer size with known, unknown, empty and null names. Calls without an expectation
// only have to return; calls that get a guarded buffer must leave it untouched or properly
// terminated.
TEST_F(ExportedArguments, ConfigurationGetters) {
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    // The cast is needed because the elements of a braced list in a range-for must all deduce to
    // one type, and a bare nullptr would not be a const char *.
    for (const char *name : {"rec.Pruning", "client.Language", "no.such.name", "", static_cast<const char *>(nullptr)}) {
      Guarded a(size), b(size), c(size), d(size);
      int user_set = -1;
      VoxiraConfigGetStringParameterPublicWrapper(config_, name, a.data(), size);
      VoxiraConfigGetParameterAsStringPublicWrapper(config_, name, b.data(), size);
      VoxiraConfigGetParameterSourcePublicWrapper(config_, name, c.data(), size, &user_set);
      // Same request as the line above but without the optional-looking out-argument, into a
      // buffer of its own, so that a bad write by one call cannot be hidden by the other.
      VoxiraConfigGetParameterSourcePublicWrapper(config_, name, d.data(), size, nullptr);
      EXPECT_TRUE(a.Sane() && b.Sane() && c.Sane() && d.Sane());
      // Null buffers and a null configuration are refused.
      VoxiraConfigGetStringParameterPublicWrapper(config_, name, nullptr, size);
      VoxiraConfigGetParameterAsStringPublicWrapper(nullptr, name, nullptr, size);
      VoxiraConfigGetParameterSourcePublicWrapper(nullptr, name, nullptr, size, nullptr);
      int i = 0;
      float f = 0;
      VoxiraConfigGetIntParameterPublicWrapper(config_, name, nullptr);
      VoxiraConfigGetFloatParameterPublicWrapper(config_, name, nullptr);
      // Here the out-arguments are valid and only the configuration is null, the reverse of the
      // two calls before.
      VoxiraConfigGetIntParameterPublicWrapper(nullptr, name, &i);
      VoxiraConfigGetFloatParameterPublicWrapper(nullptr, name, &f);
      VoxiraConfigParameterExistsPublicWrapper(nullptr, name);
      VoxiraConfigParameterIsFromSourcePublicWrapper(config_, name, nullptr);
      VoxiraConfigSetStringParameterPublicWrapper(config_, name, nullptr);
      VoxiraConfigSetIntParameterPublicWrapper(nullptr, name, INT_MIN);
    }
    for (int start : {INT_MIN, -1, 0, 1, 2, 3, INT_MAX}) {
      for (const char *pattern : {"*", "rec.*", "", static_cast<const char *>(nullptr)}) {
        Guarded a(size), b(size);
        // The index is passed by address and may be changed by the call, so each listing function
        // gets a fresh copy of `start`; otherwise the second would not be tried with the intended
        // extreme.
        int index = start;
        VoxiraConfigGetParameterListPublicWrapper(config_, pattern, 0, &index, a.data(), size);
        int owner_index = start;
        VoxiraConfigGetParameterListForOwnerPublicWrapper(config_, pattern, 1, &owner_index, b.data(), size);
        EXPECT_TRUE(a.Sane() && b.Sane()) << start;
        VoxiraConfigGetParameterListPublicWrapper(config_, pattern, 0, nullptr, nullptr, size);
      }
    }
  }
  for (int i : {INT_MIN, -1, 0, 1, INT_MAX}) {
    int status = -1;
    VoxiraConfig *ith = VoxiraConfigGetConfigForIthPackagePublicWrapper(config_, i, &status);
    // The only acceptable answers are null and the configuration itself. Because of that the
    // pointer is not freed here: TearDown already frees config_, and a second free would hit the
    // same object.
    EXPECT_TRUE(ith == nullptr || ith == config_) << i;
    VoxiraConfigGetConfigForIthPackagePublicWrapper(nullptr, i, nullptr);
  }
  // A configuration without a package location counts no package.
  EXPECT_EQ(VoxiraConfigGetNumPackagesPublicWrapper(config_, nullptr), 0);
  int status = -1;
  EXPECT_EQ(VoxiraConfigCopyPublicWrapper(nullptr, &status), nullptr);
}

// Feeds the builders impossible counts, null entries and missing arrays. Whether a builder returns
// a configuration or null is left open, so each result goes straight to the free function, which
// must take both.
TEST_F(ExportedArguments, ConfigurationBuilders) {
  int status = -1;
  for (int count : {INT_MIN, -1, 0}) {
    // The count goes in by address and a builder may change it, so it is set again before each
    // call. The array really holds one entry, which shows that the count, and not the contents,
    // has to limit the reading.
    int argc = count;
    char program[] = "program";
    char *argv[] = {program, nullptr};
    VoxiraConfig *c = VoxiraConfigBuildFromCommandLinePublicWrapper(&argc, argv, 0, &status);
    VoxiraConfigFreePublicWrapper(c);
    argc = count;
    VoxiraConfigFreePublicWrapper(VoxiraConfigBuildSimplePublicWrapper(&argc, argv));
    argc = count;
    VoxiraConfigFreePublicWrapper(VoxiraConfigBuildSetDebugLevelPublicWrapper(&argc, argv));
    argc = count;
    VoxiraConfigFreePublicWrapper(
        VoxiraConfigFromStringArrayPublicWrapper(nullptr, &argc, argv, "host", 1, 1, 1, &status));
  }
  // Arrays with null entries among the arguments, also where an option expects its operand.
  for (int with_program = 0; with_program < 2; ++with_program) {
    char program[] = "program", assignment[] = "rec.Pruning=5", config[] = "-config", package[] = "-package",
         not_ours[] = "-notvoxira";
    // Ten entries, the last being the closing null. Counted from the program name there are 9
    // arguments; starting one entry later, at args + 1, there are 8. The nulls behind "-config"
    // and "-package" stand where those options look for their operand.
    char *args[] = {program, assignment, nullptr, config, nullptr, package, nullptr, not_ours, nullptr, nullptr};
    char **array = with_program ? args : args + 1;
    const int full = with_program ? 9 : 8;
    int argc = full;
    VoxiraConfigFreePublicWrapper(VoxiraConfigFromStringArrayPublicWrapper(nullptr, &argc, array, "host", 1, 1, 1, &status));
    // A builder may take arguments out of the count but can never add to it, so the result must
    // lie between 0 and the number passed in.
    EXPECT_GE(argc, 0);
    EXPECT_LE(argc, full);
    argc = full;
    VoxiraConfigFreePublicWrapper(VoxiraConfigBuildFromCommandLinePublicWrapper(&argc, array, 0, &status));
    EXPECT_GE(argc, 0);
    EXPECT_LE(argc, full);
    argc = full;
    VoxiraConfigFreePublicWrapper(VoxiraConfigBuildSimplePublicWrapper(&argc, array));
    argc = full;
    VoxiraConfigFreePublicWrapper(VoxiraConfigBuildSetDebugLevelPublicWrapper(&argc, array));
  }
  VoxiraConfigFreePublicWrapper(VoxiraConfigBuildFromCommandLinePublicWrapper(nullptr, nullptr, 0, &status));
  VoxiraConfigFreePublicWrapper(VoxiraConfigBuildSimplePublicWrapper(nullptr, nullptr));
  VoxiraConfigFreePublicWrapper(VoxiraConfigBuildSetDebugLevelPublicWrapper(nullptr, nullptr));
  int one = 1;
  // A count of one without an array: the count alone must not lead to reading argv[0].
  VoxiraConfigFreePublicWrapper(VoxiraConfigBuildFromCommandLinePublicWrapper(&one, nullptr, 0, nullptr));
  VoxiraConfigFreePublicWrapper(VoxiraConfigFromStringArrayPublicWrapper(nullptr, nullptr, nullptr, nullptr, 0, 0, 1, nullptr));
  VoxiraConfigFreePublicWrapper(VoxiraConfigFromStringArrayPublicWrapper(nullptr, &one, nullptr, nullptr, 0, 0, 1, nullptr));
  VoxiraConfigFreePublicWrapper(VoxiraConfigFromFilenamePublicWrapper(nullptr, nullptr, nullptr, 1, 1, nullptr));
  // The root directory exists but is not a readable configuration file, so this goes past a mere
  // existence check.
  VoxiraConfigFreePublicWrapper(VoxiraConfigFromFilenamePublicWrapper(nullptr, "/", nullptr, 1, 1, nullptr));
  VoxiraConfigFreePublicWrapper(VoxiraConfigBuildPublicWrapper(nullptr, nullptr));
  VoxiraConfigFreePublicWrapper(VoxiraConfigBuildPublicWrapper("/no/such/package", &status));
  EXPECT_NE(status, 0);
}

// Tries the stream with short buffers first, then each function with a null stream, then
// constructor arguments that must be refused. The stream `s` is needed until the save with a null
// file name, so it is deleted last.
TEST_F(ExportedArguments, TokenStreams) {
  TokenStream *s = TokenStreamNewPublicWrapper("\t\n", '|');
  ASSERT_NE(s, nullptr);
  // The text contains a tab, one of the characters given to the constructor, so it cannot be
  // stored unchanged.
  ASSERT_EQ(TokenStreamAppendStringPublicWrapper(s, "abc\tdef"), 1);
  TokenStreamAppendStringPublicWrapper(s, nullptr);
  TokenStreamAppendIntPublicWrapper(s, INT_MIN);
  TokenStreamAppendDoublePublicWrapper(s, -1e308);
  TokenStreamAppendVoxiraStatusPublicWrapper(s, -1);
  TokenStreamAppendVoxiraStatusPublicWrapper(s, INT_MAX);
  for (int size : kSizes) {
    // Rewinding makes each pass grab the same first token. "abc\tdef" has 7 characters and needs 8
    // bytes with its terminator, so not even the largest size in the list can hold it whole.
    TokenStreamRewindPublicWrapper(s);
    Guarded buffer(size);
    TokenStreamGrabStringPublicWrapper(s, buffer.data(), size);
    EXPECT_TRUE(buffer.Sane()) << size;
    TokenStreamGrabStringPublicWrapper(s, nullptr, size);
  }
  // Every function with a null stream.
  EXPECT_EQ(TokenStreamGetStringPublicWrapper(nullptr), nullptr);
  TokenStreamGetIllegalCharsPublicWrapper(nullptr);
  TokenStreamGetEscapeCharPublicWrapper(nullptr);
  TokenStreamIsAtEOFPublicWrapper(nullptr);
  TokenStreamRewindPublicWrapper(nullptr);
  TokenStreamAppendIntPublicWrapper(nullptr, 1);
  TokenStreamAppendDoublePublicWrapper(nullptr, 1);
  TokenStreamAppendStringPublicWrapper(nullptr, "x");
  TokenStreamAppendVoxiraStatusPublicWrapper(nullptr, 0);
  TokenStreamNextTokenIsIntPublicWrapper(nullptr);
  TokenStreamNextTokenIsDoublePublicWrapper(nullptr);
  TokenStreamNextTokenIsStringPublicWrapper(nullptr);
  TokenStreamGetNextStringLengthPublicWrapper(nullptr);
  TokenStreamGrabIntPublicWrapper(nullptr);
  TokenStreamGrabDoublePublicWrapper(nullptr);
  char buffer[4];
  TokenStreamGrabStringPublicWrapper(nullptr, buffer, sizeof buffer);
  TokenStreamGrabVoxiraStatusPublicWrapper(nullptr);
  TokenStreamSaveToFilePublicWrapper(nullptr, "/dev/null");
  TokenStreamSaveToFilePublicWrapper(s, nullptr);
  TokenStreamDeletePublicWrapper(nullptr);
  // Three inputs without a usable stream: no name, a directory, and a device that opens but yields
  // no data.
  EXPECT_EQ(TokenStreamNewFromFilePublicWrapper(nullptr), nullptr);
  EXPECT_EQ(TokenStreamNewFromFilePublicWrapper("/"), nullptr);
  EXPECT_EQ(TokenStreamNewFromFilePublicWrapper("/dev/null"), nullptr);
  EXPECT_EQ(TokenStreamNewFromStringPublicWrapper(nullptr), nullptr);
  // Translator settings a host may pass: each bad one refused.
  EXPECT_EQ(TokenStreamNewPublicWrapper(nullptr, '|'), nullptr);
  // The refused pairs, in order: a NUL as second argument, a second argument that also occurs in
  // the first, a letter as second argument, a letter in the first, and a byte outside ASCII in the
  // first.
  EXPECT_EQ(TokenStreamNewPublicWrapper("\t", '\0'), nullptr);
  EXPECT_EQ(TokenStreamNewPublicWrapper("\t|", '|'), nullptr);
  EXPECT_EQ(TokenStreamNewPublicWrapper("\t", 'a'), nullptr);
  EXPECT_EQ(TokenStreamNewPublicWrapper("a", '|'), nullptr);
  EXPECT_EQ(TokenStreamNewPublicWrapper("\xe9", '|'), nullptr);
  TokenStreamDeletePublicWrapper(s);
}

// Covers lookups by arbitrary code, string copying, and audio formats with extreme fields, none of
// which need config_.
TEST_F(ExportedArguments, StatusesStringsAndFormats) {
  for (int code : {INT_MIN, -1, 0, 151, 152, 153, INT_MAX}) {
    const char *message = VoxiraStatusMessagePublicWrapper(code);
    const char *name = VoxiraStatusToStringPublicWrapper(code);
    const char *event = VoxiraEventNamePublicWrapper(code);
    for (const char *text : {message, name, event}) {
      if (text != nullptr) {
        // strlen walks the text to its terminator, so this also reads each returned string
        // completely.
        EXPECT_LT(std::strlen(text), 4096u) << code;
      }
    }
    VoxiraStatusIsValidPublicWrapper(code);
    const char *encoding = AudioEncodingToStringPublicWrapper(code);
    // Names are allowed for the codes 0 to 3 only. Of the values tried, just 0 lies in that range;
    // the other six must give null.
    EXPECT_TRUE(encoding == nullptr || (code >= 0 && code <= 3)) << code;
  }
  VoxiraStatusFromStringPublicWrapper(nullptr);
  VoxiraStatusFromStringPublicWrapper("");
  for (int size : kSizes) {
    Guarded buffer(size);
    // The text is 30 characters long, so with size 7 at most 6 of them fit in front of the
    // terminator.
    StringNCopyPublicWrapper(buffer.data(), "a text longer than the buffers", size);
    EXPECT_TRUE(buffer.Sane()) << size;
    StringNCopyPublicWrapper(nullptr, "x", size);
    Guarded empty(size);
    StringNCopyPublicWrapper(empty.data(), nullptr, size);
    EXPECT_TRUE(empty.Sane()) << size;
    AudioFormat format = {8000, 16, 3};
    Guarded text(size);
    AudioFormatConvertToStringPublicWrapper(&format, text.data(), size);
    EXPECT_TRUE(text.Sane()) << size;
    AudioFormatConvertToStringPublicWrapper(nullptr, text.data(), size);
    AudioFormatConvertToStringPublicWrapper(&format, nullptr, size);
  }
  AudioFormat extremes[] = {{INT_MIN, INT_MIN, INT_MIN}, {INT_MAX, INT_MAX, INT_MAX}, {-1, -1, -1}, {0, 0, 0}, {1, 1, 1}};
  for (const AudioFormat &f : extremes) {
    char text[128];
    // The fill contains no zero byte, so a terminator found afterwards must have been written by
    // the call.
    std::memset(text, '#', sizeof text);
    if (AudioFormatConvertToStringPublicWrapper(&f, text, sizeof text) != nullptr) {
      EXPECT_TRUE(TerminatedWithin(text, sizeof text));
    }
    AudioFormatsAreIdenticalPublicWrapper(&f, nullptr);
    AudioFormatsAreSimilarPublicWrapper(nullptr, &f);
  }
  AudioFormat out[2];
  for (int count : {INT_MIN, -1, 0, 5}) {
    // `out` has two elements, so 2 is the largest capacity that may be offered. The count 5
    // matches the length of `extremes`.
    for (int capacity : {INT_MIN, -1, 0, 2}) {
      int n = AudioFormatsIntersectionPublicWrapper(extremes, count, extremes, count, out, capacity);
      EXPECT_GE(n, 0);
      // The return value is the number of entries delivered, not the number that would be needed:
      // intersecting the five distinct formats with themselves may report at most 2 here. A
      // negative capacity is treated like 0.
      EXPECT_LE(n, capacity > 0 ? capacity : 0);
      n = AudioFormatsUnionPublicWrapper(extremes, count, extremes, count, out, capacity);
      EXPECT_GE(n, 0);
      EXPECT_LE(n, capacity > 0 ? capacity : 0);
    }
  }
  // A null array is refused although its count claims one element, and the valid second array does
  // not rescue the union.
  EXPECT_EQ(AudioFormatsUnionPublicWrapper(nullptr, 1, extremes, 1, out, 2), 0);
  EXPECT_EQ(AudioFormatSetFromStringPublicWrapper(nullptr, "8K"), 0);
  AudioFormat f;
  EXPECT_EQ(AudioFormatSetFromStringPublicWrapper(&f, nullptr), 0);
}

// Zeroed storage stands for a damaged handle: never a deleted one, whose memory is gone.
struct alignas(16) Zeroed {
  unsigned char bytes[1024] = {};
};

// Checks that damaged and null handles give the same error codes, then that valid objects refuse
// bad indices and missing out-arguments. The codes tell which handle was bad: 31 for the result,
// 32 for segment information handed to a result function, 1 for the segment functions themselves.
TEST_F(ExportedArguments, ResultsAndSegmentations) {
  Zeroed zeroed_result, zeroed_info, zeroed_segment;
  auto *damaged_result = reinterpret_cast<RecResult *>(&zeroed_result);
  auto *damaged_info = reinterpret_cast<SegmentInfo *>(&zeroed_info);
  auto *damaged_segment = reinterpret_cast<Segment *>(&zeroed_segment);
  RecResult *result = RecResultNewPublicWrapper();
  SegmentInfo *info = SegmentInfoNewPublicWrapper(INT_MIN);
  ASSERT_NE(result, nullptr);
  ASSERT_NE(info, nullptr);
  // The pairs of INT_MIN and INT_MAX differ by 4294967295, which does not fit in a 32-bit int.
  // They are stored here so that the printing near the end has to cope with them.
  ASSERT_EQ(SegmentInfoAddSegmentPublicWrapper(info, "word", 0, 1, INT_MIN, INT_MAX, INT_MIN, INT_MAX, 0, 0), 0);
  ASSERT_EQ(SegmentInfoSetCompletePublicWrapper(info), 0);
  Segment *word = nullptr;
  // The segment is fetched only after the information is marked complete. It is never freed on its
  // own, and its last use comes before `info` is deleted.
  ASSERT_EQ(SegmentInfoGetWordSegmentPublicWrapper(info, 0, &word), 0);
  for (RecResult *r : {damaged_result, static_cast<RecResult *>(nullptr)}) {
    int value = 0;
    EXPECT_EQ(RecResultNumAnswersPublicWrapper(r, &value), 31);
    // Bad handle and missing out-argument together still give 31, while a valid result with a null
    // out-argument gives 1 further down. The handle check therefore has to come first.
    EXPECT_EQ(RecResultNumFramesPublicWrapper(r, nullptr), 31);
    EXPECT_EQ(RecResultWordConfidencePublicWrapper(r, 0, 0, &value), 31);
    EXPECT_EQ(RecResultClashStatusPublicWrapper(r, &value), 31);
    EXPECT_EQ(RecResultSegmentInfoPublicWrapper(r, 0, info), 31);
    EXPECT_EQ(RecResultPrintSegmentInfoPublicWrapper(r, 0, nullptr), 31);
    EXPECT_EQ(RecResultCopyPublicWrapper(r, result), 31);
    // The bad handle is tried as source and as destination. Both copies must be refused before
    // `result` is touched, since it is used again later.
    EXPECT_EQ(RecResultCopyPublicWrapper(result, r), 31);
    // The damaged object lives on the stack, so deletion has to be refused before any memory is
    // released.
    EXPECT_EQ(RecResultDeletePublicWrapper(r), 31);
  }
  for (SegmentInfo *i : {damaged_info, static_cast<SegmentInfo *>(nullptr)}) {
    int value = 0;
    Segment *segment = nullptr;
    EXPECT_EQ(SegmentInfoIsValidPublicWrapper(i), 1);
    EXPECT_EQ(SegmentInfoGetNumWordsPublicWrapper(i, &value), 1);
    EXPECT_EQ(SegmentInfoGetStateSegmentInPhonePublicWrapper(i, 0, 0, 0, &segment), 1);
    EXPECT_EQ(SegmentInfoAddSegmentSegmentPublicWrapper(i, word), 1);
    EXPECT_EQ(SegmentInfoCopyPublicWrapper(i, info), 1);
    EXPECT_EQ(SegmentInfoNewCopyPublicWrapper(i), nullptr);
    EXPECT_EQ(SegmentInfoPrintPublicWrapper(i, stdout), 1);
    EXPECT_EQ(SegmentInfoDeletePublicWrapper(i), 1);
    // Here the result is valid and the segment information is not, hence 32 instead of the 31 seen
    // in the loop above.
    EXPECT_EQ(RecResultSegmentInfoPublicWrapper(result, 0, i), 32);
  }
  for (Segment *g : {damaged_segment, static_cast<Segment *>(nullptr)}) {
    int value = 0;
    char name[4];
    EXPECT_EQ(SegmentGetStartPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentTypeIsWordPublicWrapper(g, &value), 1);
    EXPECT_EQ(SegmentGetNamePublicWrapper(g, name, sizeof name), 1);
    // The mirror image of the earlier call with a bad container and a good segment: now the
    // container is valid and the segment is bad.
    EXPECT_EQ(SegmentInfoAddSegmentSegmentPublicWrapper(info, g), 1);
  }
  // Missing out-arguments, streams and buffers.
  EXPECT_EQ(SegmentGetDurationPublicWrapper(word, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetSegmentPublicWrapper(info, 0, nullptr), 1);
  EXPECT_EQ(SegmentInfoGetNumStatesInPhonePublicWrapper(info, 0, 0, nullptr), 1);
  EXPECT_EQ(SegmentInfoPrintOldStylePublicWrapper(info, nullptr), 1);
  EXPECT_EQ(RecResultNumAnswersPublicWrapper(result, nullptr), 1);
  EXPECT_EQ(RecResultSegmentInfoPublicWrapper(result, 0, nullptr), 32);
  // `info` holds one word, so 0 is the only valid index and 1 is the first one past the end.
  for (int index : {INT_MIN, -1, 1, INT_MAX}) {
    // Starts out pointing at a real segment, so that finding null afterwards proves the failing
    // call cleared it and left no stale pointer behind.
    Segment *segment = word;
    int value = 5;
    EXPECT_EQ(SegmentInfoGetSegmentPublicWrapper(info, index, &segment), 1);
    EXPECT_EQ(segment, nullptr);
    EXPECT_EQ(SegmentInfoGetWordConfidencePublicWrapper(info, index, &value), 1);
    EXPECT_EQ(SegmentInfoSetWordConfidencePublicWrapper(info, index, 1), 1);
    // This argument is a count, not an index. A count of 1 would match the single word, so for the
    // positive indices INT_MAX is passed instead.
    EXPECT_EQ(SegmentInfoSetConfidenceNumWordsPublicWrapper(info, index < 0 ? index : INT_MAX), 1);
  }
  // Seven characters need 8 bytes with the terminator, one more than the largest buffer size tried
  // below. The answer is stored before the number of answers is raised to 1.
  ASSERT_EQ(RRInternalSetRes(result, 0, "1234567", 0, 0, nullptr), 0);
  ASSERT_EQ(RRInternalSetNumAnswers(result, 1), 0);
  for (int size : kSizes) {
    SCOPED_TRACE(size);
    Guarded a(size), b(size), c(size);
    SegmentGetNamePublicWrapper(word, a.data(), size);
    RecResultStringPublicWrapper(result, 0, b.data(), size);
    RecResultStringPublicWrapper(damaged_result, 0, c.data(), size);
    EXPECT_TRUE(a.Sane() && b.Sane() && c.Sane());
    SegmentGetNamePublicWrapper(word, nullptr, size);
    RecResultStringPublicWrapper(result, 0, nullptr, size);
    Guarded d(size);
    int code = 0;
    RecResultExceptionPublicWrapper(result, &code, d.data(), size);
    RecResultExceptionPublicWrapper(damaged_result, nullptr, d.data(), size);
    RecResultExceptionPublicWrapper(nullptr, nullptr, nullptr, size);
    EXPECT_TRUE(d.Sane());
    int value = 0;
    // The sizes serve as word index and then as answer index, which adds 2 and 7 to the
    // out-of-range values already tried.
    RecResultWordConfidencePublicWrapper(result, 0, size, &value);
    RecResultWordConfidencePublicWrapper(result, size, 0, &value);
  }
  // Extreme frames and scores are printed without overflow.
  mivra_test::OutputCapture quiet;
  EXPECT_EQ(SegmentInfoPrintPublicWrapper(info, stdout), 0);
  EXPECT_EQ(SegmentInfoPrintOldStylePublicWrapper(info, stdout), 0);
  RecResultPrintToStdoutPublicWrapper(damaged_result);
  RecResultPrintToStdoutPublicWrapper(nullptr);
  quiet.Stop();
  // Deleting with status 0 shows that the refused calls left both objects intact.
  EXPECT_EQ(RecResultDeletePublicWrapper(result), 0);
  EXPECT_EQ(SegmentInfoDeletePublicWrapper(info), 0);
}

}  // namespace

namespace {

// Every NL export with null objects, null names, indices at the edges and extreme buffer sizes.
TEST_F(ExportedArguments, NLValuesAndResults) {
  int status = -1;
  NLResult *result = NLInitializeResultPublicWrapper(&status);
  NLValue *value = NLNewValuePublicWrapper(&status);
  NLValue *list = NLNewValuePublicWrapper(&status);
  NLValue *out = NLNewValuePublicWrapper(&status);
  ASSERT_TRUE(result && value && list && out);
  NLSetValueToEmptyStructurePublicWrapper(value);
  // `out` gets its string before it is added anywhere, and `value` gets its feature before it goes
  // into the list and the slot, so the nested objects have content when the getters reach them.
  NLSetValueToStringPublicWrapper(out, "a longer text than the buffers");
  NLAddFeatureValuePairToStructurePublicWrapper(value, "feature-name", out);
  NLAddFeatureValuePairToStructurePublicWrapper(value, nullptr, out);
  NLSetValueToEmptyListPublicWrapper(list);
  NLAddItemToListPublicWrapper(list, value);
  NLFillSlotWithValuePublicWrapper(result, "slot-name", value);
  NLFillSlotWithValuePublicWrapper(result, "text", out);
  NLFillSlotWithValuePublicWrapper(result, nullptr, out);
  int i = 0, type = 0;
  double d = 0;
  // Two results, four values, five indices, six sizes and five names make 1200 rounds of the
  // innermost block, so a call added there is repeated that often.
  for (NLResult *r : {result, static_cast<NLResult *>(nullptr)}) {
    for (NLValue *v : {value, list, out, static_cast<NLValue *>(nullptr)}) {
      for (int index : {INT_MIN, -1, 0, 1, INT_MAX}) {
        for (int size : kSizes) {
          SCOPED_TRACE(size);
          for (const char *name : {"slot-name", "text", "feature-name", "", static_cast<const char *>(nullptr)}) {
            // Guarded has no default constructor, so each array element is written out. Each call
            // below writes to its own buffer, which keeps one call from covering up the damage of
            // another.
            Guarded b[12] = {Guarded(size), Guarded(size), Guarded(size), Guarded(size), Guarded(size), Guarded(size),
                             Guarded(size), Guarded(size), Guarded(size), Guarded(size), Guarded(size), Guarded(size)};
            NLGetIthSlotNameAndTypePublicWrapper(r, index, b[0].data(), size, &type);
            NLGetStringSlotValuePublicWrapper(r, name, b[1].data(), size);
            NLGetSlotValueAsStringPublicWrapper(r, name, b[2].data(), size);
            NLGetInterpretationStringPublicWrapper(r, b[3].data(), size);
            NLGetReadableInterpretationStringPublicWrapper(r, b[4].data(), size);
            NLGetStringFromValuePublicWrapper(v, b[5].data(), size);
            NLGetValueAsStringPublicWrapper(v, b[6].data(), size);
            NLGetIthFeatureNameAndTypePublicWrapper(v, index, b[7].data(), size, &type);
            NLGetStringFeatureValuePublicWrapper(v, name, b[8].data(), size);
            NLGetFeatureValueAsStringPublicWrapper(v, name, b[9].data(), size);
            for (Guarded &g : b) EXPECT_TRUE(g.Sane());
            NLGetIthSlotNameAndTypePublicWrapper(r, index, nullptr, size, nullptr);
            NLGetStringFeatureValuePublicWrapper(v, name, nullptr, size);
            NLGetInterpretationStringPublicWrapper(r, nullptr, size);
          }
        }
        NLMakeIthInterpretationActivePublicWrapper(r, index);
        // When `out` is itself the value under test, null is passed so that it is not source and
        // destination at once.
        NLGetIthValueInListPublicWrapper(v, index, out == v ? nullptr : out);
        NLGetIthValueAndTypeInListPublicWrapper(v, index, nullptr, nullptr);
        // Here v is the destination, so a successful call can change the value that later rounds
        // work with. In the round where v is `list`, source and destination are the same object.
        NLGetIthValueAndTypeInListPublicWrapper(list, index, v, &type);
      }
      for (const char *name : {"slot-name", "text", "", static_cast<const char *>(nullptr)}) {
        NLGetSlotValuePublicWrapper(r, name, v);
        NLGetIntSlotValuePublicWrapper(r, name, nullptr);
        NLGetFloatSlotValuePublicWrapper(r, name, nullptr);
        NLGetSlotTypePublicWrapper(r, name, nullptr);
        NLGetIntFeatureValuePublicWrapper(v, name, &i);
        NLGetFloatFeatureValuePublicWrapper(v, name, &d);
        NLGetFeatureTypePublicWrapper(v, name, nullptr);
        NLGetFeatureValuePublicWrapper(v, name, nullptr);
        // Clearing comes last for each name, so that the getters above run first. The rounds for
        // the following values then query these names after they have been cleared.
        NLClearSlotPublicWrapper(r, name);
      }
      NLGetInterpretationScorePublicWrapper(r, nullptr, nullptr);
      NLIsScorePerfectPublicWrapper(r, nullptr);
      NLGetNumberOfInterpretationsPublicWrapper(r, nullptr);
      NLGetNumberOfFilledSlotsPublicWrapper(r, nullptr);
      NLGetValueTypePublicWrapper(v, nullptr);
      NLGetIntFromValuePublicWrapper(v, nullptr);
      NLGetFloatFromValuePublicWrapper(v, nullptr);
      NLGetLengthOfListPublicWrapper(v, nullptr);
      NLCopyValuePublicWrapper(v, nullptr);
      NLAddItemToListPublicWrapper(v, nullptr);
      NLAddFeatureValuePairToStructurePublicWrapper(nullptr, "x", v);
    }
  }
  EXPECT_EQ(NLSetValueToIntPublicWrapper(nullptr, INT_MIN), 33);
  EXPECT_EQ(NLSetValueToFloatPublicWrapper(nullptr, 1e308), 33);
  EXPECT_EQ(NLSetValueToStringPublicWrapper(nullptr, "x"), 33);
  // A null string is accepted for a valid value, in contrast to the null value one line above,
  // which gives 33.
  EXPECT_EQ(NLSetValueToStringPublicWrapper(out, nullptr), 0);
  EXPECT_EQ(NLSetValueToEmptyListPublicWrapper(nullptr), 33);
  EXPECT_EQ(NLSetValueToEmptyStructurePublicWrapper(nullptr), 33);
  EXPECT_EQ(NLGetSlotNamesFromPackagePublicWrapper(nullptr, out), 3);
  // Both the directory and the destination are bad here, and the code is the one for the null
  // destination, not the 3 that a null package gives.
  EXPECT_EQ(NLGetSlotNamesFromPackagePublicWrapper("/no/such/dir", nullptr), 33);
  EXPECT_NE(NLGetSlotNamesFromConfigPublicWrapper(nullptr, out), 0);
  // config_ was built without a package, so there is nothing to take slot names from and the call
  // must report an error.
  EXPECT_NE(NLGetSlotNamesFromConfigPublicWrapper(config_, out), 0);
  NLClearResultPublicWrapper(nullptr);
  NLFreeResultPublicWrapper(nullptr);
  NLFreeValuePublicWrapper(nullptr);
  // The three values are freed one by one although they were added to each other and to the
  // result: adding does not hand over the caller's handle.
  NLFreeValuePublicWrapper(out);
  NLFreeValuePublicWrapper(list);
  NLFreeValuePublicWrapper(value);
  NLFreeResultPublicWrapper(result);
}

}  // namespace

namespace {

TEST(ExportedClientArguments, NullAndStaleHandlesAreRefused) {
  mivra_test::OutputCapture capture;
  RecClient stale;  // its validity word is 0, as after RCTerminate
  // Null and a client that was never initialised must be refused alike: 1 from the functions
  // returning a status, null from the one returning a result. The other arguments are partly null
  // or extreme as well, so the handle has to be checked before they are used.
  for (RecClient *h : {static_cast<RecClient *>(nullptr), &stale}) {
    EXPECT_EQ(RCTerminatePublicWrapper(h), 1);
    EXPECT_EQ(RCRecognizePublicWrapper(h, nullptr, NAN), 1);
    EXPECT_EQ(RCStartRecognizingPublicWrapper(h, ".g"), 1);
    EXPECT_EQ(RCStopRecognizingPublicWrapper(h), 1);
    EXPECT_EQ(RCRecognizeFilePublicWrapper(h, nullptr, nullptr, INT_MIN), 1);
    EXPECT_EQ(RCAbortPublicWrapper(h), 1);
    EXPECT_EQ(RCRecordPublicWrapper(h, nullptr), 1);
    EXPECT_EQ(RCStartRecordingPublicWrapper(h, "x.wav"), 1);
    EXPECT_EQ(RCStopRecordingPublicWrapper(h), 1);
    EXPECT_EQ(RCRegisterCallbackPublicWrapper(h, 4, &mivra_test::EventLog::Callback, nullptr), 1);
    EXPECT_EQ(RCGetRecResultPublicWrapper(h, 0), nullptr);
    EXPECT_EQ(RCLoadForcedAlignmentDictionaryPublicWrapper(h, nullptr), 1);
    EXPECT_EQ(RCSetupForcedAlignmentForSentencePublicWrapper(h, nullptr, nullptr), 1);
  }
  // Starts at 0, so the non-zero value expected below can only come from the failing call.
  int status = 0;
  EXPECT_EQ(RCInitializePublicWrapper(nullptr, &status), nullptr);
  EXPECT_NE(status, 0);
  EXPECT_EQ(RCInitializePublicWrapper(nullptr, nullptr), nullptr);
}

TEST(ExportedClientArguments, TimeoutsOfAnyValueAreAcceptedWithoutOverflow) {
  mivra_test::OutputCapture capture;
  // The recogniser, the log and the capture are declared before the client handle. Locals are
  // destroyed in reverse order, so what the client reports to outlives it.
  mivra_test::FakeRecognizer::Shared fake;
  mivra_test::EventLog log;
  mivra_test::ClientHandle handle(8000);
  ASSERT_NE(handle.get(), nullptr);
  handle.UseFake(&fake);
  log.Register(handle.get(), {4});
  handle.Input("-pause:1000\n");
  // Expected sample counts per timeout: NaN, negative values and a time far below one sample give
  // -1, while values too large for an int stop at INT_MAX. The clamping must precede the
  // conversion, because converting an out-of-range float to int is undefined in C++.
  struct Case {
    float seconds;
    int samples;
  } cases[] = {{NAN, -1}, {-INFINITY, -1}, {-3.0f, -1}, {1e-30f, -1}, {1e30f, INT_MAX}, {INFINITY, INT_MAX}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    // Without this, the wait below would be satisfied at once by the event of the previous case.
    log.Clear();
    ASSERT_EQ(RCRecognizePublicWrapper(handle.get(), nullptr, c.seconds), 0);
    EXPECT_EQ(handle.get()->timeout_samples, c.samples);
    EXPECT_EQ(RCAbortPublicWrapper(handle.get()), 0);
    ASSERT_TRUE(log.WaitFor(4));
    EXPECT_EQ(log.Last(4).answer, "<aborted>");
    std::unique_lock<std::mutex> lock(handle.get()->workers_mutex);
    // The event can arrive while worker threads are still finishing. Waiting under their mutex
    // until the count is 0 keeps the next case from starting beside the old workers; the lock is
    // released at the end of the pass.
    handle.get()->workers_done.wait(lock, [&] { return handle.get()->workers_running == 0; });
  }
  // Strings of any length are taken or refused, never cut into another name.
  std::string long_name(5000, 'n');
  EXPECT_EQ(RCRecognizeFilePublicWrapper(handle.get(), nullptr, long_name.c_str(), 0), 1);
  EXPECT_EQ(RCRecognizeFilePublicWrapper(handle.get(), long_name.c_str(), "a.wav", 0), 1);
  // The temporary string lives until the end of the full expression, so its pointer stays valid
  // during the call. Its 1024 characters take 1025 bytes with the terminator.
  EXPECT_EQ(RCRecordPublicWrapper(handle.get(), std::string(1024, 'r').c_str()), 1);
  // A refused request must not leave the client marked as busy, or later requests would find it
  // occupied.
  EXPECT_EQ(handle.get()->busy, 0);
  // The event codes are out of range at both ends and the callback is null, so each registration
  // must be refused.
  EXPECT_EQ(RCRegisterCallbackPublicWrapper(handle.get(), INT_MIN, nullptr, nullptr), 1);
  EXPECT_EQ(RCRegisterCallbackPublicWrapper(handle.get(), INT_MAX, nullptr, nullptr), 1);
}

}  // namespace
