/*
 * Creates, copies, resizes, checks, sorts and frees networks held as flat blocks of node records.
 * Links between nodes are indices packed with a weight, not pointers, so a block can move or be
 * copied without its links being rewritten. A node owns its successor list but not its constraint
 * record: whoever attached the records releases them with NaFreeNodeConstraints before the nodes
 * are deleted. The sorting, null-loop and weight functions work on the packed words in place and
 * visit num_nodes records, while deletion covers max_nodes.
 */
#include "lexicon/networks/node_array.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "lexicon/networks/symbol_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "node arrays";
constexpr const char *kCopyAccount = "node array assembly";
constexpr const char *kConstraintsAccount = "constraints data";
constexpr int kNullLoopStackLimit = 1000;

const char *Printable(const char *name) { return name != nullptr ? name : "null name"; }

// Depth-first walk over the null successors of `start`; 1 at the first loop whose accumulated
// weight is negative (probability above 1) or when the stack would pass its limit.
int NullLoopFromNode(const NODE_ARRAY *array, int start) {
  struct Frame {
    int node;
    int weight;  // accumulated from the start
    int next;    // the next successor position to try
  };
  // An explicit stack replaces recursion, so the depth can be limited and reported. on_stack
  // mirrors it by node index, which makes the loop test a single lookup.
  std::vector<Frame> stack;
  std::vector<char> on_stack(static_cast<std::size_t>(array->num_nodes), 0);
  stack.push_back({start, 0, 0});
  on_stack[static_cast<std::size_t>(start)] = 1;
  while (!stack.empty()) {
    Frame &top = stack.back();
    const NODE &node = array->nodes[top.node];
    if (top.next >= node.num_succs) {
      // Only nodes on the current path stay marked. Once left, a node may be entered again by
      // another path that brings a different weight.
      on_stack[static_cast<std::size_t>(top.node)] = 0;
      stack.pop_back();
      continue;
    }
    // The position is advanced here, and the weight read below, before the push: push_back may
    // move the frames and leave top dangling.
    const SUCC succ = node.succs[top.next++];
    const int target = NaSuccIndex(succ);
    // A target that is not a null node ends the path, because the loops sought consist of null
    // nodes alone.
    if (target >= array->num_nodes || (array->nodes[target].flags & NODE_NULL) == 0) continue;
    const int weight = top.weight + NaSuccWeight(succ);
    if (on_stack[static_cast<std::size_t>(target)]) {
      // The weight is summed from the start, so it is the loop's own cost when target is the
      // start: 5 out and -8 back give -3, which is reported. NaFindNullLoops begins a walk at each
      // null node, so loops are also tried from their own members.
      if (weight < 0) {
        report_nonfatal_error("NullLoopFromNode", "Null loop with > 1.0 probability found starting at node %i\n",
                              target);
        return 1;
      }
      continue;
    }
    if (stack.size() >= static_cast<std::size_t>(kNullLoopStackLimit)) {
      report_nonfatal_error("NullLoopFromNode", "Stack overflow\n");
      return 1;
    }
    on_stack[static_cast<std::size_t>(target)] = 1;
    stack.push_back({target, weight, 0});
  }
  return 0;
}

// Orders by lower cost, that is higher probability, first. Equal weights fall back to the target
// index, which makes the result repeatable although std::sort is not stable.
bool SuccBefore(SUCC a, SUCC b) {
  const ByteLog wa = NaSuccWeight(a), wb = NaSuccWeight(b);
  if (wa != wb) return wa < wb;
  return NaSuccIndex(a) < NaSuccIndex(b);
}

}  // namespace

NODE *NaCreateArrayOfNodeStructs(int n) {
  if (n < 1) {
    report_warning("NaCreateArrayOfNodeStructs", "You requested an array of length %d; returning NULL.\n", n);
    return nullptr;
  }
  auto *nodes = static_cast<NODE *>(CALLOC(static_cast<std::size_t>(n), sizeof(NODE), kAccount));
  if (nodes == nullptr) {
    report_nonfatal_error("NaCreateArrayOfNodeStructs", "Couldn't allocate array of %d node structures.\n", n);
  }
  return nodes;
}

NODE_ARRAY *NaNodeArrayNew(const char *name, int n, int initial, int final, int shared) {
  auto *array = static_cast<NODE_ARRAY *>(CALLOC(1, sizeof(NODE_ARRAY), kAccount));
  if (array == nullptr) {
    report_nonfatal_error("NaNodeArrayNew", "Couldn't allocate node array.\n");
    return nullptr;
  }
  if (name != nullptr) {
    const std::size_t length = std::strlen(name) + 1;
    array->name = static_cast<char *>(MALLOC(length, 1, kAccount));
    std::memcpy(array->name, name, length);
  }
  // A negative n is treated as 0 and gives an array without a node block, which NaNodeArrayResize
  // can supply later.
  const int count = n > 0 ? n : 0;
  array->num_nodes = array->max_nodes = array->assembled_nodes = count;
  array->initial = initial;
  array->final = final;
  array->shared = shared;
  if (count > 0) {
    array->nodes = NaCreateArrayOfNodeStructs(count);
    if (array->nodes == nullptr) {
      report_nonfatal_error("NaNodeArrayNew", "Couldn't allocate array of nodes for node array %s\n",
                            Printable(name));
      // There are no node records to free yet, so only the name and the header go.
      NaNodeArrayDelete(array, 0);
      return nullptr;
    }
  }
  return array;
}

