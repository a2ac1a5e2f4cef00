/*
 * Loads binary decision trees from a file and sends vectors down them to a leaf number. The file
 * is read whole into memory, its first text line is checked for the type, and the big-endian node
 * records after it are parsed depth-first into growing vectors. build_tree then copies these into
 * one BINARY_TREE with a single block of normals. The plain functions and the FrontEndBinaryTree
 * class share this parser but walk the tree separately, one summing in float and the other in
 * double.
 */
#include "front-end/vq/binary_tree.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "front-end/dsp/f_vector.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr const char *TREE_ACCOUNT = "Binary Tree";
constexpr const char *INTERNALS = "read_binary_tree_from_file_internals";
// The first line holds the file type within this many characters, its line end included.
constexpr std::size_t HEADER_LINE_LIMIT = 64;

// Big-endian fields of the file's binary part, never past its end.
class Cursor {
 public:
  // The position must not exceed the size: the bytes left are computed as an unsigned difference,
  // which would wrap otherwise.
  Cursor(const unsigned char *data, std::size_t size, std::size_t position)
      : data_(data), size_(size), position_(position) {}
  // A failed read moves neither the position nor *value.
  bool int32(std::int32_t *value) {
    std::uint32_t bits;
    if (!word(&bits)) return false;
    *value = static_cast<std::int32_t>(bits);
    return true;
  }
  bool float32(float *value) {
    std::uint32_t bits;
    if (!word(&bits)) return false;
    // Takes the 32 bits as a float's representation; assigning the integer would convert its value
    // instead.
    std::memcpy(value, &bits, sizeof *value);
    return true;
  }
  bool skip(std::size_t bytes) {
    // Comparing with the bytes left avoids adding first, which could overflow for a huge count.
    if (bytes > size_ - position_) return false;
    position_ += bytes;
    return true;
  }
  // Room for `count` fields of 4 bytes.
  bool has_words(std::int64_t count) const {
    // Dividing the bytes left keeps the test free of overflow, where count * 4 might not be.
    return count >= 0 && static_cast<std::uint64_t>(count) <= (size_ - position_) / 4;
  }
  std::size_t position() const { return position_; }

 private:
  bool word(std::uint32_t *bits) {
    if (size_ - position_ < 4) return false;
    const unsigned char *p = data_ + position_;
    *bits = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
    position_ += 4;
    return true;
  }
  const unsigned char *data_;
  std::size_t size_;
  std::size_t position_;
};

// leaf_number is set only for a leaf and offset only for an internal node; the other one keeps
// what an earlier record left, so test leaf first.
struct ParsedNode {
  bool leaf;
  int element_count;
  int leaf_number;
  float offset;
};

// One node record, with its normal appended to `normals` for an internal node.
enum class NodeResult { ok, truncated, bad_count, negative_leaf };

// Reads a common head of a skipped word, the element count, an optional block of bytes and the
// leaf flag, then a body that depends on that flag. A record that fails adds nothing to normals,
// and the caller reports the error.
NodeResult read_node(Cursor &cursor, std::vector<float> &normals, ParsedNode *node) {
  std::int32_t unused, n, flag, leaf_flag;
  if (!cursor.int32(&unused) || !cursor.int32(&n) || !cursor.int32(&flag)) return NodeResult::truncated;
  if (n < 0) return NodeResult::bad_count;
  // Only the value 1 announces a length and that many bytes to skip; with another value the leaf
  // flag follows at once.
  if (flag == 1) {
    std::int32_t length;
    if (!cursor.int32(&length)) return NodeResult::truncated;
    if (length < 0) return NodeResult::bad_count;
    if (!cursor.skip(static_cast<std::size_t>(length))) return NodeResult::truncated;
  }
  if (!cursor.int32(&leaf_flag)) return NodeResult::truncated;
  node->element_count = n;
  node->leaf = leaf_flag != 0;
  if (node->leaf) {
    std::int32_t number;
    if (!cursor.int32(&number)) return NodeResult::truncated;
    // The sum is taken in 64 bits, since n may be INT_MAX and n + 1 would overflow an int.
    if (!cursor.has_words(std::int64_t{n} + 1)) return NodeResult::truncated;
    cursor.skip(4 * (static_cast<std::size_t>(n) + 1));
    // Leaf numbers have to be non-negative because the lookups return -1 for input that does not
    // fit the tree.
    if (number < 0) return NodeResult::negative_leaf;
    node->leaf_number = number;
    return NodeResult::ok;
  }
  // (not used), normal[n], offset, n skipped floats, (not used): checked before anything grows.
  if (!cursor.has_words(2 * std::int64_t{n} + 3)) return NodeResult::truncated;
  // The check above covers the whole body, so the results of these reads need no test. For n = 3
  // it asks for 9 words: 1 skipped, 3 of the normal, the offset, then 3 + 1 skipped.
  cursor.skip(4);
  for (int i = 0; i < n; ++i) {
    float value;
    cursor.float32(&value);
    normals.push_back(value);
  }
  cursor.float32(&node->offset);
  cursor.skip(4 * static_cast<std::size_t>(n) + 4);
  return NodeResult::ok;
}

