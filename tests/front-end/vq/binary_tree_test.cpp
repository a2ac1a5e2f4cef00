// Binary-tree codebooks in both forms: reading, descent, leaf count, checksum, and refusal of bad
// files. The files are written by the test-side writer from the layout, not by the library.

#include "front-end/vq/binary_tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "front-end/dsp/f_vector.h"
#include "platform/sleep.h"
#include "support/capture.h"
#include "support/front_end_files.h"
#include "support/temp_dir.h"
#include "utilities/messages.h"

namespace {

using mivra_test::OutputCapture;
using mivra_test::TempDir;
using mivra_test::TreeFileWriter;
using mivra_test::TreeNodeOptions;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The data-file checksum, computed here from its definition: h = (h + byte)^2 with the trailing
// zero bits dropped after each byte; 0 becomes 1.
int expected_checksum(const Bytes &bytes) {
  // Unsigned 32-bit arithmetic wraps modulo 2^32 without undefined behaviour, and the expected
  // value relies on that wrap. For the bytes 3, 1: (0 + 3)^2 = 9 is odd and stays 9; then (9 +
  // 1)^2 = 100 loses two zero bits and gives 25.
  std::uint32_t h = 0;
  for (std::uint8_t b : bytes) {
    // The inner loop below needs its test for h != 0, since a zero never gets a low one bit and
    // the shifting would not end. Leading zero bytes therefore leave h at 0.
    h = (h + b) * (h + b);
    while (h != 0 && (h & 1u) == 0) h >>= 1;
  }
  return static_cast<int>(h == 0 ? 1u : h);
}

// Leaf of x by both forms; they agree wherever the sums are exact.
struct Both {
  int record;
  int pooled;
};

// Each test writes its tree file into a temporary directory, reads it back as a BINARY_TREE record
// and as a FrontEndBinaryTree, and holds both to the same expected leaves.
class BinaryTreeTest : public ::testing::Test {
 protected:
  // Binary mode keeps line ends untranslated, so the byte offsets quoted in the error messages and
  // the checksum over the file hold on every platform. An empty vector still creates the file;
  // only the fwrite is skipped, because data() may then be null.
  std::string write(const std::string &name, const Bytes &bytes) {
    const std::string path = dir_.File(name);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }
  std::string write(const std::string &name, const TreeFileWriter &writer) { return write(name, writer.Bytes()); }

  // Owns both forms of one tree and releases each in its own way: the record through
  // free_binary_tree, the pooled object through delete. It has no copy protection, so pass it by
  // pointer or reference only, as load does.
  struct Loaded {
    BINARY_TREE *record = nullptr;
    FrontEndBinaryTree *pooled = nullptr;
    ~Loaded() {
      free_binary_tree(record);
      delete pooled;
    }
    // Runs one input through both forms. The record form wants an F_VECTOR, so a temporary one is
    // filled and freed before returning; the pooled form takes the length and a plain array.
    Both leaf(const std::vector<float> &x) const {
      F_VECTOR *v = alloc_f_vector(static_cast<int>(x.size()));
      for (std::size_t i = 0; i < x.size(); ++i) v->values[i] = x[i];
      Both both{binary_tree_leaf(record, v), pooled->leaf(static_cast<int>(x.size()), x.data())};
      free_f_vector(v);
      return both;
    }
  };
  // ASSERT_* needs a function returning void, hence the output parameter. Both pointers are stored
  // before either is checked, so that the destructor of Loaded still releases the one that was
  // read when the other reader failed.
  void load(const std::string &path, Loaded *loaded) {
    loaded->record = read_binary_tree_from_file(path.c_str());
    loaded->pooled = FrontEndBinaryTree::read(path.c_str());
    ASSERT_NE(loaded->record, nullptr);
    ASSERT_NE(loaded->pooled, nullptr);
  }

