#pragma once
// NODE_ARRAY: one compiled grammar network, a flat array of NODE records whose successors are
// packed 32-bit words. The engine walks these frame by frame; the compiler builds and rewrites
// them; the node-array file reader fills them. Allocations are charged to "node arrays", except
// successor lists made while copying, which go to "node array assembly".

#include <cstdint>

#include "lexicon/networks/node_flags.h"
#include "utilities/logprob.h"

struct SYMBOL_TABLE;

// One successor: bits 0-22 the target node index in the same array, bit 23 the sign of the
// weight, bits 24-31 the weight's magnitude. The weight is a ByteLog cost (positive below
// probability 1). A set sign with magnitude 0 (a negative zero) marks a zero-weight word handed
// out by SkipSingleSuccessorNode.
using SUCC = std::uint32_t;

inline constexpr int kSuccIndexBits = 23;
inline constexpr std::uint32_t kSuccIndexMask = 0x7FFFFFu;
inline constexpr std::uint32_t kSuccSignBit = 0x800000u;
// A node array has at most this many nodes.
inline constexpr int kMaxNodesPerArray = 0x800000;

inline SUCC NaMakeSucc(std::uint32_t target, ByteLog weight) {
  const std::uint32_t index = target & kSuccIndexMask;
  if (weight < 0) return index | kSuccSignBit | (static_cast<std::uint32_t>(-weight) << 24);
  return index | (static_cast<std::uint32_t>(weight) << 24);
}
inline int NaSuccIndex(SUCC succ) { return static_cast<int>(succ & kSuccIndexMask); }
inline ByteLog NaSuccWeight(SUCC succ) {
  const auto magnitude = static_cast<ByteLog>(succ >> 24);
  return (succ & kSuccSignBit) != 0 ? -magnitude : magnitude;
}

struct NODE {
  // The word symbol (0 = none); for a static link the node index where the linked network
  // starts; for a dynamic slot ~label index.
  std::int32_t word;
  // The model symbol (0 = none) until the engine prepares the set; then the engine's reference
  // to the phonetic model, which is pointer-sized.
  std::intptr_t model;
  std::uint16_t flags;
  std::uint16_t num_succs;
  SUCC *succs;                    // owned; null when num_succs is 0
  NODE_CONSTRAINTS *constraints;  // not owned by the node
  std::int32_t engine_word;       // the engine's per-node data; copied, else left alone
};

struct NODE_ARRAY {
  char *name;  // owned, may be null
  int num_nodes;
  int max_nodes;
  int assembled_nodes;  // the node count at creation, kept in step while a network is assembled
  int initial;          // -1 while not set
  int final;            // -1 while not set
  NODE *nodes;
  int shared;  // 1 when the records are the first array's of the set
};

// Zeroed records; null for n < 1 (with a warning).
NODE *NaCreateArrayOfNodeStructs(int n);
NODE_ARRAY *NaNodeArrayNew(const char *name, int n, int initial, int final, int shared);
void NaNodeArrayDelete(NODE_ARRAY *array, int free_nodes);
void NaNodeDelete(NODE *node, int keep_record);
int NaNodeCopy(NODE *destination, const NODE *source, int offset);
NODE_ARRAY *NaNodeArrayCopy(const NODE_ARRAY *array);
int NaNodeArrayResize(NODE_ARRAY *array, int new_max);
const char *NaGetNodeWord(const NODE *node, const SYMBOL_TABLE *word_symbols);
// 1 when some null node starts a loop of null nodes with probability above 1 (or a chain of null
// nodes deeper than 1000).
int NaFindNullLoops(const NODE_ARRAY *array);
int NaZeroSuccessorWeights(NODE_ARRAY *array);
int NaSortNodeSuccsByProbability(NODE *node);
int NaSortNodeArraySuccsByProbability(NODE_ARRAY *array);
int NaNodeIsInNodeArray(const NODE *node, const NODE_ARRAY *array);
int NaNodeCanBeSkipped(const NODE *node, int no_skip);
// The node's only successor as a word (a zero weight marked by a negative zero) when the node
// can be skipped; else `word` unchanged.
SUCC SkipSingleSuccessorNode(const NODE *node, SUCC word, int no_skip);

// A zeroed constraint record, charged to "constraints data"; and the release of the records of
// the first `count` nodes (their pointers cleared), for the owner that attached them.
NODE_CONSTRAINTS *NaNewNodeConstraints();
void NaFreeNodeConstraints(NODE *nodes, int count);