void NaNodeArrayDelete(NODE_ARRAY *array, int free_nodes) {
  if (array == nullptr) return;
  FREE(array->name);
  if (free_nodes && array->nodes != nullptr) {
    // The loop runs to max_nodes, not num_nodes, so lists held by spare records are freed too.
    // With free_nodes 0 the block is left alone, as is needed when another array uses the same
    // records.
    for (int i = 0; i < array->max_nodes; ++i) NaNodeDelete(&array->nodes[i], 1);
    FREE(array->nodes);
  }
  FREE(array);
}

// Pass keep_record 1 for a record inside an array block, which is not an allocation of its own.
// The constraint record is not released here, only reported.
void NaNodeDelete(NODE *node, int keep_record) {
  if (node == nullptr) {
    report_nonfatal_error("NaNodeDelete", "NULL NODE was input.\n");
    return;
  }
  FREE(node->succs);
  node->succs = nullptr;
  node->num_succs = 0;
  if (node->constraints != nullptr) {
    report_warning("NaNodeDelete", "MEMORY LEAK: non-NULL constraints pointer found.\n");
  }
  if (!keep_record) FREE(node);
}

int NaNodeCopy(NODE *destination, const NODE *source, int offset) {
  *destination = *source;
  // The struct copy has made both nodes point to one list. Clearing the pointer before any return
  // keeps a later delete of the copy from freeing the source's list.
  destination->succs = nullptr;
  if (source->num_succs == 0 || source->succs == nullptr) {
    destination->num_succs = 0;
    return 1;
  }
  auto *succs = static_cast<SUCC *>(MALLOC(source->num_succs, sizeof(SUCC), kCopyAccount));
  if (succs == nullptr) {
    report_nonfatal_error("NaNodeCopy", "Couldn't allocate succ list!");
    return 0;
  }
  for (int i = 0; i < source->num_succs; ++i) {
    const SUCC succ = source->succs[i];
    // The offset moves targets when nodes are placed further along in a larger array: target 5
    // with offset 100 becomes 105. Repacking turns a negative zero weight into a plain zero.
    const auto index = static_cast<std::uint32_t>(NaSuccIndex(succ)) + static_cast<std::uint32_t>(offset);
    succs[i] = NaMakeSucc(index, NaSuccWeight(succ));
  }
  destination->succs = succs;
  return 1;
}

NODE_ARRAY *NaNodeArrayCopy(const NODE_ARRAY *array) {
  if (array == nullptr) return nullptr;
  NODE_ARRAY *copy = NaNodeArrayNew(array->name, array->num_nodes, array->initial, array->final, array->shared);
  if (copy == nullptr) return nullptr;
  for (int i = 0; i < array->num_nodes; ++i) {
    if (!NaNodeCopy(&copy->nodes[i], &array->nodes[i], 0)) {
      // The copied nodes carry the source's constraint pointers. They are cleared first so that
      // deleting the partial copy does not warn about records that the source still uses.
      for (int k = 0; k < i; ++k) copy->nodes[k].constraints = nullptr;
      NaNodeArrayDelete(copy, 1);
      return nullptr;
    }
  }
  return copy;
}

// Changes the room, not the contents: num_nodes stays as it is, and successor lists of records cut
// off by shrinking are not freed, so the caller must settle both beforehand.
int NaNodeArrayResize(NODE_ARRAY *array, int new_max) {
  if (array == nullptr) {
    report_nonfatal_error("NaNodeArrayResize", "Input node array is NULL.\n");
    return 0;
  }
  if (new_max < 0) {
    report_nonfatal_error("NaNodeArrayResize", "Invalid new_max_nodes = %d.\n", new_max);
    return 0;
  }
  if (new_max == array->max_nodes) return 1;
  if (new_max == 0) {
    FREE(array->nodes);
    array->nodes = nullptr;
    array->max_nodes = 0;
    return 1;
  }
  const std::size_t old_bytes = sizeof(NODE) * static_cast<std::size_t>(array->max_nodes);
  auto *nodes = static_cast<NODE *>(
      array->nodes == nullptr ? CALLOC(static_cast<std::size_t>(new_max), sizeof(NODE), kAccount)
                              : REALLOC(array->nodes, sizeof(NODE) * static_cast<std::size_t>(new_max), kAccount,
                                        old_bytes));
  if (nodes == nullptr) {
    report_nonfatal_error("NaNodeArrayResize", "Couldn't resize nodes array (NODE_ARRAY %s).\n",
                          Printable(array->name));
    return 0;
  }
  // Growing from 4 to 10 zeroes the 6 new records. Deletion visits spare records as well, so their
  // pointers must be null and not leftover bytes.
  if (new_max > array->max_nodes) {
    std::memset(static_cast<void *>(nodes + array->max_nodes), 0,
                sizeof(NODE) * static_cast<std::size_t>(new_max - array->max_nodes));
  }
  array->nodes = nodes;
  array->max_nodes = new_max;
  return 1;
}

