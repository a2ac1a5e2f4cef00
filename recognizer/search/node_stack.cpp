/*
 * Turns a label node and a calling context into the node to search and the stack position to
 * search it under. ProcessPush looks the pair up in the hash: a hit walks the chain of labels
 * again and leaves the stack alone, a miss walks it while pushing one entry per label, then
 * records the last position. Both paths take their single hops through GpResolveLabel.
 * GpNodeStackCreate has to succeed first, since ProcessPush goes straight to the hash.
 */
#include "recognizer/search/node_stack.h"

#include <cstdint>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "recognizer/grammar/gp_hash.h"
#include "recognizer/grammar/gp_record.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

int GpNodeStackCreate(GRAMMAR_PROCESSOR *gp) {
  FREE(gp->node_stack);
  gp->node_stack = static_cast<GpNodeStackEntry *>(
      CALLOC(kNodeStackInitialCapacity, sizeof(GpNodeStackEntry), kNodeStackAccount));
  // A failed allocation is recorded as capacity 0, so PushOntoNodeStack cannot mistake the missing
  // array for one with room.
  gp->node_stack_capacity = gp->node_stack != nullptr ? kNodeStackInitialCapacity : 0;
  gp->node_stack_top = 0;
  if (gp->unflattened_hash == nullptr)
    gp->unflattened_hash = gp_twoint_make_hashtable("unflattened gstate to active hash", kUnflattenedHashBuckets);
  return gp->node_stack != nullptr && gp->unflattened_hash != nullptr ? 1 : 0;
}

bool GpResolveLabel(const GRAMMAR_PROCESSOR *gp, NODE_ARRAY *base, int label, NODE_ARRAY **target_base,
                    int *target) {
  const NODE &node = base->nodes[label];
  NODE_ARRAY *array = base;
  int index = node.word;
  // A dynamic label stores its slot as the bitwise complement: word -3 gives ~(-3) = 2. A word of
  // 0 or more gives a negative k, which is refused below.
  if (NodeFlagsAreDynamicSlot(node.flags)) {
    // A slot at or beyond the set's capacity, or one never filled, stands for nothing.
    const int k = ~node.word;
    const DynamicNodes *dynamic = gp->dynamic_nodes;
    if (dynamic == nullptr || k < 0 || k >= dynamic->max_arrays || k >= dynamic->num_arrays) return false;
    array = dynamic->arrays[k];
    if (array == nullptr) return false;
    index = array->initial;
  }
  // Covers both kinds of label, and comes before the outputs are written, so a false result leaves
  // the caller's variables as they were.
  if (index < 0 || index >= array->num_nodes) return false;
  *target_base = array;
  *target = index;
  return true;
}

long long GpCallableNodeCount(const GRAMMAR_PROCESSOR *gp) {
  long long nodes = gp->grammar != nullptr ? gp->grammar->num_nodes : 0;
  const DynamicNodes *dynamic = gp->dynamic_nodes;
  // The same bounds and null test as in GpResolveLabel, so a slot is counted exactly when a label
  // could resolve through it.
  for (int k = 0; dynamic != nullptr && k < dynamic->num_arrays && k < dynamic->max_arrays; ++k)
    if (dynamic->arrays[k] != nullptr) nodes += dynamic->arrays[k]->num_nodes;
  return nodes;
}

