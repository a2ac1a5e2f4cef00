// The model-package writer: descriptions, the invariants it keeps, the files it writes (read back by
// the library's readers) and its command line.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "description.h"
#include "front-end/vq/binary_tree.h"
#include "front-end/models/gaussian_quantization.h"
#include "front-end/models/gaussian_records.h"
#include "front-end/models/shortlist.h"
#include "model_fixtures.h"
#include "model_records.h"
#include "package.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/binary_io.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

using model_test::Bytes;
using model_test::ReadGolden;
using mivra_test::ReadFile;
using mivra_test::TempDir;
namespace mw = model_writer;

// Two phones of three states and a one-state pause, one mixture each of two 2-dimensional
// Gaussians, a v3 shortlist over a 4-leaf codebook, three quantisation bins, a cluster file and a
// labelled array.
const char kDescription[] = R"(# a minimal package
version 4
feature frame_single_feature 2 2 1.0 500000000
mixture 0
  gaussian 1 mean 0 0 var 1 1
  gaussian 1 mean 1 1 var 1 1
mixture 1
  gaussian 2 mean 0.5 -0.5 var 0.25 4
  gaussian 1 mean 2 2 var 1 1
mixture 2
  gaussian 1 mean -1 -1 var 2 2
  gaussian 1 mean 3 3 var 1 1
distribution aa-0 0 7 7
distribution aa-1 0 7 7
distribution aa-2 0 6 8
distribution iy-0 1 7 7
distribution iy-1 1 7 7
distribution iy-2 1 7 7
distribution --0 2 1 20
model aa states 0 1 2 from 0 0 1 1 2 to 0 1 1 2 2 logprob -6932 -6932 -6932 -6932 -6932 exit -6932
model iy states 3 4 5 from 0 0 1 1 2 to 0 1 1 2 2 logprob -6932 -6932 -6932 -6932 -6932 exit -6932
model - states 6 from 0 to 0 logprob -6932 exit -6932
codebook models/tree 2
  node 0 hyperplane 1 2 -0.5 1 0
  node 1 hyperplane 3 4 0 0 1
  node 2 hyperplane 5 6 0 0 1
  node 3 leaf 0
  node 4 leaf 1
  node 5 leaf 2
  node 6 leaf 3
shortlist models/sl 3 4 binary-tree frame_btvq_single_feature btvq codebook
  leaf 0 0 0
  leaf 1 0 0 1
  leaf 2 1 1
  leaf 3 2 0 1
quantization models/gq
  bin -1 0.5
  bin 0 1
  bin 1 2
cluster models/cluster 5
  tie 0-frame_single_feature 0 0
  tie 0-frame_single_feature 1 1
  tie 1-frame_single_feature 0 0
labeled models/cohort
  entry alice 1 0
    component 0.5 -0.69 0 1 mean 1 2 var 3 4
    component 0.5 -0.69 0 1 mean 0 0 var 2 2
  entry bob 1 0
    component 1 0 0 1 mean 5 5 var 0.5 0.5
cohorts models/cohorts.db
  entry GX00 1 2
    component 1 0 2 2 mean 1 2 var 3 4
set rec.SamplingRate 8000
)";

// Returns a value, so it can only record a failed parse and not stop the test; the caller then
// goes on with whatever the package holds.
mw::Package parse(const std::string &text) {
  mw::Package package;
  std::string error;
  EXPECT_TRUE(mw::ParseDescription(text, &package, &error)) << error;
  return package;
}

std::vector<std::string> lines(const std::string &text) {
  return mivra_test::SplitLines(text);
}

// Writes the sample package into a new temporary directory for each test, so tests can read the
// files in whatever order they run and none sees another's output.
class ModelPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = parse(kDescription);
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so the tests can take it that the
    // files were written.
    ASSERT_TRUE(mw::WritePackage(package_, dir_.path().string(), &error)) << error;
  }
  std::string File(const std::string &name) const { return dir_.File(name); }

  TempDir dir_;
  mw::Package package_;
};

