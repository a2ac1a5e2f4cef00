// Dynamic NL entries: the networks that word grammar lists give a grammar's dynamic labels, the
// words they number, what the parser makes of them, and the statuses of the call.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_word_grammar.h"
#include "nl_command_text.h"
#include "nl_interpret_fixture.h"
#include "support/capture.h"

namespace {

using nl_test::Interpreting;

// CITIES is filled at run time; TOP calls it after "fly"; CITY is compiled and not dynamic.
const char kGrammar[] = R"(
slot city target
word fly
grammar CITY start=s
node s null succ=b
node b word label=denver succ=e cmd=fill(city "denver")
node e null,final
grammar CITIES
grammar TOP start=s
node s null succ=f
node f word label=fly succ=c
node c call label=CITIES succ=e cmd=bind(0) cmd=fill(target var(0))
node e null,final
dynamic CITIES
)";

// Items (name, NL command or null) in the list's own order: by name.
class List {
 public:
  // Each item is deleted as soon as it has been added, so the list must keep its own hold on it. A
  // null command leaves the item without any command, which the tests treat as a valid case.
  List(std::initializer_list<std::pair<const char *, const char *>> items) : list_(WGILNew()) {
    for (const auto &[name, command] : items) {
      WordGrammarInfo *item = WGINew(name);
      if (command != nullptr) WGISetNLCommand(item, command);
      WGILAddItem(list_, item);
      WGIDelete(item);
    }
  }
  ~List() { WGILDelete(list_); }
  // Lets a List be passed straight to calls that take the raw pointer; the List stays the owner
  // and must outlive the call.
  operator WordGrammarInfoList *() const { return list_; }

 private:
  WordGrammarInfoList *list_;
};

class NLWordGrammar : public ::testing::Test {
 protected:
  NLWordGrammar() : f_(kGrammar) {}
  // err_ holds the output of the latest call made through this helper only, so a test has to check
  // it before calling Set again.
  int Set(const char *label, const WordGrammarInfoList *list) {
    mivra_test::OutputCapture capture;
    int status = NLSetWordGrammar(label, list, &f_.grammar(), &f_.interpreter());
    capture.Stop();
    err_ = capture.err();
    return status;
  }
  // Runs the parser and shows the interpretations followed by two numbers, words covered and
  // phrases. Without a top grammar, phrases of any grammar in the text can match.
  std::string Interpret(const char *sentence, const char *top = nullptr) {
    EXPECT_EQ(f_.Run(sentence, top), 0);
    return f_.Show();
  }
  // CITIES is the only label the grammar declares dynamic, so its network has index 0.
  const NLDynamicNetwork &Cities() { return f_.interpreter().dynamic().network(0); }
  // Words the compiled grammar doesn't know are numbered from here upwards, after the compiled
  // ones.
  std::int32_t W() { return f_.grammar().word_count; }

  Interpreting f_;
  std::string err_;
};

TEST_F(NLWordGrammar, ThreeItemsGiveFiveNodesWithTheStartListingThemBackwards) {
  // The five nodes are the start at 0, one final node at 1 shared by all words, and the three
  // words at 2, 3 and 4 in list order.
  List list{{"alpha", "{ <city a> }"}, {"bravo", nullptr}, {"charlie", "{ <city c> return(3) }"}};
  ASSERT_EQ(Set("CITIES", list), 0);
  const NLDynamicNetwork &n = Cities();
  ASSERT_EQ(n.node_count, 5);
  EXPECT_EQ(n.nodes[0].flags, kNLNullNodeFlag);
  ASSERT_EQ(n.nodes[0].succ_count, 3);
  // The start node lists the words from last to first, so charlie at node 4 is tried before alpha
  // at node 2.
  EXPECT_EQ(std::vector<std::int32_t>(n.nodes[0].succs, n.nodes[0].succs + 3), (std::vector<std::int32_t>{4, 3, 2}));
  EXPECT_EQ(n.nodes[1].flags, kNLNullNodeFlag | kNLFinalNodeFlag);
  EXPECT_EQ(n.nodes[1].succ_count, 0);
  const NLClient &client = *f_.grammar().client;
  const char *commands[] = {"fill city 'a'", "", "fill city 'c'; return 3"};
  for (int i = 0; i < 3; ++i) {
    const NLNode &word = n.nodes[i + 2];
    // The item at index 1 is bravo, which has no command, so its node lacks the commands flag.
    EXPECT_EQ(word.flags, kNLWordNodeFlag | (i == 1 ? 0 : kNLCommandsFlag)) << i;
    // None of the three words is in the compiled grammar, so they get W, W + 1 and W + 2.
    EXPECT_EQ(word.label, W() + i) << i;
    ASSERT_EQ(word.succ_count, 1);
    EXPECT_EQ(word.succs[0], 1);
    EXPECT_EQ(nl_test::CompiledText(word.commands, client), commands[i]) << i;
  }
  EXPECT_EQ(err_, "");
}