  TempDir dir_;
};

TEST_F(BinaryTreeTest, LeafRootMapsEveryVectorToItsNumber) {
  TreeFileWriter writer(2);
  writer.Leaf(7);
  Loaded tree;
  load(write("leaf.tree", writer), &tree);
  EXPECT_EQ(binary_tree_count_leaves(tree.record), 1);
  EXPECT_EQ(tree.pooled->count_leaves(), 1);
  // A root that is a leaf has no hyperplane to test, so large, negative and zero inputs alike must
  // reach 7. They still have two values each, as the writer's dimension asks.
  for (const std::vector<float> &x : {std::vector<float>{0, 0}, {-1e30f, 5}, {3, -3}}) {
    const Both leaf = tree.leaf(x);
    EXPECT_EQ(leaf.record, 7);
    EXPECT_EQ(leaf.pooled, 7);
  }
}

// Root: normal (1, 0), offset -0.5; first child: normal (0, 1), offset 0, leaves 0 and 1; second
// child: leaf 2.
TreeFileWriter two_level_tree() {
  // Nodes go into the file parent first, then the whole first subtree, then the second. The order
  // of the chained calls is therefore the shape of the tree: Leaf(0) and Leaf(1) belong to the
  // inner node, Leaf(2) to the root.
  TreeFileWriter writer(2);
  writer.Internal({1, 0}, -0.5f).Internal({0, 1}, 0).Leaf(0).Leaf(1).Leaf(2);
  return writer;
}

// At each node s is the dot product of normal and x plus the offset; s < 0 goes to the first
// child, s >= 0 to the second. The boundary itself matters, so the inputs include exact zeros.
TEST_F(BinaryTreeTest, DescentTakesTheSecondChildFromZeroUp) {
  Loaded tree;
  load(write("two.tree", two_level_tree()), &tree);
  EXPECT_EQ(binary_tree_count_leaves(tree.record), 3);
  EXPECT_EQ(tree.pooled->count_leaves(), 3);
  EXPECT_EQ(tree.pooled->element_count(), 2);
  struct Case {
    std::vector<float> x;
    int leaf;
  };
  // 0.5 and 0.75 are exact in binary, so 0.5 - 0.5 is exactly 0 at the root. The last row has s =
  // -100.5 at the root and -0.25 at the inner node, which ends in leaf 0.
  const Case cases[] = {
      {{0.5f, 9}, 2},    // s = 0 at the root: second child
      {{0.75f, -9}, 2},  // s > 0
      {{0.4f, 9}, 1},    // first child, then s = 9
      {{0.4f, 0}, 1},    // first child, on its hyperplane
      {{0.4f, -1}, 0},
      {{-100, -0.25f}, 0},
  };
  for (const Case &c : cases) {
    const Both leaf = tree.leaf(c.x);
    EXPECT_EQ(leaf.record, c.leaf) << c.x[0] << "," << c.x[1];
    EXPECT_EQ(leaf.pooled, c.leaf) << c.x[0] << "," << c.x[1];
  }
  // Vectors of another length are refused.
  const float x3[3] = {1, 2, 3};
  // -1 cannot be confused with a real answer, because files with negative leaf numbers are refused
  // on reading. Both a longer and a shorter vector are tried against the dimension of 2.
  EXPECT_EQ(tree.pooled->leaf(3, x3), -1);
  EXPECT_EQ(tree.pooled->leaf(1, x3), -1);
  // The values stay unset here: the length of 1 alone must decide the refusal.
  F_VECTOR *v = alloc_f_vector(1);
  EXPECT_EQ(binary_tree_leaf(tree.record, v), -1);
  free_f_vector(v);
}

TEST_F(BinaryTreeTest, SecondChildSubtreeAndOffsetsAreRead) {
  // Root normal (0, 0, 1), offset 2 splits on x2 >= -2; its second child is itself split on
  // x0 + x1 >= 1 (normal (1, 1, 0), offset -1), into leaves 10 and 11; the first child is leaf 3.
  TreeFileWriter writer(3);
  // Leaf 3 closes the first subtree at once, so the next internal node is the root's second child.
  // A reader that attached it anywhere else would give other leaves below.
  writer.Internal({0, 0, 1}, 2).Leaf(3).Internal({1, 1, 0}, -1).Leaf(10).Leaf(11);
  Loaded tree;
  load(write("right.tree", writer), &tree);
  EXPECT_EQ(tree.pooled->count_leaves(), 3);
  struct Case {
    std::vector<float> x;
    int leaf;
  };
  // (5, 5, -3) gives -3 + 2 = -1 at the root and ends in leaf 3, whatever x0 + x1 is. (0.25, 0.5,
  // -2) gives exactly 0, goes to the second child, and there 0.75 - 1 = -0.25 leads to leaf 10.
  // (0.5, 0.5, 0) reaches 0 at the inner node and so leaf 11.
  for (const Case &c : {Case{{5, 5, -3}, 3}, Case{{0.25f, 0.5f, -2}, 10}, Case{{0.5f, 0.5f, 0}, 11},
                        Case{{2, -0.5f, 7}, 11}}) {
    const Both leaf = tree.leaf(c.x);
    EXPECT_EQ(leaf.record, c.leaf);
    EXPECT_EQ(leaf.pooled, c.leaf);
  }
}

TEST_F(BinaryTreeTest, CountedBlocksAreSkippedByteForByte) {
  TreeNodeOptions big;
  big.counted_block = true;
  // 37 is odd, so the first 256 products modulo 256 run through every byte value, line ends and
  // zeros included. A reader that treated the block as text or stopped at a zero would lose its
  // place.
  for (int i = 0; i < 300; ++i) big.block.push_back(static_cast<std::uint8_t>(i * 37));
  // A block that is announced but has length 0: the length field must still be consumed.
  TreeNodeOptions empty;
  empty.counted_block = true;
  TreeNodeOptions odd;
  odd.counted_block = true;
  // Five bytes are not a multiple of four, so the data behind the block shifts in alignment and a
  // reader that rounded the length would miss it.
  odd.block = {1, 2, 3, 4, 5};
  odd.filler = 123.0f;
  TreeFileWriter writer(2);
  // The three kinds of block sit on the root and on both leaves. Being one byte off in any of them
  // would make the next fields come from the wrong place, so the right leaf numbers show that each
  // skip was exact.
  writer.Internal({1, 0}, -0.5f, big).Leaf(4, empty).Leaf(5, odd);
  Loaded tree;
  load(write("blocks.tree", writer), &tree);
  EXPECT_EQ(tree.pooled->count_leaves(), 2);
  EXPECT_EQ(tree.leaf({0, 0}).pooled, 4);
  EXPECT_EQ(tree.leaf({1, 0}).record, 5);
}

TEST_F(BinaryTreeTest, ChecksumIsThatOfTheFilesBytes) {
  const TreeFileWriter writer = two_level_tree();
  Loaded tree;
  load(write("sum.tree", writer), &tree);
  // The expected value runs over all the bytes of the file, the type line included, not only over
  // the nodes.
  EXPECT_EQ(tree.pooled->checksum(), expected_checksum(writer.Bytes()));
  // A second file with other bytes makes sure that the sum follows the content of the file read.
  TreeFileWriter leaf(4);
  leaf.Leaf(1);
  Loaded other;
  load(write("leaf.tree", leaf), &other);
  EXPECT_EQ(other.pooled->checksum(), expected_checksum(leaf.Bytes()));
}

// Reading, counting leaves and releasing each meet a chain of 100000 levels here, one that could
// exhaust the stack if a function called itself once per level.
TEST_F(BinaryTreeTest, DeepTreesAreReadWithoutRecursion) {
  // A chain of internal nodes along the first child, each with a leaf as second child.
  const int depth = 100000;
  // With the parent-first order, all internal nodes come first, then the first child of the
  // deepest one, then the second children from the deepest node back up to the root. That is why
  // the last loop counts down: leaf i becomes the second child of the node with offset i.
  TreeFileWriter writer(1);
  for (int i = 0; i < depth; ++i) writer.Internal({1}, static_cast<float>(i));
  writer.Leaf(depth);
  for (int i = depth - 1; i >= 0; --i) writer.Leaf(i);
  Loaded tree;
  load(write("deep.tree", writer), &tree);
  EXPECT_EQ(tree.pooled->count_leaves(), depth + 1);
  // x = -0.5 - k passes the nodes with offset above k and is sent right at the first below.
  EXPECT_EQ(tree.leaf({0.5f}).pooled, 0);
  EXPECT_EQ(tree.leaf({-1e9f}).pooled, depth);
  EXPECT_EQ(tree.leaf({-99.5f}).record, 100);
}

TEST_F(BinaryTreeTest, TreesAreSharedThroughThePool) {
  const std::string path = write("pool.tree", two_level_tree());
  ResourcePool pool;
  // Declared after the pool, the clients are destroyed before it.
  ResourcePoolClient one(&pool), two(&pool);
  FrontEndBinaryTree *first = nullptr, *second = nullptr;
  ResourceType<FrontEndBinaryTree> first_holder(&first), second_holder(&second);
  // RESOURCE_POOL_CREATE means that the path is new to the pool and that this client must now
  // build the object. The entry stays locked until ShareAndUnlock, so the second client may ask
  // only after that call; one thread runs both.
  ASSERT_EQ(one.GetOrLock(first_holder, path.c_str()), RESOURCE_POOL_CREATE);
  first = FrontEndBinaryTree::read(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(one.ShareAndUnlock(first_holder, path.c_str()), RESOURCE_POOL_OK);
  ASSERT_EQ(two.GetOrLock(second_holder, path.c_str()), RESOURCE_POOL_OK);
  // The second client never reads the file; its pointer was filled in by GetOrLock and must be the
  // first client's very object.
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->count_leaves(), 3);
}

// ---- Bad files ----------------------------------------------------------------------------------

struct BadCase {
  // Two messages are kept because the readers word header errors differently, while errors in the
  // nodes carry the same text for both.
  const char *name;
  Bytes bytes;
  std::string record_message;  // after "NON-FATAL ERROR: "; <path> stands for the file
  std::string pooled_message;
};

// Replaces every mark and searches from the start each time, so the path must not contain the mark
// itself or the loop would never end.
std::string with_path(std::string text, const std::string &path) {
  const std::string mark = "<path>";
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), path);
  return text;
}

