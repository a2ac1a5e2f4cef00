/*
 * Builds small node arrays from compact tables, runs the word boundary analysis over them and
 * compares the nodes it marks with a hand-written set of indices. Each table row becomes a real
 * NODE_ARRAY through Build, passes the link check, is analysed in place and is read back by
 * Marked. The second test feeds the link check alone with broken and valid arrays. Successors and
 * static links are both plain node indices, so inserting a node into a case means renumbering
 * them.
 */
#include "recognizer/grammar/word_boundary_analysis.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/node_preparation.h"
#include "utilities/memory.h"

namespace {

// D contains the link bit as well, so a test of NODE_LINK alone matches static and dynamic links
// alike. Flags of 0 stand for a node with neither a word boundary nor a special role.
constexpr std::uint16_t N = NODE_NULL, E = NODE_WORD_INITIAL, W = NODE_WORD_FINAL, P = NODE_PAUSE, L = NODE_LINK,
                        D = NODE_LINK | NODE_DYNAMIC_SLOT;

struct NodeSpec {
  std::uint16_t flags;
  std::vector<int> succs;
  // Complementing keeps dynamic labels negative and so apart from node indices: label 0 is stored
  // as -1, label 3 as -4.
  int word = 0;  // the target of a static link, ~label of a dynamic one
};

struct Case {
  const char *what;
  std::vector<NodeSpec> nodes;  // node 0 is the initial node, the last the final one
  std::set<int> marked;
};

// Indices are copied without a range check, which lets the unsound cases be built too. The caller
// must release the array with NaNodeArrayDelete.
NODE_ARRAY *Build(const std::vector<NodeSpec> &specs) {
  const int n = static_cast<int>(specs.size());
  NODE_ARRAY *array = NaNodeArrayNew("case", n, 0, n - 1, 0);
  // Marked and the flag comparison loop up to num_nodes, so it has to equal the number of specs.
  array->num_nodes = n;
  for (int i = 0; i < n; ++i) {
    NODE &node = array->nodes[i];
    node.flags = specs[i].flags;
    node.word = specs[i].word;
    node.num_succs = static_cast<std::uint16_t>(specs[i].succs.size());
    if (node.num_succs > 0) {
      node.succs = static_cast<SUCC *>(CALLOC(node.num_succs, sizeof(SUCC), "node arrays"));
      for (int k = 0; k < node.num_succs; ++k) node.succs[k] = NaMakeSucc(static_cast<std::uint32_t>(specs[i].succs[k]), 0);
    }
  }
  return array;
}

std::set<int> Marked(const NODE_ARRAY *array) {
  std::set<int> marked;
  for (int i = 0; i < array->num_nodes; ++i)
    if ((array->nodes[i].flags & NODE_MEETING) != 0) marked.insert(i);
  return marked;
}

// The initial node stands for every context the grammar may be entered from, so the word
// beginnings right after it are always marked.
const Case kCases[] = {
    {"no constrained-entry nodes",
     {{N, {1, 2}}, {0, {3}}, {W, {4}}, {0, {4}}, {N, {}}},
     {}},
    {"an entry reached from two different word ends",
     {{N, {1, 3}}, {E, {2}}, {W, {5}}, {E, {4}}, {W, {5}}, {E, {6}}, {W, {7}}, {N, {}}},
     {1, 3, 5}},
    {"an entry reached through null nodes from one word end",
     {{N, {1}}, {E, {2}}, {W, {3}}, {N, {4}}, {N, {5}}, {E, {6}}, {W, {7}}, {N, {}}},
     {1}},
    {"a pause passes on the context of the word before it",
     {{N, {1}}, {E, {2}}, {W, {3}}, {E | W | P, {4}}, {E, {5}}, {W, {6}}, {N, {}}},
     {1}},
    {"a one-phone word entered after another word is a second context",
     {{N, {1}}, {E, {2}}, {W, {3}}, {E | W, {4}}, {E, {5}}, {W, {6}}, {N, {}}},
     {1, 3, 4}},
    {"equivalent entries meeting in one node",
     {{N, {1, 2}}, {E, {3}}, {E, {3}}, {0, {4}}, {W, {5}}, {N, {}}},
     {1, 2}},
    {"a static label naming an entry makes it differ from one entered directly",
     {{N, {1, 5}}, {E, {3}}, {E, {3}}, {0, {4}}, {W, {6}}, {L, {6}, 2}, {N, {}}},
     {1, 2, 3}},
    {"the successors of a dynamic label",
     {{N, {1}}, {E, {2}}, {W, {3}}, {D, {4}, ~0}, {E, {5}}, {W, {6}}, {N, {}}},
     {1, 4}},
};

TEST(WordBoundaryAnalysis, MarksTheNodesWherePathsOfDifferentContextsMeet) {
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    NODE_ARRAY *array = Build(c.nodes);
    // Checked before the analysis, since a failed ASSERT leaves the test and no array with a bad
    // link gets analysed.
    ASSERT_EQ(GpNodeArrayLinksAreSound(array), 1);
    GpAnalyseWordBoundaries(array);
    // With two word ends, node 5 follows both 2 and 4, hence {1, 3, 5}. In the static label case
    // node 3 is marked because 1 is entered directly but 2 also through link 5.
    EXPECT_EQ(Marked(array), c.marked);
    // Nothing else is touched.
    for (int i = 0; i < array->num_nodes; ++i)
      EXPECT_EQ(array->nodes[i].flags & ~NODE_MEETING, c.nodes[i].flags) << i;
    NaNodeArrayDelete(array, 1);
  }
}

TEST(WordBoundaryAnalysis, LinksOutsideTheArrayOrInACycleAreUnsound) {
  // In turn: a successor index 5 among two nodes, a link to 7 among two nodes, links 1 and 2
  // naming each other, and a link naming itself.
  const std::vector<std::vector<NodeSpec>> unsound = {
      {{N, {5}}, {N, {}}},
      {{N, {1}}, {L, {}, 7}},
      {{N, {1}}, {L, {2}, 2}, {L, {}, 1}},
      {{L, {}, 0}},
  };
  for (const auto &specs : unsound) {
    NODE_ARRAY *array = Build(specs);
    EXPECT_EQ(GpNodeArrayLinksAreSound(array), 0);
    NaNodeArrayDelete(array, 1);
  }
  // A chain of links that ends in an ordinary node is fine, and so is a dynamic label.
  NODE_ARRAY *chain = Build({{N, {1}}, {L, {4}, 2}, {L, {}, 3}, {E, {4}}, {D, {}, ~3}});
  EXPECT_EQ(GpNodeArrayLinksAreSound(chain), 1);
  NaNodeArrayDelete(chain, 1);
}

}  // namespace
