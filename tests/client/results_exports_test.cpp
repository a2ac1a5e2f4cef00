// Recognition results and segmentations through the exported functions of the built shared
// library and the public header only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "client/mivra.h"
#include "client/shared_library.h"
#include "support/temp_dir.h"

using mivra_test::TempDir;

namespace {

// The list is expanded twice in the fixture, once to declare a pointer and once to look it up, so
// a function added here gets both.
#define MIVRA_RESULT_EXPORTS(X)                                                                               \
  X(SegmentInfoNew) X(SegmentInfoDelete) X(SegmentInfoAddSegment) X(SegmentInfoSetComplete)                  \
  X(SegmentInfoGetNumWords) X(SegmentInfoGetNumPhones) X(SegmentInfoGetNumStates) X(SegmentInfoGetStartFrame) \
  X(SegmentInfoGetEndFrame) X(SegmentInfoGetDuration) X(SegmentInfoGetNumPhonesInWord)                      \
  X(SegmentInfoGetNumStatesInPhone) X(SegmentInfoGetStateSegmentInPhone) X(SegmentInfoPrint)                \
  X(SegmentInfoIsValid) X(SegmentGetName) X(SegmentGetStart) X(SegmentTypeIsState) X(RecResultNew)           \
  X(RecResultDelete) X(RecResultNumAnswers) X(RecResultString) X(RecResultSize) X(RecResultSegmentInfo)

class ResultExports : public SharedLibraryTest {
 protected:
  void SetUp() override {
    SharedLibraryTest::SetUp();
    // A failed assertion in the base SetUp returns only from that call, so it is checked here
    // before symbols are looked up.
    if (HasFatalFailure()) return;
#define MIVRA_BIND(name) Bind(name, #name "PublicWrapper");
    MIVRA_RESULT_EXPORTS(MIVRA_BIND)
#undef MIVRA_BIND
  }
  // The assertion needs a void function and ends only this call, so the remaining names are still
  // bound and each one not found is reported; googletest then skips the test body.
  template <typename F>
  void Bind(F &f, const char *name) {
    f = Lookup<F>(name);
    ASSERT_NE(f, nullptr) << name;
  }

// The wrapper is named only inside decltype, which is unevaluated, so the header supplies the
// signature without a link-time reference to the symbol.
#define MIVRA_MEMBER(name) decltype(&name##PublicWrapper) name = nullptr;
  MIVRA_RESULT_EXPORTS(MIVRA_MEMBER)
#undef MIVRA_MEMBER
};

TEST_F(ResultExports, SegmentationIsBuiltReadAndPrinted) {
  SegmentInfo *info = SegmentInfoNew(500);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(SegmentInfoIsValid(info), 0);
  // Types 3, 2 and 1 are state, phone and word here, as the counts below show. Each phone follows
  // its states and the word comes last.
  struct Piece {
    const char *name;
    int type, start, end;
  } pieces[] = {{"s1", 3, 0, 2}, {"s2", 3, 3, 5}, {"p1", 2, 0, 5}, {"s3", 3, 6, 9}, {"p2", 2, 6, 9}, {"w1", 1, 0, 9}};
  for (const Piece &p : pieces) {
    ASSERT_EQ(SegmentInfoAddSegment(info, p.name, 0, p.type, p.start, p.end, -100, -10, 0, 0), 0);
  }
  int value = -1;
  EXPECT_EQ(SegmentInfoGetNumWords(info, &value), 1);  // not complete yet
  ASSERT_EQ(SegmentInfoSetComplete(info), 0);
  // Frames are inclusive, so 0 to 9 give a duration of 9 - 0 + 1 = 10.
  struct Figure {
    int (*get)(const SegmentInfo *, int *);
    int expected;
  } figures[] = {{SegmentInfoGetNumWords, 1},   {SegmentInfoGetNumPhones, 2}, {SegmentInfoGetNumStates, 3},
                 {SegmentInfoGetStartFrame, 0}, {SegmentInfoGetEndFrame, 9},  {SegmentInfoGetDuration, 10}};
  for (const Figure &f : figures) {
    EXPECT_EQ(f.get(info, &value), 0);
    EXPECT_EQ(value, f.expected);
  }
  EXPECT_EQ(SegmentInfoGetNumPhonesInWord(info, 0, &value), 0);
  EXPECT_EQ(value, 2);
  // Word 0, phone 1 is p2 over frames 6 to 9, which holds s3 alone.
  EXPECT_EQ(SegmentInfoGetNumStatesInPhone(info, 0, 1, &value), 0);
  EXPECT_EQ(value, 1);
  Segment *s2 = nullptr;
  ASSERT_EQ(SegmentInfoGetStateSegmentInPhone(info, 0, 0, 1, &s2), 0);
  char name[8];
  EXPECT_EQ(SegmentGetName(s2, name, sizeof name), 0);
  EXPECT_STREQ(name, "s2");
  EXPECT_EQ(SegmentGetStart(s2, &value), 0);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(SegmentTypeIsState(s2, &value), 0);
  EXPECT_EQ(value, 1);

  TempDir dir;
  std::string path = dir.File("segmentation.txt");
  std::FILE *file = std::fopen(path.c_str(), "w");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(SegmentInfoPrint(info, file), 0);
  std::fclose(file);
  std::string printed = mivra_test::ReadFile(path);
  EXPECT_EQ(printed.substr(0, printed.find('\n') + 1), "PrintSegmentInfo:  NumSegments = 6\n");
  EXPECT_NE(printed.find("\nw:   w1 2 0 9 10 -100 -10 -10 -1 -90 -9 [0] {0}\n"), std::string::npos);
  // Scores are also printed per frame, without fraction: s3 lasts 4 frames, so -100 gives -25, -10
  // gives -2 from -2.5, and their difference -90 gives -22 from -22.5.
  EXPECT_NE(printed.find("\ns:         s3 0 6 9 4 -100 -25 -10 -2 -90 -22 [0] {0}\n"), std::string::npos);
  EXPECT_EQ(SegmentInfoDelete(info), 0);
}

TEST_F(ResultExports, ResultIsMadeReadAndDeleted) {
  RecResult *result = RecResultNew();
  ASSERT_NE(result, nullptr);
  int count = -1;
  EXPECT_EQ(RecResultNumAnswers(result, &count), 0);
  EXPECT_EQ(count, 0);
  char text[16] = "x";
  // A new result has no answers, so index 0 is refused with 32 and the old text is replaced by an
  // empty string.
  EXPECT_EQ(RecResultString(result, 0, text, sizeof text), 32);
  EXPECT_STREQ(text, "");
  SegmentInfo *info = SegmentInfoNew(1);
  EXPECT_EQ(RecResultSegmentInfo(result, 0, info), 32);
  EXPECT_EQ(RecResultSize(), 32);
  EXPECT_EQ(RecResultDelete(result), 0);
  EXPECT_EQ(SegmentInfoDelete(info), 0);
}

}  // namespace
