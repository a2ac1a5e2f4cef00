/*
 * These tests pin down the node array code of the lexicon networks: the layout of packed successor
 * words, the making, copying, resizing and deleting of arrays, and the checks and edits done on a
 * node's successors. A successor word keeps its target in the low 23 bits, a sign in bit 23 and a
 * weight magnitude in the top 8 bits. Tests build small graphs by hand through SetSuccs, call one
 * operation, then compare fields or raw words. Where an operation reports a problem, an
 * OutputCapture surrounds the call and is stopped before its text is read, and the exact message
 * is part of the expectation.
 */
#include "lexicon/networks/node_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/networks/symbol_table.h"
#include "support/capture.h"
#include "utilities/memory.h"

using mivra_test::OutputCapture;

namespace {

// Gives the node its own successor list.
void SetSuccs(NODE &node, const std::vector<SUCC> &succs) {
  // The old list is released first, so the node must arrive either zeroed or holding a list from
  // the same allocator. An uninitialised pointer here would be passed to FREE.
  FREE(node.succs);
  node.succs = nullptr;
  // The count field has 16 bits, so a list of more than 65535 successors would be cut short in the
  // count.
  node.num_succs = static_cast<std::uint16_t>(succs.size());
  // An empty list is stored as a null pointer with count 0, the same state a new array gives its
  // nodes.
  if (succs.empty()) return;
  node.succs = static_cast<SUCC *>(MALLOC(succs.size(), sizeof(SUCC), "node arrays"));
  for (std::size_t i = 0; i < succs.size(); ++i) node.succs[i] = succs[i];
}

// For target 5 and weight -3 the word is 3 << 24, plus the sign bit 0x00800000, plus 5, which
// gives 0x03800005. Weights therefore run from -255 to 255, since sign and magnitude are held
// apart.
TEST(NodeArray, SuccessorWordsPackIndexSignAndMagnitude) {
  struct Case {
    std::uint32_t target;
    ByteLog weight;
    SUCC packed;
  } cases[] = {
      {5, 0, 0x00000005u},          {5, 7, 0x07000005u},         {5, -3, 0x03800005u},
      {0x7FFFFF, 255, 0xFF7FFFFFu}, {0, -255, 0xFF800000u},      {0x800001, 1, 0x01000001u},  // index masked
  };
  for (const Case &c : cases) {
    const SUCC s = NaMakeSucc(c.target, c.weight);
    EXPECT_EQ(s, c.packed) << c.target << " " << c.weight;
    // The mask matters just for target 0x800001: its bit 23 would otherwise land on the sign, so
    // it is dropped and index 1 comes back.
    EXPECT_EQ(NaSuccIndex(s), static_cast<int>(c.target & 0x7FFFFF));
    EXPECT_EQ(NaSuccWeight(s), c.weight);
  }
  // A negative zero reads as weight 0 but is a different word.
  EXPECT_EQ(NaSuccWeight(0x00800004u), 0);
  EXPECT_EQ(NaSuccIndex(0x00800004u), 4);
}

TEST(NodeArray, NewArrayCountsAndEmptyArray) {
  NODE_ARRAY *array = NaNodeArrayNew(".main", 3, 0, 2, 0);
  ASSERT_NE(array, nullptr);
  EXPECT_STREQ(array->name, ".main");
  EXPECT_EQ(array->num_nodes, 3);
  EXPECT_EQ(array->max_nodes, 3);
  EXPECT_EQ(array->assembled_nodes, 3);
  EXPECT_EQ(array->initial, 0);
  EXPECT_EQ(array->final, 2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(array->nodes[i].word, 0);
    EXPECT_EQ(array->nodes[i].succs, nullptr);
  }
  NaNodeArrayDelete(array, 1);

  // An array of no nodes is valid: it has a null node pointer and start and end of -1, and it can
  // still be deleted.
  NODE_ARRAY *empty = NaNodeArrayNew(nullptr, 0, -1, -1, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->name, nullptr);
  EXPECT_EQ(empty->num_nodes, 0);
  EXPECT_EQ(empty->max_nodes, 0);
  EXPECT_EQ(empty->assembled_nodes, 0);
  EXPECT_EQ(empty->nodes, nullptr);
  NaNodeArrayDelete(empty, 1);
  NaNodeArrayDelete(nullptr, 1);

  OutputCapture capture;
  EXPECT_EQ(NaCreateArrayOfNodeStructs(0), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.err(), "WARNING: NaCreateArrayOfNodeStructs: You requested an array of length 0; returning NULL.\n");
}

// The third argument is added to each target, as needed when nodes are appended behind others.
// Each word is unpacked and packed again, which is why a sum past 23 bits wraps and a negative
// zero loses its sign bit.
TEST(NodeArray, CopyOffsetsMasksAndNormalisesSuccessors) {
  NODE_CONSTRAINTS record{{1, 2, 3, 4, 5, 6}};
  NODE source{};
  source.word = 9;
  source.model = 4;
  source.flags = NODE_WORD_FINAL;
  source.engine_word = -1;
  source.constraints = &record;
  SetSuccs(source, {NaMakeSucc(0x7FFFFF, 3), 0x00800002u, NaMakeSucc(10, -4)});
  NODE copy{};
  ASSERT_EQ(NaNodeCopy(&copy, &source, 1), 1);
  EXPECT_EQ(copy.word, 9);
  EXPECT_EQ(copy.model, 4);
  EXPECT_EQ(copy.flags, NODE_WORD_FINAL);
  EXPECT_EQ(copy.engine_word, -1);
  EXPECT_EQ(copy.constraints, &record);  // shared, not copied
  ASSERT_EQ(copy.num_succs, 3);
  ASSERT_NE(copy.succs, source.succs);
  EXPECT_EQ(copy.succs[0], NaMakeSucc(0, 3));   // 0x7FFFFF + 1 wraps to 0
  EXPECT_EQ(copy.succs[1], 3u);                 // the negative zero became plain 0
  EXPECT_EQ(copy.succs[2], NaMakeSucc(11, -4));
  EXPECT_EQ(source.succs[0], NaMakeSucc(0x7FFFFF, 3));  // the source is untouched
  // The record lives on the stack and is shared by both nodes. Clearing the pointers keeps
  // NaNodeDelete from warning about constraints that are still attached.
  copy.constraints = source.constraints = nullptr;
  NaNodeDelete(&copy, 1);
  NaNodeDelete(&source, 1);
}

TEST(NodeArray, ArrayCopyIsDeep) {
  NODE_ARRAY *array = NaNodeArrayNew("g", 2, 0, 1, 0);
  SetSuccs(array->nodes[0], {NaMakeSucc(1, 2)});
  array->nodes[1].word = 3;
  NODE_ARRAY *copy = NaNodeArrayCopy(array);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->name, "g");
  EXPECT_NE(copy->name, array->name);
  EXPECT_EQ(copy->num_nodes, 2);
  EXPECT_EQ(copy->final, 1);
  EXPECT_EQ(copy->nodes[1].word, 3);
  ASSERT_EQ(copy->nodes[0].num_succs, 1);
  EXPECT_NE(copy->nodes[0].succs, array->nodes[0].succs);
  // Deleting the source first proves ownership: a shared successor list would already be freed
  // when the next line reads it.
  NaNodeArrayDelete(array, 1);
  EXPECT_EQ(copy->nodes[0].succs[0], NaMakeSucc(1, 2));  // still there after the original went
  NaNodeArrayDelete(copy, 1);
}

