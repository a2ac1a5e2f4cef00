// The unflattened method: a grammar that calls a sub-grammar (twice) and a dynamic grammar filled
// from a word list decodes to the words and score of the same grammar with both copied in, run
// with the fast method; an empty or out-of-range dynamic slot is no way on; calls nested too deep
// fail the step instead of the thread's stack; and against the reference decoder on the random
// grammars with every word moved into one shared network called through links.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "front-end/models/phonetic_models.h"
#include "lexicon/compile/word_grammar_compile.h"
#include "lexicon/dictionary/vocabulary_words.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "recognizer/grammar/dynamic_grammar_update.h"
#include "recognizer/search/node_stack.h"
#include "support/random_grammar.h"
#include "support/reference_decoder.h"
#include "support/search_decoder.h"

namespace {

namespace w = nawriter;
using search_test::Decoder;

// ---- Copying called networks in: the flattened equivalent of a grammar with links.

// Every node reached from `start` is copied into `out`, calls copied in where they stand; the
// network-end nodes get `exits` after their own successors. The copy of `start`.
class Flattener {
 public:
  Flattener(const w::Array &main, const std::vector<w::Array> &dynamic) : main_(main), dynamic_(dynamic) {}

  w::Array Run() {
    out_.name = main_.name;
    int final = -1;
    out_.initial = Copy(main_, main_.initial, {}, &final);
    out_.final = final;
    return out_;
  }

 private:
  int Copy(const w::Array &a, int start, const std::vector<w::Successor> &exits, int *final) {
    std::map<int, int> copy;  // node of a -> node of out, for the nodes that are not links
    std::vector<int> order, links;
    std::vector<int> pending = {start};
    std::map<int, bool> seen;
    while (!pending.empty()) {
      const int n = pending.back();
      pending.pop_back();
      if (seen[n]) continue;
      seen[n] = true;
      const w::Node &node = a.nodes[n];
      if ((node.flags & w::kLink) != 0) {
        links.push_back(n);
      } else {
        copy[n] = static_cast<int>(out_.nodes.size());
        w::Node c = node;
        c.flags = static_cast<std::uint16_t>(c.flags & ~w::kNetworkEnd);
        c.succs.clear();
        out_.nodes.push_back(c);
        order.push_back(n);
      }
      for (const w::Successor &s : node.succs) pending.push_back(static_cast<int>(s.target));
    }
    std::map<int, int> entered;  // link of a -> copy of what it calls
    std::function<int(int)> target = [&](int n) -> int {
      if ((a.nodes[n].flags & w::kLink) == 0) return copy.at(n);
      if (entered.count(n) != 0) return entered[n];
      std::vector<w::Successor> after;
      for (const w::Successor &s : a.nodes[n].succs)
        after.push_back({static_cast<std::uint32_t>(target(static_cast<int>(s.target))), s.weight});
      const w::Node &link = a.nodes[n];
      const int entry = (link.flags & w::kDynamicSlot) != 0
                            ? Copy(dynamic_.at(static_cast<std::size_t>(link.link)),
                                   dynamic_.at(static_cast<std::size_t>(link.link)).initial, after, nullptr)
                            : Copy(a, link.link, after, nullptr);
      return entered[n] = entry;
    };
    for (int n : order) {
      const w::Node &node = a.nodes[n];
      std::vector<w::Successor> succs;
      for (const w::Successor &s : node.succs)
        succs.push_back({static_cast<std::uint32_t>(target(static_cast<int>(s.target))), s.weight});
      if ((node.flags & w::kNetworkEnd) != 0) {
        succs.insert(succs.end(), exits.begin(), exits.end());
        if (final != nullptr) *final = copy[n];
      }
      out_.nodes[static_cast<std::size_t>(copy[n])].succs = succs;
    }
    return (a.nodes[start].flags & w::kLink) != 0 ? target(start) : copy.at(start);
  }