TEST_F(ModelPackage, TextInventoriesAndModels) {
  // The inventory is sorted, although the description names the pause last. The phonetic models
  // further down keep the order of the description.
  EXPECT_EQ(ReadFile(File("models/inventory")), "-\naa\niy\n");
  // The 7 is the total of the states, 3 + 3 + 1, and one line for each state number 0 to 6
  // follows.
  EXPECT_EQ(ReadFile(File("models/inventory.dist")), "7 7\n0 0\n1 0\n2 0\n3 0\n4 0\n5 0\n6 0\n");
  EXPECT_EQ(ReadFile(File("models/inventory.mixt")), "3\n1\n1\n1\n");
  // A model line holds the name, the counts of states and transitions, the state numbers, the from
  // list, the to list, the log probabilities and the exit value. For the pause this gives one
  // state, number 6, with a single transition from 0 to 0; from and to count within the model, not
  // over the package.
  EXPECT_EQ(lines(ReadFile(File("models/phonetic-models"))),
            (std::vector<std::string>{"PhoneticModels 3",
                                      "aa 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932",
                                      "iy 3 5  3 4 5  0 0 1 1 2  0 1 1 2 2  -6932 -6932 -6932 -6932 -6932  -6932",
                                      "- 1 1  6  0  0  -6932  -6932"}));
}

TEST_F(ModelPackage, ConfigurationNamesEveryFile) {
  const std::string d = dir_.path().string();
  // Paths carry the output directory as it was passed in, so the configuration depends on where
  // the package was written. The mixtures are named by their base path without an extension, while
  // the files on disk end in .cd and .mw. The labelled array and the cohorts file get no entry,
  // and the description's own setting comes last.
  EXPECT_EQ(lines(ReadFile(File("models.configuration"))),
            (std::vector<std::string>{"mp.Version=4", "rec.pass1.pp.Inventory=" + d + "/models/inventory",
                                      "rec.pass1.pp.Models=" + d + "/models/phonetic-models",
                                      "rec.pass1.pp.Method=standard",
                                      "rec.pass1.pp.Distributions=" + d + "/models/genone",
                                      "obs.ObservationMethod=mixt", "obs.NumFeatures=1",
                                      "obs.Feature0=frame_single_feature:2:1:500000000",
                                      "obs.Shortlist0=" + d + "/models/sl",
                                      "obs.GaussianQuantization=" + d + "/models/gq",
                                      "obs.GaussianCluster=" + d + "/models/cluster", "rec.SamplingRate=8000"}));
  EXPECT_EQ(ReadFile(File("package.configuration")), "mp.Version=4\n");
  EXPECT_TRUE(std::filesystem::exists(File("voxira-resources.defaults")));
  EXPECT_EQ(lines(ReadFile(File("models/cluster"))),
            (std::vector<std::string>{"5", "0-frame_single_feature 0 0", "0-frame_single_feature 1 1",
                                      "1-frame_single_feature 0 0"}));
}

// The mixtures file read back record by record with the library's readers.
TEST_F(ModelPackage, MixturesReadBack) {
  // Opened in binary mode because a text line is followed by binary records. The reads below have
  // to keep the order of the file: line, count, then a name and a vector for each mixture.
  std::FILE *file = std::fopen(File("models/genone.cd").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  char line[64];
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "131767\n");
  std::int32_t m = 0;
  ASSERT_TRUE(read_record_int(file, &m));
  ASSERT_EQ(m, 3);
  for (int i = 0; i < m; ++i) {
    char name[1024];
    ASSERT_EQ(undump_string(file, name, sizeof name), 1);
    // A mixture is named by its index and the feature, as in 0-frame_single_feature, which is also
    // the form the cluster file uses.
    EXPECT_EQ(std::string(name), std::to_string(i) + "-frame_single_feature");
    // No quantisation bins are passed in, and the means and variances come back as floats.
    CONT_DIST_VECTOR *v = read_compact_continuous_distribution_vector(file, nullptr, nullptr, 0);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->m, 2);
    for (int k = 0; k < 2; ++k) {
      const mw::Gaussian &want = package_.mixtures[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)];
      for (int d = 0; d < 2; ++d) {
        // Exact comparison works because the sample uses values such as 0.5, 0.25 and 4, which a
        // float holds without rounding.
        EXPECT_EQ(v->gaussians[k]->mean[d], want.mean[static_cast<std::size_t>(d)]) << i << k << d;
        EXPECT_EQ(v->gaussians[k]->variances[d], want.variance[static_cast<std::size_t>(d)]) << i << k << d;
      }
    }
    free_cont_dist_vector(v);
  }
  // Shows that the last vector ends exactly at the end of the file, with no bytes left over.
  EXPECT_EQ(std::fgetc(file), EOF);
  std::fclose(file);
}

