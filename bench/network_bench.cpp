// Compiling word grammars into optimised node arrays: a loop over 1000 dictionary words and a
// digit-string grammar. Each iteration builds the per-word networks, assembles the grammar and
// optimises it fully. Reports the assembled nodes per second and the node counts before and
// after optimisation. The unflattened case compiles two grammars into one shared array, both
// calling a subgrammar of half the words and one of them calling the other half too, so that
// first phones are shared across the calls; it also reports how many phone nodes the grammar
// that calls both reaches.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon/dictionary/dictionary.h"
#include "lexicon/networks/grammar_list.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/compile/node_array_optimizer.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/compile/pfsg_assembly.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/word_networks.h"
#include "lexicon/dictionary/word_set.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

// Builds its lexicons and grammars in memory and times how they compile into node arrays. One
// Lexicon feeds the Dictionary, the Words vocabulary and the node names of the grammar, so the
// three must name the same words. These inputs are made once, before the timed loop; the word
// networks and the result are built and deleted in each iteration, so their cost is part of the
// time. Node counts are taken on both sides of OptimizeNodeArray, which changes the array in
// place. Both benchmark bodies switch messages and counters off at the start and on again at the
// end.
class Words : public WordSet {
 public:
  std::vector<std::string> words;
  // A linear scan: a miss compares against the whole list, so lookups made while the networks are
  // converted grow with the vocabulary and count in the measured time.
  int SearchWord(const char *word) override {
    for (const std::string &w : words) {
      if (w == word) return 1;
    }
    return 0;
  }
  int GetNumWords() override { return static_cast<int>(words.size()); }
  // The buffer must hold 1024 bytes; longer words are cut to 1023 characters. An index out of
  // range returns 0 and leaves the buffer untouched.
  int GetWordN(int i, char *buffer) override {
    if (i < 0 || i >= GetNumWords()) return 0;
    std::snprintf(buffer, 1024, "%s", words[static_cast<std::size_t>(i)].c_str());
    return 1;
  }
};

// The order of the entries fixes the grammar's layout: WordLoop puts entry w at node w + 1.
struct Lexicon {
  std::vector<std::pair<std::string, std::string>> prons;  // word, pronunciation
};

// 1000 words of 3 to 7 phones drawn from 40 phones, so that many share their first phones.
Lexicon ThousandWords() {
  Lexicon lexicon;
  // Xorshift needs a state other than zero, since zero would reproduce itself for ever. The fixed
  // seed gives the same words in every run, which keeps node counts comparable.
  std::uint32_t state = 2463534242u;
  auto next = [&]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int w = 0; w < 1000; ++w) {
    std::string pron;
    // The remainder is 0 to 4, hence 3 to 7 phones. The length is drawn before the phones from the
    // same sequence, so one more draw anywhere changes all later words.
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
  // Words overlap at both ends: four and five begin with f, six and seven with s, while one, seven
  // and nine end in n.
  return {{{"zero", "z ih r ow"}, {"oh", "ow"}, {"one", "w ah n"}, {"two", "t uw"}, {"three", "th r iy"},
           {"four", "f ao r"}, {"five", "f ay v"}, {"six", "s ih k s"}, {"seven", "s eh v ax n"},
           {"eight", "ey t"}, {"nine", "n ay n"}}};
}

// NULL -> every word -> NULL, the last node looping back to the first and ending in a pause.
PFSG_ARRAY *WordLoop(const Lexicon &lexicon) {
  const int words = static_cast<int>(lexicon.prons.size());
  PFSG_ARRAY *array = PfsgCreatePfsgArray(nullptr, 1);
  PFSG *pfsg = &array->pfsgs[0];
  // For the 11 digits: 14 nodes and 24 transitions, with NULL at 0, the words at 1 to 11, the
  // second NULL at 12 and the pause at 13.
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
  // The loop has used 2 * words entries; these two bring t to the declared 2 * words + 2. A
  // further transition needs a larger count above.
  pfsg->transitions[t++] = {words + 1, 0, 0};
  pfsg->transitions[t++] = {words + 1, words + 2, 0};
  return array;
}

