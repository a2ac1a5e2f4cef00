#pragma once
// Hierarchical binary-tree codebooks: every internal node is a hyperplane (normal, offset), and a
// vector descends to the leaf whose number is its codeword.
//
// The codebook file: a text line holding the file type 123888, then big-endian binary, the nodes
// depth-first (a node, the subtree of its first child, then that of its second). One node:
//   int32 (not used); int32 element count n; int32 flag, 1 when a counted block follows;
//   [int32 length c, then c bytes, skipped];
//   int32 leaf flag, then for a leaf:  int32 leaf number; float32[n] (skipped); float32 (not used);
//                     for an internal node: int32 (not used); float32 normal[n]; float32 offset;
//                                           float32[n] (skipped); int32 (not used).
// The trailing int32 belongs to internal nodes only. Both children of a node have its element
// count. Codewords are leaf numbers; the reader refuses negative ones.
//
// Two forms share one reader: the record tree of the record-based front end (descent in single
// precision) and the pooled FrontEndBinaryTree of the feature classes (descent in double
// precision, with the file's checksum). A bad file is refused with a NON-FATAL error and null.

#include <cstddef>
#include <cstdint>

#include "utilities/resource_pool.h"

struct F_VECTOR;

inline constexpr long BINARY_TREE_FILE_TYPE = 123888;
inline constexpr long BINARY_TREE_OLD_FILE_TYPE = 123789;

struct BINARY_TREE_NODE {
  float *normal;  // element_count values
  float offset;
  int child_is_leaf[2];
  int child[2];  // a node's index in the tree's node array, or a leaf number
};

struct BINARY_TREE {
  int root;  // node index or leaf number
  int root_is_leaf;
  int element_count;
  int node_count;
  int leaf_count;
  BINARY_TREE_NODE *nodes;  // account "Binary Tree"
  float *normals;           // node_count x element_count values, account "Binary Tree"
};

// Which form's messages a reader gives for a wrong file type.
enum class BinaryTreeForm { record, pooled };

// Parses the whole content of a codebook file (the text line included); `path` only names the
// file in messages. Null after a NON-FATAL error for a bad file.
BINARY_TREE *parse_binary_tree(const unsigned char *data, std::size_t size, const char *path, BinaryTreeForm form);

// Record form: opens the file with the retrying opener and reads it; null when it can't be opened
// (the opener has said so), is not a regular file, or is refused.
BINARY_TREE *read_binary_tree_from_file(const char *path);
// The leaf of x; -1 when x's length is not the tree's element count.
int binary_tree_leaf(const BINARY_TREE *tree, const F_VECTOR *x);
// 1 for a leaf root, else the number of leaves below the root.
int binary_tree_count_leaves(const BINARY_TREE *tree);
void free_binary_tree(BINARY_TREE *tree);

// The pooled form, shared read-only through the resource pool under its file name.
class FrontEndBinaryTree : public SharedResource {
 public:
  // Null when the file can't be opened or is refused.
  static FrontEndBinaryTree *read(const char *path);
  ~FrontEndBinaryTree() override;
  FrontEndBinaryTree(const FrontEndBinaryTree &) = delete;
  FrontEndBinaryTree &operator=(const FrontEndBinaryTree &) = delete;

  // The leaf of x[0..n-1], the sums in double precision; -1 when n is not the element count.
  int leaf(int n, const float *x) const;
  int count_leaves() const { return binary_tree_count_leaves(tree_); }
  // The data-file checksum of the file the tree was read from, as a signed 32-bit value.
  int checksum() const { return checksum_; }
  int element_count() const { return tree_->element_count; }
  const BINARY_TREE *tree() const { return tree_; }

 private:
  FrontEndBinaryTree(BINARY_TREE *tree, int checksum) : tree_(tree), checksum_(checksum) {}
  BINARY_TREE *tree_;
  int checksum_;
};