TEST_F(ModelPackage, WeightsLayout) {
  const Bytes bytes = model_test::FromText(ReadFile(File("models/genone.mw")));
  mw::ByteSink want;
  // The header ends with the feature's name, its number of weights per row, 2, and the number of
  // rows, 7.
  want.Int32(25135).Int32(1).CountedString("frame_single_feature").Int32(2).Int32(7);
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> rows = {
      {"aa-0", {7, 7}}, {"aa-1", {7, 7}}, {"aa-2", {6, 8}}, {"iy-0", {7, 7}},
      {"iy-1", {7, 7}}, {"iy-2", {7, 7}}, {"--0", {1, 20}}};
  const int mixtures[] = {0, 0, 0, 1, 1, 1, 2};
  // A row is the counted name, the mixture index and then the raw weight bytes. The bytes have no
  // count of their own, so a row can be read only with the 2 from the header.
  for (std::size_t i = 0; i < rows.size(); ++i) want.CountedString(rows[i].first).Int32(mixtures[i]).Raw(rows[i].second);
  EXPECT_EQ(bytes, want.bytes());
  // The smallest file, one feature with one weight and one row, is compared with hand-written
  // bytes, so the layout is also checked without the sink that built the expected value above.
  EXPECT_EQ(mw::WeightsFile({{"f", 1}}, {{"aa-0", 0, {{7}}}}), ReadGolden("weights.mw.hex"));
}

TEST_F(ModelPackage, ShortlistCarriesTheCodebookChecksum) {
  const std::uint32_t hash = perform_hash_on_file(File("models/tree").c_str());
  // The library hashes the file on disk and the writer hashes bytes in memory. The two must agree,
  // or a shortlist would not match the codebook it was made for.
  EXPECT_EQ(hash, mw::FileChecksum(model_test::FromText(ReadFile(File("models/tree")))));
  disable_info_messages();
  SHORTLIST *s = read_shortlistfile_into_bitlists(nullptr, File("models/sl").c_str(), nullptr, 0);
  // Turned back on before the assertion, so that a failed read does not leave messages off for
  // later tests.
  enable_info_messages();
  ASSERT_NE(s, nullptr);
  // The field is signed, so the hash is converted before comparing; a hash above 2147483647 is
  // stored as a negative number.
  EXPECT_EQ(s->partitioning_file_hash, static_cast<std::int32_t>(hash));
  // The codebook's name is stored as the description gives it, without the output directory.
  EXPECT_STREQ(s->partitioning_file, "models/tree");
  EXPECT_EQ(s->num_partitions, 4);
  EXPECT_EQ(s->num_codebooks, 3);
  EXPECT_EQ(s->gaussians_per_codebook, 2);
  // Two entries are enough, since a list holds at most the two Gaussians of a codebook.
  unsigned char c[2];
  int n = 0;
  // The arguments are the leaf and then the mixture. Leaf 1 lists candidates 0 and 1 for mixture
  // 0, which gives two.
  shortlist_get_charlist(s, 1, 0, c, &n);
  EXPECT_EQ(n, 2);
  shortlist_get_charlist(s, 2, 1, c, &n);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(c[0], 1);
  // The description gives leaf 2 no line for mixture 0, and the result is an empty list rather
  // than an error.
  shortlist_get_charlist(s, 2, 0, c, &n);
  EXPECT_EQ(n, 0);
  free_shortlist(s);
}

// The codebook that the shortlist names, read by the front end's tree reader.
TEST_F(ModelPackage, CodebookReadBackByTheTreeReader) {
  FrontEndBinaryTree *tree = FrontEndBinaryTree::read(File("models/tree").c_str());
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->count_leaves(), 4);
  EXPECT_EQ(tree->element_count(), 2);
  EXPECT_EQ(tree->checksum(), static_cast<int>(perform_hash_on_file(File("models/tree").c_str())));
  struct Case {
    float x0, x1;
    int leaf;
  };
  // Node 0 computes x0 - 0.5 and the nodes below it compute x1; a negative value takes the first
  // child. For (1, -1) the values are 0.5 and -1, which leads through node 2 to leaf 2. The last
  // case gives 0 at both levels and reaches leaf 3, so a value of exactly 0 takes the second
  // child.
  for (const Case c : {Case{0.0f, -1.0f, 0}, Case{0.0f, 1.0f, 1}, Case{1.0f, -1.0f, 2}, Case{1.0f, 1.0f, 3},
                       Case{0.5f, 0.0f, 3}}) {
    const float x[] = {c.x0, c.x1};
    EXPECT_EQ(tree->leaf(2, x), c.leaf) << c.x0 << " " << c.x1;
  }
  // The reader hands the tree over to its caller, who has to delete it.
  delete tree;
}

