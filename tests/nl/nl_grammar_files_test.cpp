// The compiled NL grammar files, written by the grammar writer and read back: every section of
// both files, the header checks, and damaged files refused without ending the process.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "nl-grammar-writer/description.h"
#include "nl-grammar-writer/nl_grammar_writer.h"
#include "nl/nl_client.h"
#include "nl/nl_data_text.h"
#include "nl/nl_environment.h"
#include "nl/nl_evaluate.h"
#include "nl/nl_slot_names.h"
#include "nl/nl_static_grammar.h"
#include "support/be_writer.h"
#include "support/capture.h"
#include "support/encipher.h"
#include "support/temp_dir.h"

namespace {

using mivra_test::TempDir;

// The numbers asserted below follow from this text. Nodes, words and grammars are numbered in
// order of appearance: TOP has five nodes, so CITY starts at node 5, and one more node in TOP
// would shift every later number. Words and grammars count from 1, entry 0 being reserved. The two
// "empty" lines and the tree after them belong to OPT, the grammar opened last.
const char kFixture[] = R"(
slot city count when
function double 1
row 1 -> 2
row 2 -> 4
row [a=1] -> "yes"
class place city
next-marker -1
rule has(slot(city)) has(slot(count))
rule has(slot(place)) negate(has(slot(when)))
template all(slot(city) slot(count 3))
grammar TOP start=s
node s null succ=c,o,n
node c call label=CITY succ=o cmd=bind(0) cmd=fill(city var(0))
node o call label=OPT succ=n
node n call label=NUM succ=e cmd=bind(1) cmd=fill(count var(1))
node e null,final
grammar CITY start=s
node s null succ=b,d
node b word label=boston succ=e cmd=return("boston")
node d word label=denver succ=e cmd=marker(-2) cmd=return(strcat("den" "ver"))
node e null,final
grammar NUM start=s
node s null succ=w
node w word label=three succ=e cmd=return(3)
node e null,final
grammar OPT start=s
node s null succ=p
node p word label=please succ=e
node e null,final
empty _
empty "polite" cmd=return("polite")
tree tree(1 tree(2))
grammar DYN
tree tree(7)
dynamic DYN
)";

// Uses EXPECT because a function that returns a value cannot use ASSERT. After a parse error the
// test goes on with whatever was read, so look at this message first.
nlwriter::Grammar Describe(const std::string &text) {
  nlwriter::Grammar grammar;
  std::istringstream in(text);
  std::string error;
  EXPECT_TRUE(nlwriter::ParseDescription(in, &grammar, &error)) << error;
  return grammar;
}

// Writes both files into the directory.
void Save(const TempDir &dir, const nlwriter::Files &files) {
  files.shared.Save(dir.File("nl_shared_info"));
  files.server.Save(dir.File("nl_server_info"));
}

// The status starts at -1, so a constructor that never sets it cannot pass for a successful load.
struct Loaded {
  int status = -1;
  std::string errors;
  std::unique_ptr<NLStaticGrammar> grammar;
};

// Messages are captured into the result, so a failed load can show them beside its status. The
// grammar sits behind a pointer, so returning the result does not move the object itself.
Loaded Load(const TempDir &dir) {
  Loaded loaded;
  mivra_test::OutputCapture capture;
  loaded.grammar = std::make_unique<NLStaticGrammar>(dir.path().c_str(), &loaded.status);
  capture.Stop();
  loaded.errors = capture.err();
  return loaded;
}

std::string Show(const NLData *value) {
  if (value == nullptr) return "absent";
  char buffer[256];
  return GetNLDataString(buffer, sizeof buffer, value, true) == 0 ? buffer : "<no text>";
}

std::vector<std::int32_t> Succs(const NLNode &node) { return {node.succs, node.succs + node.succ_count}; }

// The list ends at an entry whose node is -1. A null list gives an empty result, so tests that
// care about the difference compare the pointer itself.
std::vector<std::pair<std::int32_t, std::int32_t>> Pairs(const NLIndexPair *list) {
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  for (; list != nullptr && list->node != -1; ++list) pairs.emplace_back(list->node, list->grammar);
  return pairs;
}