void Compile(benchmark::State &state, const Lexicon &lexicon) {
  disable_info_messages();
  disable_counters();
  // One place more than the lexicon has, for the pause added below.
  Dictionary *dictionary = DictionaryNew(static_cast<int>(lexicon.prons.size()) + 1);
  Words vocabulary;
  for (const auto &[word, pron] : lexicon.prons) {
    DictionaryAddAsciiWordAndPron(dictionary, word.c_str(), pron.c_str());
    vocabulary.words.push_back(word);
  }
  // The grammar has a node named -pau-, so the pause needs a pronunciation and a vocabulary entry
  // like the words.
  DictionaryAddAsciiWordAndPron(dictionary, "-pau-", "sil");
  vocabulary.words.push_back("-pau-");
  PFSG_ARRAY *pfsgs = WordLoop(lexicon);
  long before = 0, after = 0, assembled = 0;
  for (auto _ : state) {
    StaticNodes *networks = ConvertDictionaryToStaticNodes(dictionary, &vocabulary, nullptr);
    // The result gets its own copies of the symbol tables, because it and the networks are deleted
    // separately.
    DynamicNodes *result = new DynamicNodes("COMPILED-NODE-ARRAYS", 1, copy_symbol_table(networks->word_symbols),
                                            copy_symbol_table(networks->model_symbols));
    NODE_ARRAY *array = PfsgAssembleNodeArrayFromPfsg(&pfsgs->pfsgs[0], pfsgs, nullptr, networks, nullptr);
    // The array has not been added to the result yet, so only these two are deleted here. The
    // break still leads through the clean-up after the loop.
    if (array == nullptr) {
      state.SkipWithError("assembling failed");
      delete result;
      delete networks;
      break;
    }
    before = array->num_nodes;
    assembled += before;
    // From here the array goes with the result and is not freed on its own; its final size is read
    // before the delete.
    result->AddNodeArray(array);
    OptimizeNodeArray(result, array, nullptr, 2, 1, 1, 0, 0, 0);
    after = array->num_nodes;
    benchmark::DoNotOptimize(array->nodes);
    delete result;
    delete networks;
  }
  // The sum over all iterations divided by the benchmark's time, which also covers building the
  // networks and optimising.
  state.counters["nodes_per_second"] = benchmark::Counter(static_cast<double>(assembled), benchmark::Counter::kIsRate);
  state.counters["nodes_before"] = static_cast<double>(before);
  state.counters["nodes_after"] = static_cast<double>(after);
  PfsgDeletePfsgArray(pfsgs);
  DictionaryFree(dictionary);
  enable_info_messages();
  enable_counters();
}

// NULL -> each item -> NULL.
void SetChoice(PFSG *pfsg, const char *name, const std::vector<std::string> &items) {
  const int n = static_cast<int>(items.size());
  // Item i sits at node i + 1 and owns transitions 2i and 2i + 1; 500 items give 502 nodes and
  // 1000 transitions. An item may be a word or the name of another PFSG.
  PfsgInitializePfsg(pfsg, name, n + 2, 2 * n, 0, n + 1);
  pfsg->node_names[0] = STRDUP("NULL");
  pfsg->node_names[n + 1] = STRDUP("NULL");
  for (int i = 0; i < n; ++i) {
    pfsg->node_names[i + 1] = STRDUP(items[static_cast<std::size_t>(i)].c_str());
    pfsg->transitions[2 * i] = {0, i + 1, 0};
    pfsg->transitions[2 * i + 1] = {i + 1, n + 1, 0};
  }
}

// The nodes that carry a phone and that grammar `array` reaches, into its calls: what its search
// may evaluate.
long PhoneNodes(const NODE_ARRAY *array) {
  // Marks keep the walk finite on loops and count a node once even if several calls lead to it.
  std::vector<char> seen(static_cast<std::size_t>(array->num_nodes), 0);
  std::vector<int> stack{array->initial};
  long n = 0;
  while (!stack.empty()) {
    const int i = stack.back();
    stack.pop_back();
    // The marks are tested on popping, so an index may be on the stack several times; those out of
    // range are dropped here too.
    if (i < 0 || i >= array->num_nodes || seen[static_cast<std::size_t>(i)]) continue;
    seen[static_cast<std::size_t>(i)] = 1;
    const NODE &node = array->nodes[i];
    n += (node.flags & (NODE_NULL | NODE_LINK)) == 0 ? 1 : 0;
    // In a static link the word field holds the index of the called subgrammar's entry node. The
    // link's own successors are pushed as well, so the walk covers both the call and what follows
    // it.
    if (NodeFlagsAreStaticLink(node.flags)) stack.push_back(node.word);
    for (int k = 0; k < node.num_succs; ++k) stack.push_back(NaSuccIndex(node.succs[k]));
  }
  return n;
}