TEST(NodeArray, ResizeKeepsRecordsAndZeroesNewOnes) {
  NODE_ARRAY *array = NaNodeArrayNew("g", 2, 0, 1, 0);
  array->nodes[1].word = 7;
  ASSERT_EQ(NaNodeArrayResize(array, 5), 1);
  EXPECT_EQ(array->max_nodes, 5);
  // Growing adds capacity only; the count of nodes in use stays at 2.
  EXPECT_EQ(array->num_nodes, 2);
  EXPECT_EQ(array->nodes[1].word, 7);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(array->nodes[i].word, 0);
  EXPECT_EQ(NaNodeArrayResize(array, 5), 1);
  OutputCapture capture;
  EXPECT_EQ(NaNodeArrayResize(array, -1), 0);
  EXPECT_EQ(NaNodeArrayResize(nullptr, 3), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: NaNodeArrayResize: Invalid new_max_nodes = -1.",
                                    "NON-FATAL ERROR: NaNodeArrayResize: Input node array is NULL.",
                                }));
  // The rejected size of -1 left the array as it was.
  EXPECT_EQ(array->max_nodes, 5);
  NaNodeArrayDelete(array, 1);
}

TEST(NodeArray, NodeWordNames) {
  SYMBOL_TABLE *words = make_symbol_table("words", 2);
  add_symbol(words, "hello");
  NODE node{};
  // Word 0 reads as the text "NULL", while index 2, for which no symbol was added, reads as an
  // empty string. A null pointer is returned just for null arguments.
  EXPECT_STREQ(NaGetNodeWord(&node, words), "NULL");
  node.word = 1;
  EXPECT_STREQ(NaGetNodeWord(&node, words), "hello");
  node.word = 2;
  EXPECT_STREQ(NaGetNodeWord(&node, words), "");
  OutputCapture capture;
  EXPECT_EQ(NaGetNodeWord(nullptr, words), nullptr);
  EXPECT_EQ(NaGetNodeWord(&node, nullptr), nullptr);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: NaGetNodeWord: NULL NODE was input.",
                                    "NON-FATAL ERROR: NaGetNodeWord: NULL word_symbols was input.",
                                }));
  free_symbol_table(words);
}

