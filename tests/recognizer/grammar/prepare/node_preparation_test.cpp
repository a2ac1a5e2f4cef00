// Preparing node arrays for the search: a package grammar compiled by the grammar compiler over a
// shipped package's models, hand-written arrays with the refusals of what the search could not
// walk, and dynamic grammars placed at and cleared from a package grammar's labels.

#include "recognizer/grammar/node_preparation.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "lexicon/compile/word_grammar_compile.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "recognizer/grammar/dynamic_grammar_update.h"
#include "recognizer/grammar/gp_fixture.h"
#include "recognizer/grammar/static_nodes_res.h"
#include "utilities/voxira_status.h"

using namespace gp_test;

namespace {

const std::string kPackage = std::string(MIVRA_TEST_DATA_DIR) + "/../../packages/digits-16k";
const std::string kDictionary = std::string(MIVRA_TEST_DATA_DIR) + "/../../packages/dictionary.txt";
const char *kCompiler = MIVRA_BINARY_DIR "/tools/grammar-compiler/grammar-compiler";

// The digits grammar names -pau- as a word, so the dictionary needs an entry for it. This one
// gives it the pronunciation \"-\" and is written to a copy in the test's directory, leaving the
// shared dictionary unchanged.
std::string DictionaryWithPause(const mivra_test::TempDir &dir) {
  return dir.Write("dictionary.txt", mivra_test::ReadFile(kDictionary) + "-pau- -\n");
}

// Runs the real grammar compiler and loads the digits package's models, so the node arrays
// prepared here are ones that the compiler produced. A test calls Compile first, which points the
// configuration at the new file, and then Create.
class DigitsPreparation : public GpFixture {
 protected:
  void SetUp() override {
    GpFixture::SetUp();
    // The package's models in place of the fixture's.
    if (inventory_ != nullptr) VocabularyFree(inventory_);
    // The path is stored in a member so that the pointer taken from it below remains valid after
    // SetUp returns.
    package_models_ = kPackage + "/models/phonetic-models";
    inventory_ = VocabularyRead((kPackage + "/models/inventory").c_str());
    ASSERT_NE(inventory_, nullptr);
    models_ = PhoneticModelsSetup();
    models_.models_file = package_models_.c_str();
    models_.inventory = inventory_;
    mivra_test::OutputCapture capture;
    ASSERT_EQ(InitializePhoneticModels(&client_, &models_, 0), 1);
    // The link tells the grammar processor which loaded models to use when it prepares nodes, so
    // from here on Create resolves names against the package's models.
    link_.phonetic_models_resource = models_.resource_name.c_str();
  }
  // Compiles the grammar text into the node-array file the configuration names.
  void Compile(const std::string &grammar, const std::string &dictionary) {
    const std::string grammar_path = dir_.Write("digits.grammar", grammar);
    path_ = dir_.File("digits.na");
    // The compiler's error text goes to a file so that the assertion below can print it when
    // compilation fails.
    const std::string command = std::string(kCompiler) + " " + grammar_path + " " + dictionary + " " + kPackage +
                                "/models/inventory " + path_ + " >/dev/null 2>" + dir_.File("compile.err");
    const int status = std::system(command.c_str());
    // The exit status has a meaning only when the program ended normally, so WIFEXITED is tested
    // first.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mivra_test::ReadFile(dir_.File("compile.err"));
    Set("rec.pass1.gp.NodeArray", path_.c_str());
  }
  // Looks up a model by name in the loaded resource and hands the resource back before returning.
  // The result is used only as an address to compare with the one stored in a node.
  PHONETIC_MODEL *Model(const char *name) {
    PhoneticModelRes *res = find_phonetic_model_res(&client_, &models_);
    PHONETIC_MODEL *model = lookup_phonetic_model(name, res);
    return_phonetic_model_res(&client_, res);
    return model;
  }
  std::string package_models_;
};

constexpr const char kDigits[] =
    "digit = zero | one | two | three | four | five | six | seven | eight | nine | oh ;\n"
    ".main = [ -pau- ] <digit>+ [ -pau- ] ;\n";

TEST_F(DigitsPreparation, ModelNodesPointAtTheirModelsAndASecondProcessorGetsThemPrepared) {
  Compile(kDigits, DictionaryWithPause(dir_));
  // The names the compiler wrote, before preparation replaces them.
  std::unique_ptr<StaticNodes> loaded(NewStaticNodesFromFile(nullptr, path_.c_str()));
  ASSERT_TRUE(loaded != nullptr && loaded->valid);
  const StaticNodes &written = *loaded;
  GpPtr gp(Create());
  ASSERT_NE(gp, nullptr) << err_;
  StaticNodes *nodes = gp->static_nodes;
  EXPECT_TRUE(nodes->prepared);
  ASSERT_EQ(nodes->num_arrays, written.num_arrays);
  int model_nodes = 0, bare_nodes = 0;
  for (int a = 0; a < nodes->num_arrays; ++a) {
    const NODE_ARRAY *array = nodes->arrays[a];
    for (int i = 0; i < array->num_nodes; ++i) {
      const NODE &node = array->nodes[i];
      const NODE &before = written.arrays[a]->nodes[i];
      SCOPED_TRACE(std::to_string(a) + "/" + std::to_string(i));
      // Null and link nodes have no acoustic model, so preparation must leave them with model 0
      // and no topology bits.
      if ((node.flags & (NODE_NULL | NODE_LINK)) != 0) {
        EXPECT_EQ(node.model, 0);
        EXPECT_EQ(node.flags & NODE_TOPOLOGY_MASK, 0);
        ++bare_nodes;
        continue;
      }
      // The number in the unprepared copy is turned into a name through the file's own symbol
      // table, and that name must lead to the very model the prepared node points at.
      const char *name = get_symbol_name(written.model_symbols, static_cast<int>(before.model));
      const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(node.model);
      ASSERT_NE(model, nullptr);
      EXPECT_EQ(model, Model(name));
      EXPECT_STREQ(gp_model_name_for_node(&node), name);
      EXPECT_EQ(node.flags & NODE_TOPOLOGY_MASK, PhoneticModelGetTopology(model) << NODE_TOPOLOGY_SHIFT);
      // Outside the topology field no flag may change, since bits such as the word-final mark come
      // from the compiler.
      EXPECT_EQ(node.flags & ~NODE_TOPOLOGY_MASK, before.flags);
      ++model_nodes;
    }
  }
  // Without these minimums the loop would also pass on an empty or nearly empty network.
  EXPECT_GT(model_nodes, 20);
  EXPECT_GT(bare_nodes, 0);

  // The second one reads and prepares nothing: the file may go.
  std::filesystem::remove(path_);
  ResourcePoolClient other(&pool_);
  GpPtr second(Create(&other));
  ASSERT_NE(second, nullptr) << err_;
  EXPECT_EQ(second->static_nodes, nodes);
}

TEST_F(DigitsPreparation, AWordWhoseModelThePackageLacksRefusesTheFile) {
  // "w" is in the inventory the compiler is given but not among the package's loaded models.
  Compile(kDigits, DictionaryWithPause(dir_));
  if (inventory_ != nullptr) VocabularyFree(inventory_);
  // The new inventory and model file know only \"z\", while the grammar was compiled against the
  // full package. Compiling had to come first, because the compiler reads the package's inventory.
  inventory_ = VocabularyCreate(4);
  PhoneticModelsSetup reduced;
  const std::string reduced_models = dir_.Write("reduced", std::string("PhoneticModels 1\n") +
                                                               "z 3 5  0 1 2  0 0 1 1 2  0 1 1 2 2  -1 -1 -1 -1 -1  -1\n");
  VocabularyAddWord(inventory_, "z");
  reduced.models_file = reduced_models.c_str();
  reduced.inventory = inventory_;
  {
    mivra_test::OutputCapture capture;
    ASSERT_EQ(InitializePhoneticModels(&client_, &reduced, 0), 1);
  }
  // Redirects the processor to the reduced models; the package's models initialized in SetUp are
  // no longer the ones it looks in.
  link_.phonetic_models_resource = reduced.resource_name.c_str();
  // A refusal must not leave the resource name locked, so the second attempt, with a new client,
  // has to fail for the same reason and without a GetOrLock report.
  for (int attempt = 0; attempt < 2; ++attempt) {
    ResourcePoolClient client(&pool_);
    GpPtr gp(Create(&client));
    EXPECT_EQ(gp, nullptr);
    EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);
    EXPECT_TRUE(Reported("NON-FATAL ERROR: GpSetModelInfoForNodeArray: cannot find phonetic model (")) << err_;
    EXPECT_TRUE(Reported("Couldn't prepare static nodes \"" + path_ + "\" for recognition.")) << err_;
    EXPECT_FALSE(Reported("GetOrLock")) << err_;
  }
}