TEST_F(ModelPackage, QuantisationAndLabelledArrayReadBack) {
  disable_info_messages();
  GaussianBinsRes *bins = read_gaussian_quantization_file(File("models/gq").c_str());
  enable_info_messages();
  ASSERT_NE(bins, nullptr);
  EXPECT_EQ(bins->num_bins, 3);
  EXPECT_EQ(bins->means[0], -1.0f);
  // Index 2 is the third bin line, whose second number is the inverse deviation.
  EXPECT_EQ(bins->inverse_deviations[2], 2.0f);
  delete bins;

  int count = 0;
  char **labels = nullptr;
  // The count and the labels come back through the pointers, parallel to the array: labels[i]
  // names m[i].
  EXT_VECTOR_OF_CD_VECTORS **m =
      read_labeled_array_of_vector_of_cont_dist_vectors(File("models/cohort").c_str(), &count, &labels, nullptr);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(labels[1], "bob");
  EXPECT_EQ(m[0]->m, 2);
  EXPECT_EQ(m[0]->log_weights[1], -0.69f);
  EXPECT_EQ(m[0]->gaussians[0]->variances[1], 4.0f);
  EXPECT_EQ(m[1]->gaussians[0]->mean[1], 5.0f);
  // Takes the array, the labels and the count together, since the count is what tells how many of
  // each there are.
  free_labeled_array_of_vector_of_cont_dist_vectors(m, labels, count);
}

TEST_F(ModelPackage, CohortsDatabaseIsTheLabelledArrayBehindItsHeader) {
  const Bytes bytes = model_test::FromText(ReadFile(File("models/cohorts.db")));
  const Bytes header = {0x02, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00, 0x01};
  // Makes sure that the two ranges taken from the bytes below lie inside them.
  ASSERT_GT(bytes.size(), header.size());
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), header);
  mw::LabeledMixture root;
  root.label = "GX00";
  root.header = {{1.0f}, {0.0f}, 1.0f, {2.0f}, 2.0f};
  // The label and the header are set by hand but the Gaussian comes from the parsed package, so
  // the check of its variance at the end ties it to the values in the description.
  root.gaussians.push_back(package_.labeled_arrays.at("models/cohorts.db")[0].gaussians[0]);
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.end()), mw::LabeledMixtureArrayFile({root}));
  EXPECT_EQ(root.gaussians[0].variance[1], 4.0f);
}

TEST(ModelWriter, ChecksumWorkedValues) {
  EXPECT_EQ(mw::FileChecksum({3}), 9u);
  EXPECT_EQ(mw::FileChecksum({2, 0}), 1u);
  // An empty file has checksum 1, the same as the bytes 2, 0. Equal checksums therefore do not
  // prove that two files are equal.
  EXPECT_EQ(mw::FileChecksum({}), 1u);
}

// Each edit of the description breaks one invariant; the writer names it and writes nothing.
struct Broken {
  const char *name;
  // Must occur in the sample description; its first occurrence is the one that is replaced.
  std::string from;
  std::string to;
  // Part of the expected message, searched for in each reported problem.
  std::string problem;
};