// Weights act as negative logs, so a loop gains probability when its sum is below zero. 1 + -2 =
// -1 is reported, 1 + -1 = 0 is exactly one and passes, and 3 + 2 = 5 passes. The last case has
// the sum -1 too, but node 1 lacks NODE_NULL, so the loop does not count.
TEST(NodeArray, NullLoops) {
  struct Case {
    const char *what;
    int forward, back;  // weights of 0 -> 1 and 1 -> 0
    std::uint16_t second_flags;
    int loop;
  } cases[] = {
      {"probability above one", 1, -2, NODE_NULL, 1},
      {"probability one", 1, -1, NODE_NULL, 0},
      {"probability below one", 3, 2, NODE_NULL, 0},
      {"through a real node", 1, -2, 0, 0},
  };
  for (const Case &c : cases) {
    NODE_ARRAY *array = NaNodeArrayNew("g", 2, 0, 1, 0);
    array->nodes[0].flags = NODE_NULL;
    array->nodes[1].flags = c.second_flags;
    SetSuccs(array->nodes[0], {NaMakeSucc(1, c.forward)});
    SetSuccs(array->nodes[1], {NaMakeSucc(0, c.back)});
    OutputCapture capture;
    EXPECT_EQ(NaFindNullLoops(array), c.loop) << c.what;
    capture.Stop();
    EXPECT_EQ(capture.err(), c.loop ? "NON-FATAL ERROR: NullLoopFromNode: Null loop with > 1.0 probability found "
                                      "starting at node 0\n"
                                    : "")
        << c.what;
    NaNodeArrayDelete(array, 1);
  }
}

// A straight chain has no loop, yet 1001 null nodes give the result 1, because running out of
// search depth is reported like a loop. 1000 nodes still fit.
TEST(NodeArray, DeepNullChainsOverflowTheStack) {
  for (int length : {1000, 1001}) {
    NODE_ARRAY *array = NaNodeArrayNew("chain", length, 0, length - 1, 0);
    for (int i = 0; i < length; ++i) {
      array->nodes[i].flags = NODE_NULL;
      if (i + 1 < length) SetSuccs(array->nodes[i], {NaMakeSucc(static_cast<std::uint32_t>(i + 1), 0)});
    }
    OutputCapture capture;
    const int loop = NaFindNullLoops(array);
    capture.Stop();
    EXPECT_EQ(loop, length > 1000 ? 1 : 0) << length;
    EXPECT_EQ(capture.err(), length > 1000 ? "NON-FATAL ERROR: NullLoopFromNode: Stack overflow\n" : "") << length;
    NaNodeArrayDelete(array, 1);
  }
}

// Weights compare as signed values, not as raw words: weight -1 to target 2 packs to 0x01800002,
// which is larger than the plain 3 of weight 0, yet it must come first. Targets break ties only
// when a sort is needed at all.
TEST(NodeArray, SuccessorsSortByWeightThenTarget) {
  struct Case {
    std::vector<SUCC> in, out;
  } cases[] = {
      {{NaMakeSucc(1, 5), NaMakeSucc(9, 2), NaMakeSucc(4, 2)}, {NaMakeSucc(4, 2), NaMakeSucc(9, 2), NaMakeSucc(1, 5)}},
      {{NaMakeSucc(3, 0), NaMakeSucc(2, -1)}, {NaMakeSucc(2, -1), NaMakeSucc(3, 0)}},
      // Already in weight order: left as it is, targets and all.
      {{NaMakeSucc(9, 1), NaMakeSucc(2, 1), NaMakeSucc(5, 6)}, {NaMakeSucc(9, 1), NaMakeSucc(2, 1), NaMakeSucc(5, 6)}},
      {{}, {}},
  };
  for (const Case &c : cases) {
    NODE node{};
    SetSuccs(node, c.in);
    EXPECT_EQ(NaSortNodeSuccsByProbability(&node), 1);
    // For the empty case both pointers are null, which makes a valid empty range.
    EXPECT_EQ(std::vector<SUCC>(node.succs, node.succs + node.num_succs), c.out);
    NaNodeDelete(&node, 1);
  }
}

