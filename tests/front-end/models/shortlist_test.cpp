// Shortlist files of every version: golden bytes, headers and their refusals, bit-list bodies,
// decision trees against hostile files, and the candidate lists.

#include "front-end/models/shortlist.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "model_fixtures.h"
#include "model_records.h"
#include "support/capture.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

namespace {

using model_test::Bytes;
using model_test::FromText;
using model_test::ReadGolden;
using mivra_test::OutputCapture;
using mivra_test::TempDir;
namespace mw = model_writer;

// unique_ptr does not call its deleter for null, so a refused read can be wrapped like any other
// result.
struct ShortlistDeleter {
  void operator()(SHORTLIST *s) const { free_shortlist(s); }
};
using ShortlistPtr = std::unique_ptr<SHORTLIST, ShortlistDeleter>;

// Returns the candidate components of one leaf and codebook as a vector that tests can compare.
std::vector<int> charlist(const SHORTLIST *s, int leaf, int codebook) {
  // Room for the largest codebook a header may declare, 256 components, whose indices 0 to 255
  // just fit an unsigned char.
  unsigned char components[256];
  // Starts at an impossible length, because the call has to set the count itself, even when it
  // refuses the leaf.
  int count = -1;
  shortlist_get_charlist(s, leaf, codebook, components, &count);
  return std::vector<int>(components, components + count);
}

// Walks the decision tree of one codebook with the feature vector x and returns the components of
// the leaf row it reaches. The length of x is passed along so that the walk can be refused when
// the vector is too short.
std::vector<int> tree_candidates(const SHORTLIST *s, std::vector<float> x, int codebook) {
  unsigned char components[256];
  int count = -1;
  EXPECT_EQ(ShortlistApplyVersion4(s, x.data(), static_cast<int>(x.size()), codebook, components, &count), 1);
  return std::vector<int>(components, components + count);
}

// Writes bytes to a file and reads them back as a shortlist. Each Read overwrites the same file
// and replaces err_, so Said speaks about the latest Read alone.
class ShortlistFiles : public ::testing::Test {
 protected:
  // Reads bytes as a shortlist file; the captured messages land in err_.
  ShortlistPtr Read(const Bytes &bytes, const int *list = nullptr, int n = 0, SHORTLIST *existing = nullptr) {
    path_ = dir_.File("shortlist");
    model_test::WriteBytesFile(path_, bytes);
    OutputCapture capture;
    SHORTLIST *s = read_shortlistfile_into_bitlists(existing, path_.c_str(), list, n);
    capture.Stop();
    err_ = capture.err();
    // An existing shortlist already has an owner; wrapping it again would free it twice. The empty
    // pointer then says nothing about success, so those tests look at the shortlist itself or at
    // err_.
    return ShortlistPtr(existing != nullptr ? nullptr : s);
  }
  bool Said(const std::string &text) const { return err_.find(text) != std::string::npos; }

