// The standard search method: with constraints ignored it finds what the reference decoder and
// the fast method find on the random grammars; with constraints, hypotheses are kept apart by the
// constraint pair, a word end takes its pair from its own record, and the bit arrays refuse
// transitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "method_agreement.h"
#include "recognizer/search/method_standard.h"

namespace {

using method_test::Answer;
using method_test::Engine;
using method_test::Search;

const mivra_test::ConfigRecords kStandardIgnoring = {{"rec.pass1.gp.Method", "standard"},
                                                     {"rec.pass1.gp.IgnoreConstraints", "1"}};

TEST(StandardMethodAgreement, WideBeamFindsTheReferenceBestPathWithConstraintsIgnored) {
  int ambiguous = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    const auto c = reference::MakeRandomCase(seed);
    reference::Decoder ref(c.array, c.models, reference::Settings{});
    const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
    const auto best = ref.Best(score, c.frames + 1);
    ASSERT_TRUE(best.reached);
    std::string err;
    const Answer got = Engine(c, Search{kStandardIgnoring}, &err);
    ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
    ASSERT_TRUE(got.final_reached) << "seed " << seed;
    const auto along = ref.Along(score, c.frames + 1, got.phones);
    EXPECT_TRUE(along.reached) << "seed " << seed;
    EXPECT_EQ(got.score, along.score) << "seed " << seed << ": the engine's score is not that of its own path";
    EXPECT_EQ(got.score, best.score) << "seed " << seed;
    // One context everywhere: the fast method's search, path for path.
    const Answer fast = Engine(c, Search{{{"rec.pass1.gp.Method", "fast"}}}, &err);
    ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
    EXPECT_EQ(got.words, fast.words) << "seed " << seed;
    EXPECT_EQ(got.word_ends, fast.word_ends) << "seed " << seed;
    EXPECT_EQ(got.score, fast.score) << "seed " << seed;
    if (best.ambiguous) {
      ++ambiguous;
      continue;
    }
    std::vector<int> ends;
    for (const auto &w : best.words) ends.push_back(w.end);
    EXPECT_EQ(got.words, best.Words()) << "seed " << seed;
    EXPECT_EQ(got.word_ends, ends) << "seed " << seed;
  }
  std::printf("standard: seeds compared on the score alone (equal best paths): %d of 200\n", ambiguous);
  EXPECT_LT(ambiguous, 150);
}

TEST(StandardMethodAgreement, NarrowBeamAnswersAreRealPathsNoBetterThanTheBest) {
  int lost = 0, unfinished = 0;
  for (bool adjust : {false, true})
    for (unsigned seed = 0; seed < 200; ++seed) {
      const auto c = reference::MakeRandomCase(seed);
      reference::Decoder ref(c.array, c.models, reference::Settings{});
      const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
      const auto best = ref.Best(score, c.frames + 1);
      std::string err;
      const Answer got = Engine(c, Search{kStandardIgnoring, 400, adjust, true}, &err);
      ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
      if (!got.final_reached) {  // the beam lost every way to the final node
        ++unfinished;
        continue;
      }
      const auto along = ref.Along(score, c.frames + 1, got.phones);
      EXPECT_TRUE(along.reached) << "seed " << seed << (adjust ? " adjusted" : "") << ": " << got.words;
      if (!along.reached) continue;
      EXPECT_EQ(got.score, along.score) << "seed " << seed << (adjust ? " adjusted" : "");
      EXPECT_LE(got.score, best.score) << "seed " << seed << (adjust ? " adjusted" : "");
      if (got.score < best.score) ++lost;
    }
  std::printf("standard, beam of 400: %d of 400 answers below the best, %d without the final node\n", lost,
              unfinished);
  EXPECT_LT(unfinished, 200);
}

// "a" or "b", a plain null node, then "c" and the final node:
//   0 null -> 1 a, 2 b;  1, 2 -> 3 null;  3 -> 4 c;  4 -> 5 final.
// a hands on the pair (1, 3), b the pair (2, 4), c its own (5, 6). c's start triple names
// start-acoustic array 1 and bit 2 of the end-acoustic arrays.
namespace w = nawriter;
using search_test::Decoder;