const char *NaGetNodeWord(const NODE *node, const SYMBOL_TABLE *word_symbols) {
  if (node == nullptr) {
    report_nonfatal_error("NaGetNodeWord", "NULL NODE was input.\n");
    return nullptr;
  }
  if (word_symbols == nullptr) {
    report_nonfatal_error("NaGetNodeWord", "NULL word_symbols was input.\n");
    return nullptr;
  }
  return node->word == 0 ? "NULL" : get_symbol_name(word_symbols, node->word);
}

int NaFindNullLoops(const NODE_ARRAY *array) {
  if (array == nullptr || array->nodes == nullptr) return 0;
  for (int i = 0; i < array->num_nodes; ++i) {
    if ((array->nodes[i].flags & NODE_NULL) != 0 && NullLoopFromNode(array, i)) return 1;
  }
  return 0;
}

int NaZeroSuccessorWeights(NODE_ARRAY *array) {
  if (array == nullptr || array->nodes == nullptr) return 0;
  for (int i = 0; i < array->num_nodes; ++i) {
    NODE &node = array->nodes[i];
    // Keeping the low 23 bits drops both weight and sign: 0x05000007 becomes 0x00000007.
    for (int k = 0; k < node.num_succs; ++k) node.succs[k] &= kSuccIndexMask;
  }
  return 1;
}

int NaSortNodeSuccsByProbability(NODE *node) {
  if (node == nullptr || node->num_succs < 2 || node->succs == nullptr) return 1;
  SUCC *begin = node->succs, *end = node->succs + node->num_succs;
  // This test looks at weights alone, so a list already in weight order keeps its order among
  // equals: targets 9 and 4, both of weight 3, stay put. The index rule applies only when a sort
  // is needed.
  const bool ordered = std::is_sorted(begin, end, [](SUCC a, SUCC b) { return NaSuccWeight(a) < NaSuccWeight(b); });
  if (!ordered) std::sort(begin, end, SuccBefore);
  return 1;
}

int NaSortNodeArraySuccsByProbability(NODE_ARRAY *array) {
  if (array == nullptr || array->nodes == nullptr) return 1;
  for (int i = 0; i < array->num_nodes; ++i) {
    if (!NaSortNodeSuccsByProbability(&array->nodes[i])) {
      report_info("NaSortNodeArraySuccsByProbability", "Couldn't sort succs for node #%d.\n", i);
    }
  }
  return 1;
}

int NaNodeIsInNodeArray(const NODE *node, const NODE_ARRAY *array) {
  if (node == nullptr || array == nullptr || array->nodes == nullptr) return 0;
  // The std function objects give a total order even for pointers into unrelated blocks, where the
  // built-in operators promise none.
  return std::less_equal<const NODE *>()(array->nodes, node) &&
                 std::less<const NODE *>()(node, array->nodes + array->num_nodes)
             ? 1
             : 0;
}

int NaNodeCanBeSkipped(const NODE *node, int no_skip) {
  return node != nullptr && no_skip == 0 && node->num_succs == 1 && (node->flags & NODE_NETWORK_END) == 0 ? 1 : 0;
}

SUCC SkipSingleSuccessorNode(const NODE *node, SUCC word, int no_skip) {
  if (!NaNodeCanBeSkipped(node, no_skip)) return word;
  const SUCC only = node->succs[0];
  const ByteLog weight = NaSuccWeight(only);
  if (weight != 0) return NaMakeSucc(static_cast<std::uint32_t>(NaSuccIndex(only)), weight);
  // A zero weight is marked with the sign bit, so target 5 gives 0x00800005. NaSuccWeight still
  // reads it as 0, but the word differs from a plain link to node 5.
  return static_cast<SUCC>(NaSuccIndex(only)) | kSuccSignBit;
}

NODE_CONSTRAINTS *NaNewNodeConstraints() {
  return static_cast<NODE_CONSTRAINTS *>(CALLOC(1, sizeof(NODE_CONSTRAINTS), kConstraintsAccount));
}

void NaFreeNodeConstraints(NODE *nodes, int count) {
  if (nodes == nullptr) return;
  for (int i = 0; i < count; ++i) {
    FREE(nodes[i].constraints);
    // Clearing the pointer prevents a second release and keeps NaNodeDelete from warning.
    nodes[i].constraints = nullptr;
  }
}
