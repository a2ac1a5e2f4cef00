/*
 * Checks the status and event lookups: code to full name, code to short name, short name back to
 * code, range tests, and which events matter to which API. Status codes run from 0 to 151, and 152
 * serves both as their count and as the answer for a name that is not found. Code 91 is a hole
 * inside that range with an empty name. The relevance tests raise the message level to 4 and watch
 * standard error, because a valid question must print nothing and an invalid one must print a
 * warning.
 */
#include "utilities/status.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"
#include "utilities/messages.h"

using mivra_test::OutputCapture;

namespace {

TEST(StatusTest, NamesAtTheEdgesAndOutside) {
  EXPECT_STREQ(VoxiraStatusMessage(VOXIRA_OK), "VOXIRA_OK");
  EXPECT_STREQ(VoxiraStatusMessage(1), "VOXIRA_ERROR");
  EXPECT_STREQ(VoxiraStatusMessage(90), "VOXIRA_EP_ERROR");
  // 91 lies inside the range but has no name; its neighbours 90 and 92 are checked too, to show
  // that the table does not shift around it.
  EXPECT_STREQ(VoxiraStatusMessage(91), "");
  EXPECT_STREQ(VoxiraStatusMessage(92), "VOXIRA_REC_OBJECT_INIT_FAILED");
  EXPECT_STREQ(VoxiraStatusMessage(151), "VOXIRA_AMBIGUITY");
  EXPECT_STREQ(VoxiraStatusMessage(152), "");
  EXPECT_STREQ(VoxiraStatusMessage(-1), "");
  // Outside the range the two lookups differ: the full name is an empty string, the short name is
  // a visible marker text.
  EXPECT_STREQ(VoxiraStatusToString(152), "OUT_OF_RANGE_STATUS_CODE");
  EXPECT_STREQ(VoxiraStatusToString(-7), "OUT_OF_RANGE_STATUS_CODE");
  EXPECT_STREQ(VoxiraStatusToString(3), "CANNOT_OPEN_FILE");
}

TEST(StatusTest, EnumMatchesTheNames) {
  struct {
    int code;
    const char *name;
  } cases[] = {{VOXIRA_UNKNOWN_PARAMETER, "VOXIRA_UNKNOWN_PARAMETER"},
               {VOXIRA_IRRELEVANT_PARAMETER, "VOXIRA_IRRELEVANT_PARAMETER"},
               {VOXIRA_NOT_IMPLEMENTED, "VOXIRA_NOT_IMPLEMENTED"},
               {VOXIRA_AUDIO_DEVICE_BUSY, "VOXIRA_AUDIO_DEVICE_BUSY"},
               {VOXIRA_OUT_OF_SEQUENCE_CALL, "VOXIRA_OUT_OF_SEQUENCE_CALL"},
               {VOXIRA_AMBIGUITY, "VOXIRA_AMBIGUITY"}};
  for (const auto &c : cases) EXPECT_STREQ(VoxiraStatusMessage(c.code), c.name);
  // Enum and table could shift together and still agree by name, so some values are pinned as
  // plain numbers.
  EXPECT_EQ(VOXIRA_UNKNOWN_PARAMETER, 39);
  EXPECT_EQ(VOXIRA_AUDIO_DEVICE_BUSY, 100);
  EXPECT_EQ(VOXIRA_NUM_STATUS_CODES, 152);
}

TEST(StatusTest, EveryCodeRoundTripsThroughItsShortName) {
  for (int code = 0; code < 152; ++code) {
    // The empty name of 91 lacks the prefix and would fail the assertion below.
    if (code == 91) continue;
    std::string full = VoxiraStatusMessage(code);
    // With position 0, rfind can match only at the start, so this is a prefix test. It has to be
    // an ASSERT because substr(7) throws on a string shorter than the prefix.
    ASSERT_EQ(full.rfind("VOXIRA_", 0), 0u) << code;
    EXPECT_EQ(full.substr(7), VoxiraStatusToString(code)) << code;
    EXPECT_EQ(VoxiraStatusFromString(VoxiraStatusToString(code)), code) << code;
  }
}

TEST(StatusTest, FromStringTakesShortNamesOnly) {
  EXPECT_EQ(VoxiraStatusFromString("OK"), 0);
  EXPECT_EQ(VoxiraStatusFromString("VOXIRA_OK"), 152);
  EXPECT_EQ(VoxiraStatusFromString("AMBIGUITY"), 151);
  // The match depends on case. A failed lookup gives 152, one past the last valid code, and so
  // does null.
  EXPECT_EQ(VoxiraStatusFromString("ok"), 152);
  EXPECT_EQ(VoxiraStatusFromString("NO_SUCH_STATUS"), 152);
  EXPECT_EQ(VoxiraStatusFromString(nullptr), 152);
  // The reserved code 91 has the empty name but is never returned, also not for "".
  EXPECT_EQ(VoxiraStatusFromString(""), 152);
  EXPECT_STREQ(VoxiraStatusToString(91), "");
}

TEST(StatusTest, ValidityRange) {
  EXPECT_EQ(VoxiraStatusIsValid(0), 1);
  EXPECT_EQ(VoxiraStatusIsValid(151), 1);
  EXPECT_EQ(VoxiraStatusIsValid(152), 0);
  EXPECT_EQ(VoxiraStatusIsValid(-1), 0);
  EXPECT_EQ(VoxiraEventIsValid(0), 1);
  EXPECT_EQ(VoxiraEventIsValid(21), 1);
  EXPECT_EQ(VoxiraEventIsValid(22), 0);
  EXPECT_EQ(VoxiraEventIsValid(-1), 0);
}

TEST(StatusTest, IndexBuiltOnceUnderConcurrentFirstUse) {
  // Whichever thread builds the index, all must see the same answers.
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is not resized meanwhile, so no lock is
  // needed. The start value -1 would expose a thread that stored nothing.
  std::vector<int> results(8, -1);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i, &results] { results[i] = VoxiraStatusFromString("UNKNOWN_PARAMETER"); });
  for (auto &t : threads) t.join();
  for (int r : results) EXPECT_EQ(r, 39);
}