TEST(ModelWriter, BrokenInvariantsAreRefused) {
  const std::vector<Broken> cases = {
      {"old version", "version 4", "version 3", "package version must be 4 or more"},
      {"state without distribution", "distribution aa-2 0 6 8", "distribution aa-3 0 6 8",
       "model aa state 2 has no distribution aa-2"},
      {"distribution not named after a state", "distribution --0 2 1 20", "distribution pau 2 1 20",
       "distribution pau is not named <model>-<state>"},
      {"missing mixture", "distribution iy-2 1 7 7", "distribution iy-2 9 7 7", "distribution iy-2 uses a missing mixture"},
      {"weights short", "distribution iy-1 1 7 7", "distribution iy-1 1 7", "distribution iy-1 needs 2 weight bytes"},
      {"mixture too small", "  gaussian 1 mean 3 3 var 1 1\n", "", "mixture 2 has 1 Gaussians, the feature 2"},
      {"wrong dimension", "gaussian 1 mean -1 -1 var 2 2", "gaussian 1 mean -1 -1 -1 var 2 2 2",
       "a Gaussian's mean and variance must have dimension 2"},
      {"transition outside states", "from 0 to 0 logprob", "from 0 to 5 logprob", "model -: transition 0 outside its states"},
      {"candidate beyond G", "leaf 3 2 0 1", "leaf 3 2 0 2", "candidate 2 outside 0 .. G-1"},
      {"unique beyond U", "tie 1-frame_single_feature 0 0", "tie 1-frame_single_feature 0 5",
       "names a unique Gaussian outside 0 .. U-1"},
      {"duplicate model", "model iy states 3 4 5", "model aa states 3 4 5", "model aa named twice"},
      {"duplicate distribution", "distribution iy-2 1 7 7", "distribution iy-1 1 7 7", "distribution iy-1 named twice"},
  };
  for (const Broken &c : cases) {
    std::string text = kDescription;
    const std::size_t at = text.find(c.from);
    // Has to be fatal, since replacing at npos would throw. It also catches an edit that no longer
    // fits after the sample description is changed.
    ASSERT_NE(at, std::string::npos) << c.name;
    text.replace(at, c.from.size(), c.to);
    // The edited text still has to parse: these rules are checked on the finished package, not
    // while it is read.
    const mw::Package package = parse(text);
    const std::vector<std::string> problems = mw::Check(package);
    bool named = false;
    // One edit can break several rules, so the expected problem may stand anywhere in the list.
    // Renaming --0 to pau breaks the naming rule and also leaves the pause state without its
    // distribution.
    for (const std::string &p : problems) named = named || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(named) << c.name << ": " << (problems.empty() ? "(none)" : problems.front());
    TempDir dir;
    std::string error;
    EXPECT_FALSE(mw::WritePackage(package, dir.path().string(), &error)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("models.configuration"))) << c.name;
  }
  // The unedited description has no problems, so those found above come from the edits.
  EXPECT_TRUE(mw::Check(parse(kDescription)).empty());
}

TEST(ModelWriter, DescriptionErrorsNameTheirLine) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"version 4\nfrobnicate 3\n", "line 2: unknown directive 'frobnicate'"},
      {"gaussian 1 mean 0 var 1\n", "line 1: 'gaussian' outside its block"},
      {"mixture 1\n", "line 1: mixtures are numbered 0, 1, ... in order"},
      {"feature f 2 two\n", "line 1: not an integer: two"},
      {"feature f 2 2\nmixture 0\ngaussian 1 mean 0 0 var 1\n", "line 3: mean and variance need the same number of values"},
      {"distribution a-0 0 256\n", "line 1: not a byte: 256"},
      {"version 4 5\n", "line 1: unexpected '5'"},
      {"feature f 2 2\nmixture 0\ndistribution a-0 0 1 1\ngaussian 1 mean 0 0 var 1 1\n",
       "line 4: 'gaussian' outside its block"},
  };
  for (const Case &c : cases) {
    mw::Package package;
    std::string error;
    EXPECT_FALSE(mw::ParseDescription(c.text, &package, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(ModelWriter, CommandLine) {
  const std::string program = std::string(MIVRA_BINARY_DIR) + "/tools/model-writer/mivra-model-writer";
  // Without the program the shell would also return a non-zero status, which the second run below
  // would take for a refusal.
  ASSERT_TRUE(std::filesystem::exists(program));
  TempDir dir;
  const std::string description = dir.Write("package.txt", kDescription);
  const std::string out = dir.File("pkg");
  EXPECT_EQ(std::system((program + " " + description + " " + out).c_str()), 0);
  EXPECT_EQ(ReadFile(out + "/models/inventory"), "-\naa\niy\n");
  const std::string bad = dir.Write("bad.txt", "version 4\nmixture 3\n");
  const std::string err = dir.File("err");
  // The shell redirects stderr to a file, so the message can be read once the program has ended.
  EXPECT_NE(std::system((program + " " + bad + " " + dir.File("pkg2") + " 2>" + err).c_str()), 0);
  EXPECT_NE(ReadFile(err).find("line 2: mixtures are numbered 0, 1, ... in order"), std::string::npos);
  // A description that fails to parse must not even leave an output directory behind.
  EXPECT_FALSE(std::filesystem::exists(dir.File("pkg2")));
}

}  // namespace
