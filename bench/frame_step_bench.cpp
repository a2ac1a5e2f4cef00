// Speed of the inner loop of the first pass.
//
// Recurrence: the default-topology recurrence of the phone processor over N hypotheses with
// scripted scores, in hypothesis-steps per second, beside a plain loop of the same recurrence
// over contiguous arrays with the scores in plain per-frame tables (the practical limit); "ratio"
// is the engine's time over the plain loop's. The scripted scorer answers from a dense copy of its
// table, an array read as in the plain loop, so that the ratio measures the engine's own path
// (score cache, recurrence, hypothesis records) and not the script's map.
//
// FrameStep: whole decoding steps (phone processor, pruning, propagation, backtrace) on loop
// grammars of 10, 100 and 1000 words of 3 to 6 phones with a scripted scorer: hypotheses per
// second and active hypotheses per step; the scorer again answers from the dense copy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/phone/phone_recurrences.h"
#include "support/search_decoder.h"
#include "utilities/messages.h"

namespace {

using Score = std::int32_t;
constexpr int kModels = 50;

struct RecurrenceSetup {
  mivra_test::ScoreScript script;
  std::vector<PHONETIC_MODEL> models;
  std::vector<std::vector<ObsDistribution *>> dists;
  std::vector<int> weights{-100, -200, -120, -210, -90};
  std::vector<unsigned char> from{0, 0, 1, 1, 2}, to{0, 1, 1, 2, 2};
  std::vector<NODE> nodes;
  std::vector<HYP> hyps;
  std::vector<Score> scores;
  std::vector<HypTag> tags;
  std::unique_ptr<mivra_test::ScriptedScorer> scorer;
  PRUNING_DATA *pruning = nullptr;
  PHONE_PROCESSOR pp{};

  explicit RecurrenceSetup(int n) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> value(-3000, 0);
    for (int m = 0; m < kModels; ++m)
      for (int s = 0; s < 3; ++s) script.Add("m" + std::to_string(m) + "-" + std::to_string(s));
    script.fallback = -500;
    scorer = std::make_unique<mivra_test::ScriptedScorer>(nullptr, &script);
    // Scores of the first frames; later frames take the fallback.
    for (auto &[name, id] : script.ids)
      for (int f = 0; f < 64; ++f) script.table[{id, f}] = value(random);
    script.Flatten(64);
    models.resize(kModels);
    dists.resize(kModels);
    for (int m = 0; m < kModels; ++m) {
      for (int s = 0; s < 3; ++s)
        dists[m].push_back(scorer->ObsFindDist(("m" + std::to_string(m) + "-" + std::to_string(s)).c_str()));
      PHONETIC_MODEL &pm = models[m];
      pm.distributions = dists[m].data();
      pm.trans_prob = weights.data();
      pm.num_trans = 5;
      pm.num_transitions = 5;
      pm.trans_from = from.data();
      pm.trans_to = to.data();
      pm.output_prob = -50;
      pm.num_states = 3;
    }
    nodes.resize(n);
    hyps.resize(n);
    scores.resize(3 * static_cast<std::size_t>(n));
    tags.resize(3 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      nodes[i].model = reinterpret_cast<std::intptr_t>(&models[i % kModels]);
      HYP &h = hyps[i];
      h.node = &nodes[i];
      h.state_scores = &scores[3 * i];
      h.state_tags = &tags[3 * i];
      h.state_capacity = 3;
      for (int s = 0; s < 3; ++s) h.state_scores[s] = value(random);
      h.entry_score1 = value(random);
      h.entry_score2 = value(random);
    }
    int status = 0;
    pruning = PruningDataNew(&status);
    pruning_init_sentence(pruning, 10000, 0, 0, 0, 0, 0, 0, 0);
    pp.pass.pruning = pruning;
    pp.scorer = scorer.get();
    pp.skip_margin = kPpDefaultSkipMargin;
  }
  ~RecurrenceSetup() { PruningDataFree(pruning); }
};

// The same recurrence over contiguous arrays: the hypotheses' scores side by side, and the
// observation scores of frames t - 1, t and t + 1 in one table per frame, read by model.
struct TightArrays {
  std::vector<Score> p0, p1, p2, e1, e2, out1, out2, best;
  std::vector<int> model;
  std::vector<Score> previous, now, next;  // kModels x 3 states
  explicit TightArrays(int n)
      : p0(n), p1(n), p2(n), e1(n), e2(n), out1(n), out2(n), best(n), model(n), previous(3 * kModels),
        now(3 * kModels), next(3 * kModels) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> value(-3000, 0);
    for (auto *v : {&p0, &p1, &p2, &e1, &e2, &previous, &now, &next})
      std::generate(v->begin(), v->end(), [&] { return value(random); });
    for (int i = 0; i < n; ++i) model[i] = i % kModels;
  }
};

inline Score Max(Score a, Score b) { return a <= b ? b : a; }