  TempDir dir_;
  std::string path_;
  std::string err_;
};

// Fills in all the fields whatever the version; the version decides which of them a reader gets
// back. Version 1.1, for one, carries no feature name and no partitioning file.
mw::ShortlistHeader header(const std::string &version, int partitions, int codebooks, int g = 48) {
  mw::ShortlistHeader h;
  h.version = version;
  h.feature = "f";
  h.compute_structure = "frame_btvq_single_feature";
  h.attribute = "btvq";
  h.partitioning_file = "/pkg/tree";
  h.partitioning_hash = -12345;
  h.partitions = partitions;
  h.codebooks = codebooks;
  h.gaussians_per_codebook = g;
  // Left off for 48, so a version 3 file has no such line and the reader has to fall back on its
  // default of 48.
  h.write_gaussians_per_codebook = g != 48;
  return h;
}

TEST_F(ShortlistFiles, Version1GoldenBytes) {
  const Bytes golden = ReadGolden("shortlist-v1.1.hex");
  // The lists are indexed by partition, then codebook: leaf 0 holds components 0 and 2, leaf 1
  // holds 15 and 40. Comparing the writer with the stored bytes first shows that the two agree
  // before the reader is tried on them.
  EXPECT_EQ(mw::BitListShortlistFile(header("1.1", 2, 1), {{{0, 2}}, {{15, 40}}}), golden);
  ShortlistPtr s = Read(golden);
  ASSERT_NE(s, nullptr) << err_;
  EXPECT_EQ(s->method, SHORTLIST_BINARY_TREE);
  EXPECT_EQ(s->gaussians_per_codebook, 48);
  // One bit per component: 48 / 8 = 6 bytes.
  EXPECT_EQ(s->bytes_per_list, 6);
  EXPECT_EQ(s->num_partitions, 2);
  EXPECT_EQ(s->num_codebooks, 1);
  // The header set a feature, a file and a hash, but this version has no place for them, so the
  // reader supplies "unknown" and 0.
  EXPECT_STREQ(s->feature_name, "unknown");
  EXPECT_STREQ(s->partitioning_file, "unknown");
  EXPECT_EQ(s->partitioning_file_hash, 0);
  EXPECT_EQ(charlist(s.get(), 0, 0), (std::vector<int>{0, 2}));
  EXPECT_EQ(charlist(s.get(), 1, 0), (std::vector<int>{15, 40}));
  EXPECT_TRUE(Said("INFO: read_shortlistfile_into_bitlists: Reading " + path_ + "\n"));
}

TEST_F(ShortlistFiles, Version4GoldenBytesAndTreeWalk) {
  const Bytes golden = ReadGolden("shortlist-v4.hex");
  mw::DecisionTree tree;
  // With 48 components a row takes two 32-bit words. Row 0 is {0x1, 0x0}, component 0; row 1 is
  // {0x3, 0x1}, components 0 and 1 from the first word and 32 from the second.
  tree.table = {0x1, 0x0, 0x3, 0x1};
  // A node is a threshold, a feature index, the child taken when the feature is greater, and the
  // child taken otherwise. Children from 32768 up are leaves, and the excess is the table row. For
  // 1.0 > 0.5 the walk goes to 32769, row 1, and otherwise to 32768, row 0.
  tree.nodes = {{0.5f, 0, 32769, 32768}};
  EXPECT_EQ(mw::DecisionTreeShortlistFile(header("4", 0, 1), {tree}), golden);
  ShortlistPtr s = Read(golden);
  ASSERT_NE(s, nullptr) << err_;
  EXPECT_EQ(s->method, SHORTLIST_DECISION_TREES);
  EXPECT_EQ(s->words_per_row, 2);
  EXPECT_EQ(s->num_partitions, 0);
  EXPECT_EQ(s->compute_structure_name, nullptr);
  EXPECT_EQ(tree_candidates(s.get(), {1.0f}, 0), (std::vector<int>{0, 1, 32}));
  EXPECT_EQ(tree_candidates(s.get(), {0.5f}, 0), (std::vector<int>{0}));  // not greater
}

TEST_F(ShortlistFiles, Version2IsFlatVq) {
  // One partition with two codebooks; 47 is the last component that a list of 48 can name.
  ShortlistPtr s = Read(mw::BitListShortlistFile(header("2", 1, 2), {{{1}, {47}}}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->method, SHORTLIST_FLAT_VQ);
  EXPECT_TRUE(Said("NOTE: List is indexed by flat VQ, not tree VQ\n"));
  EXPECT_EQ(charlist(s.get(), 0, 1), (std::vector<int>{47}));
}

TEST_F(ShortlistFiles, Version3HeaderFields) {
  ShortlistPtr s = Read(mw::BitListShortlistFile(header("3", 3, 1), {{{0}}, {{1}}, {{2, 3}}}));
  ASSERT_NE(s, nullptr) << err_;
  EXPECT_EQ(s->gaussians_per_codebook, 48);  // no optional line
  EXPECT_STREQ(s->feature_name, "f");
  EXPECT_STREQ(s->compute_structure_name, "frame_btvq_single_feature");
  EXPECT_STREQ(s->attribute_name, "btvq");
  EXPECT_STREQ(s->partitioning_file, "/pkg/tree");
  EXPECT_EQ(s->partitioning_file_hash, -12345);
  EXPECT_EQ(charlist(s.get(), 2, 0), (std::vector<int>{2, 3}));

  // 20 components need 20 bits, rounded up to 3 bytes, and component 19 sits in the third byte, so
  // a size rounded down would lose it.
  mw::ShortlistHeader h = header("3", 1, 1, 20);
  h.method = "flat-VQ";
  ShortlistPtr small = Read(mw::BitListShortlistFile(h, {{{19}}}));
  ASSERT_NE(small, nullptr) << err_;
  EXPECT_EQ(small->method, SHORTLIST_FLAT_VQ);
  EXPECT_EQ(small->gaussians_per_codebook, 20);
  EXPECT_EQ(small->bytes_per_list, 3);
  EXPECT_EQ(charlist(small.get(), 0, 0), (std::vector<int>{19}));
}

// A header text and the start of the error it must produce. The message is searched for as a
// substring, so a row without a line end leaves open what follows it.
struct HeaderCase {
  const char *text;
  const char *message;
};

// Named in test listings by the message they expect.
void PrintTo(const HeaderCase &c, std::ostream *out) {
  // The line ends matter to the comparison but would break up a test listing, so they are dropped
  // from a copy.
  std::string message = c.message;
  while (!message.empty() && message.back() == '\n') message.pop_back();
  *out << message;
}

// Joins the file helpers with a parameter, so each row becomes a test of its own with its own
// directory.
class ShortlistHeaders : public ShortlistFiles, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ShortlistHeaders, AreRefusedWithTheirMessage) {
  const HeaderCase c = GetParam();
  EXPECT_EQ(Read(FromText(c.text)), nullptr);
  EXPECT_TRUE(Said(std::string("NON-FATAL ERROR: read_shortlist_header: ") + c.message)) << err_;
  // The header reader states the reason, and its caller adds a second message naming the file.
  EXPECT_TRUE(Said("INFO: read_shortlistfile_into_bitlists: Failed to read shortlist header from " + path_ + ": "));
}

const char kV3Start[] = "ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\n";

// The version 3 rows grow by one field at a time and stop or go wrong at the next, so each reaches
// a different check. The carriage return row shows that "\r" counts as part of the version line.
// In the last row the partition count is 0, so the product of the two counts is 0 as well, and the
// codebook count has to be checked by itself.
INSTANTIATE_TEST_SUITE_P(
    Rows, ShortlistHeaders,
    ::testing::Values(
        HeaderCase{"ShortCutList v5\n", "expected \"ShortCutList v{1.1,2,3,4}\" found \"ShortCutList v5\"\n"},
        HeaderCase{"ShortCutList v1.1\r\nNumLeaves 1\nNumCodebooks 1\n",
                   "expected \"ShortCutList v{1.1,2,3,4}\" found \"ShortCutList v1.1\r\"\n"},
        HeaderCase{"ShortCutList v1.1\nNumLeaf 1\n", "Couldn't find num_leaves\n"},
        HeaderCase{"ShortCutList v2\nNumLeaves 1\nNumCodebooks x\n", "Couldn't find num_codebooks\n"},
        HeaderCase{"ShortCutList v3\nFeatures f\n", "looking for field \"Feature\"; don't recognize field: Features f\n"},
        HeaderCase{"ShortCutList v3\nFeature\n", "no feature name in field \"Feature\"\n"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod tree\n",
                   "don't recognize field: PartitioningMethod tree\n"},
        HeaderCase{"ShortCutList v3\nFeature f\nMethod binary-tree\n", "don't recognize field: Method binary-tree\n"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructure x\n",
                   "couldn't find ComputeStructureName"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructureName c\n",
                   "couldn't find PartitioningASDFAttributeName"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructureName c\n"
                   "PartitioningASDFAttributeName a\n",
                   "couldn't find PartitioningFilename"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructureName c\n"
                   "PartitioningASDFAttributeName a\nPartitioningFilename p\nPartitioningFileHash z\n",
                   "couldn't find PartitioningFileHash"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructureName c\n"
                   "PartitioningASDFAttributeName a\nPartitioningFilename p\nPartitioningFileHash 1\n",
                   "couldn't find NumPartitions"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructureName c\n"
                   "PartitioningASDFAttributeName a\nPartitioningFilename p\nPartitioningFileHash 1\nNumPartitions 1\n",
                   "couldn't find NumCodebooks"},
        HeaderCase{"ShortCutList v3\nFeature f\nPartitioningMethod binary-tree\nComputeStructureName c\n"
                   "PartitioningASDFAttributeName a\nPartitioningFilename p\nPartitioningFileHash 1\nNumPartitions 1\n"
                   "NumCodebooks 1\nGauss 3\n",
                   "couldn't find GaussiansPerCodebook"},
        HeaderCase{"ShortCutList v4\nNumCodebooks 1\n", "expected field \"Feature\" and read field NumCodebooks\n"},
        HeaderCase{"ShortCutList v4\nFeature\n", "no feature name in field \"Feature\" \n"},
        HeaderCase{"ShortCutList v4\nFeature f\nNumCodebook 1\n", "couldn't find NumCodebooks"},
        HeaderCase{"ShortCutList v4\nFeature f\nNumCodebooks 1\n", "couldn't find GaussiansPerCodebook"},
        HeaderCase{"ShortCutList v4\nFeature f\nNumCodebooks 1\nGaussiansPerCodebook 300\n",
                   "GaussiansPerCodebook 300 outside 1 .. 256\n"},
        HeaderCase{"ShortCutList v1.1\nNumLeaves -1\nNumCodebooks 1\n",
                   "count of partitions (-1) or codebooks (1) out of range\n"},
        HeaderCase{"ShortCutList v1.1\nNumLeaves 0\nNumCodebooks 444494244\n",
                   "count of partitions (0) or codebooks (444494244) out of range\n"}));

struct BodyCase {
  std::string name;
  Bytes bytes;
  std::string message;
};

// A version 1.1 body is a "Leaf n" line followed by the raw bit lists, for each leaf in order from
// 0. With one codebook of 48 components that is 6 bytes per leaf.
TEST_F(ShortlistFiles, BadBitListBodiesAreRefused) {
  const std::string head = "ShortCutList v1.1\nNumLeaves 2\nNumCodebooks 1\n";
  const Bytes six(6, 0);
  // Puts two leaves after the header, the heading and the bytes of each given separately, so a
  // case can spoil one part and keep the rest valid.
  auto body = [&](const std::string &a, const Bytes &ab, const std::string &b, const Bytes &bb) {
    Bytes out = FromText(head + a);
    out.insert(out.end(), ab.begin(), ab.end());
    const Bytes t = FromText(b);
    out.insert(out.end(), t.begin(), t.end());
    out.insert(out.end(), bb.begin(), bb.end());
    return out;
  };
  Bytes too_long = body("Leaf 0\n", six, "Leaf 1\n", six);
  // One byte after the last leaf is enough: the file must end where the declared counts say.
  too_long.push_back(0);
  const std::vector<BodyCase> cases = {
      {"out of order", body("Leaf 1\n", six, "Leaf 0\n", six), "FORMAT ERROR reading file "},
      {"not a leaf line", body("Lead 0\n", six, "Leaf 1\n", six), "FORMAT ERROR reading file "},
      {"short leaf", body("Leaf 0\n", six, "Leaf 1\n", Bytes(5, 0)), "ran out of data reading leaf 1\n"},
      {"too long", too_long, "file too long\n"},
  };
  for (const BodyCase &c : cases) {
    EXPECT_EQ(Read(c.bytes), nullptr) << c.name;
    // This message ends with the path, which is not known when the cases are built because Read
    // sets it; it is added here, after the read.
    const std::string message = c.message.rfind("FORMAT", 0) == 0 ? c.message + path_ + "\n" : c.message;
    EXPECT_TRUE(Said("NON-FATAL ERROR: read_shortlistfile_into_bitlists: " + message)) << c.name << ": " << err_;
  }
}

TEST_F(ShortlistFiles, MixtureListChoosesTheBlocks) {
  const Bytes file = mw::BitListShortlistFile(header("1.1", 2, 3), {{{1}, {2}, {3}}, {{4}, {5}, {6}}});
  // The list must have an entry for each codebook in the file; two entries for three codebooks
  // refuse the whole file.
  const int wrong[] = {0, 1};
  EXPECT_EQ(Read(file, wrong, 2), nullptr);
  EXPECT_TRUE(Said("WARNING: read_shortlistfile_into_bitlists: Input number of codebooks (2) differs from number of "
                   "shortlists in file (3)\n"));

  // A -1 leaves that codebook without a block, while the others keep their positions: codebook 2
  // is still asked for as 2.
  const int list[] = {0, -1, 2};
  ShortlistPtr s = Read(file, list, 3);
  ASSERT_NE(s, nullptr) << err_;
  EXPECT_EQ(s->bitlists[1], nullptr);
  EXPECT_EQ(charlist(s.get(), 1, 2), (std::vector<int>{6}));
  // Reading again into it fills the block that was left out.
  Read(file, nullptr, 0, s.get());
  ASSERT_NE(s->bitlists[1], nullptr) << err_;
  EXPECT_EQ(charlist(s.get(), 1, 1), (std::vector<int>{5}));
  EXPECT_EQ(charlist(s.get(), 0, 0), (std::vector<int>{1}));
  // A file of another shape is not read into it.
  Read(mw::BitListShortlistFile(header("1.1", 3, 3), {}), nullptr, 0, s.get());
  EXPECT_TRUE(Said("differs in shape")) << err_;
}

TEST_F(ShortlistFiles, LeafOutsideThePartitionsGivesNoCandidates) {
  ShortlistPtr s = Read(mw::BitListShortlistFile(header("1.1", 2, 1), {{{0}}, {{1}}}));
  ASSERT_NE(s, nullptr);
  OutputCapture capture;
  // An index just past the end and a negative one both give a count of 0 with a nonfatal error, in
  // contrast to a codebook without a block, which ends the process.
  EXPECT_TRUE(charlist(s.get(), 2, 0).empty());
  EXPECT_TRUE(charlist(s.get(), -1, 0).empty());
  capture.Stop();
  EXPECT_TRUE(capture.err().find("NON-FATAL ERROR: shortlist_get_charlist: leaf 2 outside 0 .. 1") != std::string::npos);
}

TEST_F(ShortlistFiles, MissingFileAndNoFileAreWarnings) {
  OutputCapture capture;
  // Having no shortlist file is reported as a warning and not as an error, and the caller gets
  // null in both cases.
  EXPECT_EQ(read_shortlistfile_into_bitlists(nullptr, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(read_shortlistfile_into_bitlists(nullptr, "/nonexistent/sl", nullptr, 0), nullptr);
  capture.Stop();
  EXPECT_EQ(mivra_test::SplitLines(capture.err()),
            (std::vector<std::string>{"WARNING: read_shortlistfile_into_bitlists: No tree specified",
                                      "WARNING: read_shortlistfile_into_bitlists: couldn't open \"/nonexistent/sl\""}));
}

// The DeathTest ending makes GoogleTest run this suite before the ordinary ones.
TEST(ShortlistDeathTest, CodebookWithoutBlockIsFatal) {
  TempDir dir;
  model_test::WriteBytesFile(dir.File("sl"), mw::BitListShortlistFile(header("1.1", 1, 2), {}));
  // Codebook 1 is in the file but gets no block, so the load succeeds and the failure comes when
  // its list is asked for.
  const int list[] = {0, -1};
  disable_info_messages();
  SHORTLIST *s = read_shortlistfile_into_bitlists(nullptr, dir.File("sl").c_str(), list, 2);
  // Switched back on at once, because other tests look for INFO messages.
  enable_info_messages();
  ASSERT_NE(s, nullptr);
  // The statement runs in a child process, which exits with code 1. The parent still holds a valid
  // shortlist and frees it below.
  EXPECT_EXIT(charlist(s, 0, 1), ::testing::ExitedWithCode(1), "Invalid shortlist index");
  free_shortlist(s);
}

// Hostile decision trees: each is refused on load, so that no walk can loop or read outside.
struct TreeCase {
  const char *name;
  std::vector<std::uint32_t> table;
  // Node 0 is the root. Each child is either another node's index or, from 32768 up, a row of the
  // table.
  std::vector<mw::DecisionNode> nodes;
  std::string message;
};

TEST_F(ShortlistFiles, HostileDecisionTreesAreRefused) {
  const std::string unsound = "decision tree has a bad node index, a cycle or a leaf outside its table\n";
  // A row is two words here. In the fourth case the table has three words, so row 1 would end one
  // word past it, although its first word exists. In the third case node 0 leads to node 1 and
  // node 1 back to node 0.
  const std::vector<TreeCase> cases = {
      {"child beyond the nodes", {1, 0, 1, 0}, {{0.0f, 0, 1, 32768}}, unsound},
      {"cycle to itself", {1, 0}, {{0.0f, 0, 0, 32768}}, unsound},
      {"cycle through two nodes", {1, 0}, {{0.0f, 0, 1, 32768}, {0.0f, 0, 32768, 0}}, unsound},
      {"leaf row past the table", {1, 0, 1}, {{0.0f, 0, 32769, 32768}}, unsound},
      {"no nodes", {1, 0}, {}, "trees not assigne correctly\n"},
      {"no table", {}, {{0.0f, 0, 32768, 32768}}, "trees not assigne correctly\n"},
  };
  for (const TreeCase &c : cases) {
    mw::DecisionTree tree;
    tree.table = c.table;
    tree.nodes = c.nodes;
    EXPECT_EQ(Read(mw::DecisionTreeShortlistFile(header("4", 0, 1), {tree})), nullptr) << c.name;
    EXPECT_TRUE(Said("NON-FATAL ERROR: ShortlistReadInitVersion4: " + c.message)) << c.name << ": " << err_;
  }
  // A shared subtree is no cycle.
  mw::DecisionTree shared;
  // Row 0 gives component 0 and row 1 gives component 1, so the result tells which leaf was
  // reached.
  shared.table = {1, 0, 2, 0};
  // Node 2 is a child of both node 0 and node 1, so a check that refused any node met twice would
  // wrongly reject this tree. For {0.5, 5.0}: 0.5 > 0 leads to node 1, and 5.0 > 1 leads to row 1,
  // component 1. For {-1.0, 5.0}: node 0 leads straight to node 2, where -1 is not above 2, and
  // row 1 again.
  shared.nodes = {{0.0f, 0, 1, 2}, {1.0f, 1, 32769, 2}, {2.0f, 0, 32768, 32769}};
  ShortlistPtr s = Read(mw::DecisionTreeShortlistFile(header("4", 0, 1), {shared}));
  ASSERT_NE(s, nullptr) << err_;
  // The highest feature index that any node tests; a vector needs one element more than this, here
  // 2.
  EXPECT_EQ(s->max_feature_index, 1);
  EXPECT_EQ(tree_candidates(s.get(), {0.5f, 5.0f}, 0), (std::vector<int>{1}));
  EXPECT_EQ(tree_candidates(s.get(), {-1.0f, 5.0f}, 0), (std::vector<int>{1}));
  // 3 > 0 leads to node 1, 0 is not above 1 and leads to node 2, and 3 > 2 leads to row 0.
  EXPECT_EQ(tree_candidates(s.get(), {3.0f, 0.0f}, 0), (std::vector<int>{0}));  // through node 1 to node 2
  // A vector too short for the features the tree tests gets no candidates.
  unsigned char components[48];
  int count = -1;
  float x[] = {1.0f};
  OutputCapture capture;
  // One element where two are needed. The refusal returns 0 and also sets the count to 0, so a
  // caller that ignores the result still sees an empty list.
  EXPECT_EQ(ShortlistApplyVersion4(s.get(), x, 1, 0, components, &count), 0);
  capture.Stop();
  EXPECT_EQ(count, 0);
}

TEST_F(ShortlistFiles, CandidatesStopAtTheGaussianCount) {
  mw::DecisionTree tree;
  // With 20 components a row is a single word, and its bits 20 to 31 name no component.
  tree.table = {0xffffffffu};  // bits for 32 components, of a codebook of 20
  // Both children are row 0, so any input reaches the full row.
  tree.nodes = {{0.0f, 0, 32768, 32768}};
  ShortlistPtr s = Read(mw::DecisionTreeShortlistFile(header("4", 0, 1, 20), {tree}));
  ASSERT_NE(s, nullptr) << err_;
  EXPECT_EQ(tree_candidates(s.get(), {0.0f}, 0).size(), 20u);
}

TEST_F(ShortlistFiles, TruncatedAndCorruptedFilesNeverCrash) {
  mw::DecisionTree tree;
  // Three rows of two words, all of them reachable: node 0 leads to node 1 or row 0, and node 1 to
  // row 2 or row 1.
  tree.table = {1, 0, 3, 1, 7, 0};
  tree.nodes = {{0.5f, 0, 1, 32768}, {1.5f, 1, 32770, 32769}};
  const std::vector<Bytes> files = {
      mw::BitListShortlistFile(header("1.1", 3, 2), {{{0}, {1}}, {{2}, {3}}, {{4}, {5}}}),
      mw::BitListShortlistFile(header("3", 2, 2, 20), {{{0}, {1}}, {{2}, {3}}}),
      mw::DecisionTreeShortlistFile(header("4", 0, 2), {tree, tree}),
  };
  // Nearly every read below complains and no message is checked, so the output is silenced for the
  // duration.
  disable_nonfatal_errors();
  disable_warnings();
  disable_info_messages();
  // A fixed seed repeats the same corruptions on each run, so a failure can be reproduced.
  std::mt19937 random(128);
  for (const Bytes &whole : files) {
    // Starts with the empty file and stops one byte short of the whole.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      // Every file has a body, so any cut is refused.
      EXPECT_EQ(Read(Bytes(whole.begin(), whole.begin() + static_cast<long>(n))), nullptr) << n;
    }
    for (int round = 0; round < 300; ++round) {
      Bytes bytes = whole;
      // Positions may coincide and a byte may be replaced by its own value, so the file can still
      // be valid. That is why the result is not asserted; the point is that reading and walking
      // stay within bounds.
      for (int flips = 0; flips < 3; ++flips) bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
      ShortlistPtr s = Read(bytes);
      // Bit-list files have no trees; for them, loading and freeing is the whole check.
      if (s != nullptr && s->trees != nullptr) {
        // The shortest vector the walk accepts, so a test of a feature above max_feature_index
        // would read past its end.
        std::vector<float> x(static_cast<std::size_t>(s->max_feature_index + 1), 1.0f);
        unsigned char components[256];
        int count;
        for (int k = 0; k < s->num_codebooks; ++k) ShortlistApplyVersion4(s.get(), x.data(), static_cast<int>(x.size()), k, components, &count);
      }
    }
    // The intact file still loads after all the damaged ones.
    EXPECT_NE(Read(whole), nullptr);
  }
  // Later tests compare messages, so all three kinds must be on again.
  enable_nonfatal_errors();
  enable_warnings();
  enable_info_messages();
}

}  // namespace