constexpr int kNullAfterWord = 3;
constexpr int kWordC = 4;

w::Array Constrained(bool c_has_record = true) {
  w::Array a;
  a.name = "top";
  a.initial = 0;
  a.final = 5;
  w::Node wa = search_test::Word("a", {{3, 0}});
  wa.constraints = {0, 0, 0, 1, 0, 3};
  w::Node wb = search_test::Word("b", {{3, 0}});
  wb.constraints = {0, 0, 0, 2, 0, 4};
  w::Node wc = search_test::Word("c", {{5, 0}});
  if (c_has_record) wc.constraints = {0, 0, 1, 5, 2, 6};
  a.nodes = {search_test::Null({{1, 0}, {2, 0}}), wa, wb, search_test::Null({{4, 0}}), wc,
             search_test::Null({}, w::kNetworkEnd)};
  return a;
}

// Whether c may follow b: bit 4 of start-acoustic array 1 (a's bit 3 is always there).
w::Constraints Bits(bool b_then_c) {
  w::Constraints k;
  k.phonological = {w::Bits{8, {0}}};
  k.start_acoustic = {w::Bits{8, {0}}, w::Bits{8, b_then_c ? std::vector<int>{3, 4} : std::vector<int>{3}}};
  k.end_acoustic = {w::Bits{8, {0}}, w::Bits{8, {2}}, w::Bits{8, {2}}};
  return k;
}

// b scores better than a; c follows either.
void ScoreBBetter(Decoder &d) {
  d.script.fallback = -1000;
  d.Score("a", 0, 12, -40);
  d.Score("b", 0, 12, 0);
  d.Score("c", 12, 26, 0);
}

struct Contexts {
  // Per node, the contexts of its hypotheses at the step that had the most of them.
  std::map<int, std::vector<int>> by_node;
  std::vector<std::pair<int, int>> pairs_on_c;
};

// Decodes 26 frames step by step, noting the hypotheses on the null node and on c.
std::string DecodeNoting(Decoder &d, Contexts *seen) {
  if (!d.Start()) return "<start failed>";
  for (int t = 1; t < 26; t += 2) {
    if (!d.Step(t)) return "<step failed>";
    std::map<int, std::vector<int>> now;
    for (const ACTIVE_HYP_LIST *list : {d.gp->null_list, d.gp->real_list})
      for (const HYP *hyp = list->first; hyp != nullptr; hyp = hyp->next) {
        now[hyp->gstate].push_back(hyp->context);
        if (hyp->gstate == kWordC) seen->pairs_on_c.emplace_back(hyp->constraint1, hyp->constraint2);
      }
    for (auto &[node, contexts] : now)
      if (contexts.size() > seen->by_node[node].size()) seen->by_node[node] = contexts;
  }
  return d.Finish();
}

// The score of "a c" when b is hopeless.
std::int32_t ScoreWithoutB() {
  Decoder d;
  d.constraints = Bits(true);
  if (!d.Build(Constrained(), {"a", "b", "c"}, {{"rec.pass1.gp.Method", "standard"}})) return 0;
  ScoreBBetter(d);
  d.Score("b", 0, 12, -5000);
  Contexts unused;
  return DecodeNoting(d, &unused) == "a c" ? d.final_score : 0;
}

TEST(StandardMethodConstraints, AWordEndKeepsOneHypothesisWhateverItsPredecessorsCarry) {
  Decoder d;
  d.constraints = Bits(true);
  ASSERT_TRUE(d.Build(Constrained(), {"a", "b", "c"}, {{"rec.pass1.gp.Method", "standard"}})) << d.err;
  ASSERT_STREQ(d.gp->method->name, "standard");
  ScoreBBetter(d);
  Contexts seen;
  EXPECT_EQ(DecodeNoting(d, &seen), "b c");
  // The plain null node carries the pair of the word before it: one hypothesis per word.
  std::vector<int> on_null = seen.by_node[kNullAfterWord];
  std::sort(on_null.begin(), on_null.end());
  EXPECT_EQ(on_null, (std::vector<int>{GpConstraintContext(1, 3), GpConstraintContext(2, 4)}));
  // The word end takes its own record's pair: both paths meet in one hypothesis.
  EXPECT_EQ(seen.by_node[kWordC], (std::vector<int>{GpConstraintContext(5, 6)}));
  ASSERT_FALSE(seen.pairs_on_c.empty());
  for (const auto &pair : seen.pairs_on_c) EXPECT_EQ(pair, std::make_pair(5, 6));
}

