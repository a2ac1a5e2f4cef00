// The grammar compiler end to end: grammar text through the command line into a node-array file,
// loaded back as a package grammar, whose networks accept exactly the grammar's word sequences.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "grammar-compiler/grammar_text.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/node_array_file.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "support/network_language.h"
#include "support/temp_dir.h"

namespace mivra_test {
namespace {

using Sequence = std::vector<std::string>;
using Sequences = std::set<Sequence>;

// The path is joined from string literals at compile time, so the tool must have been built in
// that directory before these tests run.
const char *kTool = MIVRA_BINARY_DIR "/tools/grammar-compiler/grammar-compiler";

// Phones are separated by exactly one space, because Phones counts spaces to get the length of a
// word.
const std::map<std::string, std::string> kProns = {
    {"one", "w ah n"}, {"two", "t uw"},  {"three", "th r iy"}, {"yes", "y eh s"},
    {"no", "n ow"},    {"-pau-", "-"},   {"please", "p l iy z"}, {"@reject@", "rej"},
};
// Brackets mark the phone that is modelled, and the text around them is its context: "w[ah]n" is
// "ah" between "w" and "n". Besides the plain phones, the list has context models for "one" and
// for the meeting of "one" and "two". There is none for "t" followed by "uw" alone, so that case
// falls back to plain "t".
const char *kModels = "w ah n t uw th r iy y eh s ow - p l z rej inh\nah[n] w[ah]n [w]ah ah[n]t n[t]uw";

// Every test gets a fresh directory holding the same dictionary and model list. Run writes and
// compiles a grammar, Load reads the resulting file into loaded_, and Language and the node checks
// then work on loaded_, so they need a successful Run and Load first.
class GrammarCompiler : public ::testing::Test {
 protected:
  GrammarCompiler() {
    std::string dictionary;
    for (const auto &[word, pron] : kProns) dictionary += word + " " + pron + "\n";
    dictionary_ = dir_.Write("dict.txt", dictionary);
    models_ = dir_.Write("models", kModels);
    control_ = PfsgControlCreate();
  }
  ~GrammarCompiler() override {
    // The loaded set goes before the control it was loaded with. Deleting is harmless when a test
    // never called Load, because the pointer is then still null.
    delete loaded_;
    PfsgControlFree(control_);
  }
  // The tool's exit status on the grammar text; its error output in err_.
  int Run(const std::string &grammar, const std::string &extra = "") {
    // Each run overwrites the grammar, the output and the error file of the one before.
    const std::string grammar_path = dir_.Write("grammar.txt", grammar);
    output_ = dir_.File("grammar.na");
    const std::string err = dir_.File("err.txt");
    // The command goes through the shell, which does the redirection: normal output is dropped and
    // error output goes to a file that is read back below.
    const std::string command = std::string(kTool) + " " + extra + " " + grammar_path + " " + dictionary_ + " " +
                                models_ + " " + output_ + " >/dev/null 2>" + err;
    const int status = std::system(command.c_str());
    err_ = ReadFile(err);
    // A tool that was ended by a signal gives -1, so a crash cannot pass for the exit status 1
    // that the failure cases expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  StaticNodes *Load() {
    // The old pointer is overwritten, so a test that loads again must delete the earlier set
    // first. An invalid set is still returned and stays owned by the fixture.
    loaded_ = NewStaticNodesFromFile(control_, output_.c_str());
    EXPECT_EQ(loaded_->valid, 1) << err_;
    return loaded_;
  }
  // Word sequences (pauses left out, slots as "<slot k>") whose paths fit in max_tokens phones.
  Sequences Language(const char *array_name, int max_tokens) {
    const NODE_ARRAY *array = loaded_->FindNodeArray(array_name);
    EXPECT_NE(array, nullptr) << array_name;
    if (array == nullptr) return {};
    LanguageBounds bounds;
    // A repeat such as <digit>+ accepts endlessly many sequences, so the listing is bounded by
    // length. Pauses use up tokens as well, so a path with pauses has less room for words.
    bounds.max_tokens = max_tokens;
    bounds.max_steps = 4000;
    const NetworkLanguage language = EnumerateLanguage(array, loaded_->model_symbols, loaded_->word_symbols, bounds);
    // A listing that was cut short could lack sequences, and comparing it with the expected set
    // would then mean nothing.
    EXPECT_FALSE(language.truncated);
    Sequences out;
    for (const Sequence &tokens : language.Sequences()) {
      Sequence words;
      for (const std::string &t : tokens) {
        // A token that carries a word has it after a slash, and tokens without one add nothing
        // unless they are slots. Since the result is a set, paths that differ only in their pauses
        // fall together into one word sequence.
        const std::size_t slash = t.find('/');
        if (t.rfind("<slot", 0) == 0) words.push_back(t);
        if (slash != std::string::npos && t.substr(slash + 1) != "-pau-") words.push_back(t.substr(slash + 1));
      }
      out.insert(words);
    }
    return out;
  }

