// The unflattened method against the reference decoder on the random grammars, each searched in
// the layout an unflattened compilation gives: every word (pauses included) held once, as its own
// network ending in a network-end node, and every use of it a link that calls it. The reference
// decodes the flattened grammar; the calls must change nothing but the node indices.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/random_grammar.h"
#include "support/reference_decoder.h"
#include "support/search_decoder.h"

namespace {

namespace w = nawriter;

// The grammar with every word occurrence replaced by a call of the word's one network. The
// phones of a replaced occurrence stay behind, unreachable.
w::Array CallWords(const w::Array &flat, int *calls) {
  // Nodes are only overwritten in place or appended, so the indices of the flat grammar stay valid
  // and its successors, initial and final node need no renumbering.
  w::Array out = flat;
  std::map<std::string, int> networks;
  *calls = 0;
  for (std::size_t i = 0; i < flat.nodes.size(); ++i) {
    if ((flat.nodes[i].flags & w::kWordInitial) == 0) continue;
    // Collects the word's phones by following first successors up to the word-final one. A
    // one-phone word carries both flags, so its chain is just node i.
    std::vector<std::size_t> chain = {i};
    while ((flat.nodes[chain.back()].flags & w::kWordFinal) == 0) chain.push_back(flat.nodes[chain.back()].succs.at(0).target);
    // This refers into `flat`, not `out`, so it stays valid while the appends below make
    // `out.nodes` grow.
    const w::Node &last = flat.nodes[chain.back()];
    auto found = networks.find(last.word);
    if (found == networks.end()) {
      const int entry = static_cast<int>(out.nodes.size());
      for (std::size_t p = 0; p < chain.size(); ++p) {
        w::Node phone = flat.nodes[chain[p]];
        // Each phone leads to the node appended after it, with weight 0, and the last one to the
        // exit. A two-phone word entered at 10 becomes 10 -> 11 -> 12, where 12 is the exit.
        phone.succs = {{static_cast<std::uint32_t>(entry + static_cast<int>(p) + 1), 0}};
        out.nodes.push_back(phone);
      }
      w::Node exit;
      exit.flags = w::kNull | w::kNetworkEnd;
      out.nodes.push_back(exit);
      found = networks.emplace(last.word, entry).first;
    }
    w::Node call;
    call.flags = w::kLink;
    call.link = found->second;
    // What follows the word, weights included, belongs to this occurrence and so moves to the
    // call; the shared network knows nothing of it.
    call.succs = last.succs;
    out.nodes[i] = call;
    ++*calls;
  }
  return out;
}

// One decoding in a form the reference can check: `phones` lets it rescore the engine's own path.
// Parse leaves `final_reached` false, and Engine sets it.
struct Answer {
  std::string words;
  std::vector<int> word_ends;
  std::vector<reference::Phone> phones;
  std::int32_t score = 0;
  bool final_reached = false;
};

// Splits the trace at spaces into entries made of a kind letter, a separator, a name, a colon and
// start-end. The dash is searched from the back because names contain dashes: "p:m-a:3-7" gives
// the name m-a, start 3 and end 7.
Answer Parse(const std::string &trace, std::int32_t score) {
  Answer a;
  a.score = score;
  std::size_t at = 0;
  while (at < trace.size()) {
    const std::size_t space = trace.find(' ', at);
    const std::string entry = trace.substr(at, space - at);
    at = space == std::string::npos ? trace.size() : space + 1;
    if (entry.size() < 2) continue;
    const std::size_t colon = entry.find(':', 2);
    const std::size_t dash = entry.rfind('-');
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

// Decodes one random case on `array` with the unflattened method. Failures are reported through
// `err`, which is not cleared on success, so it must come in empty and be tested before the answer
// is used.
Answer Engine(const reference::RandomCase &c, const w::Array &array, int beam, std::string *err, bool adjust,
              bool finals_only) {
  search_test::Decoder d;
  d.method = "unflattened";
  if (adjust) d.adjust = {1, {8, 16, 32}, {40, 80, 160}};
  std::vector<std::string> names;
  for (const auto &m : c.models) names.push_back(m.name);
  if (!d.BuildWithModels(array, c.ModelsFile(), names, c.Distributions(),
                         {{"rec.pass1.bt.Phones", "TRUE"}, {"rec.BacktraceFinalsOnly", finals_only ? "1" : "0"}},
                         beam)) {
    *err = d.err;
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
  // Read before Finish, from the hypotheses the last step left. The word networks end in
  // network-end nodes too, so the test compares with the main grammar's own final node.
  bool final_reached = false;
  const NODE *final = &d.gp->grammar->nodes[d.gp->grammar->final];
  for (const ACTIVE_HYP_LIST *list : {d.gp->null_list, d.gp->real_list})
    for (const HYP *hyp = list->first; hyp != nullptr; hyp = hyp->next)
      if (hyp->node == final && hyp->context == -1) final_reached = true;
  const std::string words = d.Finish();
  Answer a = Parse(d.trace, d.final_score);
  a.final_reached = final_reached;
  // The words rebuilt from the trace must equal the answer itself, or the phone path taken from
  // that trace would prove nothing about it.
  if (a.words != words) *err = "trace and answer differ: " + words;
  return a;
}

// The reference searches the flat array and the engine the linked one, with a beam of 5000 and
// backtrace not limited to finals.
TEST(UnflattenedMethodAgreement, WideBeamFindsTheReferenceBestPath) {
  int ambiguous = 0, calls = 0;
  for (unsigned seed = 0; seed < 200; ++seed) {
    const auto c = reference::MakeRandomCase(seed);
    int n = 0;
    const w::Array linked = CallWords(c.array, &n);
    calls += n;
    reference::Decoder ref(c.array, c.models, reference::Settings{});
    const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
    const auto best = ref.Best(score, c.frames + 1);
    ASSERT_TRUE(best.reached);
    std::string err;
    const Answer got = Engine(c, linked, 5000, &err, false, false);
    ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
    ASSERT_TRUE(got.final_reached) << "seed " << seed;
    // Rescoring the engine's phones separates a wrongly summed score from a correctly scored but
    // worse path.
    const auto along = ref.Along(score, c.frames + 1, got.phones);
    EXPECT_TRUE(along.reached) << "seed " << seed;
    EXPECT_EQ(got.score, along.score) << "seed " << seed << ": the engine's score is not that of its own path";
    EXPECT_EQ(got.score, best.score) << "seed " << seed;
    // With several equally good paths the engine may pick another one than the reference, so only
    // the scores are compared.
    if (best.ambiguous) {
      ++ambiguous;
      continue;
    }
    std::vector<int> ends;
    for (const auto &word : best.words) ends.push_back(word.end);
    EXPECT_EQ(got.words, best.Words()) << "seed " << seed;
    EXPECT_EQ(got.word_ends, ends) << "seed " << seed;
  }
  std::printf("seeds compared on the score alone (equal best paths): %d of 200; %d calls\n", ambiguous, calls);
  // These limits keep the test from passing emptily: at least 51 seeds get the full word
  // comparison, and the grammars average more than two calls.
  EXPECT_LT(ambiguous, 150);
  EXPECT_GT(calls, 400);
}

// With a beam of 400 the best path may be pruned, so a lower score is allowed and only counted; a
// higher one, or a path the grammar lacks, is an error. Each seed runs with and without
// adjustment.
TEST(UnflattenedMethodAgreement, NarrowBeamAnswersAreRealPathsNoBetterThanTheBest) {
  int lost = 0, unfinished = 0;
  for (bool adjust : {false, true})
    for (unsigned seed = 0; seed < 200; ++seed) {
      const auto c = reference::MakeRandomCase(seed);
      int n = 0;
      const w::Array linked = CallWords(c.array, &n);
      reference::Decoder ref(c.array, c.models, reference::Settings{});
      const auto score = [&c](const std::string &m, int s, int f) { return c.Score(m, s, f); };
      const auto best = ref.Best(score, c.frames + 1);
      std::string err;
      const Answer got = Engine(c, linked, 400, &err, adjust, true);
      ASSERT_TRUE(err.empty()) << "seed " << seed << ": " << err;
      if (!got.final_reached) {
        ++unfinished;
        continue;
      }
      const auto along = ref.Along(score, c.frames + 1, got.phones);
      EXPECT_TRUE(along.reached) << "seed " << seed << (adjust ? " adjusted" : "");
      if (!along.reached) continue;
      EXPECT_EQ(got.score, along.score) << "seed " << seed << (adjust ? " adjusted" : "");
      EXPECT_LE(got.score, best.score) << "seed " << seed << (adjust ? " adjusted" : "");
      if (got.score < best.score) ++lost;
    }
  std::printf("beam of 400: %d of 400 answers below the best, %d without the final node\n", lost, unfinished);
  // More than half of the 400 runs must reach the final node, since the others skip the path
  // checks.
  EXPECT_LT(unfinished, 200);
}

}  // namespace