void BM_UnflattenedSharedSubgrammars(benchmark::State &state) {
  disable_info_messages();
  disable_counters();
  const Lexicon lexicon = ThousandWords();
  Dictionary *dictionary = DictionaryNew(static_cast<int>(lexicon.prons.size()) + 1);
  Words vocabulary;
  std::vector<std::string> first_half, second_half;
  for (const auto &[word, pron] : lexicon.prons) {
    DictionaryAddAsciiWordAndPron(dictionary, word.c_str(), pron.c_str());
    (vocabulary.words.size() < lexicon.prons.size() / 2 ? first_half : second_half).push_back(word);
    // Added after the choice above, which reads the vocabulary's size as the word's index: 0 to
    // 499 go to the first half, 500 to 999 to the second.
    vocabulary.words.push_back(word);
  }
  DictionaryAddAsciiWordAndPron(dictionary, "-pau-", "sil");
  vocabulary.words.push_back("-pau-");
  PFSG_ARRAY *pfsgs = PfsgCreatePfsgArray(nullptr, 4);
  SetChoice(&pfsgs->pfsgs[0], "one", {"a", "b"});
  SetChoice(&pfsgs->pfsgs[1], "two", {"a", "-pau-"});
  SetChoice(&pfsgs->pfsgs[2], "a", first_half);
  SetChoice(&pfsgs->pfsgs[3], "b", second_half);
  // Only the two calling grammars are listed; "a" and "b" are reached through calls.
  GRAMMAR_LIST *names = NewGrammarList(2);
  AddToGrammarList(names, "one");
  AddToGrammarList(names, "two");
  long before = 0, after = 0, assembled = 0, phones_before = 0, phones_after = 0;
  for (auto _ : state) {
    StaticNodes *networks = ConvertDictionaryToStaticNodes(dictionary, &vocabulary, nullptr);
    StaticNodes *result = new StaticNodes("COMPILED-NODE-ARRAYS", 2, 1, nullptr, copy_symbol_table(networks->word_symbols),
                                          copy_symbol_table(networks->model_symbols));
    bool ok = true;
    // Both arrays are entered, still empty, before either is assembled, in the order of the names,
    // so that g means the same grammar in both.
    for (int g = 0; g < 2; ++g) result->AddNodeArray(NaNodeArrayNew(names->names[g], 0, -1, -1, 1));
    for (int g = 0; g < 2 && ok; ++g) {
      ok = PfsgAssembleUnflattenedNodeArrayFromPfsgArray(result, g, pfsgs, networks, nullptr, names) != 0;
    }
    if (!ok) {
      state.SkipWithError("assembling failed");
      delete result;
      delete networks;
      break;
    }
    before = result->arrays[0]->num_nodes;
    // The walks over the nodes run inside the timed loop and so lower nodes_per_second a little.
    phones_before = PhoneNodes(result->arrays[0]);
    assembled += before;
    // Only array 0, grammar "one", is optimised and measured. The arguments differ from those in
    // Compile in the last one, 1 instead of 0.
    OptimizeNodeArray(result, result->arrays[0], nullptr, 2, 1, 1, 0, 0, 1);
    after = result->arrays[0]->num_nodes;
    phones_after = PhoneNodes(result->arrays[0]);
    benchmark::DoNotOptimize(result->arrays[0]->nodes);
    delete result;
    delete networks;
  }
  state.counters["nodes_per_second"] = benchmark::Counter(static_cast<double>(assembled), benchmark::Counter::kIsRate);
  state.counters["nodes_before"] = static_cast<double>(before);
  state.counters["nodes_after"] = static_cast<double>(after);
  state.counters["phones_in_one_before"] = static_cast<double>(phones_before);
  state.counters["phones_in_one_after"] = static_cast<double>(phones_after);
  FreeGrammarList(names);
  PfsgDeletePfsgArray(pfsgs);
  DictionaryFree(dictionary);
  enable_info_messages();
  enable_counters();
}

// The lexicon is made before Compile enters its timed loop, so drawing the words is not measured.
void BM_WordLoopOfThousandWords(benchmark::State &state) { Compile(state, ThousandWords()); }
void BM_DigitLoop(benchmark::State &state) { Compile(state, Digits()); }

BENCHMARK(BM_WordLoopOfThousandWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnflattenedSharedSubgrammars)->Unit(benchmark::kMillisecond);

}  // namespace