void TightStep(TightArrays &a, const int *w, Score x, int n) {
  for (int i = 0; i < n; ++i) {
    const std::size_t m = 3 * static_cast<std::size_t>(a.model[i]);
    const Score *sp = &a.previous[m], *sn = &a.now[m];
    const Score q0 = Max(a.e1[i], a.p0[i] + w[0]) + sp[0];
    const Score q1 = Max(a.p0[i] + w[1], a.p1[i] + w[2]) + sp[1];
    const Score q2 = Max(a.p1[i] + w[3], a.p2[i] + w[4]) + sp[2];
    const Score r0 = Max(q0 + w[0], a.e2[i]) + sn[0];
    const Score r1 = Max(q0 + w[1], q1 + w[2]) + sn[1];
    const Score r2 = Max(q1 + w[3], q2 + w[4]) + sn[2];
    a.best[i] = r0 <= r1 ? Max(r1, r2) : Max(r0, r2);
    a.out1[i] = r2 + x;
    a.out2[i] = Max(r1 + w[3], r2 + w[4]) + a.next[m + 2] + x;
    a.p0[i] = r0;
    a.p1[i] = r1;
    a.p2[i] = r2;
  }
}

void BM_Recurrence(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  RecurrenceSetup setup(n);
  TightArrays tight(n);
  double engine_seconds = 0, tight_seconds = 0;
  int t = 1;
  for (auto _ : state) {
    setup.pp.current_frame = t;
    t = t < 59 ? t + 2 : 1;
    auto start = std::chrono::steady_clock::now();
    for (HYP &h : setup.hyps) process_phonearc_3_5(&setup.pp, &h);
    auto middle = std::chrono::steady_clock::now();
    TightStep(tight, setup.weights.data(), -50, n);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(tight.best.data());
    benchmark::ClobberMemory();
    engine_seconds += std::chrono::duration<double>(middle - start).count();
    tight_seconds += std::chrono::duration<double>(end - middle).count();
  }
  const double steps = static_cast<double>(state.iterations()) * n;
  state.counters["engine_steps_per_s"] = steps / engine_seconds;
  state.counters["tight_steps_per_s"] = steps / tight_seconds;
  state.counters["ratio"] = engine_seconds / tight_seconds;
}
BENCHMARK(BM_Recurrence)->Arg(1000)->Arg(10000);

// A loop grammar: null start -> each word's phones -> null end -> start.
search_test::w::Array LoopGrammar(int words, std::vector<std::string> *phones) {
  namespace w = search_test::w;
  std::mt19937 random(3);
  std::uniform_int_distribution<int> length(3, 6);
  std::uniform_int_distribution<int> phone(0, 39);
  for (int p = 0; p < 40; ++p) phones->push_back("p" + std::to_string(p));
  w::Array a;
  a.name = "loop";
  a.initial = 0;
  a.nodes.push_back(search_test::Null({}));
  std::vector<int> ends;
  for (int i = 0; i < words; ++i) {
    const int n = length(random);
    a.nodes[0].succs.push_back({static_cast<std::uint32_t>(a.nodes.size()), 0});
    for (int k = 0; k < n; ++k) {
      const std::string model = (*phones)[phone(random)];
      const std::uint32_t next = static_cast<std::uint32_t>(a.nodes.size() + 1);
      if (k + 1 < n) {
        a.nodes.push_back(search_test::Phone(model, {{next, 0}}));
      } else {
        w::Node last = search_test::Phone(model, {});
        last.word = "w" + std::to_string(i);
        last.flags = w::kWordFinal;
        ends.push_back(static_cast<int>(a.nodes.size()));
        a.nodes.push_back(last);
      }
    }
  }
  const int end = static_cast<int>(a.nodes.size());
  for (int e : ends) a.nodes[e].succs.push_back({static_cast<std::uint32_t>(end), 0});
  a.nodes.push_back(search_test::Null({{0, 0}}, w::kNetworkEnd));
  a.final = end;
  return a;
}

void BM_FrameStep(benchmark::State &state) {
  const int words = static_cast<int>(state.range(0));
  std::vector<std::string> phones;
  search_test::Decoder d;
  disable_info_messages();
  if (!d.Build(LoopGrammar(words, &phones), phones, {}, 3000)) {
    state.SkipWithError(d.err.c_str());
    return;
  }
  std::mt19937 random(4);
  std::uniform_int_distribution<int> value(-2000, 0);
  constexpr int kFrames = 200;
  for (auto &[name, id] : d.script.ids)
    for (int f = 0; f <= kFrames + 1; ++f) d.script.table[{id, f}] = value(random);
  d.script.Flatten(kFrames + 2);
  double hyps = 0, steps = 0;
  for (auto _ : state) {
    state.PauseTiming();
    d.Start();
    state.ResumeTiming();
    for (int t = 1; t < kFrames; t += 2) {
      hyps += d.gp->real_list->count;
      steps += 1;
      if (!d.Step(t)) {
        state.SkipWithError("step failed");
        return;
      }
    }
    state.PauseTiming();
    d.Finish();
    state.ResumeTiming();
  }
  state.counters["hyps_per_s"] = benchmark::Counter(hyps, benchmark::Counter::kIsRate);
  state.counters["active_per_step"] = hyps / steps;
  enable_info_messages();
}
BENCHMARK(BM_FrameStep)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
