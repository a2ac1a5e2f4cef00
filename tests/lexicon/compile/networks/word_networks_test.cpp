/*
 * Checks how a pronunciation dictionary becomes one small node network for a word, and how a model
 * name is picked for a phone from its neighbours and the inventory. The first tests compare node
 * counts, flags and arcs for a single pronunciation, alternatives and the pause word. The next
 * ones call the naming functions directly, and later ones run the whole conversion with an
 * inventory, so that naming and network building are seen together. The last tests cover
 * conversions that must give no result and must report the cause on the error stream.
 */
#include "lexicon/compile/word_networks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "lexicon/compile/model_names.h"
#include "network_fixtures.h"
#include "support/capture.h"

namespace mivra_test {
namespace {

class Collected : public WordCollector {
 public:
  // Names go into a set, so the comparison with the collected names depends neither on the order
  // of the calls nor on how often one name is handed over.
  int AddWord(const char *word) override {
    names.insert(word);
    return 1;
  }
  std::set<std::string> names;
};

TEST(WordNetworks, OnePronunciationIsAChainWithoutNullNodes) {
  Lexicon lexicon({{"cat", "k ae t"}}, nullptr);
  ASSERT_NE(lexicon.networks(), nullptr);
  EXPECT_STREQ(lexicon.networks()->name, "PER-WORD-NODE-ARRAYS");
  const NODE_ARRAY *cat = lexicon.networks()->FindNodeArray("cat");
  ASSERT_NE(cat, nullptr);
  ASSERT_EQ(cat->num_nodes, 3);
  EXPECT_EQ(cat->initial, 0);
  EXPECT_EQ(cat->final, 2);
  const std::uint16_t flags[] = {NODE_WORD_INITIAL, 0, NODE_WORD_FINAL};
  const char *models[] = {"k", "ae", "t"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(cat->nodes[i].flags, flags[i]) << i;
    EXPECT_EQ(ModelOf(lexicon.networks(), cat->nodes[i]), models[i]);
    // The word symbol stands on all three phone nodes, not just on the one that ends the word.
    EXPECT_STREQ(get_symbol_name(lexicon.networks()->word_symbols, cat->nodes[i].word), "cat");
  }
  // Each pair is a target node index and an arc weight, so {1, 0} is an arc to node 1 that costs
  // nothing.
  EXPECT_EQ(Succs(cat->nodes[0]), (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_EQ(Succs(cat->nodes[1]), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_TRUE(Succs(cat->nodes[2]).empty());
}

TEST(WordNetworks, TwoPronunciationsOpenFromANullBeginNode) {
  Lexicon lexicon({{"either", "iy dh"}, {"either", "ay dh er"}}, nullptr);
  ASSERT_NE(lexicon.networks(), nullptr);
  const NODE_ARRAY *word = lexicon.networks()->FindNodeArray("either");
  // The count is one opening null node, two phones for "iy dh", three for "ay dh er" and one
  // closing null node: 1 + 2 + 3 + 1 = 7. The pronunciations therefore start at nodes 1 and 3, the
  // two targets of node 0.
  ASSERT_EQ(word->num_nodes, 7);
  EXPECT_EQ(word->initial, 0);
  EXPECT_EQ(word->final, 6);
  EXPECT_EQ(word->nodes[0].flags, NODE_NULL | NODE_WORD_START);
  EXPECT_EQ(Succs(word->nodes[0]), (std::vector<std::pair<int, int>>{{1, 0}, {3, 0}}));
  EXPECT_EQ(word->nodes[1].flags, NODE_WORD_INITIAL);
  EXPECT_EQ(word->nodes[2].flags, NODE_WORD_FINAL);
  EXPECT_EQ(word->nodes[3].flags, NODE_WORD_INITIAL);
  EXPECT_EQ(word->nodes[5].flags, NODE_WORD_FINAL);
  EXPECT_EQ(Succs(word->nodes[2]), (std::vector<std::pair<int, int>>{{6, 0}}));
  EXPECT_EQ(Succs(word->nodes[5]), (std::vector<std::pair<int, int>>{{6, 0}}));
  EXPECT_EQ(word->nodes[6].flags, NODE_NULL);
  // Model 0 means that the node carries no model, which is what makes it a null node together with
  // its flag.
  EXPECT_EQ(word->nodes[6].model, 0);
}

TEST(WordNetworks, PauseNetworkIsALoopWhoseInitialNodeIsAlsoFinal) {
  Lexicon lexicon({{"-pau-", "sil"}}, nullptr);
  const NODE_ARRAY *pause = lexicon.networks()->FindNodeArray("-pau-");
  ASSERT_NE(pause, nullptr);
  ASSERT_EQ(pause->num_nodes, 3);
  EXPECT_EQ(pause->initial, 0);
  // Start and end are the same node, so the pause can be passed without taking any phone, and the
  // arc from node 2 back to node 0 lets it repeat.
  EXPECT_EQ(pause->final, 0);
  EXPECT_EQ(Succs(pause->nodes[0]), (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_EQ(Succs(pause->nodes[2]), (std::vector<std::pair<int, int>>{{0, 0}}));
  // A one-phone word has its first and last phone in the same node, so both flags stand together.
  EXPECT_EQ(pause->nodes[1].flags, NODE_WORD_INITIAL | NODE_WORD_FINAL);
}

TEST(WordNetworks, BestModelTakesTheMostSpecificNameTheInventoryHolds) {
  struct Case {
    std::vector<const char *> inventory;
    const char *prefix;
    const char *left, *phone, *right;
    const char *expected;  // nullptr: no model
  };
  // The first four rows remove the best name one at a time, which fixes the order: both
  // neighbours, left neighbour, right neighbour, bare phone. The rows with "v-b-3" show that a
  // name built from the prefix beats even the one with both neighbours, but is passed over when
  // the prefix is null. The eighth row shows that the bare phone need not be in the inventory if a
  // better name is.
  const Case cases[] = {
      {{"a[b]c", "a[b]", "[b]c", "b"}, nullptr, "a", "b", "c", "a[b]c"},
      {{"a[b]", "[b]c", "b"}, nullptr, "a", "b", "c", "a[b]"},
      {{"[b]c", "b"}, nullptr, "a", "b", "c", "[b]c"},
      {{"b"}, nullptr, "a", "b", "c", "b"},
      {{"v-b-3", "a[b]c", "b"}, "v", "a", "b", "c", "v-b-3"},
      {{"v-b-3", "a[b]c", "b"}, nullptr, "a", "b", "c", "a[b]c"},
      {{"#[a]b", "a"}, nullptr, "#", "a", "b", "#[a]b"},
      {{"a[b]c"}, nullptr, "a", "b", "c", "a[b]c"},
      {{"x"}, nullptr, "a", "b", "c", nullptr},
  };
  for (const Case &c : cases) {
    OrderedWords set(std::vector<std::string>(c.inventory.begin(), c.inventory.end()));
    std::string out = "untouched";
    OutputCapture capture;
    // The 3 is the number that ends the prefixed name: prefix "v", phone "b" and 3 give "v-b-3".
    const int ok = ModelsFindBestModelAssignmentForNode(&set, c.prefix, 3, c.left, c.phone, c.right, &out);
    capture.Stop();
    if (c.expected == nullptr) {
      EXPECT_EQ(ok, 0);
      EXPECT_NE(capture.err().find("Cannot find context-independent model (b)\n"), std::string::npos);
    } else {
      EXPECT_EQ(ok, 1);
      EXPECT_EQ(out, c.expected);
    }
  }
}

TEST(WordNetworks, ContextNamesAreReducedToTheirCoresBeforeTheChoice) {
  OrderedWords inventory({"a[b]c", "b"});
  std::string out;
  // The neighbours and the phone arrive as full context names. Only the part inside the brackets
  // counts, so "x[a]y", "#[b]#" and "[c]z" become a, b and c, and the lookup finds "a[b]c".
  EXPECT_EQ(ModelsGetBestModelAssignmentForNode(&inventory, nullptr, 0, "x[a]y", "#[b]#", "[c]z", &out), 1);
  EXPECT_EQ(out, "a[b]c");
  std::string core = "kept";
  EXPECT_EQ(GetCiNameFromName(&core, "l[p]r"), 1);
  EXPECT_EQ(core, "p");
  EXPECT_EQ(GetCiNameFromName(&core, "p"), 1);
  EXPECT_EQ(core, "p");
  OutputCapture capture;
  core = "kept";
  // An opening bracket without its closing one is an error, and the output string must keep its
  // former value.
  EXPECT_EQ(GetCiNameFromName(&core, "l[p"), 0);
  capture.Stop();
  EXPECT_EQ(core, "kept");
  EXPECT_NE(capture.err().find("Bad phone name l[p\n"), std::string::npos);
}

TEST(WordNetworks, PhonesTakeContextModelsWithWordBoundaries) {
  OrderedWords inventory({"#[a]b", "a[b]c", "b[c]#", "a", "b", "c"});
  Collected collected;
  OrderedWords vocabulary({"abc"});
  Dictionary *dictionary = DictionaryNew(4);
  ASSERT_EQ(DictionaryAddAsciiWordAndPron(dictionary, "abc", "a b c"), 1);
  StaticNodes *set = ConvertDictionaryToStaticNodes(dictionary, &vocabulary, &inventory, &collected);
  ASSERT_NE(set, nullptr);
  const NODE_ARRAY *abc = set->FindNodeArray("abc");
  EXPECT_EQ(ModelOf(set, abc->nodes[0]), "#[a]b");
  EXPECT_EQ(ModelOf(set, abc->nodes[1]), "a[b]c");
  EXPECT_EQ(ModelOf(set, abc->nodes[2]), "b[c]#");
  // Bare "a", "b" and "c" are in the inventory too, yet they are missing here: the collector
  // receives the names chosen for nodes, not the candidates. The word boundary counts as the
  // neighbour "#" at both ends.
  EXPECT_EQ(collected.names, (std::set<std::string>{"#[a]b", "a[b]c", "b[c]#"}));
  delete set;
  DictionaryFree(dictionary);
}

TEST(WordNetworks, TwoPieceWordLosesTheNullNodeBetweenItsPieces) {
  OrderedWords inventory({"#[x]y", "x[y]#", "x", "y"});
  // The dictionary knows only "x" and "y". The requested word "x-y" has no entry of its own and is
  // put together from those two at the hyphen.
  Lexicon lexicon({{"x", "x"}, {"y", "y"}}, &inventory, {"x-y"});
  ASSERT_NE(lexicon.networks(), nullptr);
  const NODE_ARRAY *word = lexicon.networks()->FindNodeArray("x-y");
  ASSERT_NE(word, nullptr);
  // Two null nodes enclose the two phones. The arc from node 1 leads straight to node 2, and the
  // initial and final flags mark the ends of the whole word rather than of each piece.
  ASSERT_EQ(word->num_nodes, 4);
  EXPECT_EQ(word->initial, 0);
  EXPECT_EQ(word->final, 3);
  EXPECT_EQ(word->nodes[0].flags, NODE_NULL | NODE_WORD_START);
  EXPECT_EQ(Succs(word->nodes[0]), (std::vector<std::pair<int, int>>{{1, 0}}));
  EXPECT_EQ(word->nodes[1].flags, NODE_WORD_INITIAL);
  EXPECT_EQ(Succs(word->nodes[1]), (std::vector<std::pair<int, int>>{{2, 0}}));
  EXPECT_EQ(word->nodes[2].flags, NODE_WORD_FINAL);
  EXPECT_EQ(Succs(word->nodes[2]), (std::vector<std::pair<int, int>>{{3, 0}}));
  EXPECT_EQ(word->nodes[3].flags, NODE_NULL);
  // The models see across the joint of the pieces.
  EXPECT_EQ(ModelOf(lexicon.networks(), word->nodes[1]), "#[x]y");
  EXPECT_EQ(ModelOf(lexicon.networks(), word->nodes[2]), "x[y]#");
}

TEST(WordNetworks, EveryMissingWordIsReportedAndTheConversionFails) {
  Dictionary *dictionary = DictionaryNew(4);
  ASSERT_EQ(DictionaryAddAsciiWordAndPron(dictionary, "yes", "y eh s"), 1);
  OrderedWords vocabulary({"nope", "yes", "gone"});
  OutputCapture capture;
  // The search goes on after "nope" and past the good word "yes" to "gone", so one run lists both
  // gaps. A single missing word is enough to lose the whole set.
  EXPECT_EQ(ConvertDictionaryToStaticNodes(dictionary, &vocabulary, nullptr), nullptr);
  capture.Stop();
  EXPECT_NE(capture.err().find("Unable to find word \"nope\" in dictionary.\n"), std::string::npos);
  EXPECT_NE(capture.err().find("Unable to find word \"gone\" in dictionary.\n"), std::string::npos);
  OrderedWords empty({});
  // An empty vocabulary also gives null, not an empty set.
  EXPECT_EQ(ConvertDictionaryToStaticNodes(dictionary, &empty, nullptr), nullptr);
  DictionaryFree(dictionary);
}

TEST(WordNetworks, APhoneWithoutAnyModelFailsTheConversion) {
  OrderedWords inventory({"a"});
  OutputCapture capture;
  // Phone a has no context model but falls back to "a". Phone b has nothing to fall back to, and
  // that one phone is enough for the lexicon to end up without networks.
  Lexicon lexicon({{"ab", "a b"}}, &inventory);
  capture.Stop();
  EXPECT_EQ(lexicon.networks(), nullptr);
  EXPECT_NE(capture.err().find("Failed to get model name: left=a, phone=b, right=#.\n"), std::string::npos);
}

}  // namespace
}  // namespace mivra_test