  TempDir dir_;
  std::string dictionary_, models_, output_, err_;
  PFSG_CONTROL *control_ = nullptr;
  StaticNodes *loaded_ = nullptr;
};

int Phones(const std::string &word) {
  // One more than the number of spaces: "w ah n" has two spaces and three phones. A word that is
  // not in kProns makes at() throw.
  int n = 1;
  for (char c : kProns.at(word)) n += c == ' ';
  return n;
}

// Every sequence of the words, in any order and with repeats, whose phones fit in the bound.
Sequences AllSequences(const std::vector<std::string> &words, int max_phones) {
  Sequences out;
  // The function calls itself, which is why it needs a named std::function. It ends because each
  // word costs at least one phone. The empty sequence is left out, as the grammars compared with
  // it need at least one word.
  std::function<void(Sequence, int)> grow = [&](Sequence s, int used) {
    if (!s.empty()) out.insert(s);
    for (const std::string &w : words) {
      // Skipping one word must not end the loop, because a later word may be shorter and still
      // fit.
      if (used + Phones(w) > max_phones) continue;
      Sequence next = s;
      next.push_back(w);
      grow(next, used + Phones(w));
    }
  };
  grow({}, 0);
  return out;
}

TEST_F(GrammarCompiler, DigitsLoadBackWithTheGrammarsLanguage) {
  ASSERT_EQ(Run("# digit strings with optional pauses around them\n"
                "digit = one | two | three ;\n"
                ".main = [ -pau- ] <digit>+ [ -pau- ] ;\n"),
            0)
      << err_;
  StaticNodes *set = Load();
  ASSERT_EQ(set->num_arrays, 2);
  EXPECT_EQ(set->HasDynamicGrammars(), 0);
  EXPECT_EQ(Language("digit", 12), (Sequences{{"one"}, {"two"}, {"three"}}));
  // The digits cost 3, 2 and 3 phones, so the bound allows up to five words, for example four
  // times "two" and one "one": 8 + 3 = 11. The pauses are optional, so each of these sequences
  // also has a path that spends nothing on them.
  const int bound = 11;
  EXPECT_EQ(Language(".main", bound), AllSequences({"one", "two", "three"}, bound));
  // Pause nodes carry their mark in the file; every array ends in a network end.
  int pauses = 0;
  const NODE_ARRAY *main = set->FindNodeArray(".main");
  for (int n = 0; n < main->num_nodes; ++n) {
    const NODE &node = main->nodes[n];
    // The link test comes first because the word field of a link holds a node index, which must
    // not be looked up as a symbol. A word of 0 means that the node has none.
    if ((node.flags & NODE_LINK) == 0 && node.word != 0 &&
        std::string(get_symbol_name(set->word_symbols, node.word)) == "-pau-") {
      EXPECT_NE(node.flags & NODE_PAUSE, 0) << n;
      ++pauses;
    }
  }
  EXPECT_GT(pauses, 0);
  EXPECT_NE(main->nodes[main->final].flags & NODE_NETWORK_END, 0);
}

TEST_F(GrammarCompiler, YesNoWithALabelAndARejectWord) {
  ASSERT_EQ(Run("answer = yes | no | @reject@ ;\n"
                ".main = [ please ] <answer> {NAMES} | {OTHER} ;\n"),
            0)
      << err_;
  StaticNodes *set = Load();
  // Labels are numbered in the order in which the grammar first uses them, and the slot numbers
  // expected below follow from that.
  ASSERT_EQ(set->labels->Count(), 2);
  EXPECT_STREQ((*set->labels)[0], "NAMES");
  EXPECT_STREQ((*set->labels)[1], "OTHER");
  EXPECT_EQ(Language("answer", 8), (Sequences{{"yes"}, {"no"}, {"@reject@"}}));
  // Three answers, each with and without "please", make six sequences; the second alternative adds
  // the lone slot as the seventh.
  Sequences main;
  for (const char *word : {"yes", "no", "@reject@"}) {
    main.insert({word, "<slot 0>"});
    main.insert({"please", word, "<slot 0>"});
  }
  main.insert({"<slot 1>"});
  EXPECT_EQ(Language(".main", 12), main);
  int rejects = 0;
  const NODE_ARRAY *answer = set->FindNodeArray("answer");
  for (int n = 0; n < answer->num_nodes; ++n) rejects += (answer->nodes[n].flags & NODE_REJECT) != 0;
  // "@reject@" has a single phone and so a single node, which means the mark must appear exactly
  // once.
  EXPECT_EQ(rejects, 1);
}

TEST_F(GrammarCompiler, ContextModelsAreChosenFromTheModelList) {
  ASSERT_EQ(Run(".main = one ;\n"), 0) << err_;
  StaticNodes *set = Load();
  const NODE_ARRAY *main = set->FindNodeArray(".main");
  std::vector<std::string> models;
  // Nodes are visited in array order, so the expected list is also the order of the phones: w, ah,
  // n. Nodes with model 0 have no phone. The plain phones are in the model list too, so this shows
  // that context models are preferred.
  for (int n = 0; n < main->num_nodes; ++n) {
    if (main->nodes[n].model != 0) models.emplace_back(get_symbol_name(set->model_symbols, static_cast<int>(main->nodes[n].model)));
  }
  EXPECT_EQ(models, (std::vector<std::string>{"[w]ah", "w[ah]n", "ah[n]"}));
}

// Across words a boundary phone takes the neighbouring word's phone as its context where the
// grammar lets the words meet, and "#" beside a pause; without --cross-word always "#". A pause
// word's network may be skipped, so words around one also meet.
TEST_F(GrammarCompiler, CrossWordModelsWhereWordsMeet) {
  auto models_of = [&](const char *array_name) {
    std::set<std::string> names;
    // A missing array fails the expectations through an empty set of names instead of being
    // dereferenced.
    const NODE_ARRAY *array = loaded_->FindNodeArray(array_name);
    for (int n = 0; array != nullptr && n < array->num_nodes; ++n)
      if (array->nodes[n].model != 0)
        names.insert(get_symbol_name(loaded_->model_symbols, static_cast<int>(array->nodes[n].model)));
    return names;
  };
  // In "one two" the "t" stands between "n" and "uw", so crossing words selects "n[t]uw". With an
  // optional pause the words can meet directly or around the pause, and so both the crossing
  // models and the lone ones must be present.
  struct Case {
    const char *grammar, *flag;
    bool across;  // "n[t]uw" and "ah[n]t" used
    bool alone;   // the models without the other word ("t", "ah[n]") used
  } cases[] = {{".main = one two ;\n", "--cross-word", true, false},
               {".main = one two ;\n", "", false, true},
               {".main = one [ -pau- ] two ;\n", "--cross-word", true, true},
               {".main = one -pau- two ;\n", "--cross-word", true, true},
               {".main = one -pau- two ;\n", "", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.grammar) + c.flag);
    ASSERT_EQ(Run(c.grammar, c.flag), 0) << err_;
    // Load overwrites the pointer, so the set of the previous round is released here. In the first
    // round it is null.
    delete loaded_;
    Load();
    const std::set<std::string> names = models_of(".main");
    EXPECT_EQ(names.count("n[t]uw") == 1, c.across);
    EXPECT_EQ(names.count("ah[n]t") == 1, c.across);
    EXPECT_EQ(names.count("t") == 1, c.alone);
    EXPECT_EQ(names.count("ah[n]") == 1, c.alone);
    // The longest path is "one", a pause and "two": 3 + 1 + 2 = 6 phones. The bound leaves room
    // for extra words, which would show if the network wrongly allowed them.
    const int bound = 9;
    EXPECT_EQ(Language(".main", bound), (Sequences{{"one", "two"}}));
  }
}

TEST_F(GrammarCompiler, FailuresExitWithTheReason) {
  struct Case {
    std::string grammar;
    std::string reason;
  };
  // The cases run from unknown words and syntax errors to rules that refer to each other in a
  // circle and repeats of an optional part, which could go round without consuming a word. Cases
  // that start with a line break or use two lines also check the line number in the message.
  const std::vector<Case> cases = {
      {".main = one unicorn ;", "Unable to find word \"unicorn\" in dictionary."},
      {".main = one ", "line 1: \";\" expected"},
      {"\n.main = | one ;", "line 2: a word, rule, label or part expected"},
      {".main = <digit> ;", "rule \".main\" uses the undefined rule \"digit\""},
      {"a = <b> ;\nb = one <a> ;\n.main = <a> ;", "uses itself"},
      {".main = [ one ]* ;", "repeats a part that can match nothing"},
      {"one = two ;\n.main = <one> one ;", "rule \"one\" has the name of a word or label"},
      {".main = one ;\n.main = two ;", "line 2: rule \".main\" defined twice"},
      {".main = one {one} ;", "label \"one\" is also a word"},
      {"", "no rules"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Run(c.grammar), 1) << c.grammar;
    EXPECT_NE(err_.find(c.reason), std::string::npos) << c.grammar << "\n" << err_;
  }
}

TEST(GrammarText, NestingAndNameLimitsAreRefusedNotRecursedInto) {
  struct Case {
    std::string text;
    std::string reason;
  };
  // Brackets and repeated "+" signs both count as nesting. The NUL case passes its length, 13,
  // because the string would otherwise end at the NUL and the parser would see a different text.
  const std::vector<Case> cases = {
      {".main = " + std::string(200, '(') + "a" + std::string(200, ')') + " ;", "nested too deep"},
      {".main = a" + std::string(200, '+') + " ;", "nested too deep"},
      {".main = " + std::string(256, 'a') + " ;", "longer than 255"},
      {std::string(".main = a\0b ;", 13), "NUL"},
  };
  for (const Case &c : cases) {
    grammar_text::Grammar g;
    std::string error;
    EXPECT_FALSE(grammar_text::Parse(c.text, &g, &error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  grammar_text::Grammar g;
  std::string error;
  // Ninety-nine nested brackets must still parse, so the depth limit lies above 99 and at or below
  // 200. The single word shows that nesting adds no names.
  ASSERT_TRUE(grammar_text::Parse(".main = " + std::string(99, '[') + "a" + std::string(99, ']') + " ;", &g, &error))
      << error;
  EXPECT_EQ(g.words, (std::vector<std::string>{"a"}));
}

TEST(GrammarText, EachRuleBecomesAPfsgOfItsName) {
  grammar_text::Grammar g;
  std::string error;
  ASSERT_TRUE(grammar_text::Parse("x = a | b c ; .main = <x>* {L} ;", &g, &error)) << error;
  EXPECT_EQ(g.words, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(g.labels, (std::vector<std::string>{"L"}));
  PFSG_ARRAY *pfsgs = grammar_text::ToPfsgs(g);
  ASSERT_NE(pfsgs, nullptr);
  // The graphs come in the order of the rules, so "x" is at index 0 and ".main" at index 1.
  ASSERT_EQ(pfsgs->num_pfsgs, 2);
  EXPECT_STREQ(pfsgs->pfsgs[0].name, "x");
  const PFSG &main = pfsgs->pfsgs[1];
  EXPECT_STREQ(main.name, ".main");
  // A multiset keeps repeated names, so the counts can tell one node from two. The use of rule "x"
  // stays one node with the rule's name and is not replaced by the rule's content.
  std::multiset<std::string> names;
  for (int i = 0; i < main.num_nodes; ++i) names.insert(main.node_names[i]);
  EXPECT_EQ(names.count("x"), 1u);
  EXPECT_EQ(names.count("L"), 1u);
  EXPECT_STREQ(main.node_names[main.initial], "NULL");
  EXPECT_STREQ(main.node_names[main.final], "NULL");
  PfsgDeletePfsgArray(pfsgs);
}

}  // namespace
}  // namespace mivra_test