TEST_F(NLWordGrammar, AListedWordFillsWhatItsCommandSays) {
  // Before any list is set the dynamic label matches nothing, so what follows comes from the list.
  ASSERT_EQ(Interpret("boston"), "{} (0, 0)");
  List list{{"boston", "{ <city boston> }"}, {"paris", nullptr}};
  ASSERT_EQ(Set("CITIES", list), 0);
  // Through the label's own grammar, and through the compiled call node of TOP.
  EXPECT_EQ(Interpret("boston"), "{<city boston>} (1, 1)");
  // The two words form one phrase of TOP. No target shows up, because the command of "boston"
  // fills a slot but returns no value for TOP to use.
  EXPECT_EQ(Interpret("fly boston", "TOP"), "{<city boston>} (2, 1)");
  // TOP needs "fly" first, so the city alone isn't a phrase of it.
  EXPECT_EQ(Interpret("boston", "TOP"), "{} (0, 0)");
  // A word without command is a phrase of the label that fills nothing.
  EXPECT_EQ(Interpret("paris"), "{} (0, 0)");
  // The printed result looks like a failed parse, so the phrase itself is checked: it exists,
  // belongs to CITIES and has no slots.
  ASSERT_EQ(f_.interpreter().phrase_count(), 1);
  EXPECT_EQ(f_.interpreter().phrase(0).grammar, f_.grammar().GrammarIndex("CITIES"));
  EXPECT_EQ(f_.interpreter().phrase(0).slot_head, -1);
}

TEST_F(NLWordGrammar, TheReturnedValueReachesTheCallingGrammar) {
  List list{{"rome", "{ return([<name rome> <id 17>]) }"}};
  ASSERT_EQ(Set("CITIES", list), 0);
  // The value travels from return in the word's command through bind(0) in TOP's call node to
  // var(0), which fills target.
  EXPECT_EQ(Interpret("fly rome", "TOP"), "{<target [(name rome) (id 17)]>} (2, 1)");
}

TEST_F(NLWordGrammar, CompiledWordsKeepTheirNumberAndMatchBothWays) {
  List list{{"denver", "{ <target denver> }"}};
  ASSERT_EQ(Set("CITIES", list), 0);
  // "denver" is a word of CITY already, so the node reuses its compiled number and no dynamic word
  // is added. Both grammars then match it, which gives two interpretations.
  EXPECT_EQ(Cities().nodes[2].label, f_.grammar().WordIndex("denver"));
  EXPECT_EQ(f_.interpreter().dynamic().word_count(), 0);
  EXPECT_EQ(Interpret("denver"), "{<city denver>} {<target denver>} (1, 1)");
}

TEST_F(NLWordGrammar, AFailingItemKeepsTheItemsBeforeIt) {
  List list{{"a", "{ <city a> }"}, {"b", "{ <city boston> } garbage"}, {"c", "{ <city c> }"}};
  // The text after the closing brace makes the second item fail. Setting stops there: "a" stays
  // usable, and "c" is never linked although its command is fine.
  ASSERT_EQ(Set("CITIES", list), 130);
  EXPECT_EQ(err_, "");
  // The network keeps its size for all three items, 3 + 2 nodes, but only the first word is a
  // successor of the start, so the others can't be reached.
  EXPECT_EQ(Cities().node_count, 5);
  EXPECT_EQ(Cities().nodes[0].succ_count, 1);
  EXPECT_EQ(Interpret("a"), "{<city a>} (1, 1)");
  EXPECT_EQ(Interpret("b"), "{} (0, 0)");
  EXPECT_EQ(Interpret("c"), "{} (0, 0)");
  // A command that does not compile says why.
  List bad{{"a", "{ <zzz 1> }"}};
  ASSERT_EQ(Set("CITIES", bad), 130);
  EXPECT_EQ(err_, "Undefined slot name in grammar: \"zzz\"!\n");
  // The earlier "a" is gone too: a failing call has already dropped the old network by the time it
  // reports the error.
  EXPECT_EQ(Interpret("a"), "{} (0, 0)");
}

