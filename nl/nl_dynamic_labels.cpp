/*
 * Builds and releases one small word network per label and gives dynamic words their numbers. A
 * label is filled by Prepare, then SetWordNode and Link for its items; a label that already has
 * nodes must go through Clear first, or Prepare stops with a fatal error. The word table is shared
 * by the labels and survives Clear.
 */
#include "nl/nl_dynamic_labels.h"

#include <cstring>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr int kPoolBlockSize = 1000;
constexpr std::size_t kWordGrowth = 100;

LBUF *NewPool() {
  LBUF *pool = new_lbuf(kNLDynamicAccount);
  set_lbuf_block_size(pool, kPoolBlockSize);
  return pool;
}

}  // namespace

NLDynamicLabels::NLDynamicLabels(std::int32_t label_count, std::int32_t compiled_word_count)
    : networks_(static_cast<std::size_t>(label_count > 0 ? label_count : 0)),
      compiled_word_count_(compiled_word_count),
      word_texts_(NewPool()) {}

NLDynamicLabels::~NLDynamicLabels() {
  for (std::int32_t k = 0; k < count(); ++k) Clear(k);
  free_lbuf(word_texts_);
}

void NLDynamicLabels::Clear(std::int32_t k) {
  NLDynamicNetwork &n = networks_[k];
  // Nodes 0 and 1 are skipped: node 0's succs points into start_successors, which is freed as a
  // whole below, and node 1 gets no array.
  for (std::int32_t i = 2; i < n.node_count; ++i) FREE(n.nodes[i].succs);
  FREE(n.start_successors);
  FREE(n.nodes);
  free_lbuf(n.commands);
  free_lbuf(n.data);
  free_lbuf(n.strings);
  // Back to defaults, so that nodes is null and Prepare accepts the label again.
  n = NLDynamicNetwork{};
}

void NLDynamicLabels::Prepare(std::int32_t k, std::int32_t items) {
  NLDynamicNetwork &n = networks_[k];
  if (n.nodes != nullptr) report_fatal_error("NLDynamicLabels::Prepare", "Label %d is not empty!\n", k);
  n.node_count = items + 2;
  n.nodes = static_cast<NLNode *>(CALLOC(static_cast<std::size_t>(n.node_count), sizeof(NLNode), kNLDynamicAccount));
  n.nodes[0].flags = kNLNullNodeFlag;
  n.nodes[1].flags = kNLNullNodeFlag | kNLFinalNodeFlag;
  n.capacity = items;
  if (items > 0)
    n.start_successors =
        static_cast<std::int32_t *>(MALLOC(static_cast<std::size_t>(items), sizeof(std::int32_t), kNLDynamicAccount));
  // Starts one past the end, and Link steps back before each store: with 3 items, linking nodes 2,
  // 3, 4 leaves the successors reading 4, 3, 2.
  n.nodes[0].succs = n.start_successors != nullptr ? n.start_successors + items : nullptr;
  n.commands = NewPool();
  n.data = NewPool();
  n.strings = NewPool();
}

// To be called once per node after Prepare, since each call allocates a new successor array.
void NLDynamicLabels::SetWordNode(std::int32_t k, std::int32_t node, std::int32_t word) {
  NLNode &n = networks_[k].nodes[node];
  n.flags = kNLWordNodeFlag;
  n.label = word;
  n.succs = static_cast<std::int32_t *>(MALLOC(1, sizeof(std::int32_t), kNLDynamicAccount));
  n.succs[0] = 1;
  n.succ_count = 1;
}

void NLDynamicLabels::Link(std::int32_t k, std::int32_t node) {
  NLDynamicNetwork &n = networks_[k];
  NLNode &start = n.nodes[0];
  if (start.succ_count >= n.capacity) report_fatal_error("NLDynamicLabels::Link", "No room for node %d!\n", node);
  --start.succs;
  *start.succs = node;
  ++start.succ_count;
}

std::int32_t NLDynamicLabels::WordNumber(const char *text) const {
  auto found = numbers_.find(text);
  return found != numbers_.end() ? found->second : 0;
}

std::int32_t NLDynamicLabels::AddWord(const char *text) {
  std::int32_t number = WordNumber(text);
  if (number != 0) return number;
  const char *copy = strdup_in_lbuf(word_texts_, text);
  if (words_.size() == words_.capacity()) words_.reserve(words_.size() + kWordGrowth);
  // With W = 5000 the first word gets 5000 and the next 5001. W must be above 0, because
  // WordNumber uses 0 for an unknown word.
  number = compiled_word_count_ + static_cast<std::int32_t>(words_.size());
  words_.push_back(copy);
  // The key views the pool's copy, not the caller's text, so it stays valid as long as word_texts_
  // does.
  numbers_.emplace(copy, number);
  return number;
}
