#pragma once
// A search method decoding a random case with the real engines, and its answer read back from
// the backtrace: the words with their end frames, the phones with their frames, and the score.

#include <cstdio>
#include <string>
#include <vector>

#include "support/random_grammar.h"
#include "support/reference_decoder.h"
#include "support/search_decoder.h"

namespace method_test {

struct Answer {
  std::string words;  // pauses included
  std::vector<int> word_ends;
  std::vector<reference::Phone> phones;
  std::int32_t score = 0;
  bool final_reached = true;
};

// The engine's trace: "kind:name:start-end " entries, phones ('p') and words ('w').
inline Answer Parse(const std::string &trace, std::int32_t score) {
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

struct Search {
  mivra_test::ConfigRecords settings;  // the method and its switches
  int beam = 5000;
  bool adjust = false;
  bool finals_only = false;
};

// Decodes the case; err says what failed, or is left empty.
inline Answer Engine(const reference::RandomCase &c, const Search &run, std::string *err) {
  search_test::Decoder d;
  if (run.adjust) d.adjust = {1, {8, 16, 32}, {40, 80, 160}};
  std::vector<std::string> names;
  for (const auto &m : c.models) names.push_back(m.name);
  mivra_test::ConfigRecords settings = {{"rec.pass1.bt.Phones", "TRUE"},
                                        {"rec.BacktraceFinalsOnly", run.finals_only ? "TRUE" : "FALSE"}};
  settings.insert(settings.end(), run.settings.begin(), run.settings.end());
  if (!d.BuildWithModels(c.array, c.ModelsFile(), names, c.Distributions(), settings, run.beam)) {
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
  // Whether a hypothesis of the final node survived; without one the engine answers the best
  // hypothesis anywhere.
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

}  // namespace method_test