TEST(EventTest, Names) {
  EXPECT_STREQ(VoxiraEventName(0), "VOXIRA_EVENT_INIT_COMPLETE");
  EXPECT_STREQ(VoxiraEventName(5), "VOXIRA_EVENT_AUDIO_VU_METER");
  EXPECT_STREQ(VoxiraEventName(11), "VOXIRA_PRIVATE_EVENT_REMOTE_STATUS");
  EXPECT_STREQ(VoxiraEventName(21), "VOXIRA_EVENT_SET_CONSISTENCY_PRONS");
  EXPECT_STREQ(VoxiraEventName(22), "");
  EXPECT_STREQ(VoxiraEventName(-1), "");
}

TEST(EventTest, RelevanceSets) {
  set_message_level(4);
  const std::vector<int> mivra = {0, 1, 2, 3, 4, 7, 8, 12, 13, 14, 15};
  const std::vector<int> desko = {1, 2, 3, 4, 8, 9, 10, 11, 16, 19, 20, 21};
  const std::vector<int> quelta = {1, 2, 3, 4, 8, 9, 10, 16};
  OutputCapture capture;
  for (int event = 0; event < 22; ++event) {
    // Turns membership into the 1 or 0 the function returns, so events left out of a set are
    // checked as well. Event 0, for example, must give 1 for MIVRA and 0 for the other two.
    auto in = [event](const std::vector<int> &set) { return std::find(set.begin(), set.end(), event) != set.end() ? 1 : 0; };
    EXPECT_EQ(VoxiraEventIsRelevant("MIVRA", event), in(mivra)) << event;
    EXPECT_EQ(VoxiraEventIsRelevant("DESKO", event), in(desko)) << event;
    EXPECT_EQ(VoxiraEventIsRelevant("Quelta", event), in(quelta)) << event;
  }
  EXPECT_EQ(capture.err(), "") << "relevance answers print nothing";
}

TEST(EventTest, RelevanceWarnings) {
  set_message_level(4);
  OutputCapture capture;
  // API names match with case: quelta is refused although Quelta is accepted above. Each of the
  // four calls answers 0 and adds one warning, in call order.
  EXPECT_EQ(VoxiraEventIsRelevant("quelta", 1), 0);
  EXPECT_EQ(VoxiraEventIsRelevant("MIVRA", 22), 0);
  EXPECT_EQ(VoxiraEventIsRelevant("MIVRA", -1), 0);
  EXPECT_EQ(VoxiraEventIsRelevant(nullptr, 1), 0);
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "WARNING: VoxiraEventIsRelevant: Invalid API name: quelta",
                                    "WARNING: VoxiraEventIsRelevant: Event number 22 out of range (0..21)",
                                    "WARNING: VoxiraEventIsRelevant: Event number -1 out of range (0..21)",
                                    "WARNING: VoxiraEventIsRelevant: Invalid API name: (null)",
                                }));
}

}  // namespace
