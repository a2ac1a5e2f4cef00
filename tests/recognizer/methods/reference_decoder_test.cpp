// The reference decoder on networks small enough to score by hand, and the
// random cases it is run over.
#include "support/reference_decoder.h"

#include <gtest/gtest.h>

#include <set>

#include "support/random_grammar.h"

namespace {

namespace w = nawriter;
using reference::Decoder;
using reference::Model;
using reference::Settings;

Model Two(const std::string &name, int loop0, int forward, int loop1, int exit) {
  return Model{name, 2, {{0, 0, loop0}, {0, 1, forward}, {1, 1, loop1}}, exit};
}

w::Node Null(std::vector<w::Successor> succs) {
  w::Node n;
  n.flags = w::kNull;
  n.succs = std::move(succs);
  return n;
}

w::Node Word(const std::string &word, const std::string &model, std::vector<w::Successor> succs,
             std::uint16_t extra = 0) {
  w::Node n;
  n.word = word;
  n.model = model;
  n.flags = static_cast<std::uint16_t>(w::kWordInitial | w::kWordFinal | extra);
  n.succs = std::move(succs);
  return n;
}

// initial -> {x (weight wx), y (weight wy)} -> final
w::Array Choice(int wx, int wy, std::uint16_t y_flags = 0) {
  w::Array a;
  a.nodes = {Null({}), Word("x", "mx", {{3, 0}}), Word("y", "my", {{3, 0}}, y_flags), Null({})};
  a.nodes[0].succs = {{1, wx}, {2, wy}};
  a.initial = 0;
  a.final = 3;
  return a;
}

std::int32_t Flat(const std::string &, int, int) { return -1; }

TEST(ReferenceDecoder, ScoresTheOnlyAlignmentByHand) {
  // Two frames, a two-state model: state 0 at frame 0, state 1 at frame 1, then
  // out.
  Decoder d(Choice(4, 200), {Two("mx", -3, -5, -7, -11), Two("my", 0, 0, 0, 0)}, Settings{1.0, -100});
  auto score = [](const std::string &m, int s, int f) { return m == "mx" ? -(10 * s + f + 1) : -1000; };
  const auto r = d.Best(score, 2);
  ASSERT_TRUE(r.reached);
  // arc -4, S0(0) = -1, w01 = -5, S1(1) = -12, exit -11, wtw -100
  EXPECT_EQ(r.score, -4 - 1 - 5 - 12 - 11 - 100);
  EXPECT_FALSE(r.ambiguous);
  EXPECT_EQ(r.Words(), "x");
  ASSERT_EQ(r.words.size(), 1u);
  EXPECT_EQ(r.words[0].end, 1);
  ASSERT_EQ(r.phones.size(), 1u);
  EXPECT_EQ(r.phones[0].start, 0);
  EXPECT_EQ(r.phones[0].end, 1);
}

TEST(ReferenceDecoder, TooFewFramesReachNothing) {
  Decoder d(Choice(0, 0),
            {Model{"mx", 3, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 2, 0}, {2, 2, 0}}, 0}, Two("my", 0, 0, 0, 0)},
            Settings{});
  EXPECT_FALSE(d.Best(Flat, 1).reached);  // y needs two frames, x three
  const auto r = d.Best(Flat, 2);
  ASSERT_TRUE(r.reached);
  EXPECT_EQ(r.Words(), "y");
}

TEST(ReferenceDecoder, GrammarWeightTruncatesEachArcTowardZero) {
  struct Case {
    int byte_log;
    double weight;
    std::int32_t score;
  };
  for (const Case &c : {Case{7, 1.5, -10}, Case{-7, 1.5, 10}, Case{3, 0.3, 0}, Case{-255, 2.0, 510}, Case{0, 9.0, 0}})
    EXPECT_EQ(reference::ArcScore(c.byte_log, c.weight), c.score) << c.byte_log << " x " << c.weight;
  // Both arcs cost the same before weighting; the weight makes y's bonus win.
  Decoder d(Choice(3, -3), {Two("mx", 0, 0, 0, 0), Two("my", 0, 0, 0, 0)}, Settings{2.5, 0});
  const auto r = d.Best(Flat, 4);
  EXPECT_EQ(r.Words(), "y");
  EXPECT_EQ(r.score, 7 - 4);
}