void report_node_error(NodeResult result, const char *path, std::size_t position) {
  switch (result) {
    case NodeResult::truncated:
      report_nonfatal_error(INTERNALS, "file \"%s\": the node at byte %zu goes past the end of the file\n", path,
                            position);
      break;
    case NodeResult::bad_count:
      report_nonfatal_error(INTERNALS, "file \"%s\": the node at byte %zu has a negative count\n", path, position);
      break;
    case NodeResult::negative_leaf:
      report_nonfatal_error(INTERNALS, "file \"%s\": the node at byte %zu has a negative leaf number\n", path,
                            position);
      break;
    case NodeResult::ok:
      break;
  }
}

// The file type on the first line, read as "%ld" reads it; false when the line holds none or
// does not end within the limit.
bool read_file_type(const unsigned char *data, std::size_t size, long *type, std::size_t *binary_start) {
  // Here end counts the characters before the line end. It stops at the limit at the latest, so
  // the text and its terminator fit into line.
  std::size_t end = 0;
  while (end < size && end < HEADER_LINE_LIMIT && data[end] != '\n') ++end;
  if (end >= size || data[end] != '\n') return false;
  char line[HEADER_LINE_LIMIT + 1];
  std::memcpy(line, data, end);
  line[end] = '\0';
  const char *p = line;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  const char *digits = p;
  if (*digits == '+' || *digits == '-') ++digits;
  // strtol returns 0 when there are no digits, which would look like a real type, so a digit is
  // required first. Text after the number is ignored.
  if (*digits < '0' || *digits > '9') return false;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would be
  // mistaken for a new one.
  errno = 0;
  *type = std::strtol(p, nullptr, 10);  // digits and sign only: the locale plays no part
  if (errno == ERANGE) return false;
  *binary_start = end + 1;
  return true;
}

// Takes nodes and normals that were appended in the same order. A tree that is a single leaf has
// neither, and both pointers stay null from CALLOC.
BINARY_TREE *build_tree(const std::vector<BINARY_TREE_NODE> &nodes, const std::vector<float> &normals,
                        int element_count, int root, int root_is_leaf, int leaf_count) {
  auto *tree = static_cast<BINARY_TREE *>(CALLOC(1, sizeof(BINARY_TREE), TREE_ACCOUNT));
  tree->root = root;
  tree->root_is_leaf = root_is_leaf;
  tree->element_count = element_count;
  tree->node_count = static_cast<int>(nodes.size());
  tree->leaf_count = leaf_count;
  if (!nodes.empty()) {
    tree->nodes = static_cast<BINARY_TREE_NODE *>(CALLOC(nodes.size(), sizeof(BINARY_TREE_NODE), TREE_ACCOUNT));
    std::memcpy(tree->nodes, nodes.data(), nodes.size() * sizeof(BINARY_TREE_NODE));
  }
  if (!normals.empty()) {
    tree->normals = static_cast<float *>(CALLOC(normals.size(), sizeof(float), TREE_ACCOUNT));
    std::memcpy(tree->normals, normals.data(), normals.size() * sizeof(float));
  }
  // The pointers are set only now that the normals have their final address. Node i starts at i *
  // element_count: with 3 elements, node 2 starts at float 6.
  for (int i = 0; i < tree->node_count; ++i) {
    tree->nodes[i].normal = tree->normals != nullptr
                                ? tree->normals + static_cast<std::size_t>(i) * static_cast<std::size_t>(element_count)
                                : nullptr;
  }
  return tree;
}

