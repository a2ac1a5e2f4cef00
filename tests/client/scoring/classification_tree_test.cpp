/*
 * Builds classification trees from small attribute and tree texts and checks what they answer, how
 * they print and which inputs they refuse. Build writes both texts to temporary files, calls
 * CTreeCreate and hands back the tree together with the captured error text. The caller owns that
 * tree and queries it after Build's temporary directory has gone out of scope, so creation must
 * read everything it needs. Values go in as an array of pointers, one per attribute, where a null
 * pointer means the value is missing.
 */
#include "client/scoring/classification_tree.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;

// A bar starts a comment, a period ends each statement, and cont marks a continuous attribute,
// which has no value list.
const char kGradeAttributes[] = "| grades\nclass: 1,2,3,4,5.\n\npost: cont.\n";
// Two header lines are followed by the nodes, each parent before its children. 100000 is a split
// and 40000 a leaf, with counts per class joined by plus signs. The split's tail gives the kind
// (100 threshold, 40 discrete), the attribute number counted from 1 and the threshold. The child
// for values at or above the threshold comes first.
const char kThresholdTree[] =
    "header one\nheader two\n"
    "100000,20+10+0+10+30 = 70 (0,0) 0 100 1 -3.5\n"
    "40000,0+0+0+10+30 = 40\n"
    "40000,20+10+0+0+0 = 30\n";

struct Built {
  ClassificationTree *tree = nullptr;
  std::string err;
};

Built Build(const std::string &attributes, const std::string &tree_text) {
  TempDir dir;
  const std::string a = dir.Write("grade.attr", attributes);
  const std::string t = dir.Write("grade.tree", tree_text);
  OutputCapture capture;
  Built built;
  built.tree = CTreeCreate(a.c_str(), t.c_str());
  capture.Stop();
  built.err = capture.err();
  return built;
}

struct TreeDeleter {
  void operator()(ClassificationTree *tree) const { CTreeDestroy(tree); }
};
using TreePtr = std::unique_ptr<ClassificationTree, TreeDeleter>;

TEST(ClassificationTree, ThresholdTreeEvaluatesClassifiesAndMixesMissingValues) {
  Built built = Build(kGradeAttributes, kThresholdTree);
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr) << built.err;
  EXPECT_EQ(CTreeNumClasses(tree.get()), 5);
  ASSERT_EQ(tree->attributes().size(), 1u);
  EXPECT_EQ(tree->attributes()[0].name, "post");
  EXPECT_EQ(tree->attributes()[0].values, nullptr);

  float high = -2.0f;
  const void *values[] = {&high};
  const float *d = CTreeClassDistribution(tree.get(), values);
  // A leaf adds 1/5 to each of the five counts and 1 to the total: 10 of 40 becomes 10.2 / 41.
  const float upper[] = {0.2f / 41, 0.2f / 41, 0.2f / 41, 10.2f / 41, 30.2f / 41};
  for (int c = 0; c < 5; ++c) EXPECT_NEAR(d[c], upper[c], 1e-6) << c;
  EXPECT_STREQ(CTreeClassify(tree.get(), values), "5");
  // Class names are weighted by probability: (0.2 * 1 + 0.2 * 2 + 0.2 * 3 + 10.2 * 4 + 30.2 * 5) /
  // 41 = 193 / 41.
  EXPECT_NEAR(CTreeExpectedValue(tree.get(), -2.0f), 193.0 / 41, 1e-5);

  float low = -5.0f;
  values[0] = &low;
  EXPECT_STREQ(CTreeClassify(tree.get(), values), "1");
  const float lower[] = {20.2f / 31, 10.2f / 31, 0.2f / 31, 0.2f / 31, 0.2f / 31};
  d = CTreeClassDistribution(tree.get(), values);
  for (int c = 0; c < 5; ++c) EXPECT_NEAR(d[c], lower[c], 1e-6) << c;

  // The threshold itself belongs to the upper branch.
  float at = -3.5f;
  values[0] = &at;
  EXPECT_STREQ(CTreeClassify(tree.get(), values), "5");

  // With the value missing, both leaves are mixed by their share of the counts, 40 and 30 out of
  // 70.
  values[0] = nullptr;
  d = CTreeClassDistribution(tree.get(), values);
  for (int c = 0; c < 5; ++c) EXPECT_NEAR(d[c], 40.0 / 70 * upper[c] + 30.0 / 70 * lower[c], 1e-6) << c;
}