TEST(NLGrammarFiles, TheFixtureReadsBackAsDescribed) {
  TempDir dir;
  Save(dir, nlwriter::Write(Describe(kFixture)));
  Loaded loaded = Load(dir);
  ASSERT_EQ(loaded.status, 0) << loaded.errors;
  const NLStaticGrammar &g = *loaded.grammar;
  const NLClient &c = *g.client;
  // Shared information.
  ASSERT_EQ(c.slot_count, 3);
  EXPECT_STREQ(c.slot_names[1], "city");
  EXPECT_STREQ(c.slot_names[3], "when");
  EXPECT_EQ(g.SlotIndex("count"), 2);
  // An unknown name gives 0, which is why real slots are numbered from 1.
  EXPECT_EQ(g.SlotIndex("zzz"), 0);
  ASSERT_EQ(c.function_count, 1);
  EXPECT_STREQ(c.functions[0].name, "double");
  EXPECT_EQ(c.functions[0].arity, 1);
  ASSERT_EQ(c.functions[0].row_count, 3);
  EXPECT_EQ(Show(c.functions[0].rows[2].patterns[0]), "[(a 1)]");
  EXPECT_EQ(Show(c.functions[0].rows[2].result), "yes");
  ASSERT_EQ(c.class_table_size, 2);
  EXPECT_STREQ(c.class_names[1], "place");
  // City belongs to the one class, which has index 4: three slots plus class entry 1. The other
  // two slots and the class itself belong to none.
  EXPECT_EQ(c.membership_counts[1], 1);
  EXPECT_EQ(c.membership[1][0], 4);
  for (int i : {2, 3, 4}) EXPECT_EQ(c.membership_counts[i], 0);
  EXPECT_EQ(c.next_marker, -1);
  // Rules and templates.
  ASSERT_EQ(g.rule_count, 2);
  // The description's "has" reads back as type 5, "negate" as 3 and "all" as 4.
  EXPECT_EQ(g.rules[0].trigger->type, 5);
  EXPECT_EQ(g.rules[0].trigger->condition->index, 1);
  EXPECT_EQ(g.rules[1].trigger->condition->index, 4);
  EXPECT_EQ(g.rules[1].condition->type, 3);
  EXPECT_EQ(g.rules[1].condition->first->condition->index, 3);
  ASSERT_EQ(g.template_count, 1);
  EXPECT_EQ(g.templates[0]->type, 4);
  ASSERT_EQ(g.templates[0]->count, 2);
  EXPECT_EQ(Show(g.templates[0]->conditions[1]->pattern), "3");
  EXPECT_EQ(g.templates[0]->conditions[0]->pattern, nullptr);
  // Tables.
  ASSERT_EQ(g.word_count, 5);
  ASSERT_EQ(g.grammar_count, 6);
  EXPECT_EQ(g.WordIndex("please"), 4);
  EXPECT_EQ(g.WordIndex("nowhere"), 0);
  EXPECT_EQ(g.GrammarIndex("DYN"), 5);
  EXPECT_EQ(g.GrammarIndex("TOP"), 1);
  // Nodes: TOP 0-4, CITY 5-8, NUM 9-11, OPT 12-14.
  ASSERT_EQ(g.node_count, 15);
  // The start node is a plain null node with flag 1; node 4 is also final, which adds 4.
  EXPECT_EQ(g.nodes[0].flags, 1);
  EXPECT_EQ(g.nodes[0].commands, nullptr);
  // Consuming calls, then again the call whose grammar derives empty.
  EXPECT_EQ(Succs(g.nodes[0]), (std::vector<std::int32_t>{1, 2, 3, 2}));
  // Node c has one successor in the description, but that node calls OPT, which can be empty, so
  // it is listed a second time.
  EXPECT_EQ(Succs(g.nodes[1]), (std::vector<std::int32_t>{2, 2}));
  EXPECT_EQ(Succs(g.nodes[2]), (std::vector<std::int32_t>{3}));
  EXPECT_EQ(g.nodes[1].flags, 16 | 32);
  EXPECT_EQ(g.nodes[1].label, 2);
  EXPECT_EQ(g.nodes[4].flags, 1 | 4);
  EXPECT_EQ(g.nodes[4].succ_count, 0);
  const NLCommand *commands = g.nodes[1].commands;
  ASSERT_NE(commands, nullptr);
  EXPECT_EQ(commands[0].type, kNLBindCall);
  EXPECT_EQ(commands[0].operand, 0);
  EXPECT_EQ(commands[1].type, kNLFillSlot);
  EXPECT_EQ(commands[1].operand, 1);
  EXPECT_EQ(commands[1].expression->tag, kNLVariable);
  // The description gives this node two commands; the end entry is added in writing, and code
  // walking the list relies on it.
  EXPECT_EQ(commands[2].type, kNLEndOfCommands);
  EXPECT_EQ(g.nodes[6].label, 1);
  EXPECT_EQ(g.nodes[7].commands[0].type, kNLStringMarker);
  EXPECT_EQ(g.nodes[7].commands[0].operand, -2);
  EXPECT_EQ(g.nodes[7].commands[1].expression->call.code, 5);
  // Indexes.
  EXPECT_EQ(Pairs(g.word_index[1]), (std::vector<std::pair<std::int32_t, std::int32_t>>{{6, 2}}));
  EXPECT_EQ(Pairs(g.word_index[3]), (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 3}}));
  EXPECT_EQ(Pairs(g.word_index[4]), (std::vector<std::pair<std::int32_t, std::int32_t>>{{13, 4}}));
  // This index is keyed by the called grammar, and each pair gives the calling node and the
  // grammar it lies in: CITY is called by node 1 of TOP.
  EXPECT_EQ(Pairs(g.call_index[2]), (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 1}}));
  EXPECT_EQ(Pairs(g.call_index[3]), (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 1}}));
  EXPECT_EQ(Pairs(g.call_index[4]), (std::vector<std::pair<std::int32_t, std::int32_t>>{{2, 1}}));
  // No node calls TOP, so its entry is null and not an empty list.
  EXPECT_EQ(g.call_index[1], nullptr);
  EXPECT_EQ(g.word_index[0], nullptr);
  ASSERT_NE(g.accessible[1], nullptr);
  // The fourth element is the end mark -1, copied along to prove that the list stops after CITY,
  // NUM and OPT.
  EXPECT_EQ((std::vector<std::int32_t>(g.accessible[1], g.accessible[1] + 4)),
            (std::vector<std::int32_t>{2, 3, 4, -1}));
  EXPECT_EQ(g.accessible[2], nullptr);
  ASSERT_EQ(g.dynamic_count, 1);
  EXPECT_EQ(g.dynamic_labels[0], 5);
  // Empty derivations: OPT two alternatives and a tree; DYN a tree and no alternatives.
  EXPECT_EQ(g.empty[1], nullptr);
  ASSERT_NE(g.empty[4], nullptr);
  ASSERT_EQ(g.empty[4]->alternative_count, 2);
  EXPECT_EQ(g.empty[4]->alternatives[0].value, nullptr);
  // The bare alternative has neither value nor commands, but its command list still exists and
  // holds the end entry, so it can be walked without a null check.
  EXPECT_EQ(g.empty[4]->alternatives[0].commands[0].type, kNLEndOfCommands);
  EXPECT_EQ(g.empty[4]->alternatives[1].commands[0].type, kNLReturn);
  EXPECT_EQ(Show(g.empty[4]->alternatives[1].value), "polite");
  ASSERT_EQ(g.empty[4]->tree_count, 1);
  EXPECT_EQ(g.empty[4]->trees[0].value, 1);
  ASSERT_EQ(g.empty[4]->trees[0].child_count, 1);
  EXPECT_EQ(g.empty[4]->trees[0].children[0].value, 2);
  ASSERT_NE(g.empty[5], nullptr);
  EXPECT_EQ(g.empty[5]->alternative_count, 0);
  EXPECT_EQ(g.empty[5]->tree_count, 1);
  EXPECT_EQ(g.debug_flags, 0);
}

