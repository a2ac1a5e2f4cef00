// The grade-tree writer of tools/scoring gives trees that the reader loads and that grade every
// posterior by the thresholds it was given.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "client/scoring/classification_tree.h"
#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::TempDir;

// Adjacent literals are joined at compile time, so MIVRA_TEST_DATA_DIR has to be a string literal;
// the script is found from two levels above the data directory.
const std::string kTool = MIVRA_TEST_DATA_DIR "/../../tools/scoring/make_grade_tree.py";

class GradeTreeTool : public ::testing::TestWithParam<std::vector<float>> {};

TEST_P(GradeTreeTool, GradesByTheThresholds) {
  // A machine without python3 skips the test instead of failing it.
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  const std::vector<float> &thresholds = GetParam();
  TempDir dir;
  std::string list;
  for (float t : thresholds) {
    if (!list.empty()) list += ',';
    list += std::to_string(t);
  }
  // The equals sign keeps the list in the option's own argument, although it starts with a minus
  // sign; std::to_string gives -3.5 as -3.500000.
  const std::string command = "python3 " + kTool + " --thresholds=" + list + " --out " + dir.path().string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  mivra_test::OutputCapture capture;
  ClassificationTree *tree = CTreeCreate(dir.File("grade.attr").c_str(), dir.File("grade.tree").c_str());
  capture.Stop();
  ASSERT_NE(tree, nullptr) << capture.err();
  EXPECT_EQ(CTreeNumClasses(tree), static_cast<int>(thresholds.size()) + 1);
  auto grade = [&](float value) {
    // The classifier reads values through an array of pointers; a single posterior is passed here.
    const void *values[] = {&value};
    return std::string(CTreeClassify(tree, values));
  };
  // Below the first threshold lies grade 1, so n thresholds give n + 1 grades.
  EXPECT_EQ(grade(thresholds.front() - 1.0f), "1");
  for (std::size_t k = 0; k < thresholds.size(); ++k) {
    // At a threshold the higher grade begins; just below it the lower one holds.
    EXPECT_EQ(grade(thresholds[k]), std::to_string(k + 2)) << thresholds[k];
    // With -5, -4, -3, -2 and k = 1, the value -4 gets grade 3 and -4.01 gets grade 2.
    EXPECT_EQ(grade(thresholds[k] - 0.01f), std::to_string(k + 1)) << thresholds[k];
  }
  EXPECT_EQ(grade(thresholds.back() + 100.0f), std::to_string(thresholds.size() + 1));
  CTreeDestroy(tree);
  EXPECT_NE(mivra_test::ReadFile(dir.File("scoring.cfg")).find("Scoring.Tree " + dir.File("grade.tree")),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Lists, GradeTreeTool,
                         ::testing::Values(std::vector<float>{-3.5f}, std::vector<float>{-5, -4, -3, -2},
                                           std::vector<float>{-900.5f, -700, -650.25f, -400, -120, -10}));

TEST(GradeTreeToolRefusal, DecreasingThresholdsAreRefused) {
  if (std::system("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
  TempDir dir;
  const std::string command = "python3 " + kTool + " --thresholds=-2,-3 --out " + dir.path().string() + " 2>/dev/null";
  // The script has to report the refusal through its exit status; its error text is thrown away.
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