TEST(ClassificationTree, SmallCountsAreTheDistribution) {
  // The counts are used unsmoothed here: class index 2 stays at 0.4, where adding 1/5 and dividing
  // by 2 would give 0.3. The expected value is 0.1 + 0.4 + 1.2 + 0.8 + 0.5 = 3.
  Built built = Build(kGradeAttributes, "h\nh\n40000,0.1+0.2+0.4+0.2+0.1 = 1\n");
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr) << built.err;
  const void *values[] = {nullptr};
  const float *d = CTreeClassDistribution(tree.get(), values);
  EXPECT_FLOAT_EQ(d[2], 0.4f);
  EXPECT_NEAR(CTreeExpectedValue(tree.get(), 0.0f), 3.0, 1e-6);
}

TEST(ClassificationTree, TiesGoToTheLowestIndexAboveZero) {
  {
    Built built = Build(kGradeAttributes, "h\nh\n40000,0.1+0.3+0.0+0.3+0.1 = 1\n");
    TreePtr tree(built.tree);
    ASSERT_NE(tree, nullptr) << built.err;
    EXPECT_EQ(tree->Classify(nullptr), 1u);  // the class named "2"
  }
  {
    // Class 0 wins only when strictly above the rest.
    Built built = Build(kGradeAttributes, "h\nh\n40000,0.3+0.3+0.0+0.1+0.1 = 1\n");
    TreePtr tree(built.tree);
    ASSERT_NE(tree, nullptr) << built.err;
    EXPECT_EQ(tree->Classify(nullptr), 1u);
  }
  {
    // With a single class there is no index above zero to prefer, so index 0 is the answer.
    Built built = Build("class: only.\nx: cont.\n", "h\nh\n40000,7 = 7\n");
    TreePtr tree(built.tree);
    ASSERT_NE(tree, nullptr) << built.err;
    const void *values[] = {nullptr};
    EXPECT_STREQ(CTreeClassify(tree.get(), values), "only");
  }
}

TEST(ClassificationTree, DiscreteSplitFollowsValueIndexAndTreatsStrayIndexAsMissing) {
  // The subtree of the last value comes first in the file.
  Built built = Build("class: a,b.\ncolour: red, ?, blue.\nhue: asfor colour.\n",
                      "h\nh\n100000,3+1 = 4 (0,0) 0 40 2\n40000,0+1 = 1\n40000,3+0 = 3\n");
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr) << built.err;
  ASSERT_EQ(tree->attributes().size(), 2u);
  ASSERT_NE(tree->attributes()[0].values, nullptr);
  // The ? entry is dropped from the values, so blue has index 1, not 2.
  EXPECT_EQ(*tree->attributes()[0].values, (std::vector<std::string>{"red", "blue"}));
  EXPECT_EQ(tree->attributes()[1].values, tree->attributes()[0].values);

  // Discrete values are passed as 32-bit indices, not floats. The tree splits on attribute 2, so
  // colour can stay null.
  std::int32_t red = 0, blue = 1, stray = 7;
  const void *values[] = {nullptr, &red};
  EXPECT_STREQ(CTreeClassify(tree.get(), values), "a");
  values[1] = &blue;
  EXPECT_STREQ(CTreeClassify(tree.get(), values), "b");
  // Missing: red's leaf (3 + 1/2) / (3 + 1) weighted 3/4, blue's counts (0, 1) as they stand weighted 1/4.
  values[1] = nullptr;
  const float *missing = CTreeClassDistribution(tree.get(), values);
  // Copied out before the next call, so the comparison below does not rely on the returned array
  // staying unchanged.
  const float a_missing = missing[0];
  EXPECT_NEAR(a_missing, 0.75 * 3.5 / 4 + 0.25 * 0.0, 1e-6);
  values[1] = &stray;
  EXPECT_FLOAT_EQ(CTreeClassDistribution(tree.get(), values)[0], a_missing);
}