TEST(NLGrammarFiles, FunctionsReadFromTheFileEvaluate) {
  TempDir dir;
  Save(dir, nlwriter::Write(Describe(kFixture)));
  Loaded loaded = Load(dir);
  ASSERT_EQ(loaded.status, 0);
  const NLClient &c = *loaded.grammar->client;
  // The environment is built on the table owned by the loaded grammar, which therefore has to
  // outlive it.
  NLEnvironment environment(c.functions, c.function_count);
  // The denver node's return: strcat("den" "ver").
  const NLCommand *commands = loaded.grammar->nodes[7].commands;
  NLCarried carried = ExecuteCommands(commands, NLCarried{-1, nullptr, -1}, nullptr, environment);
  EXPECT_EQ(Show(carried.returned), "denver");
  // The call and its argument live on the stack and are never freed as NL values. Zero for
  // built-in and zero for the code select the first user-defined function, "double", whose second
  // row turns 2 into 4.
  NLData two{};
  two.tag = kNLInt;
  two.integer = 2;
  NLData *args[] = {&two};
  NLData call{};
  call.tag = kNLFunctionCall;
  call.call = NLFunctionCallData{0, 0, 1, args};
  EXPECT_EQ(Show(EvaluateNLArgument(&call, -1, environment)), "4");
  environment.EndSentence();
}

