// The printed block of a recognition result and the printed segmentation of an answer.

#include "client/results/rec_result_print.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "client/results/segment_info.h"
#include "front-end/models/gauss_stats.h"
#include "support/capture.h"
#include "support/printed.h"
#include "support/segmentation_fixture.h"
#include "utilities/voxira_status.h"

using mivra_test::OutputCapture;
using mivra_test::Printed;

namespace {

// Ends right after the statistics heading, so that statistics lines can be placed between this
// text and the answer block.
const char kHead[] =
    "\nRecResult:\n    num_results = 1\n    num_frames = 1\n    consistency status = 0\n    clash status = 0"
    "\n    Recognition Statistics (if any):\n";
// Matches what Aborted sets: one word with confidence 0, and "{}" where the answer has no NL
// result. It has no closing line break because the segmentation or its error line follows
// directly.
const char kAnswer[] =
    "\n    result #0:"
    "\n        result string          = \"<aborted>\""
    "\n        NL result (0th interp) = \"{}\""
    "\n        result probability     =      0"
    "\n        result confidence      =      0"
    "\n        number of words        =      1"
    "\n         Word 0 Confidence 0";
const char kNoSegmentation[] = "\nError getting segmentation because 'VOXIRA_RECRESULT_EMPTY'\n\n";

// The one-answer result the client leaves after an abort, made with the fill operations.
RecResult *Aborted() {
  // The caller deletes the result. No segmentation or statistics are set, so each test adds just
  // the part it needs.
  RecResult *r = RecResultNew();
  const int zero = 0;
  EXPECT_EQ(RRInternalClear(r), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetNumAnswers(r, 1), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetNumFrames(r, 1), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetConsistencyStatus(r, 0), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetClashStatus(r, 0), VOXIRA_OK);
  EXPECT_EQ(RRInternalSetRes(r, 0, "<aborted>", 0, 0, nullptr), VOXIRA_OK);
  // One word with confidence 0 is stored, which gives the single "Word 0" line in the expected
  // text.
  EXPECT_EQ(RRInternalSetWordConfidence(r, 0, 1, &zero), VOXIRA_OK);
  return r;
}

TEST(RecResultPrint, OneAnswerWithoutSegmentation) {
  RecResult *r = Aborted();
  OutputCapture capture;
  RecResultPrintToStdout(r);
  RecResultPrintToStderr(r);
  capture.Stop();
  const std::string expected = std::string(kHead) + kAnswer + kNoSegmentation;
  EXPECT_EQ(capture.out(), expected);
  EXPECT_EQ(capture.err(), expected);

  // With statistics, printed whatever the process locale.
  ASSERT_EQ(RRInternalSetGaussStats(r, new GaussStats(-2.5f, 1)), VOXIRA_OK);
  // The name is copied into a string because a later setlocale call may overwrite the storage the
  // returned pointer refers to.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  // German number format writes a decimal comma, so a print that followed the locale would give
  // "-2,5".
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  std::string printed = Printed([&](std::FILE *f) { RecResultPrint(r, f); });
  // The locale belongs to the whole process, so it is restored before the check and later tests
  // are not affected.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(printed,
            std::string(kHead) + "GAUSS: -2.5\nGAUSS_PER_FRAME: -2.5\nNUM_FRAMES: 1\n" + kAnswer + kNoSegmentation);
  RecResultDelete(r);
}

TEST(RecResultPrint, AnswerWithSegmentation) {
  RecResult *r = Aborted();
  SegmentInfo *info = SegmentInfoNew(2);
  mivra_test::AddWordSegment(info, "hi", 0, 9, -1000, -200);
  ASSERT_EQ(SegmentInfoSetComplete(info), 0);
  ASSERT_EQ(RRInternalSetSegmentInfo(r, 0, info), VOXIRA_OK);
  // The expected tree comes from SegmentInfoPrint itself, so this test fixes where the tree
  // appears and not its layout. The result now owns info, and the pointer stays usable until the
  // result is deleted.
  std::string tree = Printed([&](std::FILE *f) { SegmentInfoPrint(info, f); });
  int status = -1;
  EXPECT_EQ(Printed([&](std::FILE *f) { status = RecResultPrintSegmentInfo(r, 0, f); }), tree);
  EXPECT_EQ(status, 0);
  // In the full block the tree follows the answer directly and one line break is added after it.
  EXPECT_EQ(Printed([&](std::FILE *f) { RecResultPrint(r, f); }), std::string(kHead) + kAnswer + tree + "\n");
  OutputCapture capture;
  EXPECT_EQ(RecResultPrintSegmentInfoToStdout(r, 0), 0);
  EXPECT_EQ(RecResultPrintSegmentInfoToStderr(r, 0), 0);
  capture.Stop();
  EXPECT_EQ(capture.out(), tree);
  EXPECT_EQ(capture.err(), tree);
  EXPECT_EQ(RecResultPrintSegmentInfo(r, 0, nullptr), VOXIRA_ERROR);
  // With one answer, index 1 is the first one out of range.
  EXPECT_EQ(RecResultPrintSegmentInfo(r, 1, stdout), VOXIRA_ARGUMENT_OUT_OF_RANGE);
  RecResultDelete(r);
}

TEST(RecResultPrint, EmptyAndDamagedResultsPrintTheirErrorLines) {
  RecResult *r = RecResultNew();
  // Without answers the two counts still read as 0, while both statuses report an empty result.
  // The error lines carry no line break of their own, so they run together.
  EXPECT_EQ(Printed([&](std::FILE *f) { RecResultPrint(r, f); }),
            "\nRecResult:\n    num_results = 0\n    num_frames = 0"
            "Error getting consistency status = \"VOXIRA_RECRESULT_EMPTY\""
            "Error getting clash status = \"VOXIRA_RECRESULT_EMPTY\""
            "\n    Recognition Statistics (if any):\n\n");
  EXPECT_EQ(RecResultPrintSegmentInfo(r, 0, stdout), VOXIRA_RECRESULT_EMPTY);
  // With a damaged handle all four figures fail. Printing still carries on to the statistics
  // heading and then stops without any answer block.
  r->valid = 0;
  EXPECT_EQ(Printed([&](std::FILE *f) { RecResultPrint(r, f); }),
            "\nRecResult:Error getting num results = \"VOXIRA_RECRESULT_INVALID\""
            "Error getting num frames = \"VOXIRA_RECRESULT_INVALID\""
            "Error getting consistency status = \"VOXIRA_RECRESULT_INVALID\""
            "Error getting clash status = \"VOXIRA_RECRESULT_INVALID\""
            "\n    Recognition Statistics (if any):\n\n");
  EXPECT_EQ(RecResultPrintSegmentInfo(r, 0, stdout), VOXIRA_RECRESULT_INVALID);
  r->valid = kRecResultValid;
  RecResultDelete(r);
}

}  // namespace