// The whole content of a regular file; false (with a NON-FATAL error) for anything else.
bool read_whole_file(std::FILE *file, const char *path, const char *reporter, std::vector<unsigned char> *content) {
  struct stat info;
  // Pipes, devices and directories are turned away, as their reported size does not say how much
  // can be read.
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > INT_MAX) {
    report_nonfatal_error(reporter, "\"%s\" is not a regular file of a readable size\n", path);
    return false;
  }
  content->resize(static_cast<std::size_t>(info.st_size));
  // An empty vector may have a null data pointer, so fread is skipped for it. A short read shrinks
  // the content, and the parser then meets the early end.
  const std::size_t got = content->empty() ? 0 : std::fread(content->data(), 1, content->size(), file);
  content->resize(got);
  return true;
}

BINARY_TREE *read_tree_file(const char *path, BinaryTreeForm form, const char *reporter) {
  std::FILE *file = open_data_file(path);
  if (file == nullptr) return nullptr;
  std::vector<unsigned char> content;
  const bool read = read_whole_file(file, path, reporter, &content);
  std::fclose(file);
  if (!read) return nullptr;
  return parse_binary_tree(content.data(), content.size(), path, form);
}

// An internal node on the parse stack; child_n keeps the children's element counts for the
// comparison once both are read.
struct Pending {
  int node;      // index in the node array
  int next;      // the child to be read next: 0, 1, or 2 when both are read
  int child_n[2];
};

}  // namespace

BINARY_TREE *parse_binary_tree(const unsigned char *data, std::size_t size, const char *path, BinaryTreeForm form) {
  if (path == nullptr) path = "";
  long type = 0;
  std::size_t start = 0;
  // Both forms accept the same type and layout; in this function the form only selects the error
  // message.
  const bool has_type = read_file_type(data, size, &type, &start);
  if (!has_type || type != BINARY_TREE_FILE_TYPE) {
    if (form == BinaryTreeForm::pooled) {
      report_nonfatal_error("FrontEndBinaryTree",
                            "error in header: trying to read hierarchical binary tree with wrong file type %s\n", path);
    } else if (has_type && type == BINARY_TREE_OLD_FILE_TYPE) {
      report_nonfatal_error("read_binary_tree_from_file",
                            "error in header: trying to read hierarchical binary tree vector with the OLD file type %s\n",
                            path);
    } else {
      report_nonfatal_error("read_binary_tree_from_file",
                            "error in header: trying to read hierarchical binary tree vector with wrong file type %s\n",
                            path);
    }
    return nullptr;
  }

  Cursor cursor(data, size, start);
  std::vector<BINARY_TREE_NODE> nodes;
  std::vector<float> normals;
  ParsedNode parsed{};
  std::size_t node_start = cursor.position();
  NodeResult result = read_node(cursor, normals, &parsed);
  if (result != NodeResult::ok) {
    report_node_error(result, path, node_start);
    return nullptr;
  }
  const int element_count = parsed.element_count;
  // Without an internal node the root field holds the leaf number itself, and the tree counts one
  // leaf.
  if (parsed.leaf) return build_tree(nodes, normals, element_count, parsed.leaf_number, 1, 1);

  // Depth-first with an explicit stack, so that a deep file cannot exhaust the call stack; every
  // node read consumes at least 20 bytes of the file, which bounds the work.
  nodes.push_back(BINARY_TREE_NODE{nullptr, parsed.offset, {0, 0}, {0, 0}});
  std::vector<Pending> stack{{0, 0, {0, 0}}};
  int leaf_count = 0;
  while (!stack.empty()) {
    // This reference is valid until the stack grows, so the push is the last thing an iteration
    // does.
    Pending &top = stack.back();
    if (top.next == 2) {
      // Here the counts of leaf children are compared; an internal child with a wrong count has
      // already been refused below.
      if (top.child_n[0] != element_count || top.child_n[1] != element_count) {
        report_nonfatal_error(INTERNALS, "nelem %d != %d and %d\n", element_count, top.child_n[0], top.child_n[1]);
        return nullptr;
      }
      stack.pop_back();
      continue;
    }
    node_start = cursor.position();
    result = read_node(cursor, normals, &parsed);
    if (result != NodeResult::ok) {
      report_node_error(result, path, node_start);
      return nullptr;
    }
    // The first visit fills slot 0 and the second slot 1, after which next is 2 and the node is
    // finished.
    const int slot = top.next++;
    top.child_n[slot] = parsed.element_count;
    BINARY_TREE_NODE &parent = nodes[static_cast<std::size_t>(top.node)];
    if (parsed.leaf) {
      parent.child_is_leaf[slot] = 1;
      parent.child[slot] = parsed.leaf_number;
      ++leaf_count;
      continue;
    }
    // Every stored normal must have element_count floats, or build_tree's fixed stride would point
    // into the wrong node's data.
    if (parsed.element_count != element_count) {
      // Its subtree cannot be compared further; report the node's counts as read so far.
      report_nonfatal_error(INTERNALS, "nelem %d != %d and %d\n", element_count, top.child_n[0],
                            slot == 1 ? top.child_n[1] : parsed.element_count);
      return nullptr;
    }
    if (nodes.size() >= static_cast<std::size_t>(INT_MAX)) {
      report_node_error(NodeResult::bad_count, path, node_start);
      return nullptr;
    }
    const int index = static_cast<int>(nodes.size());
    // The parent is written before the push below, which may move the node array and end the
    // reference. Say the root has an internal first child and leaf 7 as its second: child becomes
    // {1, 7} and child_is_leaf {0, 1}.
    parent.child_is_leaf[slot] = 0;
    parent.child[slot] = index;
    nodes.push_back(BINARY_TREE_NODE{nullptr, parsed.offset, {0, 0}, {0, 0}});
    stack.push_back(Pending{index, 0, {0, 0}});
  }
  return build_tree(nodes, normals, element_count, 0, 0, leaf_count);
}

