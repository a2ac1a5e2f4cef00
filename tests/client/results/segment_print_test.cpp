// The printed forms of segments and segmentations, also under a comma-decimal process locale.

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <memory>
#include <string>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "support/capture.h"
#include "support/printed.h"
#include "support/segmentation_fixture.h"

using mivra_test::NewOneWordSegmentation;
using mivra_test::OutputCapture;
using mivra_test::Printed;

namespace {

// Prints segments and whole segmentations to a stream and compares the text exactly, down to
// spaces and line ends. The tree form starts each line with a letter for the kind and gives scores
// in total and per frame, while the old style gives times in seconds, one frame being 0.01. For a
// segmentation the tree form prints a summary and then each parent before its children, as in this
// text, while the old style follows the list. Both need a completed segmentation, which
// CompleteExample supplies.
const char kTree[] =
    "PrintSegmentInfo:  NumSegments = 6\n"
    "PrintSegmentInfo:  StartFrame  = 0\n"
    "PrintSegmentInfo:  EndFrame = 9\n"
    "PrintSegmentInfo:  Duration = 10\n"
    "PrintSegmentInfo:  Probability = -1000\n"
    "PrintSegmentInfo:  GrammarProbability = -200\n"
    "PrintSegmentInfo:  Confidence = 70\n"
    "PrintSegmentation:  ConfidenceNumWords = 2\n"
    "PrintSegmentation:  Confidence[0] = 80\n"
    "PrintSegmentation:  Confidence[1] = 60\n"
    "PrintSegmentInfo:  Posterior = 0\n"
    "PrintSegmentInfo:  HasWords = 1, NumWords = 1\n"
    "PrintSegmentInfo:  HasPhones = 1, NumPhones = 2\n"
    "PrintSegmentInfo:  HasStates = 1, NumStates = 3\n"
    "w:   w1 2 0 9 10 -1000 -100 -200 -20 -800 -80 [0] {0}\n"
    "p:      p1 2 0 5 6 -300 -50 0 0 -300 -50 [0] {0}\n"
    "s:         s1 0 0 2 3 -100 -33 0 0 -100 -33 [0] {0}\n"
    "s:         s2 0 3 5 3 -200 -66 0 0 -200 -66 [0] {0}\n"
    "p:      p2 1 6 9 4 -400 -100 0 0 -400 -100 [0] {0}\n"
    "s:         s3 0 6 9 4 -400 -100 0 0 -400 -100 [0] {0}\n";

// Runs the body under a comma-decimal numeric locale when one is installed, and restores the
// process locale afterwards.
class CommaLocale {
 public:
  CommaLocale() {
    // A null locale only asks for the current name. The returned text may be overwritten by a
    // later setlocale call, so it is copied into a string before the locale changes.
    saved_ = std::setlocale(LC_NUMERIC, nullptr);
    // Systems spell the encoding in either way, so the second name is tried only if the first
    // fails. When neither is installed, setlocale returns null and the locale stays as it was.
    active_ =
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || std::setlocale(LC_NUMERIC, "de_DE.utf8") != nullptr;
  }
  // Running in the destructor, the restore also happens when a test leaves early through
  // GTEST_SKIP.
  ~CommaLocale() { std::setlocale(LC_NUMERIC, saved_.c_str()); }
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

struct InfoDeleter {
  void operator()(SegmentInfo *info) const { SegmentInfoDelete(info); }
};
using InfoPtr = std::unique_ptr<SegmentInfo, InfoDeleter>;

// Produces the segmentation that kTree describes, with two word confidences for its single word
// and the posterior left at 0. The checks are EXPECT and not ASSERT because a fatal assertion
// can't be used in a function that returns a value.
InfoPtr CompleteExample() {
  InfoPtr info(NewOneWordSegmentation());
  EXPECT_EQ(SegmentInfoSetComplete(info.get()), 0);
  EXPECT_EQ(SegmentInfoSetConfidence(info.get(), 70), 0);
  EXPECT_EQ(SegmentInfoSetConfidenceNumWords(info.get(), 2), 0);
  EXPECT_EQ(SegmentInfoSetWordConfidence(info.get(), 0, 80), 0);
  EXPECT_EQ(SegmentInfoSetWordConfidence(info.get(), 1, 60), 0);
  return info;
}

// Frames become seconds with two decimals: start 12 gives 0.12, and the duration 57 - 12 + 1 = 46
// gives 0.46. The a field is the probability without the grammar part, -900 - (-100) = -800.
TEST(SegmentPrint, OldStyleInSecondsWhateverTheLocale) {
  Segment hi("hi", 0, SEGMENT_TYPE_WORD, 12, 57, -900, -100, 50, 7);
  const std::string expected =
      "hi ( st: 0.12 ) ( t: 0.57 ) ( d: 0.46 ) ( p: -900 ) ( g: -100 ) ( a: -800 ) ( c: 50 ) ( P: 7 ) \n";
  EXPECT_EQ(Printed([&](std::FILE *f) { hi.PrintOldStyle(f); }), expected);
  CommaLocale comma;
  // The skip leaves the test here, so the segment of unknown kind below is checked only where such
  // a locale is installed.
  if (!comma.active()) GTEST_SKIP() << "no comma-decimal locale installed";
  EXPECT_EQ(Printed([&](std::FILE *f) { hi.PrintOldStyle(f); }), expected);
  // Kind 9 prints a placeholder instead of the name. The negative start is kept as -0.05, and the
  // duration is 250 + 5 + 1 = 256 frames, or 2.56.
  Segment odd("x", 0, 9, -5, 250, 1, 2, 3, 4);
  EXPECT_EQ(Printed([&](std::FILE *f) { odd.PrintOldStyle(f); }),
            "<unknown_word> ( st: -0.05 ) ( t: 2.50 ) ( d: 2.56 ) ( p: 1 ) ( g: 2 ) ( a: -1 ) ( c: 3 ) ( P: 4 ) \n");
}

TEST(SegmentPrint, TreeLinesByKindWithElementsAndUserData) {
  Segment word("w1", 0, SEGMENT_TYPE_WORD, 0, 9, -1000, -200, 0, 0);
  Segment a("a", 0, SEGMENT_TYPE_PHONE, 0, 4, 0, 0, 0, 0), b("b", 0, SEGMENT_TYPE_PHONE, 5, 9, 0, 0, 0, 0);
  word.AddChild(&a);
  word.AddChild(&b);
  // After the name come the number of children, start, end and duration. Then follow three scores,
  // each with its value per frame: -1000 / 10 = -100, -200 / 10 = -20, and their difference -800 /
  // 10 = -80.
  EXPECT_EQ(Printed([&](std::FILE *f) { word.Print(f); }), "w:   w1 2 0 9 10 -1000 -100 -200 -20 -800 -80 [0] {0}\n");
  Segment phone("ah", 0, SEGMENT_TYPE_PHONE, 0, 1, -8, -2, 5, 6);
  ASSERT_EQ(SegmentAllocPPRElements(&phone, 40), 0);
  int tag = 0;
  phone.user_data = &tag;
  // The square brackets hold the posterior and the braces the confidence. The 40 is the number of
  // classes per frame, not of elements, and UD appears because the user data pointer is not null.
  EXPECT_EQ(Printed([&](std::FILE *f) { phone.Print(f); }), "p:      ah 0 0 1 2 -8 -4 -2 -1 -6 -3 [6] {5} (40) UD\n");
  Segment state("st", 0, SEGMENT_TYPE_STATE, 3, 3, 7, 0, 0, 0);
  EXPECT_EQ(Printed([&](std::FILE *f) { state.Print(f); }), "s:         st 0 3 3 1 7 7 0 0 7 7 [0] {0}\n");
  // A segment of unknown kind gets the letter u, and its name is left out of the line.
  Segment odd("odd", 0, 0, 3, 3, 0, 0, 0, 0);
  EXPECT_EQ(Printed([&](std::FILE *f) { odd.Print(f); }), "u:\t 0 3 3 1 0 0 0 0 0 0 [0] {0}\n");
}

TEST(SegmentPrint, ASegmentEndingBeforeItsStartIsNotDivided) {
  // The duration is 2 - 9 + 1 = -6, and the per-frame columns show 0 instead of a quotient. The
  // difference of the two extreme scores, -4294967295, does not fit in a 32-bit int, so it has to
  // be computed in a wider type.
  Segment backwards("w", 0, SEGMENT_TYPE_WORD, 9, 2, INT_MIN, INT_MAX, 0, 0);
  EXPECT_EQ(Printed([&](std::FILE *f) { backwards.Print(f); }),
            "w:   w 0 9 2 -6 -2147483648 0 2147483647 0 -4294967295 0 [0] {0}\n");
  EXPECT_EQ(Printed([&](std::FILE *f) { backwards.PrintOldStyle(f); }),
            "w ( st: 0.09 ) ( t: 0.02 ) ( d: -0.06 ) ( p: -2147483648 ) ( g: 2147483647 ) ( a: -4294967295 ) ( c: 0 ) "
            "( P: 0 ) \n");
}

TEST(SegmentPrint, ADamagedSegmentPrintsOnlyAMessage) {
  Segment segment("w", 0, SEGMENT_TYPE_WORD, 0, 1, 0, 0, 0, 0);
  segment.validity = 0;
  OutputCapture capture;
  std::string tree = Printed([&](std::FILE *f) { segment.Print(f); });
  std::string old = Printed([&](std::FILE *f) { segment.PrintOldStyle(f); });
  capture.Stop();
  // The validity word is put back so that the destructor does not report an invalid object.
  segment.validity = kSegmentValid;
  EXPECT_EQ(tree, "");
  EXPECT_EQ(old, "");
  EXPECT_EQ(
      capture.err(),
      "NON-FATAL ERROR: Segment::Print: Invalid object\nNON-FATAL ERROR: Segment::PrintOldStyle: Invalid object\n");
}

TEST(SegmentPrint, SegmentationSummaryAndTreeInPreorder) {
  InfoPtr info = CompleteExample();
  int status = -1;
  // Printed hands back the text, so the status of the call is carried out through the captured
  // variable.
  EXPECT_EQ(Printed([&](std::FILE *f) { status = SegmentInfoPrint(info.get(), f); }), kTree);
  EXPECT_EQ(status, 0);
  CommaLocale comma;
  std::string old = Printed([&](std::FILE *f) { status = SegmentInfoPrintOldStyle(info.get(), f); });
  EXPECT_EQ(status, 0);
  // The old style begins with s1 and ends with w1, the order of the list, whereas the tree form
  // begins with the word.
  EXPECT_EQ(old.substr(0, old.find('\n') + 1),
            "s1 ( st: 0.00 ) ( t: 0.02 ) ( d: 0.03 ) ( p: -100 ) ( g: 0 ) ( a: -100 ) ( c: 0 ) ( P: 0 ) \n");
  EXPECT_EQ(old.substr(old.rfind("w1 ")),
            "w1 ( st: 0.00 ) ( t: 0.09 ) ( d: 0.10 ) ( p: -1000 ) ( g: -200 ) ( a: -800 ) ( c: 0 ) ( P: 0 ) \n");
}

TEST(SegmentPrint, AnIncompleteSegmentationPrintsNothing) {
  InfoPtr info(NewOneWordSegmentation());
  // Starting at 0 makes the refusal visible, as the status must change to 1 while no text is
  // written.
  int status = 0;
  EXPECT_EQ(Printed([&](std::FILE *f) { status = SegmentInfoPrint(info.get(), f); }), "");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(Printed([&](std::FILE *f) { status = SegmentInfoPrintOldStyle(info.get(), f); }), "");
  EXPECT_EQ(status, 1);
}

}  // namespace