int PushOntoNodeStack(GRAMMAR_PROCESSOR *gp, const NODE *node, int index, int below) {
  constexpr const char *kFunction = "PushOntoNodeStack";
  if (gp->node_stack_top >= gp->node_stack_capacity) {
    const int grown = gp->node_stack_capacity > 0 ? gp->node_stack_capacity * 2 : kNodeStackInitialCapacity;
    // The result goes into a local first: if growing fails, gp keeps its old pointer and capacity.
    auto *stack = static_cast<GpNodeStackEntry *>(
        REALLOC(gp->node_stack, sizeof(GpNodeStackEntry) * static_cast<std::size_t>(grown), kNodeStackAccount,
                sizeof(GpNodeStackEntry) * static_cast<std::size_t>(gp->node_stack_capacity)));
    if (stack == nullptr) {
      report_nonfatal_error(kFunction, "Memory allocation failed!\n");
      return -1;
    }
    gp->node_stack = stack;
    gp->node_stack_capacity = grown;
    report_info(kFunction, "*** Resized node stack to %d.\n", grown);
  }
  // A label with one plain successor returns straight into it (a successor word always has a bit
  // of 23-31 set, a node index never); any other returns through the label itself.
  const SUCC word = SkipSingleSuccessorNode(node, static_cast<SUCC>(index), gp->do_nbest);
  // Contexts are positions rather than addresses, so they stay valid when a later push moves the
  // array.
  const int position = gp->node_stack_top++;
  gp->node_stack[position].return_word = static_cast<int>(word);
  gp->node_stack[position].below = below;
  return position;
}

namespace {

// Static links never form a cycle (preparation refuses one), so a chain of labels can only come
// back to where it was through dynamic slots: one with more dynamic hops than there are slots
// does.
bool ChainGoesRound(const GRAMMAR_PROCESSOR *gp, const NODE &label, int *dynamic_hops) {
  if (!NodeFlagsAreDynamicSlot(label.flags)) return false;
  const int slots = gp->dynamic_nodes != nullptr ? gp->dynamic_nodes->max_arrays : 0;
  // With 3 slots, hops 1 to 3 pass and the 4th is refused, because some slot must then have come
  // up twice.
  if (++*dynamic_hops <= slots) return false;
  report_nonfatal_error("ProcessPush", "Dynamic grammar labels lead round in a cycle.\n");
  return true;
}

}  // namespace

int ProcessPush(GRAMMAR_PROCESSOR *gp, NODE_ARRAY **node_base, int context, int *node_index, int *new_context,
                int *pushed) {
  const int label = *node_index;
  int dynamic_hops = 0;
  NODE_ARRAY *base = *node_base;
  int index = label;
  std::intptr_t position = 0;
  *pushed = 0;
  if (gp_twoint_gethash(gp->unflattened_hash, label, context, &position)) {
    *new_context = static_cast<int>(position);
    // The hash holds just the position, so the target node is found by following the labels again,
    // with no pushes.
    do {
      if (ChainGoesRound(gp, base->nodes[index], &dynamic_hops)) return 0;
      // This chain resolved when its entry was made, so a failure now is reported, while a first
      // entry that resolves to nothing returns 0 quietly.
      if (!GpResolveLabel(gp, base, index, &base, &index)) {
        report_nonfatal_error("ProcessPush", "Should have been able to push to dynamic grammar\n");
        return 0;
      }
    } while ((base->nodes[index].flags & NODE_LINK) != 0);
  } else {
    int context_now = context;
    *pushed = 1;
    do {
      // GpResolveLabel overwrites base and index, but the push below needs the label itself to
      // work out the return word.
      NODE_ARRAY *from = base;
      const int at = index;
      if (ChainGoesRound(gp, from->nodes[at], &dynamic_hops)) return 0;
      if (!GpResolveLabel(gp, from, at, &base, &index)) return 0;
      const int entry = PushOntoNodeStack(gp, &from->nodes[at], at, context_now);
      if (entry < 0) return 0;
      // Each entry of a chain lies on the one before. From context 5 with the stack top at 20, two
      // labels in a row push 20 (below 5) and 21 (below 20); the new context is 21, and returns
      // lead back through 20 to 5.
      context_now = entry;
    } while ((base->nodes[index].flags & NODE_LINK) != 0);
    *new_context = context_now;
    if (!gp_twoint_puthash(gp->unflattened_hash, label, context, context_now)) return 0;
  }
  *node_base = base;
  *node_index = index;
  return 1;
}