TEST(ReferenceDecoder, PausesAndRejectsTakeNoWordTransitionWeight) {
  for (std::uint16_t flag : {w::kPause, w::kReject}) {
    // x is cheaper by its arc, but the weight of a word end tips it to y.
    Decoder d(Choice(0, 5, flag), {Two("mx", 0, 0, 0, 0), Two("my", 0, 0, 0, 0)}, Settings{1.0, -6});
    const auto r = d.Best(Flat, 2);
    EXPECT_EQ(r.Words(), "y");
    EXPECT_EQ(r.score, -5 - 2);
  }
}

TEST(ReferenceDecoder, EqualPathsThroughDifferentWordsAreAmbiguous) {
  Decoder d(Choice(1, 1), {Two("mx", 0, 0, 0, 0), Two("my", 0, 0, 0, 0)}, Settings{});
  EXPECT_TRUE(d.Best(Flat, 2).ambiguous);
  Decoder clear(Choice(1, 2), {Two("mx", 0, 0, 0, 0), Two("my", 0, 0, 0, 0)}, Settings{});
  EXPECT_FALSE(clear.Best(Flat, 2).ambiguous);
}

TEST(ReferenceDecoder, NullChainsPassScoresWithinAFrame) {
  // initial -> n1 -> n2 -> x -> final, weights add up before the first frame.
  w::Array a;
  a.nodes = {Null({{1, 2}}), Null({{2, -9}}), Null({{3, 4}}), Word("x", "mx", {{4, 0}}), Null({})};
  a.final = 4;
  Decoder d(a, {Two("mx", 0, 0, 0, 0)}, Settings{});
  const auto r = d.Best(Flat, 3);
  ASSERT_TRUE(r.reached);
  EXPECT_EQ(r.score, 3 - 3);
  EXPECT_TRUE(r.ambiguous);  // state 0 for one frame or two: equal scores
  w::Array loop = a;
  loop.nodes[2].succs.push_back({1, 0});
  EXPECT_THROW(Decoder(loop, {Two("mx", 0, 0, 0, 0)}, Settings{}).Best(Flat, 3), std::invalid_argument);
}

TEST(ReferenceDecoder, AlongTheBestPhonesGivesTheBestScore) {
  for (unsigned seed = 0; seed < 20; ++seed) {
    const auto c = reference::MakeRandomCase(seed);
    Decoder d(c.array, c.models, Settings{});
    auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
    const auto best = d.Best(score, c.frames + 1);
    const auto along = d.Along(score, c.frames + 1, best.phones);
    ASSERT_TRUE(along.reached) << seed;
    EXPECT_EQ(along.score, best.score) << seed;
    // A phone moved by a frame makes another path, never a better one.
    auto moved = best.phones;
    if (moved.size() < 2) continue;
    ++moved[0].end, ++moved[1].start;
    const auto shifted = d.Along(score, c.frames + 1, moved);
    if (shifted.reached) {
      EXPECT_LE(shifted.score, best.score) << seed;
    }
  }
}

TEST(RandomGrammar, CasesReachTheirFinalNodeWithinTheirFrames) {
  std::set<std::string> shapes;
  int pauses = 0, nulls = 0, models_used = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    const auto c = reference::MakeRandomCase(seed);
    EXPECT_GE(c.frames, 20);
    EXPECT_LE(c.frames, 60);
    EXPECT_EQ(c.frames % 2, 0);
    std::set<std::string> models;
    for (const auto &n : c.array.nodes) {
      if ((n.flags & w::kPause) != 0) ++pauses;
      if ((n.flags & w::kNull) != 0) ++nulls;
      if (!n.model.empty()) models.insert(n.model);
    }
    if (models.count("two") != 0 && models.count("four") != 0) ++models_used;
    shapes.insert(std::to_string(c.array.nodes.size()));
    EXPECT_EQ(c.Distributions().size(), 3u * 4u + 2u + 4u);
  }
  EXPECT_GT(pauses, 20);
  EXPECT_GT(nulls, 400);
  EXPECT_GT(models_used, 20);
  EXPECT_GT(shapes.size(), 10u);  // network sizes vary
}

}  // namespace