BINARY_TREE *read_binary_tree_from_file(const char *path) {
  return read_tree_file(path, BinaryTreeForm::record, "read_binary_tree_from_file");
}

// Each node computes offset + x · normal and goes to child 1 when the sum is at least 0, else to
// child 0. With offset -1, normal (1, 2) and x (3, -1.5) the sum is -1, so child 0 is taken. In a
// parsed tree a child's index is greater than its parent's, so the walk ends. A null argument or a
// wrong length gives -1.
int binary_tree_leaf(const BINARY_TREE *tree, const F_VECTOR *x) {
  if (tree == nullptr || x == nullptr || x->length != tree->element_count) return -1;
  if (tree->root_is_leaf) return tree->root;
  int node = tree->root;
  for (;;) {
    const BINARY_TREE_NODE &current = tree->nodes[node];
    float s = current.offset;
    for (int i = 0; i < tree->element_count; ++i) s += x->values[i] * current.normal[i];
    const int side = s >= 0.0f ? 1 : 0;
    if (current.child_is_leaf[side]) return current.child[side];
    node = current.child[side];
  }
}

int binary_tree_count_leaves(const BINARY_TREE *tree) {
  return tree != nullptr ? tree->leaf_count : 0;
}

void free_binary_tree(BINARY_TREE *tree) {
  if (tree == nullptr) return;
  FREE(tree->nodes);
  // One call releases the normals of all nodes, since each node's pointer leads into this block.
  FREE(tree->normals);
  FREE(tree);
}

FrontEndBinaryTree *FrontEndBinaryTree::read(const char *path) {
  BINARY_TREE *tree = read_tree_file(path, BinaryTreeForm::pooled, "FrontEndBinaryTree");
  if (tree == nullptr) return nullptr;
  // The file is hashed only after it parsed well. The new object takes over the tree and frees it
  // in its destructor.
  return new FrontEndBinaryTree(tree, static_cast<int>(perform_hash_on_file(path)));
}

FrontEndBinaryTree::~FrontEndBinaryTree() { free_binary_tree(tree_); }

int FrontEndBinaryTree::leaf(int n, const float *x) const {
  if (x == nullptr || n != tree_->element_count) return -1;
  if (tree_->root_is_leaf) return tree_->root;
  int node = tree_->root;
  for (;;) {
    const BINARY_TREE_NODE &current = tree_->nodes[node];
    // The sum is kept in double, so a vector very close to a node's plane may take another side
    // here than in binary_tree_leaf.
    double s = current.offset;
    for (int i = 0; i < n; ++i) s += static_cast<double>(x[i]) * current.normal[i];
    const int side = s >= 0.0 ? 1 : 0;
    if (current.child_is_leaf[side]) return current.child[side];
    node = current.child[side];
  }
}
