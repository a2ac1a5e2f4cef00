// Missing, stale and extreme arguments to the client's parameter, playback, grammar, score and
// analysis exports: every call returns a status and writes nothing outside what it was given.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "client/mivra.h"
#include "support/capture.h"
#include "support/client_fixture.h"

namespace {

// The same calls run twice, first with a null handle and then with a handle object that was never
// opened. Status 1 is expected every time, whatever the other arguments hold, so NAN times,
// reversed ranges and null outputs must not change the answer or be acted on.
TEST(ExportedClientOperations, NullAndStaleHandlesAreRefused) {
  mivra_test::OutputCapture capture;
  RecClient stale;  // validity word 0, as after RCTerminate
  for (RecClient *h : {static_cast<RecClient *>(nullptr), &stale}) {
    // The outputs start with values that a refused call would not produce by chance: 7 in the
    // numbers and seven '#' plus the terminator filling all 8 bytes of text. The zero and the
    // empty string checked further down must therefore have been written by a call.
    int i = 7;
    float f = 7;
    char text[8] = "#######";
    EXPECT_EQ(RCSetIntParameterPublicWrapper(h, "client.DebugLevel", 1), 1);
    EXPECT_EQ(RCSetFloatParameterPublicWrapper(h, "ep.EndSeconds", NAN), 1);
    EXPECT_EQ(RCSetStringParameterPublicWrapper(h, "client.RecordDirectory", "/tmp"), 1);
    EXPECT_EQ(RCGetIntParameterPublicWrapper(h, "client.Volume", &i), 1);
    EXPECT_EQ(RCGetFloatParameterPublicWrapper(h, "audiocheck.SNR", &f), 1);
    EXPECT_EQ(RCGetStringParameterPublicWrapper(h, "client.RecordDirectory", text, sizeof text), 1);
    EXPECT_EQ(RCPlayLastUtterancePublicWrapper(h), 1);
    EXPECT_EQ(RCPlayLastUtteranceSamplePublicWrapper(h, 0, INT_MAX), 1);
    EXPECT_EQ(RCPlayLastUtteranceFramePublicWrapper(h, INT_MIN, INT_MAX), 1);
    EXPECT_EQ(RCPlayLastUtteranceTimePublicWrapper(h, NAN, 1e30f), 1);
    EXPECT_EQ(RCPlayFilePublicWrapper(h, "a.wav"), 1);
    EXPECT_EQ(RCPlayFileSamplePublicWrapper(h, nullptr, -1, -1), 1);
    EXPECT_EQ(RCPlayFileFramePublicWrapper(h, "a.wav", INT_MAX, INT_MIN), 1);
    EXPECT_EQ(RCPlayFileTimePublicWrapper(h, "a.wav", -INFINITY, INFINITY), 1);
    EXPECT_EQ(RCKillPlaybackPublicWrapper(h), 1);
    EXPECT_EQ(RCGetNumGrammarsPublicWrapper(h, &i), 1);
    // A refused count still leaves 0 in the output, so a caller that ignores the status loops over
    // no grammars.
    EXPECT_EQ(i, 0);
    EXPECT_EQ(RCGetGrammarPublicWrapper(h, text, sizeof text, 0), 1);
    // Both calls that were given text have failed, yet it now reads as an empty string instead of
    // the old characters.
    EXPECT_STREQ(text, "");
    EXPECT_EQ(RCSetWordGrammarPublicWrapper(h, nullptr, "WORDS"), 1);
    EXPECT_EQ(RCSetConsistencyPronsGrammarPublicWrapper(h, nullptr), 1);
    EXPECT_EQ(RCSetClashPronsGrammarPublicWrapper(h, nullptr), 1);
    EXPECT_EQ(RCInterpretPublicWrapper(h, "one", nullptr, nullptr), 1);
    EXPECT_EQ(RCNewAudioChannelPublicWrapper(h), 1);
    EXPECT_EQ(RCGetSentenceScorePublicWrapper(h, &f), 1);
    EXPECT_EQ(RCGetSentenceDurationPublicWrapper(h, &i), 1);
    EXPECT_EQ(RCGetNumWordsInSentencePublicWrapper(h, nullptr), 1);
    EXPECT_EQ(RCGetWordScorePublicWrapper(h, INT_MIN, &f), 1);
    EXPECT_EQ(RCGetPhraseScorePublicWrapper(h, INT_MAX, INT_MIN, &f), 1);
    EXPECT_EQ(RCGetWordDurationPublicWrapper(h, -1, &i), 1);
    EXPECT_EQ(RCGetWordStartPublicWrapper(h, 0, nullptr), 1);
    EXPECT_EQ(RCGetWordEndPublicWrapper(h, 0, &i), 1);
    short samples[4] = {1, 2, 3, 4};
    EXPECT_EQ(AudioCheckAnalyzeBufferPublicWrapper(h, samples, 4, 0), 1);
  }
  // These two take no handle, so they stand outside the loop and are called once.
  EXPECT_EQ(RCRegisterToolbookCallbackPublicWrapper(), 1);
  EXPECT_EQ(MIVRAVersionNumberPublicWrapper(), 1004);
}

TEST(ExportedClientOperations, ExtremeArgumentsOnALiveHandle) {
  mivra_test::OutputCapture capture;
  // The wrapper owns the client and its directory, and h below is only borrowed from it. The rate
  // explains the 80 samples further down: 8000 samples a second for 10 ms.
  mivra_test::ClientHandle handle(8000);
  RecClient *h = handle.get();
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(RCSetStringParameterPublicWrapper(h, "client.RecordDirectory", handle.dir().path().c_str()), 0);
  // None of these sizes has room even for a terminator, so both readers answer 1 and text keeps
  // its "##". This differs from the bad handle case above, where the size was valid and text was
  // emptied.
  for (int size : {INT_MIN, -1, 0}) {
    char text[4] = "##";
    EXPECT_EQ(RCGetStringParameterPublicWrapper(h, "client.RecordDirectory", text, size), 1);
    EXPECT_EQ(RCGetGrammarPublicWrapper(h, text, size, 0), 1);
    EXPECT_STREQ(text, "##");
  }
  // One byte holds the terminator and nothing else: the call counts as a success and '#' becomes
  // '\0'.
  char one[1] = {'#'};
  EXPECT_EQ(RCGetStringParameterPublicWrapper(h, "client.RecordFilename", one, 1), 0);
  EXPECT_EQ(one[0], '\0');
  // A value of 5000 characters is refused with 46, not with the 1 that stands for a bad handle or
  // size, so the two kinds of failure can be told apart.
  EXPECT_EQ(RCSetStringParameterPublicWrapper(h, "client.RecordDirectory", std::string(5000, 'd').c_str()), 46);
  EXPECT_EQ(RCSetStringParameterPublicWrapper(h, "client.RecordFilename", std::string(5000, 'f').c_str()), 46);
  short samples[4] = {1, 2, 3, 4};
  // Either fault alone is enough for a refusal: no samples with a count of 4, or real samples with
  // a negative count.
  EXPECT_EQ(AudioCheckAnalyzeBufferPublicWrapper(h, nullptr, 4, 0), 1);
  EXPECT_EQ(AudioCheckAnalyzeBufferPublicWrapper(h, samples, INT_MIN, 0), 1);
  // Nothing was recorded: each range is fitted or refused without overflow.
  for (float t : {NAN, -INFINITY, INFINITY, 1e30f, -1e30f}) EXPECT_NE(RCPlayLastUtteranceTimePublicWrapper(h, t, t), 0);
  // With the ends reversed, a plain int subtraction for the length would overflow, because INT_MIN
  // minus INT_MAX does not fit in an int.
  EXPECT_NE(RCPlayLastUtteranceFramePublicWrapper(h, INT_MAX, INT_MIN), 0);
  // 80 samples of silence: the extreme frames are clamped, then fitted to the whole file.
  EXPECT_EQ(RCPlayFileFramePublicWrapper(h, "-pause:10", INT_MIN, INT_MAX), 0);
  EXPECT_EQ(RCKillPlaybackPublicWrapper(h), 0);
}

}  // namespace
