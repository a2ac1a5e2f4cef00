// Fuzz target of the binary-tree codebook reader: any bytes are refused or read into a tree that
// descends and counts without fault. The first byte chooses the form whose messages are given.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "front-end/vq/binary_tree.h"
#include "front-end/dsp/f_vector.h"
#include "utilities/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = [] {
    disable_nonfatal_errors();
    return true;
  }();
  (void)quiet;
  if (size == 0) return 0;
  const BinaryTreeForm form = (data[0] & 1) != 0 ? BinaryTreeForm::pooled : BinaryTreeForm::record;
  BINARY_TREE *tree = parse_binary_tree(data + 1, size - 1, "fuzz", form);
  if (tree == nullptr) return 0;
  const int leaves = binary_tree_count_leaves(tree);
  if (leaves < 1) __builtin_trap();
  // A few vectors of the tree's own length, made of the input's bytes.
  if (tree->element_count <= 4096) {
    F_VECTOR *x = alloc_f_vector(tree->element_count);
    for (int round = 0; round < 3; ++round) {
      for (int i = 0; i < x->length; ++i) {
        x->values[i] = static_cast<float>(data[(static_cast<std::size_t>(i) * 7 + round) % size]) - 128.0f;
      }
      if (binary_tree_leaf(tree, x) < 0) __builtin_trap();
    }
    free_f_vector(x);
  }
  free_binary_tree(tree);
  return 0;
}