// Hand-written arrays over the fixture's models.
class ArrayPreparation : public GpFixture {
 protected:
  GRAMMAR_PROCESSOR *CreateFrom(const w::Grammar &grammar) {
    // Static nodes are shared by file path, so each grammar is written under a new name: case1.na,
    // case2.na and so on. Reusing a name could return the nodes of an earlier grammar that is
    // still held in the pool.
    WriteGrammar(grammar, "case" + std::to_string(++files_) + ".na");
    return Create();
  }
  int files_ = 0;
};

TEST_F(ArrayPreparation, TopologiesOfAllThreeClassesAndStrayFileBitsCleared) {
  w::Grammar grammar = DigitsLikeGrammar();
  grammar.arrays[0].nodes[1].model = "m-b";  // class 1
  grammar.arrays[0].nodes[2].model = "m-c";  // class 2
  grammar.arrays[0].nodes[0].flags |= 0x1E0;  // a null node with topology bits
  GpPtr clean(CreateFrom(grammar));
  ASSERT_NE(clean, nullptr) << err_;
  // The same grammar is written again, now with stray bits on the model nodes too. If preparation
  // merely added the class to what the file holds, these flags would differ from the first
  // processor's; it has to clear the field first.
  for (int i = 1; i <= 2; ++i) grammar.arrays[0].nodes[i].flags |= 0x1E0;
  GpPtr dirty(CreateFrom(grammar));
  ASSERT_NE(dirty, nullptr) << err_;
  const NODE *a = clean->grammar->nodes;
  const NODE *b = dirty->grammar->nodes;
  // The topology field holds the class number shifted into place, so m-b gives 1 and m-c gives 2.
  EXPECT_EQ(a[1].flags & NODE_TOPOLOGY_MASK, 1 << NODE_TOPOLOGY_SHIFT);
  EXPECT_EQ(a[2].flags & NODE_TOPOLOGY_MASK, 2 << NODE_TOPOLOGY_SHIFT);
  EXPECT_EQ(a[0].flags & NODE_TOPOLOGY_MASK, 0);
  // Whole flag words are compared for all four nodes, so the bits outside the topology field must
  // agree as well.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i].flags, b[i].flags) << i;
  EXPECT_STREQ(gp_model_name_for_node(&a[2]), "m-c");
}