TEST(ClassificationTree, StatementReaderIgnoresCommentsAndGaps) {
  Built built = Build("| comment line\n\n  class :  1 , 2 ,3,4 , 5 .   | trailing\n\nthe post  prior2 : cont .\n"
                      "contexts: whatever.\n",
                      kThresholdTree);
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr) << built.err;
  EXPECT_EQ(tree->classes(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  // Each word before the colon becomes its own attribute, three in all; the contexts statement
  // adds none.
  ASSERT_EQ(tree->attributes().size(), 3u);
  EXPECT_EQ(tree->attributes()[0].name, "the");
  EXPECT_EQ(tree->attributes()[2].name, "prior2");
}

TEST(ClassificationTree, PrintWritesTheTree) {
  Built built = Build(kGradeAttributes, kThresholdTree);
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr);
  OutputCapture capture;
  tree->Print();
  std::fflush(stdout);
  capture.Stop();
  // The lower branch prints first although its leaf comes second in the file; 30 / 70 gives
  // 0.428571.
  EXPECT_EQ(capture.out(),
            "\ncount: 70 prob: 1\npost < -3.5: 1 (count: 30 prob: 0.428571)\npost >= -3.5: 5 (count: 40 prob: 0.571429)");
}

TEST(ClassificationTree, NumbersReadAndPrintAlikeInACommaDecimalLocale) {
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "de_DE.utf8") == nullptr) {
    GTEST_SKIP() << "no comma-decimal locale installed";
  }
  Built built = Build(kGradeAttributes, kThresholdTree);
  OutputCapture capture;
  if (built.tree != nullptr) built.tree->Print();
  std::fflush(stdout);
  capture.Stop();
  // The locale belongs to the whole process and is put back before any assertion can end the test.
  std::setlocale(LC_NUMERIC, "C");
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr) << built.err;
  // -3.4 lies above -3.5 only when the threshold's fraction was read.
  float value = -3.4f;
  const void *values[] = {&value};
  EXPECT_STREQ(CTreeClassify(tree.get(), values), "5");
  EXPECT_NE(capture.out().find("post < -3.5: 1"), std::string::npos) << capture.out();
}

TEST(ClassificationTree, NestedNodesPrintIndentedAndDiscreteValuesByName) {
  Built built = Build("class: a,b.\ncolour: red, blue.\nx: cont.\n",
                      "h\nh\n100000,3+2 = 5 (0,0) 0 40 1\n100000,0+2 = 2 (0,0) 0 100 2 0.5\n"
                      "40000,0+1 = 1\n40000,0+1 = 1\n40000,3+0 = 3\n");
  TreePtr tree(built.tree);
  ASSERT_NE(tree, nullptr) << built.err;
  OutputCapture capture;
  tree->Print();
  std::fflush(stdout);
  capture.Stop();
  // The file lists blue's subtree before red's leaf, while printing follows value order. Each
  // probability is relative to the parent: blue is 2 / 5 = 0.4, and its leaves are 1 / 2 = 0.5.
  EXPECT_EQ(capture.out(),
            "\ncount: 5 prob: 1\ncolour = red: a (count: 3 prob: 0.6)\ncolour = blue\n  count: 2 prob: 0.4"
            "\n  x < 0.5: b (count: 1 prob: 0.5)\n  x >= 0.5: b (count: 1 prob: 0.5)");
}

struct Refusal {
  const char *attributes;
  const char *tree;
  const char *message;
};

class ClassificationTreeRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(ClassificationTreeRefusal, CreationFailsWithTheReason) {
  const Refusal &r = GetParam();
  Built built = Build(r.attributes, r.tree);
  EXPECT_EQ(built.tree, nullptr);
  // The tree is null after a refused creation, and CTreeDestroy must accept that.
  CTreeDestroy(built.tree);
  EXPECT_EQ(built.err, std::string("Error: Creation of CTree failed in ") + r.message + "\n");
}