  const w::Array &main_;
  const std::vector<w::Array> &dynamic_;
  w::Array out_;
};

// The installed dynamic grammar of slot k in the writer's terms (model and word names).
w::Array Installed(const GRAMMAR_PROCESSOR *gp, int k) {
  const NODE_ARRAY *array = gp->dynamic_nodes->arrays[k];
  w::Array out;
  out.initial = array->initial;
  out.final = array->final;
  for (int i = 0; i < array->num_nodes; ++i) {
    const NODE &node = array->nodes[i];
    w::Node n;
    n.flags = static_cast<std::uint16_t>(node.flags & ~NODE_TOPOLOGY_MASK);
    if (node.word > 0) n.word = get_symbol_name(gp->dynamic_nodes->word_symbols, node.word);
    if (node.model != 0) n.model = reinterpret_cast<const PHONETIC_MODEL *>(node.model)->name;
    for (int s = 0; s < node.num_succs; ++s)
      n.succs.push_back({static_cast<std::uint32_t>(NaSuccIndex(node.succs[s])), NaSuccWeight(node.succs[s])});
    out.nodes.push_back(n);
  }
  return out;
}

struct ListDeleter {
  void operator()(WordGrammarInfoList *list) const { WGILDelete(list); }
};

// Compiles the words (each its own one-phone model "m-<word>") and installs them at the label.
bool FillLabel(Decoder *d, const char *label, const std::vector<std::string> &words) {
  std::unique_ptr<WordGrammarInfoList, ListDeleter> list(WGILNew());
  for (const std::string &word : words) {
    WordGrammarInfo *item = WGINew(word.c_str());
    WGISetPronunciation(item, ("m-" + word).c_str());
    WGILAddItem(list.get(), item);
    WGIDelete(item);
  }
  VocabularyWords inventory(d->inventory);
  const char *pauses[] = {"m-pau"};
  mivra_test::OutputCapture quiet;
  std::unique_ptr<Nodes> compiled(CompileWordGrammarIntoNodeArray(list.get(), &inventory, "WORD_LIST_GRAMMAR", 0,
                                                                  pauses, 1));
  return compiled != nullptr &&
         GpUpdateDynamicGrammar(&d->client, d->gp, compiled.get(), label, DYNAMIC_GRAMMAR_REPLACE) != 0;
}

w::Node Link(std::int32_t target, std::vector<w::Successor> succs, std::uint16_t flags = 0) {
  w::Node n;
  n.flags = static_cast<std::uint16_t>(w::kLink | flags);
  n.link = target;
  n.succs = std::move(succs);
  return n;
}

// x? <pair> <pair> {NAMES}, with pair = a | b (a sub-grammar from node 6).
w::Array CallingGrammar() {
  using search_test::Null;
  using search_test::Word;
  w::Array a;
  a.name = "main";
  a.nodes = {
      Null({{1, 3}, {2, 9}}),                // 0
      Word("x", {{2, 0}}),                   // 1
      Link(6, {{3, 4}}),                     // 2: <pair>
      Link(6, {{4, 2}}),                     // 3: <pair> again, another call of the same network
      Link(0, {{5, 0}}, w::kDynamicSlot),    // 4: {NAMES}
      Null({}, w::kNetworkEnd),              // 5: final
      Null({{7, 1}, {8, 6}}),                // 6: pair
      Word("a", {{9, 0}}),                   // 7
      Word("b", {{9, 2}}),                   // 8
      Null({}, w::kNetworkEnd),              // 9: the pair's exit
  };
  a.initial = 0;
  a.final = 5;
  return a;
}

const std::vector<std::string> kModels = {"x", "y", "a", "b", "c", "d", "e", "pau"};

void ScriptRandomScores(Decoder *d, unsigned seed, int frames) {
  std::mt19937 rng(seed);
  for (const std::string &m : kModels)
    for (int s = 0; s < 3; ++s)
      for (int f = 0; f <= frames; ++f)
        d->script.Set("m-" + m + "-" + std::to_string(s), f, -std::uniform_int_distribution<int>(0, 40)(rng));
}

TEST(UnflattenedMethod, SubGrammarAndDynamicLabelDecodeAsTheirFlattenedEquivalent) {
  const mivra_test::ConfigRecords settings = {{"rec.pass1.bt.Phones", "TRUE"}};
  int compared = 0;
  for (unsigned seed = 0; seed < 30; ++seed) {
    const int frames = 24 + 2 * static_cast<int>(seed % 8);
    Decoder u;
    u.method = "unflattened";
    u.labels = {"NAMES"};
    ASSERT_TRUE(u.Build(CallingGrammar(), kModels, settings)) << u.err;
    ASSERT_TRUE(FillLabel(&u, "NAMES", {"c", "d", "e"}));
    ScriptRandomScores(&u, seed, frames);
    const std::string unflattened = u.Decode(frames);

    Decoder f;
    const w::Array flat = Flattener(CallingGrammar(), {Installed(u.gp, 0)}).Run();
    ASSERT_TRUE(f.Build(flat, kModels, settings)) << f.err;
    ScriptRandomScores(&f, seed, frames);
    const std::string flattened = f.Decode(frames);

    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_EQ(flattened.find('<'), std::string::npos) << flattened;
    EXPECT_EQ(unflattened, flattened);
    EXPECT_EQ(u.final_score, f.final_score);
    EXPECT_EQ(u.trace, f.trace);
    // Both calls of the pair network and one of the listed words.
    EXPECT_GE(std::count(flattened.begin(), flattened.end(), ' '), 2) << flattened;
    ++compared;
  }
  EXPECT_EQ(compared, 30);
}

TEST(UnflattenedMethod, DynamicSlotsThatHoldNothingAreNoWayOn) {
  using search_test::Null;
  using search_test::Word;
  // Slot 0 is defined but never filled (a file cannot name a slot beyond its labels).
  for (std::int32_t slot : {0}) {
    w::Array a;
    a.name = "main";
    a.nodes = {Null({{1, 0}, {2, 0}}), Link(slot, {{3, 0}}, w::kDynamicSlot), Word("x", {{3, 0}}),
               Null({}, w::kNetworkEnd)};
    a.initial = 0;
    a.final = 3;
    Decoder d;
    d.method = "unflattened";
    d.labels = {"NAMES"};
    ASSERT_TRUE(d.Build(a, kModels, {})) << d.err;
    d.Score("x", 0, 20, -5);
    EXPECT_EQ(d.Decode(20), "x") << "slot " << slot;
  }
  // A grammar that starts at an empty slot cannot start.
  w::Array a;
  a.name = "main";
  a.nodes = {Link(0, {{1, 0}}, w::kDynamicSlot), Null({}, w::kNetworkEnd)};
  a.initial = 0;
  a.final = 1;
  Decoder d;
  d.method = "unflattened";
  d.labels = {"NAMES"};
  ASSERT_TRUE(d.Build(a, kModels, {})) << d.err;
  pruning_init_sentence(d.pruning, 5000, 0, 0, 0, 0, 0, 0, 0);
  mivra_test::OutputCapture capture;
  EXPECT_FALSE(GpInitSentence(d.gp, &d.client));
  capture.Stop();
  EXPECT_NE(capture.err().find("Attempt to activate initial node of unset dynamic grammar"), std::string::npos)
      << capture.err();
}

// A slot at or beyond the dynamic set's capacity stands for nothing, as does an empty one; a filled
// slot stands for its grammar's initial node, a sub-grammar label for the node it names.
TEST(UnflattenedMethod, LabelsResolveOnlyToNodesThatExist) {
  GRAMMAR_PROCESSOR gp{};
  DynamicNodes dynamic("Dynamic Nodes", 2, make_symbol_table("w", 10), make_symbol_table("m", 10));
  ASSERT_TRUE(dynamic.valid);
  gp.dynamic_nodes = &dynamic;
  NODE_ARRAY *filled = NaNodeArrayNew("filled", 3, 2, 1, 0);
  ASSERT_NE(filled, nullptr);
  filled->nodes[2].flags = NODE_NULL;
  dynamic.arrays[1] = filled;
  dynamic.num_arrays = 2;
  NODE_ARRAY *array = NaNodeArrayNew("main", 6, 0, 0, 0);
  ASSERT_NE(array, nullptr);
  const std::int32_t words[] = {~0, ~1, ~2, ~-1, 3, 9};
  for (int i = 0; i < 6; ++i) {
    array->nodes[i].word = words[i];
    array->nodes[i].flags = static_cast<std::uint16_t>(i < 4 ? NODE_LINK | NODE_DYNAMIC_SLOT : NODE_LINK);
  }
  struct Case {
    int label;
    const NODE_ARRAY *base;
    int target;
  } cases[] = {{0, nullptr, 0}, {1, filled, 2}, {2, nullptr, 0}, {3, nullptr, 0}, {4, array, 3}, {5, nullptr, 0}};
  for (const Case &c : cases) {
    NODE_ARRAY *base = nullptr;
    int target = -1;
    const bool resolved = GpResolveLabel(&gp, array, c.label, &base, &target);
    EXPECT_EQ(resolved, c.base != nullptr) << "label " << c.label;
    if (resolved && c.base != nullptr) {
      EXPECT_EQ(base, c.base) << "label " << c.label;
      EXPECT_EQ(target, c.target) << "label " << c.label;
    }
  }
  NaNodeArrayDelete(array, 1);
}

// Node 0 (where an unflattened compilation puts the pause network) reached from a node above 4 is
// passed through, not entered, even when it has a model; from the nodes 1 to 4 it is entered.
TEST(UnflattenedMethod, NodeZeroIsEnteredOnlyFromTheFirstNodes) {
  using search_test::Null;
  using search_test::Word;
  for (int from : {3, 4, 5, 6}) {
    w::Array a;
    a.name = "main";
    a.nodes.assign(static_cast<std::size_t>(from + 1), Null({}));
    a.nodes[0] = Word("y", {{2, 0}});
    a.nodes[1] = Null({{static_cast<std::uint32_t>(from), 0}});
    a.nodes[2] = Null({}, w::kNetworkEnd);
    a.nodes[static_cast<std::size_t>(from)] = Word("x", {{0, 0}});
    a.initial = 1;
    a.final = 2;
    for (const char *method : {"unflattened", "fast"}) {
      Decoder d;
      d.method = method;
      ASSERT_TRUE(d.Build(a, kModels, {})) << d.err;
      d.Score("x", 0, 12, -5);
      d.Score("y", 12, 24, -5);
      const bool passed = std::string(method) == "unflattened" && from > 4;
      EXPECT_EQ(d.Decode(24), passed ? "x" : "x y") << method << " from node " << from;
    }
  }
}

// With n-best on, only the quick n-best search works over calls: the word-level one is refused at
// the first utterance, not at creation.
TEST(UnflattenedMethod, NBestIsTheQuickKindOrNone) {
  for (const char *quick : {"FALSE", "TRUE"}) {
    SCOPED_TRACE(std::string("rec.QuickNBest ") + quick);
    Decoder d;
    d.method = "unflattened";
    d.labels = {"NAMES"};
    ASSERT_TRUE(d.Build(CallingGrammar(), kModels, {{"rec.DoNBest", "TRUE"}, {"rec.QuickNBest", quick}})) << d.err;
    EXPECT_STREQ(d.gp->method_name, "unflattened");
    ASSERT_TRUE(FillLabel(&d, "NAMES", {"c"}));
    pruning_init_sentence(d.pruning, 5000, 0, 0, 0, 0, 0, 0, 0);
    mivra_test::OutputCapture capture;
    const int started = GpInitSentence(d.gp, &d.client);
    capture.Stop();
    const bool refused = capture.err().find("Unflattened node arrays incompatible with standard N-Best (but are "
                                            "compatible with quick N-Best)") != std::string::npos;
    EXPECT_EQ(started != 0, quick[0] == 'T') << capture.err();
    EXPECT_EQ(refused, quick[0] == 'F') << capture.err();
  }
}

// A null loop that gains probability through a call of a network of null nodes: the preparation's
// null-loop test does not follow links, so the search itself must stop it.
TEST(UnflattenedMethod, ALoopThroughACallThatGainsProbabilityFailsTheStep) {
  using search_test::Null;
  w::Array a;
  a.name = "main";
  a.nodes = {Null({{1, 0}}), Null({{2, -10}, {3, 0}}), Link(4, {{1, -10}}), Null({}, w::kNetworkEnd),
             Null({{5, 0}}), Null({}, w::kNetworkEnd)};
  a.initial = 0;
  a.final = 3;
  Decoder d;
  d.method = "unflattened";
  ASSERT_TRUE(d.Build(a, kModels, {})) << d.err;
  pruning_init_sentence(d.pruning, 5000, 0, 0, 0, 0, 0, 0, 0);
  mivra_test::OutputCapture capture;
  EXPECT_FALSE(GpInitSentence(d.gp, &d.client));
  capture.Stop();
  EXPECT_NE(capture.err().find("a loop through calls gains probability"), std::string::npos) << capture.err();
}

// Chains of n calls in three shapes after the word "y", the word "x" at the bottom and every call returning on the
// way out: 0, each call leads through a null node into the next (entries and returns nested n
// deep); 1, calls of calls (a link resolving to a link) that return through their one successor;
// 2, calls in last position that return through themselves (returns nested n deep).
w::Array Chain(int n, int shape) {
  using search_test::Null;
  using search_test::Word;
  w::Array a;
  a.name = "main";
  const int word = 2 + (shape == 0 ? 2 * n : n);
  const auto exit = static_cast<std::uint32_t>(word + 1);
  const auto first = static_cast<std::uint32_t>(word + 2);
  a.nodes.push_back(Null({{first, 0}}));        // 0: into "y", then the chain
  a.nodes.push_back(Null({}, w::kNetworkEnd));  // 1: final
  for (int i = 0; i < n; ++i) {
    const int at = static_cast<int>(a.nodes.size());
    std::vector<w::Successor> succs;
    std::uint16_t flags = 0;
    if (i == 0)
      succs = {{1, 0}};
    else if (shape == 1)
      succs = {{exit, 0}};
    else
      flags = w::kNetworkEnd;
    a.nodes.push_back(Link(at + 1, succs, flags));
    if (shape == 0) a.nodes.push_back(Null({{static_cast<std::uint32_t>(at + 2), 0}}));
  }
  a.nodes.push_back(Word("x", {{exit, 0}}));
  a.nodes.push_back(Null({}, w::kNetworkEnd));
  a.nodes.push_back(Word("y", {{2, 0}}));
  a.initial = 0;
  a.final = 1;
  return a;
}

TEST(UnflattenedMethod, LongChainsOfCallsDecodeOrFailWithoutExhaustingTheStack) {
  struct Case {
    int length;
    int shape;
    bool decodes;
  } cases[] = {
      {10000, 0, false},  // entries nested 10000 deep
      {10000, 1, true},   // resolved in a loop, 10000 stack entries
      {10000, 2, false},  // returns nested 10000 deep
      {200, 0, true},
      {200, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + " shape " + std::to_string(c.shape));
    Decoder d;
    d.method = "unflattened";
    ASSERT_TRUE(d.Build(Chain(c.length, c.shape), kModels, {})) << d.err;
    d.Score("y", 0, 10, -5);
    d.Score("x", 10, 24, -5);
    mivra_test::OutputCapture capture;
    const std::string words = d.Decode(24);
    capture.Stop();
    if (c.decodes) {
      EXPECT_EQ(words, "y x") << capture.err();
    } else {
      EXPECT_EQ(words, "<step failed>");
      EXPECT_NE(capture.err().find("nested deeper than"), std::string::npos) << capture.err();
    }
  }
}

}  // namespace
