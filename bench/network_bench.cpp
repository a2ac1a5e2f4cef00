// Compiling word grammars into optimised node arrays: a loop over 1000 dictionary words and a
// digit-string grammar. Each iteration builds the per-word networks, assembles the grammar and
// optimises it fully. Reports the assembled nodes per second and the node counts before and
// after optimisation.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon/dictionary.h"
#include "lexicon/node_array.h"
#include "lexicon/node_array_optimizer.h"
#include "lexicon/nodes.h"
#include "lexicon/pfsg.h"
#include "lexicon/pfsg_assembly.h"
#include "lexicon/symbol_table.h"
#include "lexicon/word_networks.h"
#include "lexicon/word_set.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

class Words : public WordSet {
 public:
  std::vector<std::string> words;
  int SearchWord(const char *word) override {
    for (const std::string &w : words) {
      if (w == word) return 1;
    }
    return 0;
  }
  int GetNumWords() override { return static_cast<int>(words.size()); }
  int GetWordN(int i, char *buffer) override {
    if (i < 0 || i >= GetNumWords()) return 0;
    std::snprintf(buffer, 1024, "%s", words[static_cast<std::size_t>(i)].c_str());
    return 1;
  }
};

struct Lexicon {
  std::vector<std::pair<std::string, std::string>> prons;  // word, pronunciation
};

// 1000 words of 3 to 7 phones drawn from 40 phones, so that many share their first phones.
Lexicon ThousandWords() {
  Lexicon lexicon;
  std::uint32_t state = 2463534242u;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int w = 0; w < 1000; ++w) {
    std::string pron;
    const int n = 3 + static_cast<int>(next() % 5);
    for (int p = 0; p < n; ++p) {
      pron += p ? " p" : "p";
      pron += std::to_string(next() % 40);
    }
    std::string word = "w";
    word += std::to_string(w);
    lexicon.prons.emplace_back(word, pron);
  }
  return lexicon;
}

Lexicon Digits() {
  return {{{"zero", "z ih r ow"}, {"oh", "ow"}, {"one", "w ah n"}, {"two", "t uw"}, {"three", "th r iy"},
           {"four", "f ao r"}, {"five", "f ay v"}, {"six", "s ih k s"}, {"seven", "s eh v ax n"},
           {"eight", "ey t"}, {"nine", "n ay n"}}};
}

// NULL -> every word -> NULL, the last node looping back to the first and ending in a pause.
PFSG_ARRAY *WordLoop(const Lexicon &lexicon) {
  const int words = static_cast<int>(lexicon.prons.size());
  PFSG_ARRAY *array = PfsgCreatePfsgArray(nullptr, 1);
  PFSG *pfsg = &array->pfsgs[0];
  PfsgInitializePfsg(pfsg, "loop", words + 3, 2 * words + 2, 0, words + 2);
  pfsg->node_names[0] = STRDUP("NULL");
  pfsg->node_names[words + 1] = STRDUP("NULL");
  pfsg->node_names[words + 2] = STRDUP("-pau-");
  int t = 0;
  for (int w = 0; w < words; ++w) {
    pfsg->node_names[w + 1] = STRDUP(lexicon.prons[static_cast<std::size_t>(w)].first.c_str());
    pfsg->transitions[t++] = {0, w + 1, 0};
    pfsg->transitions[t++] = {w + 1, words + 1, 0};
  }
  pfsg->transitions[t++] = {words + 1, 0, 0};
  pfsg->transitions[t++] = {words + 1, words + 2, 0};
  return array;
}

void Compile(benchmark::State &state, const Lexicon &lexicon) {
  disable_info_messages();
  disable_counters();
  Dictionary *dictionary = DictionaryNew(static_cast<int>(lexicon.prons.size()) + 1);
  Words vocabulary;
  for (const auto &[word, pron] : lexicon.prons) {
    DictionaryAddAsciiWordAndPron(dictionary, word.c_str(), pron.c_str());
    vocabulary.words.push_back(word);
  }
  DictionaryAddAsciiWordAndPron(dictionary, "-pau-", "sil");
  vocabulary.words.push_back("-pau-");
  PFSG_ARRAY *pfsgs = WordLoop(lexicon);
  long before = 0, after = 0, assembled = 0;
  for (auto _ : state) {
    StaticNodes *networks = ConvertDictionaryToStaticNodes(dictionary, &vocabulary, nullptr);
    DynamicNodes *result = new DynamicNodes("COMPILED-NODE-ARRAYS", 1, copy_symbol_table(networks->word_symbols),
                                            copy_symbol_table(networks->model_symbols));
    NODE_ARRAY *array = PfsgAssembleNodeArrayFromPfsg(&pfsgs->pfsgs[0], pfsgs, nullptr, networks, nullptr);
    if (array == nullptr) {
      state.SkipWithError("assembling failed");
      delete result;
      delete networks;
      break;
    }
    before = array->num_nodes;
    assembled += before;
    result->AddNodeArray(array);
    OptimizeNodeArray(result, array, nullptr, 2, 1, 1, 0, 0, 0);
    after = array->num_nodes;
    benchmark::DoNotOptimize(array->nodes);
    delete result;
    delete networks;
  }
  state.counters["nodes_per_second"] = benchmark::Counter(static_cast<double>(assembled), benchmark::Counter::kIsRate);
  state.counters["nodes_before"] = static_cast<double>(before);
  state.counters["nodes_after"] = static_cast<double>(after);
  PfsgDeletePfsgArray(pfsgs);
  DictionaryFree(dictionary);
  enable_info_messages();
  enable_counters();
}

void BM_WordLoopOfThousandWords(benchmark::State &state) { Compile(state, ThousandWords()); }
void BM_DigitLoop(benchmark::State &state) { Compile(state, Digits()); }

BENCHMARK(BM_WordLoopOfThousandWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