TEST_F(NLWordGrammar, StatusesOfCallsThatChangeNothing) {
  List list{{"boston", "{ <city boston> }"}};
  ASSERT_EQ(Set("CITIES", list), 0);
  const std::int32_t words = f_.interpreter().dynamic().word_count();
  List other{{"rome", "{ <city rome> }"}};
  // These two calls bypass Set, which would pass the fixture's own grammar and interpreter.
  EXPECT_EQ(NLSetWordGrammar("CITIES", other, nullptr, &f_.interpreter()), 33);
  EXPECT_EQ(NLSetWordGrammar("CITIES", other, &f_.grammar(), nullptr), 33);
  EXPECT_EQ(Set("NOWHERE", other), 35);
  EXPECT_EQ(Set(nullptr, other), 35);
  // CITY and TOP exist but aren't dynamic, which gives 129 instead of the 35 for unknown labels. A
  // null list makes no difference to that.
  EXPECT_EQ(Set("CITY", other), 129);
  EXPECT_EQ(Set("TOP", nullptr), 129);
  EXPECT_EQ(err_, "");
  // A refused call must not even number the word "rome", and the list set at the start goes on
  // working.
  EXPECT_EQ(f_.interpreter().dynamic().word_count(), words);
  EXPECT_EQ(Interpret("boston"), "{<city boston>} (1, 1)");
  EXPECT_EQ(Interpret("rome"), "{} (0, 0)");
  EXPECT_EQ(Interpret("denver"), "{<city denver>} (1, 1)");
}

TEST_F(NLWordGrammar, ASecondListReplacesTheFirstAndWordsKeepTheirNumbers) {
  List first{{"boston", "{ <city boston> }"}, {"paris", "{ <city paris> }"}};
  ASSERT_EQ(Set("CITIES", first), 0);
  const NLDynamicLabels &dynamic = f_.interpreter().dynamic();
  const std::int32_t paris = dynamic.WordNumber("paris");
  EXPECT_EQ(dynamic.WordNumber("boston"), W());
  EXPECT_EQ(paris, W() + 1);
  List second{{"paris", "{ <city france> }"}, {"rome", "{ <city rome> }"}};
  ASSERT_EQ(Set("CITIES", second), 0);
  // Two words plus start and final node; the first network is replaced, not extended.
  EXPECT_EQ(Cities().node_count, 4);
  EXPECT_EQ(dynamic.WordNumber("paris"), paris);
  // "boston" keeps W although it is no longer listed, so the new word gets the next free number, W
  // + 2, and no number is used twice.
  EXPECT_EQ(dynamic.WordNumber("rome"), W() + 2);
  EXPECT_EQ(Cities().nodes[2].label, paris);
  EXPECT_EQ(Interpret("boston"), "{} (0, 0)");
  EXPECT_EQ(Interpret("paris"), "{<city france>} (1, 1)");
  EXPECT_EQ(Interpret("rome"), "{<city rome>} (1, 1)");
}

TEST_F(NLWordGrammar, NoListAGrammarStringOrAnEmptyListLeaveTheLabelEmpty) {
  List list{{"boston", "{ <city boston> }"}};
  ASSERT_EQ(Set("CITIES", list), 0);
  ASSERT_EQ(Set("CITIES", nullptr), 0);
  EXPECT_EQ(Cities().node_count, 0);
  EXPECT_EQ(Interpret("boston"), "{} (0, 0)");

  // The list is set again so that the label has something to lose in the next step.
  ASSERT_EQ(Set("CITIES", list), 0);
  List with_string{{"boston", "{ <city boston> }"}};
  WGILSetGrammarString(with_string, "boston | rome");
  ASSERT_EQ(Set("CITIES", with_string), 0);
  // A list with a grammar string leaves no nodes at all, even though it also holds an item for
  // "boston".
  EXPECT_EQ(Cities().node_count, 0);
  EXPECT_EQ(Interpret("boston"), "{} (0, 0)");

  List empty{};
  ASSERT_EQ(Set("CITIES", empty), 0);
  // An empty list is not the same as no list: it still builds the start and final nodes, but
  // nothing connects them, so no word can match.
  EXPECT_EQ(Cities().node_count, 2);
  EXPECT_EQ(Cities().nodes[0].succ_count, 0);
  EXPECT_EQ(Interpret("boston rome"), "{} (0, 0)");
}

TEST_F(NLWordGrammar, ListedWordsTakePartInLongerSentences) {
  List list{{"boston", "{ <city boston> }"}, {"rome", "{ <city rome> }"}};
  ASSERT_EQ(Set("CITIES", list), 0);
  // One slot, two values in phrases that do not overlap: one interpretation each.
  EXPECT_EQ(Interpret("boston to rome"), "{<city rome>} {<city boston>} (1, 1)");
  // "fly rome" and "fly boston" each cover two words with one phrase, so they score the same and
  // both are kept.
  EXPECT_EQ(Interpret("fly rome fly boston", "TOP"), "{<city boston>} {<city rome>} (2, 1)");
}

}  // namespace
