// The fast method against the reference decoder on random grammars: with a beam
// far wider than any spread of the scores, the engine finds the reference's
// best path exactly, and its score is the score of the path it traces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/random_grammar.h"
#include "support/reference_decoder.h"
#include "support/search_decoder.h"

namespace {

struct Answer {
  std::string words;  // pauses included
  std::vector<int> word_ends;
  std::vector<reference::Phone> phones;
  std::int32_t score = 0;
  bool final_reached = true;
};

// The engine's trace: "kind:name:start-end " entries, phones ('p') and words
// ('w').
Answer Parse(const std::string &trace, std::int32_t score) {
  Answer a;
  a.score = score;
  size_t at = 0;
  while (at < trace.size()) {
    const size_t space = trace.find(' ', at);
    const std::string entry = trace.substr(at, space - at);
    at = space == std::string::npos ? trace.size() : space + 1;
    if (entry.size() < 2) continue;
    const size_t colon = entry.find(':', 2);
    const size_t dash = entry.rfind('-');
    const std::string name = entry.substr(2, colon - 2);
    const int start = std::stoi(entry.substr(colon + 1, dash - colon - 1));
    const int end = std::stoi(entry.substr(dash + 1));
    if (entry[0] == 'p') a.phones.push_back(reference::Phone{0, name, start, end});
    if (entry[0] != 'w') continue;
    a.words += (a.words.empty() ? "" : " ") + name;
    a.word_ends.push_back(end);
  }
  return a;
}

// With finals_only the answer comes from the final node or there is none.
Answer Engine(const reference::RandomCase &c, int beam, std::string *err, bool adjust = false,
              bool finals_only = false) {
  search_test::Decoder d;
  if (adjust) d.adjust = {1, {8, 16, 32}, {40, 80, 160}};
  std::vector<std::string> names;
  for (const auto &m : c.models) names.push_back(m.name);
  if (!d.BuildWithModels(c.array, c.ModelsFile(), names, c.Distributions(),
                         {{"rec.pass1.bt.Phones", "TRUE"}, {"rec.BacktraceFinalsOnly", finals_only ? "TRUE" : "FALSE"}},
                         beam)) {
    *err = d.err;
    return {};
  }
  if (d.gp->use_only_final != (finals_only ? 1 : 0)) {
    *err = "the finals-only setting was not taken";
    return {};
  }
  for (const auto &m : c.models)
    for (int s = 0; s < m.states; ++s)
      for (int f = 0; f <= c.frames; ++f) d.script.Set(m.name + "-" + std::to_string(s), f, c.Score(m.name, s, f));
  if (!d.Start()) {
    *err = "start failed";
    return {};
  }
  for (int t = 1; t < c.frames; t += 2)
    if (!d.Step(t)) {
      *err = "step failed";
      return {};
    }
  // Whether a hypothesis of the final node survived; without one the engine
  // answers the best hypothesis anywhere.
  bool final_reached = false;
  const NODE *final = &d.gp->grammar->nodes[d.gp->grammar->final];
  for (const ACTIVE_HYP_LIST *list : {d.gp->null_list, d.gp->real_list})
    for (const HYP *hyp = list->first; hyp != nullptr; hyp = hyp->next)
      if (hyp->node == final) final_reached = true;
  const std::string words = d.Finish();
  Answer a = Parse(d.trace, d.final_score);
  a.final_reached = final_reached;
  if (a.words != words) *err = "trace and answer differ: " + words;
  return a;
}

TEST(FastMethodAgreement, WideBeamFindsTheReferenceBestPath) {
  int ambiguous = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    const auto c = reference::MakeRandomCase(seed);
    reference::Decoder ref(c.array, c.models, reference::Settings{});
    const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
    const auto best = ref.Best(score, c.frames + 1);
    ASSERT_TRUE(best.reached);
    std::string err;
    const Answer got = Engine(c, 5000, &err);
    ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
    ASSERT_TRUE(got.final_reached) << "seed " << seed;
    const auto along = ref.Along(score, c.frames + 1, got.phones);
    EXPECT_TRUE(along.reached) << "seed " << seed;
    EXPECT_EQ(got.score, along.score) << "seed " << seed << ": the engine's score is not that of its own path";
    EXPECT_EQ(got.score, best.score) << "seed " << seed;
    if (best.ambiguous) {
      ++ambiguous;
      continue;
    }
    std::vector<int> ends;
    for (const auto &w : best.words) ends.push_back(w.end);
    EXPECT_EQ(got.words, best.Words()) << "seed " << seed;
    EXPECT_EQ(got.word_ends, ends) << "seed " << seed;
  }
  std::printf("seeds compared on the score alone (equal best paths): %d of 200\n", ambiguous);
  EXPECT_LT(ambiguous, 150);
}