TEST_F(ArrayPreparation, NetworksTheSearchCouldNotWalkAreRefused) {
  struct Case {
    const char *what;
    w::Grammar grammar;
    const char *message;
  };
  w::Grammar null_loop = DigitsLikeGrammar();
  // Null nodes 3 -> 4 -> 3 with a positive total weight: the null walk would improve forever.
  null_loop.arrays[0].nodes[3].succs = {{4, -10}};
  w::Node n4;
  n4.flags = w::kNull;
  n4.succs = {{3, 0}};
  null_loop.arrays[0].nodes.push_back(n4);
  w::Grammar link_cycle = DigitsLikeGrammar();
  // Two static links naming each other.
  w::Node l4, l5;
  l4.flags = l5.flags = w::kLink;
  // The grammar starts with nodes 0 to 3, so the two links become nodes 4 and 5 and name each
  // other.
  l4.link = 5;
  l5.link = 4;
  link_cycle.arrays[0].nodes.push_back(l4);
  link_cycle.arrays[0].nodes.push_back(l5);
  // An arc from node 0 makes the cycle reachable. The self-link below gets no such arc and is
  // refused all the same.
  link_cycle.arrays[0].nodes[0].succs.push_back({4, 0});
  w::Grammar self_link = DigitsLikeGrammar();
  w::Node l6;
  l6.flags = w::kLink;
  // The pushed node lands at index 4, so this link names itself, the shortest possible cycle.
  l6.link = 4;
  self_link.arrays[0].nodes.push_back(l6);
  const Case cases[] = {
      {"null loop", null_loop, "has a loop of null nodes that gains probability"},
      {"link cycle", link_cycle, "a cycle of links"},
      {"link to itself", self_link, "a cycle of links"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GpPtr gp(CreateFrom(c.grammar));
    EXPECT_EQ(gp, nullptr);
    EXPECT_EQ(status_, VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED);
    EXPECT_TRUE(Reported(c.message)) << err_;
    EXPECT_TRUE(Reported("Couldn't prepare nodes")) << err_;
  }
  // A loop that loses probability is walked to its end.
  w::Grammar lossy = null_loop;
  // The same loop now costs 10 + 0 = 10 per trip. Each trip makes the score worse, so the walk
  // ends by itself and the network is accepted.
  lossy.arrays[0].nodes[3].succs = {{4, 10}};
  GpPtr gp(CreateFrom(lossy));
  EXPECT_NE(gp, nullptr) << err_;
}

TEST_F(ArrayPreparation, OnlyTheFirstArrayOfASharedSetIsPrepared) {
  w::Grammar grammar = DigitsLikeGrammar("top");
  grammar.shared = true;
  // Copying the array gives a second grammar over the same nodes, differing only in its name and
  // initial node.
  w::Array second = grammar.arrays[0];
  second.name = "second";
  second.initial = 1;
  grammar.arrays.push_back(second);
  GpPtr gp(CreateFrom(grammar));
  ASSERT_NE(gp, nullptr) << err_;
  ASSERT_EQ(gp->static_nodes->num_arrays, 2);
  // Both arrays point at one block of nodes. Preparing it a second time would take the model
  // addresses already stored there for symbol numbers.
  EXPECT_EQ(gp->static_nodes->arrays[1]->nodes, gp->static_nodes->arrays[0]->nodes);
  EXPECT_STREQ(gp_model_name_for_node(&gp->static_nodes->arrays[1]->nodes[1]), "m-a");
}

// Dynamic grammars at the labels of a package grammar.
class DynamicGrammarUpdate : public GpFixture {
 protected:
  // Builds a grammar with two labels and one dynamic slot, node 4, which lies on a path from node
  // 0 to node 3. CITIES is the second label, which is why the tests look for its words in slot 1.
  void SetUp() override {
    GpFixture::SetUp();
    w::Grammar grammar = DigitsLikeGrammar();
    grammar.labels = {"NAMES", "CITIES"};
    w::Node slot;
    slot.flags = w::kLink | w::kDynamicSlot;
    slot.link = 0;
    slot.succs = {{3, 0}};
    grammar.arrays[0].nodes.push_back(slot);
    grammar.arrays[0].nodes[0].succs.push_back({4, 0});
    WriteGrammar(grammar, "labels.na");
    gp_.reset(Create());
    ASSERT_NE(gp_, nullptr) << err_;
  }
  void TearDown() override {
    // The processor goes first, while the compiled sets and the fixture's pool and models still
    // exist.
    gp_.reset();
    for (Nodes *c : compiled_) delete c;
    GpFixture::TearDown();
  }
  // A word list whose words are pronounced by the fixture's model names.
  Nodes *Words(const std::vector<std::pair<const char *, const char *>> &words) {
    // Each item is deleted as soon as it has been added, and the list once it is compiled. The
    // resulting set is kept in compiled_ until TearDown, because an update installs a copy and
    // leaves the caller's set alone.
    WordGrammarInfoList *list = WGILNew();
    for (const auto &[word, pron] : words) {
      WordGrammarInfo *item = WGINew(word);
      WGISetPronunciation(item, pron);
      WGISetProbability(item, 1.0);
      WGILAddItem(list, item);
      WGIDelete(item);
    }
    // The fixture's m-a serves as the pause phone. The compiler adds a pause word for it, which is
    // why \"-pau-\" appears beside the listed words.
    const char *const pauses[] = {"m-a"};
    Nodes *set = CompileWordGrammarIntoNodeArray(list, nullptr, "WORD_LIST_GRAMMAR", 0, pauses, 1);
    WGILDelete(list);
    EXPECT_NE(set, nullptr);
    compiled_.push_back(set);
    return set;
  }
  // Runs one update and keeps its output in err_, replacing the output of the call before, so a
  // test must check the messages before updating again.
  int Update(Nodes *compiled, const char *label, int operation) {
    mivra_test::OutputCapture capture;
    const int result = GpUpdateDynamicGrammar(&client_, gp_.get(), compiled, label, operation);
    capture.Stop();
    err_ = capture.err();
    return result;
  }
  std::vector<std::string> SlotWords(int k) {
    std::vector<std::string> words;
    DynamicNodes *d = gp_->dynamic_nodes;
    // A slot past the end and an empty slot both give no words, so an empty result means that
    // nothing is installed there.
    const NODE_ARRAY *a = k < d->num_arrays ? d->arrays[k] : nullptr;
    for (int n = 0; a != nullptr && n < a->num_nodes; ++n)
      if ((a->nodes[n].flags & NODE_WORD_FINAL) != 0) words.emplace_back(gp_word_name_for_node(gp_.get(), &a->nodes[n]));
    // Sorting makes the result independent of the node order. The hyphen sorts before letters, so
    // \"-pau-\" comes first in the expected lists.
    std::sort(words.begin(), words.end());
    return words;
  }

  GpPtr gp_;
  std::vector<Nodes *> compiled_;
};

TEST_F(DynamicGrammarUpdate, ReplaceThenClearTheLabel) {
  ASSERT_EQ(Update(Words({{"anna", "m-a m-b"}, {"bob", "m-b m-c m-b"}}), "CITIES", DYNAMIC_GRAMMAR_REPLACE), 1) << err_;
  EXPECT_EQ(SlotWords(1), (std::vector<std::string>{"-pau-", "anna", "bob"}));
  // The installed copy is prepared: its model nodes name their models.
  const NODE_ARRAY *slot = gp_->dynamic_nodes->arrays[1];
  for (int n = 0; n < slot->num_nodes; ++n) {
    const NODE &node = slot->nodes[n];
    if ((node.flags & (NODE_NULL | NODE_LINK)) == 0) {
      // Searching backwards from position 0 can match only at the start, so this is a test for the
      // prefix \"m-\" shared by the fixture's model names.
      EXPECT_NE(std::string(gp_model_name_for_node(&node)).rfind("m-", 0), std::string::npos);
    }
  }
  ASSERT_EQ(Update(nullptr, "CITIES", DYNAMIC_GRAMMAR_CLEAR), 1) << err_;
  EXPECT_TRUE(SlotWords(1).empty());
}

TEST_F(DynamicGrammarUpdate, ClearingWithoutALabelEmptiesEverySlot) {
  ASSERT_EQ(Update(Words({{"anna", "m-a m-b"}}), "NAMES", DYNAMIC_GRAMMAR_REPLACE), 1) << err_;
  ASSERT_EQ(Update(Words({{"rome", "m-c"}}), "CITIES", DYNAMIC_GRAMMAR_REPLACE), 1) << err_;
  // A CLEAR needs no grammar. One that is supplied anyway brings a warning, not a failure, and is
  // not installed.
  Nodes *ignored = Words({{"x", "m-a"}});
  ASSERT_EQ(Update(ignored, nullptr, DYNAMIC_GRAMMAR_CLEAR), 1) << err_;
  EXPECT_NE(err_.find("WARNING: GpUpdateDynamicGrammarInternal: Ignoring non-NULL d_nodes_to_add supplied for CLEAR "
                      "operation at label \"(null)\"."),
            std::string::npos)
      << err_;
  // The slots themselves remain after clearing; each just holds a null array, ready for a later
  // REPLACE.
  for (int k = 0; k < gp_->dynamic_nodes->num_arrays; ++k) EXPECT_EQ(gp_->dynamic_nodes->arrays[k], nullptr) << k;
}

TEST_F(DynamicGrammarUpdate, RefusedOperationsKeepWhatIsThere) {
  // Installs a known grammar first, so that the last check can tell whether a refused update
  // disturbed it.
  ASSERT_EQ(Update(Words({{"anna", "m-a m-b"}}), "CITIES", DYNAMIC_GRAMMAR_REPLACE), 1) << err_;

  EXPECT_EQ(Update(nullptr, "TOWNS", DYNAMIC_GRAMMAR_CLEAR), 0);
  EXPECT_NE(err_.find("Unknown dynamic grammar: TOWNS"), std::string::npos) << err_;
  EXPECT_NE(err_.find("NON-FATAL ERROR: GpUpdateDynamicGrammar: Couldn't perform specified operation."),
            std::string::npos);

  EXPECT_EQ(Update(nullptr, "CITIES", 2), 0);
  EXPECT_NE(err_.find("Unknown dynamic grammar operation (2) specified."), std::string::npos) << err_;

  // A model the package lacks: refused, and the grammar before it stays at the label.
  EXPECT_EQ(Update(Words({{"zed", "m-a m-q"}}), "CITIES", DYNAMIC_GRAMMAR_REPLACE), 0);
  EXPECT_NE(err_.find("cannot find phonetic model (zed, m-q)"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Couldn't prepare node array for recognition."), std::string::npos) << err_;
  EXPECT_EQ(SlotWords(1), (std::vector<std::string>{"-pau-", "anna"}));

  // Called directly because the Update helper passes the test's own processor. A missing processor
  // is refused with 0.
  EXPECT_EQ(GpUpdateDynamicGrammar(&client_, nullptr, nullptr, "CITIES", DYNAMIC_GRAMMAR_CLEAR), 0);
}

}  // namespace
