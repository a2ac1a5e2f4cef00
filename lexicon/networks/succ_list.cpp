/*
 * Moves successor lists between nodes and vectors, so that a list can be taken out as a copy,
 * edited and stored back. Storing frees the node's old array, so pointers into it end there.
 */
#include "lexicon/networks/succ_list.h"

#include <cstring>

#include "utilities/memory.h"

int NaSetNodeSuccs(NODE *node, const std::vector<SUCC> &succs, const char *account) {
  if (succs.size() > static_cast<std::size_t>(kMaxSuccsPerNode)) return 0;
  SUCC *list = nullptr;
  if (!succs.empty()) {
    list = static_cast<SUCC *>(MALLOC(succs.size(), sizeof(SUCC), account));
    std::memcpy(list, succs.data(), succs.size() * sizeof(SUCC));
  }
  FREE(node->succs);
  node->succs = list;
  node->num_succs = static_cast<std::uint16_t>(succs.size());
  return 1;
}

std::vector<SUCC> NaNodeSuccs(const NODE *node) {
  if (node->num_succs == 0 || node->succs == nullptr) return {};
  return std::vector<SUCC>(node->succs, node->succs + node->num_succs);
}

// The clamp works on the long, before the narrowing cast: 300 becomes 255 and -1000 becomes -255.
SUCC NaMakeClampedSucc(int target, long weight) {
  if (weight > 255) weight = 255;
  if (weight < -255) weight = -255;
  return NaMakeSucc(static_cast<std::uint32_t>(target), static_cast<ByteLog>(weight));
}