Bytes text(const std::string &line) { return Bytes(line.begin(), line.end()); }

// Swaps the text before the first line end and keeps the line end and all the nodes. Only the type
// line is then at fault, and a refusal cannot come from the body.
Bytes with_type_line(const std::string &line, const TreeFileWriter &body) {
  Bytes bytes = body.Bytes();
  const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
  bytes.erase(bytes.begin(), newline);
  Bytes out = text(line);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::vector<BadCase> bad_cases() {
  const std::string wrong_record = "read_binary_tree_from_file: error in header: trying to read hierarchical "
                                   "binary tree vector with wrong file type <path>";
  const std::string old_record = "read_binary_tree_from_file: error in header: trying to read hierarchical binary "
                                 "tree vector with the OLD file type <path>";
  const std::string wrong_pooled =
      "FrontEndBinaryTree: error in header: trying to read hierarchical binary tree with wrong file type <path>";
  auto both = [](const std::string &message) { return std::make_pair(message, message); };
  std::vector<BadCase> cases;
  auto add = [&cases](const char *name, Bytes bytes, std::pair<std::string, std::string> messages) {
    cases.push_back(BadCase{name, std::move(bytes), messages.first, messages.second});
  };
  const TreeFileWriter good = two_level_tree();
  // Only the record reader has a message of its own for the old type; the pooled one reports it
  // like any other wrong type.
  add("old type", with_type_line("123789", good), {old_record, wrong_pooled});
  add("other type", with_type_line("123889", good), {wrong_record, wrong_pooled});
  add("no number", with_type_line("tree", good), {wrong_record, wrong_pooled});
  add("empty file", {}, {wrong_record, wrong_pooled});
  add("no line end", text("123888"), {wrong_record, wrong_pooled});
  // The number itself is the right one here. The 70 spaces in front of it make the line too long,
  // and that alone must lead to the refusal.
  add("line too long", with_type_line(std::string(70, ' ') + "123888", good), {wrong_record, wrong_pooled});
  add("type out of range", with_type_line("99999999999999999999999", good), {wrong_record, wrong_pooled});

  // The type line takes six digits and a line end, so the first node is expected at byte 7, which
  // is where this file ends.
  TreeFileWriter empty_body(2);
  add("no nodes", empty_body.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 7 goes past the end of the file"));
  // The root and its first leaf fill bytes 7 to 82, 76 bytes in all, so the absent second child is
  // reported at byte 83.
  TreeFileWriter missing_child(2);
  missing_child.Internal({1, 0}, 0).Leaf(0);
  add("missing second child", missing_child.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 83 goes past the end of the file"));

  // Overrides the element count written for a node while the writer's own dimension stays 2. The
  // message then lists the node's count followed by those of its first and second child.
  TreeNodeOptions leaf3;
  leaf3.element_count = 3;
  TreeFileWriter leaf_mismatch(2);
  leaf_mismatch.Internal({1, 0}, 0).Leaf(0).Leaf(1, leaf3);
  add("leaf element count", leaf_mismatch.Bytes(), both("read_binary_tree_from_file_internals: nelem 2 != 2 and 3"));
  TreeFileWriter node_mismatch(2);
  // Both leaves of the inner node carry 3 while the root's second child keeps 2. The message ends
  // in "3 and 3", so it is the inner node that is reported, before the root is compared with its
  // children.
  node_mismatch.Internal({1, 0}, 0).Internal({1, 0, 0}, 0).Leaf(0, leaf3).Leaf(1, leaf3).Leaf(2);
  add("node element count", node_mismatch.Bytes(), both("read_binary_tree_from_file_internals: nelem 2 != 3 and 3"));

  TreeNodeOptions negative_n;
  negative_n.element_count = -1;
  TreeFileWriter negative_count(2);
  negative_count.Leaf(0, negative_n);
  add("negative element count", negative_count.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 7 has a negative count"));
  TreeNodeOptions huge_n;
  // The largest int is positive, so the check for negative counts lets it through. Multiplied by
  // the four bytes of a float it no longer fits 32 bits, so a wrapped size must not pass for a
  // small one.
  huge_n.element_count = 0x7fffffff;
  TreeFileWriter huge_count(2);
  huge_count.Internal({1, 0}, 0, huge_n);
  add("element count past the data", huge_count.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 7 goes past the end of the file"));
  TreeFileWriter huge_leaf(2);
  // Raw fields replace the writer's Leaf so that the huge count can stand in a file with nothing
  // after these five integers.
  huge_leaf.Raw().I32(0).I32(0x7fffffff).I32(0).I32(1).I32(0);
  add("leaf count past the data", huge_leaf.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 7 goes past the end of the file"));

  TreeFileWriter negative_block(2);
  // The -5 stands where the block length goes, after the flag 1 that announces a block. The fields
  // after it are all present, so the length is the only reason to refuse.
  negative_block.Raw().I32(0).I32(2).I32(1).I32(-5).I32(1).I32(0).F32(0).F32(0).F32(0);
  add("negative block length", negative_block.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 7 has a negative count"));
  TreeFileWriter long_block(2);
  // The length promises 1000 bytes, but only the eight of the last two integers follow.
  long_block.Raw().I32(0).I32(2).I32(1).I32(1000).I32(1).I32(0);
  add("block past the data", long_block.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 7 goes past the end of the file"));

  TreeFileWriter negative_leaf(2);
  negative_leaf.Internal({1, 0}, 0).Leaf(0).Leaf(-4);
  add("negative leaf number", negative_leaf.Bytes(),
      both("read_binary_tree_from_file_internals: file \"<path>\": the node at byte 83 has a negative leaf number"));
  return cases;
}

// Every case rewrites the same file and gives it to both readers. Each must return null and print
// exactly one line, the record reader's first because it is called first.
TEST_F(BinaryTreeTest, BadFilesAreRefusedWithTheirMessage) {
  for (const BadCase &c : bad_cases()) {
    const std::string path = write("bad.tree", c.bytes);
    OutputCapture capture;
    BINARY_TREE *record = read_binary_tree_from_file(path.c_str());
    FrontEndBinaryTree *pooled = FrontEndBinaryTree::read(path.c_str());
    // Capturing ends before the checks, so that the test framework's own failure reports are not
    // swallowed.
    capture.Stop();
    EXPECT_EQ(record, nullptr) << c.name;
    EXPECT_EQ(pooled, nullptr) << c.name;
    free_binary_tree(record);
    delete pooled;
    EXPECT_EQ(capture.ErrLines(), (Lines{"NON-FATAL ERROR: " + with_path(c.record_message, path),
                                         "NON-FATAL ERROR: " + with_path(c.pooled_message, path)}))
        << c.name;
  }
}

TEST_F(BinaryTreeTest, EveryCutOfAGoodFileIsRefused) {
  TreeNodeOptions block;
  block.counted_block = true;
  block.block = {9, 9, 9};
  TreeFileWriter writer(2);
  writer.Internal({1, 0}, -0.5f, block).Internal({0, 1}, 0).Leaf(0, block).Leaf(1).Leaf(2);
  const Bytes whole = writer.Bytes();
  disable_nonfatal_errors();
  // Every proper prefix is tried, from no bytes at all to all but the last. The tree has blocks on
  // an internal node and on a leaf, so cuts fall inside blocks, fields and the type line as well
  // as between nodes.
  for (std::size_t size = 0; size < whole.size(); ++size) {
    // parse_binary_tree works on bytes in memory, which spares a file per cut. It returns a
    // BINARY_TREE for either form, and free_binary_tree releases both.
    BINARY_TREE *tree = parse_binary_tree(whole.data(), size, "cut", BinaryTreeForm::pooled);
    EXPECT_EQ(tree, nullptr) << size;
    free_binary_tree(tree);
  }
  // Nothing between the two switches can leave the test early, so the messages are always on again
  // for later tests.
  enable_nonfatal_errors();
  // The control: the same bytes uncut are accepted, so the refusals above came from the missing
  // bytes.
  BINARY_TREE *tree = parse_binary_tree(whole.data(), whole.size(), "whole", BinaryTreeForm::record);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(binary_tree_count_leaves(tree), 3);
  free_binary_tree(tree);
}

TEST_F(BinaryTreeTest, OnlyRegularFilesAreRead) {
  std::filesystem::create_directory(dir_.File("folder"));
  const std::string path = dir_.File("folder");
  OutputCapture capture;
  // On some platforms fopen succeeds on a directory and only reading fails, so opening alone does
  // not tell a folder from a file.
  EXPECT_EQ(read_binary_tree_from_file(path.c_str()), nullptr);
  EXPECT_EQ(FrontEndBinaryTree::read(path.c_str()), nullptr);
  capture.Stop();
  // The shared data-file opener refuses the directory at once, without its retry waits.
  const std::string refused = "***WARNING***: Can't open " + path + "...aborting and skipping file";
  EXPECT_EQ(capture.ErrLines(), (Lines{refused, refused}));
}

// A global, because the sleep hook is a plain function pointer and can carry no state of its own.
int sleeps = 0;
void count_sleep(unsigned) { ++sleeps; }

TEST_F(BinaryTreeTest, MissingFileIsTriedTenTimes) {
  const std::string path = dir_.File("missing.tree");
  PlatformSleepHook previous = platform_set_sleep_hook(count_sleep);
  sleeps = 0;
  OutputCapture capture;
  EXPECT_EQ(FrontEndBinaryTree::read(path.c_str()), nullptr);
  capture.Stop();
  // The earlier hook goes back before any count is checked, so a failed ASSERT cannot leave the
  // counting hook installed for other tests.
  platform_set_sleep_hook(previous);
  EXPECT_EQ(sleeps, 10);
  const Lines lines = capture.ErrLines();
  // Ten tries give one line and one sleep each, and the final warning makes eleven lines. The size
  // is asserted because lines[10] is read below.
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_EQ(lines[0], "Can't open " + path + "...abort");
  EXPECT_EQ(lines[10], "***WARNING***: Can't open " + path + "...aborting and skipping file");
}

}  // namespace
