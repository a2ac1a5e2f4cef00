/*
 * Checks how a set of node arrays is filled, searched and torn down. Arrays are made on their own
 * and handed to AddNodeArray; from then on the set releases them, so the tests do not free them.
 * Adding can enlarge the pointer table and must also keep the name index right once a first lookup
 * has built it. Sets whose arrays share one store of nodes need special care on destruction, and
 * the destructor also warns about constraint pointers that are still set.
 */
#include "lexicon/networks/nodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/symbol_table.h"
#include "support/capture.h"

using mivra_test::OutputCapture;

namespace {

// prefix + number (written so that no compiler sees a one-letter literal grown in place).
std::string Numbered(const char *prefix, int i) {
  std::string text = prefix;
  text += std::to_string(i);
  return text;
}

// Makes an array of n nodes that runs from node 0 to node n - 1; with the default of one node both
// ends are node 0. The caller has to hand the result to a set, or it leaks.
NODE_ARRAY *Array(const std::string &name, int n = 1) { return NaNodeArrayNew(name.c_str(), n, 0, n - 1, 0); }

TEST(NodeSets, FullConstructionStartsEmpty) {
  SYMBOL_TABLE *words = make_symbol_table("word symbols", 4);
  SYMBOL_TABLE *models = make_symbol_table("model symbols", 4);
  DynamicNodes set("COMPILED-NODE-ARRAYS", 4, words, models);
  EXPECT_EQ(set.valid, 1);
  EXPECT_STREQ(set.name, "COMPILED-NODE-ARRAYS");
  // The set keeps the very tables it was given rather than copies.
  EXPECT_EQ(set.word_symbols, words);
  EXPECT_EQ(set.model_symbols, models);
  EXPECT_EQ(set.num_arrays, 0);
  EXPECT_EQ(set.max_arrays, 4);
  EXPECT_EQ(set.shared, 0);
  EXPECT_EQ(set.prepared, 0);
  EXPECT_EQ(set.constraints, nullptr);
  for (std::intptr_t word : set.engine_words) EXPECT_EQ(word, 0);
  EXPECT_EQ(set.HasDynamicGrammars(), 0);
}

// A full table grows by its own size, but by at most 1024 and at least 1. So 3 becomes 6, 2048
// becomes 3072, and a table of 0 goes through 1 and 2 to 4 for three arrays.
TEST(NodeSets, CapacityDoublesThenGrowsBy1024) {
  struct Case {
    int capacity;
    int adds;
    int grown;
  } cases[] = {{1, 2, 2}, {3, 4, 6}, {1024, 1025, 2048}, {2048, 2049, 3072}, {0, 1, 1}, {0, 3, 4}};
  for (const Case &c : cases) {
    DynamicNodes set("set", c.capacity, nullptr, nullptr);
    for (int i = 0; i < c.adds; ++i) ASSERT_EQ(set.AddNodeArray(Array(Numbered("a", i))), 1);
    EXPECT_EQ(set.num_arrays, c.adds);
    EXPECT_EQ(set.max_arrays, c.grown) << c.capacity << " " << c.adds;
    EXPECT_STREQ(set.arrays[c.adds - 1]->name, Numbered("a", c.adds - 1).c_str());
  }
}

TEST(NodeSets, LookupIsBuiltLazilyAndKeptCurrent) {
  DynamicNodes set("set", 2, nullptr, nullptr);
  NODE_ARRAY *first = Array(".main");
  // An array without a name is allowed in a set, and building the name index has to cope with it.
  NODE_ARRAY *unnamed = NaNodeArrayNew(nullptr, 1, 0, 0, 0);
  set.AddNodeArray(first);
  set.AddNodeArray(unnamed);
  EXPECT_EQ(set.name_index, nullptr);
  EXPECT_EQ(set.FindNodeArray(".main"), first);
  ASSERT_NE(set.name_index, nullptr);
  EXPECT_EQ(set.FindNodeArray("digits"), nullptr);
  NODE_ARRAY *later = Array("digits");
  // The index exists by now, so the add itself must enter the new name; otherwise the next lookup
  // would miss it.
  set.AddNodeArray(later);
  EXPECT_EQ(set.FindNodeArray("digits"), later);
  EXPECT_EQ(set.FindNodeArray(".main"), first);
  OutputCapture capture;
  EXPECT_EQ(set.FindNodeArray(nullptr), nullptr);
  EXPECT_EQ(set.AddNodeArray(nullptr), 0);
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(), (std::vector<std::string>{
                                    "NON-FATAL ERROR: Nodes::FindNodeArray: received NULL node-array name.",
                                    "NON-FATAL ERROR: Nodes::AddNodeArray: NULL node array was input.",
                                }));
  EXPECT_EQ(set.num_arrays, 3);
}