TEST(NLGrammarFiles, SlotNamesOfAWrittenPackage) {
  TempDir dir;
  nlwriter::Files files = nlwriter::Write(Describe(kFixture));
  Save(dir, files);
  NLValue *names = NLNewValue(nullptr);
  EXPECT_EQ(NLGetSlotNamesFromPackage(dir.path().c_str(), names), 0);
  char text[64];
  EXPECT_EQ(NLGetValueAsString(names, text, sizeof text), 0);
  EXPECT_STREQ(text, "(city count when)");
  // Overwrites two bytes in place, so everything after the version keeps its position and the
  // version alone causes status 110. The files must be saved again for the change to reach the
  // directory.
  files.shared.Replace("version", {'1', '5'});
  Save(dir, files);
  mivra_test::OutputCapture capture;
  EXPECT_EQ(NLGetSlotNamesFromPackage(dir.path().c_str(), names), 110);
  EXPECT_EQ(NLGetSlotNamesFromPackage(dir.File("missing").c_str(), names), 3);
  capture.Stop();
  NLFreeValue(names);
}

// Compares the writer's output byte for byte with a layout spelled out here. A round trip alone
// would still pass if writer and reader changed in the same way.
TEST(NLGrammarFiles, TwoSlotSharedInfoMatchesItsLayout) {
  nlwriter::Grammar grammar = Describe("slot city count\n");
  nawriter::Image image = nlwriter::Write(grammar).shared;
  auto string = [](mivra_test::BeWriter &out, const std::string &plain) {
    // The length in front of each string is that of the enciphered bytes, not of the plain text.
    std::vector<std::uint8_t> cipher = mivra_test::EncipherBytes(std::vector<std::uint8_t>(plain.begin(), plain.end()));
    out.I32(static_cast<std::int32_t>(cipher.size())).Bytes(cipher);
  };
  mivra_test::BeWriter expected;
  expected.Bytes("16\n").I32(4545454).I32(2);
  string(expected, "city");
  string(expected, "count");
  expected.I32(0);         // no functions
  expected.I32(1);         // the class table holds only its entry 0
  expected.I32(0).I32(0);  // membership of slots 1 and 2
  expected.I32(-1);        // the next marker
  EXPECT_EQ(image.bytes(), expected.data());
}

}  // namespace
