// Classification-tree attribute and tree files: the input is the attribute file, a NUL byte and
// the tree file. A tree that loads is classified with present, missing and stray values.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/scoring/classification_tree.h"
#include "support/fuzz_input.h"

// Splits the input at its first NUL into two named files, builds a tree from them and, if one is
// returned, queries it with three value arrays before destroying it. Each array has one pointer
// per attribute, in attribute order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool quiet = (mivra_fuzz::QuietSetUp(), true);
  (void)quiet;
  static mivra_fuzz::NamedInput attribute_file;
  static mivra_fuzz::NamedInput tree_file;
  const void *nul = std::memchr(data, 0, size);
  const std::size_t split = nul != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t *>(nul) - data) : size;
  const char *attributes = attribute_file.Set(data, split);
  // With a NUL at offset 3 of 10 bytes, the files get 3 and 6 bytes. Without one, split equals
  // size and the tree file is empty, as data + split + 1 would pass the end.
  const char *tree_path = split < size ? tree_file.Set(data + split + 1, size - split - 1) : tree_file.Set(data, 0);
  ClassificationTree *tree = CTreeCreate(attributes, tree_path);
  if (tree == nullptr) return 0;
  const std::size_t n = tree->attributes().size();
  float value = -2.0f;
  std::int32_t index = 1;
  std::int32_t stray = -3;
  std::vector<const void *> present(n == 0 ? 1 : n), missing(present.size(), nullptr), odd(present.size());
  for (std::size_t i = 0; i < n; ++i) {
    const bool discrete = tree->attributes()[i].values != nullptr;
    // A discrete attribute is passed as a pointer to a 32-bit index, any other as a pointer to a
    // float.
    present[i] = discrete ? static_cast<const void *>(&index) : &value;
    odd[i] = discrete ? static_cast<const void *>(&stray) : &value;
  }
  CTreeClassify(tree, present.data());
  CTreeClassify(tree, missing.data());
  CTreeClassDistribution(tree, odd.data());
  if (n > 0 && tree->attributes()[0].values == nullptr) CTreeExpectedValue(tree, 0.5f);
  CTreeNumClasses(tree);
  CTreeDestroy(tree);
  return 0;
}