TEST(NodeArray, ZeroingWeightsKeepsTargets) {
  NODE_ARRAY *array = NaNodeArrayNew("g", 2, 0, 1, 0);
  // The third word is a negative zero. It must come out as plain 1, so the sign bit is cleared
  // along with the magnitude.
  SetSuccs(array->nodes[0], {NaMakeSucc(1, -7), NaMakeSucc(0, 200), 0x00800001u});
  EXPECT_EQ(NaZeroSuccessorWeights(array), 1);
  EXPECT_EQ(std::vector<SUCC>(array->nodes[0].succs, array->nodes[0].succs + 3), (std::vector<SUCC>{1, 0, 1}));
  EXPECT_EQ(NaZeroSuccessorWeights(nullptr), 0);
  NaNodeArrayDelete(array, 1);
}

TEST(NodeArray, MembershipAndSkipping) {
  NODE_ARRAY *array = NaNodeArrayNew("g", 3, 0, 2, 0);
  // Membership follows num_nodes, not max_nodes, so a pointer inside the allocation can still be
  // outside the array.
  array->num_nodes = 2;  // the third record is allocated but not in use
  EXPECT_EQ(NaNodeIsInNodeArray(&array->nodes[0], array), 1);
  EXPECT_EQ(NaNodeIsInNodeArray(&array->nodes[1], array), 1);
  EXPECT_EQ(NaNodeIsInNodeArray(&array->nodes[2], array), 0);
  NODE outside{};
  EXPECT_EQ(NaNodeIsInNodeArray(&outside, array), 0);

  struct Case {
    const char *what;
    std::vector<SUCC> succs;
    std::uint16_t flags;
    int no_skip;
    // 12345 is the fallback word passed in, returned unchanged when the node cannot be skipped; no
    // case has it as a real successor. A skipped successor of weight 0 comes back as a negative
    // zero, 0x00800006 for target 6, which tells it apart from an ordinary word while still
    // reading as weight 0.
    SUCC result;
  } cases[] = {
      {"one weighted successor", {NaMakeSucc(6, -2)}, 0, 0, NaMakeSucc(6, -2)},
      {"one certain successor", {NaMakeSucc(6, 0)}, 0, 0, 0x00800006u},
      {"two successors", {NaMakeSucc(6, 0), NaMakeSucc(7, 1)}, 0, 0, 12345u},
      {"network end", {NaMakeSucc(6, 0)}, NODE_NETWORK_END, 0, 12345u},
      {"no skip", {NaMakeSucc(6, 0)}, 0, 1, 12345u},
      {"no successor", {}, 0, 0, 12345u},
  };
  for (const Case &c : cases) {
    NODE node{};
    node.flags = c.flags;
    SetSuccs(node, c.succs);
    EXPECT_EQ(NaNodeCanBeSkipped(&node, c.no_skip), c.result != 12345u ? 1 : 0) << c.what;
    EXPECT_EQ(SkipSingleSuccessorNode(&node, 12345u, c.no_skip), c.result) << c.what;
    NaNodeDelete(&node, 1);
  }
  NaNodeArrayDelete(array, 1);
}

TEST(NodeArray, DeletingANodeWithConstraintsWarns) {
  // This node is on the heap and is deleted with flag 0, while the tests with nodes on the stack
  // pass 1.
  NODE *node = static_cast<NODE *>(CALLOC(1, sizeof(NODE), "node arrays"));
  NODE_CONSTRAINTS record{};
  // The record is a local variable, so the delete may warn about it but must not free it.
  node->constraints = &record;
  SetSuccs(*node, {NaMakeSucc(1, 1)});
  OutputCapture capture;
  NaNodeDelete(node, 0);
  NaNodeDelete(nullptr, 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "WARNING: NaNodeDelete: MEMORY LEAK: non-NULL constraints pointer found.",
                                    "NON-FATAL ERROR: NaNodeDelete: NULL NODE was input.",
                                }));
}

}  // namespace