const char kT[] = "h\nh\n40000,1+1+1+1+1 = 5\n";

// The attribute text is read first, so its faults are reported before the tree text matters. A
// missing class statement is the exception: it is found only in readTree. In the last case both
// values are ?, which leaves the attribute with an empty list.
INSTANTIATE_TEST_SUITE_P(
    Files, ClassificationTreeRefusal,
    ::testing::Values(
        Refusal{"class: 1,2,3,4,5.\nno colon here.\n", kT, "readAttr: illegal format"},
        Refusal{"class: 1,2.\nv: red.\n", kT, "readAttributes: invalid format"},
        Refusal{"class: 1,2.\nv: red, blue\n", kT, "readAttributes: invalid format"},
        Refusal{"class: 1,2\n", kT, "readClass: invalid format"},
        Refusal{"class: 1,2.\nv: asfor w.\n", kT, "readAttributes: unknown attribute"},
        Refusal{"class: \"open.\n", kT, "parse: unexpected end of file"},
        Refusal{kGradeAttributes, "h\nh\n5000,1+1+1+1+1 = 5\n", "readTree: unknown node type"},
        Refusal{kGradeAttributes, "h\nh\n100000,1+1+1+1+1 = 5 (0,0) 0 7 1 0\n40000,1+1+1+1+1 = 5\n",
                "readTree: Unknown attribute type"},
        Refusal{kGradeAttributes, "h\nh\n100000,1+1+1+1+1 = 5 (0,0) 0 100 2 0\n", "readTree: attribute number out of range"},
        Refusal{kGradeAttributes, "h\nh\n100000,1+1+1+1+1 = 5 (0,0) 0 100 0 0\n", "readTree: attribute number out of range"},
        Refusal{kGradeAttributes, "h\nh\n100000,1+1+1+1+1 = 5 (0,0) 0 40 1\n",
                "readTree: discrete split on a continuous attribute"},
        Refusal{"class: 1,2.\nv: a, b.\n", "h\nh\n100000,1+1 = 2 (0,0) 0 100 1 0\n",
                "readTree: threshold on a discrete attribute"},
        Refusal{kGradeAttributes, "h\nh\n40000,1+1+1 = 3\n", "readTree: fewer class counts than classes"},
        Refusal{kGradeAttributes, "h\nh\n", "readTree: no node"},
        Refusal{kGradeAttributes, "h\nh\n100000,1+1+1+1+1 = 5 (0,0) 0 100 1 0\n40000,1+1+1+1+1 = 5\n",
                "readTree: incomplete tree"},
        Refusal{"x: cont.\n", kT, "readTree: no classes declared"},
        Refusal{"class: 1,2.\nv: ?, ?.\n", "h\nh\n100000,1+1 = 2 (0,0) 0 40 1\n", "readTree: discrete split on an attribute without values"}));

TEST(ClassificationTree, MissingFilesAreRefused) {
  OutputCapture capture;
  // Both files are missing but only one line is reported, because reading stops at the attribute
  // file.
  EXPECT_EQ(CTreeCreate("/nonexistent/attr", "/nonexistent/tree"), nullptr);
  TempDir dir;
  const std::string a = dir.Write("a", kGradeAttributes);
  EXPECT_EQ(CTreeCreate(a.c_str(), "/nonexistent/tree"), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(),
            "Error: Creation of CTree failed in readAttr: unable to open the file\n"
            "Error: Creation of CTree failed in readTree: unable to open the file\n");
}

TEST(ClassificationTree, RunawayDepthIsRefused) {
  std::string text = "h\nh\n";
  // Every node is a split, so each becomes the first child of the one before and the depth grows
  // with each line. The extra 5 lines make the limit apply before the text runs out.
  for (int i = 0; i < kCTreeMaxDepth + 5; ++i) text += "100000,1+1+1+1+1 = 5 (0,0) 0 100 1 0\n";
  Built built = Build(kGradeAttributes, text);
  EXPECT_EQ(built.tree, nullptr);
  EXPECT_EQ(built.err, "Error: Creation of CTree failed in readTree: tree too deep\n");
}

}  // namespace