// A beam narrow enough to lose paths: whatever the engine answers is a real
// path of the network, scored as the reference scores that path, and never
// better than the reference's best.
TEST(FastMethodAgreement, NarrowBeamAnswersAreRealPathsNoBetterThanTheBest) {
  for (int beam : {400, 120}) {
    int lost = 0, unfinished = 0;
    for (bool adjust : {false, true})
      for (unsigned seed = 0; seed < 200; ++seed) {
        const auto c = reference::MakeRandomCase(seed);
        reference::Decoder ref(c.array, c.models, reference::Settings{});
        const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
        const auto best = ref.Best(score, c.frames + 1);
        std::string err;
        const Answer got = Engine(c, beam, &err, adjust, true);
        ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
        if (!got.final_reached) {  // the beam lost every way to the final node
          ++unfinished;
          continue;
        }
        const auto along = ref.Along(score, c.frames + 1, got.phones);
        std::string phones;
        for (const auto &p : got.phones)
          phones += " " + p.model + ":" + std::to_string(p.start) + "-" + std::to_string(p.end);
        EXPECT_TRUE(along.reached) << "seed " << seed << (adjust ? " adjusted" : "") << ": " << got.words << " |"
                                   << phones << " | " << got.score << " best " << best.score;
        if (!along.reached) continue;
        EXPECT_EQ(got.score, along.score) << "seed " << seed << (adjust ? " adjusted" : "");
        EXPECT_LE(got.score, best.score) << "seed " << seed << (adjust ? " adjusted" : "");
        if (got.score < best.score) ++lost;
      }
    std::printf(
        "beam of %d: %d of 400 answers below the best, %d without the "
        "final node\n",
        beam, lost, unfinished);
    EXPECT_LT(unfinished, 200);
  }
}

// Two phones at their shortest: the second is entered only at the second frame
// of a step, and its scores must still be evaluated rather than taken from the
// cache of a hypothesis far below the beam.
TEST(FastMethodAgreement, PhoneEnteredAtTheSecondFrameOfAStep) {
  namespace w = nawriter;
  for (const char *first : {"a", "two", "four"})
    for (const char *second : {"a", "two", "four"})
      for (int frames : {4, 6, 8}) {
        auto c = reference::MakeRandomCase(frames);
        w::Node start, head, tail, end;
        start.flags = w::kNull;
        start.succs = {{1, 0}};
        head.model = first;
        head.flags = w::kWordInitial;
        head.succs = {{2, 0}};
        tail.word = "x";
        tail.model = second;
        tail.flags = w::kWordFinal;
        tail.succs = {{3, 0}};
        end.flags = w::kNull | w::kNetworkEnd;
        c.array.nodes = {start, head, tail, end};
        c.array.initial = 0;
        c.array.final = 3;
        c.frames = frames;
        reference::Decoder ref(c.array, c.models, reference::Settings{});
        const auto best = ref.Best([&c](const std::string &m, int s, int f) { return c.Score(m, s, f); }, frames + 1);
        if (!best.reached) continue;  // too short for these two models
        std::string err;
        const Answer got = Engine(c, 5000, &err);
        ASSERT_TRUE(err.empty()) << err;
        EXPECT_EQ(got.score, best.score) << first << " " << second << " over " << frames + 1 << " frames";
      }
}

}  // namespace