TEST(NodeSets, SharedStoreIsFreedOnce) {
  // Three arrays over one store of node records, each with successor lists: AddressSanitizer
  // reports a double free or a leak if the store is released more or less than once.
  auto *set = new StaticNodes("shared", 1, 1, nullptr, make_symbol_table("w", 1), make_symbol_table("m", 1));
  NODE_ARRAY *first = Array("first", 3);
  for (int i = 0; i < 3; ++i) {
    first->nodes[i].num_succs = 1;
    first->nodes[i].succs = static_cast<SUCC *>(MALLOC(1, sizeof(SUCC), "node arrays"));
    first->nodes[i].succs[0] = NaMakeSucc(static_cast<std::uint32_t>((i + 1) % 3), 0);
  }
  ASSERT_EQ(set->AddNodeArray(first), 1);
  for (const char *name : {"second", "third"}) {
    // The array is created with 0 nodes because its node pointer is replaced on the next line, and
    // a store of its own would be lost there.
    NODE_ARRAY *array = NaNodeArrayNew(name, 0, 1, 2, 0);
    array->nodes = first->nodes;
    array->num_nodes = first->num_nodes;
    array->max_nodes = first->max_nodes;
    ASSERT_EQ(set->AddNodeArray(array), 1);
    EXPECT_EQ(array->shared, 1);
  }
  EXPECT_EQ(first->shared, 1);
  EXPECT_EQ(set->arrays[2]->nodes, first->nodes);
  // Deleting through the base pointer needs a virtual destructor to reach the cleanup of the
  // derived class.
  Nodes *base = set;
  delete base;
}

TEST(NodeSets, LabelsAndLeakWarnings) {
  auto *labels = NewDynamicGrammarLabels();
  labels->Append(STRDUP("NAMES"));
  StaticNodes with_labels("static", 1, 0, labels, nullptr, nullptr);
  EXPECT_EQ(with_labels.HasDynamicGrammars(), 1);
  EXPECT_EQ(with_labels.labels, labels);
  // Passing no label list gives the set an empty one of its own, so labels can be used without a
  // null check.
  StaticNodes without("static", 1, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(without.labels, nullptr);
  EXPECT_EQ(without.HasDynamicGrammars(), 0);
  EXPECT_EQ(without.encrypted, 0);

  int phonological = 0;
  auto *set = new DynamicNodes("d", 1, nullptr, nullptr);
  set->phonological_constraints = &phonological;
  // Both pointers lead to a local int, not to heap memory. The destructor may therefore only test
  // and report them; freeing or following them would be an error.
  set->constraints = reinterpret_cast<CONSTRAINTS_BITARRAYS *>(&phonological);
  OutputCapture capture;
  delete set;
  capture.Stop();
  EXPECT_EQ(capture.ErrLines(),
            (std::vector<std::string>{
                "WARNING: Nodes destructor: MEMORY LEAK: non-NULL phonological constraints pointer found.",
                "WARNING: Nodes destructor: MEMORY LEAK: non-NULL constraints bitarrays pointer found.",
            }));
}

}  // namespace