TEST(StandardMethodConstraints, ATransitionTheBitsRefuseIsNeverEntered) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "constraints ignored" : "constraints on");
    Decoder d;
    d.constraints = Bits(false);
    ASSERT_TRUE(d.Build(Constrained(), {"a", "b", "c"},
                        {{"rec.pass1.gp.Method", "standard"}, {"rec.pass1.gp.IgnoreConstraints", ignore ? "1" : "0"}}))
        << d.err;
    ScoreBBetter(d);
    Contexts seen;
    // b scores better, but only a may be followed by c.
    EXPECT_EQ(DecodeNoting(d, &seen), ignore ? "b c" : "a c");
    std::vector<int> on_null = seen.by_node[kNullAfterWord];
    EXPECT_EQ(on_null.size(), ignore ? 1u : 2u);
    if (!ignore) {
      // c's path is a's, scored as if b were not there at all.
      EXPECT_FALSE(seen.pairs_on_c.empty());
      EXPECT_EQ(d.final_score, ScoreWithoutB());
    } else {
      // Ignored: every context is 0 and the plain null node holds one hypothesis.
      EXPECT_EQ(on_null, std::vector<int>{0});
    }
  }
}

TEST(StandardMethodConstraints, AWordEndWithoutARecordFailsTheStep) {
  Decoder d;
  d.constraints = Bits(true);
  ASSERT_TRUE(d.Build(Constrained(false), {"a", "b", "c"}, {{"rec.pass1.gp.Method", "standard"}})) << d.err;
  ScoreBBetter(d);
  ASSERT_TRUE(d.Start());
  mivra_test::OutputCapture capture;
  bool failed = false;
  for (int t = 1; t < 26 && !failed; t += 2) failed = !d.Step(t);
  capture.Stop();
  EXPECT_TRUE(failed);
  EXPECT_NE(capture.err().find("ProcessStartsStandard: FOUND WORD-FINAL REAL NODE WITH NO CONSTRAINTS STRUCTURE "
                               "ALLOCATED!"),
            std::string::npos)
      << capture.err();
}

// An utterance that starts on a word end starts in that word's pair, unless constraints are
// ignored.
TEST(StandardMethodConstraints, TheInitialWordEndGivesTheFirstContext) {
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore ? "constraints ignored" : "constraints on");
    w::Array a = Constrained();
    a.initial = 1;
    Decoder d;
    d.constraints = Bits(true);
    ASSERT_TRUE(d.Build(a, {"a", "b", "c"},
                        {{"rec.pass1.gp.Method", "standard"}, {"rec.pass1.gp.IgnoreConstraints", ignore ? "1" : "0"}}))
        << d.err;
    ASSERT_TRUE(d.Start());
    const HYP *initial = d.gp->real_list->first;
    ASSERT_NE(initial, nullptr);
    EXPECT_EQ(initial->gstate, 1);
    EXPECT_EQ(initial->context, ignore ? 0 : GpConstraintContext(1, 3));
    EXPECT_EQ(initial->constraint1, ignore ? 0 : 1);
    EXPECT_EQ(initial->constraint2, ignore ? 0 : 3);
  }
}

TEST(StandardMethodConstraints, TheContextKeepsBothValuesWhole) {
  // Values with their top bit set must not smear into each other.
  EXPECT_EQ(static_cast<std::uint32_t>(GpConstraintContext(0xFFFF, 0x8001)), 0xFFFF8001u);
  EXPECT_EQ(static_cast<std::uint32_t>(GpConstraintContext(0x0001, 0xFFFF)), 0x0001FFFFu);
  EXPECT_NE(GpConstraintContext(1, 2), GpConstraintContext(2, 1));
}

}  // namespace
