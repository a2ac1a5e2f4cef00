/*
 * Turns a word list or word sequence into phone-level node arrays. A word grammar first becomes a
 * single PFSG, either parallel words or a chain, while its pronunciations go through a dictionary
 * into per-word networks. CompilePfsg then combines PFSGs and word networks, and passes each array
 * through FinishArray for optimising, ordering and checking. Flattened grammars are finished one
 * by one before the result takes them; unflattened ones share a single array that is finished
 * once, after the last grammar is assembled. Failures are reported, partial results freed and null
 * returned.
 */
#include "lexicon/compile/word_grammar_compile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon/compile/cross_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/networks/grammar_list.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/compile/node_array_optimizer.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/compile/pfsg_assembly.h"
#include "lexicon/dictionary/sorted_words.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "lexicon/compile/word_networks.h"
#include "utilities/logprob.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kResultName = "COMPILED-NODE-ARRAYS";

// A one-PFSG array whose PFSG has the given nodes and transitions; null (the PFSG freed) on
// failure, reported under `function`.
PFSG_ARRAY *MakeSinglePfsgArray(const char *function, const char *name, const std::vector<const char *> &nodes,
                                const std::vector<PFSG_TRANSITION> &transitions, int initial, int final) {
  PFSG *pfsg = PfsgCreateArrayOfPfsgStructs(1);
  if (pfsg == nullptr) {
    report_info(function, "Couldn't create pfsg structure.\n");
    return nullptr;
  }
  // The PFSG is sized from the two vectors, so the name loop and the transition copy below fill it
  // exactly.
  if (!PfsgInitializePfsg(pfsg, name, static_cast<int>(nodes.size()), static_cast<int>(transitions.size()), initial,
                          final)) {
    report_info(function, "Couldn't initialize pfsg.\n");
    PfsgDeletePfsg(pfsg, 0);
    return nullptr;
  }
  // Names are duplicated because callers may pass pointers into strings that die when they return,
  // as WGILToSimpleAndPFSG does.
  for (std::size_t i = 0; i < nodes.size(); ++i) pfsg->node_names[i] = STRDUP(nodes[i]);
  std::copy(transitions.begin(), transitions.end(), pfsg->transitions);
  PFSG_ARRAY *array = PfsgCreatePfsgArray(pfsg, 1);
  if (array == nullptr) {
    report_info(function, "Couldn't create pfsg array.\n");
    PfsgDeletePfsg(pfsg, 0);
  }
  return array;
}

bool IsSeparator(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

}  // namespace

// Builds parallel words between a NULL start node and one closing pause. Words "yes" and "no" give
// nodes NULL, yes, no and the pause as 0 to 3, with transitions 0->1, 0->2, 1->3 and 2->3, and
// final node 3. A non-empty grammar string gives null, which leaves the grammar to
// WGILToSimpleAndPFSG.
PFSG_ARRAY *WGILToSimpleOrPFSG(WordGrammarInfoList *wgil, const char *name) {
  if (wgil == nullptr) return nullptr;
  const char *string = WGILGetGrammarString(wgil);
  if (string != nullptr && string[0] != '\0') return nullptr;
  // Each name stands where it occurs last.
  std::vector<const WordGrammarInfo *> distinct;
  for (int i = 0; i < wgil->count; ++i) {
    const char *word = WGIGetName(wgil->items[i]);
    bool later = false;
    for (int j = i + 1; j < wgil->count && !later; ++j) {
      const char *other = WGIGetName(wgil->items[j]);
      later = word != nullptr && other != nullptr && std::strcmp(word, other) == 0;
    }
    // For the items a, b, a this keeps b and then the second a, with that later item's
    // probability; the earlier one is dropped, not added in. Items without a name never match each
    // other, so each of them is kept.
    if (!later) distinct.push_back(wgil->items[i]);
  }
  const int k = static_cast<int>(distinct.size());
  // Probability 1.0 on all items means the list carries no preferences, so the branches get weight
  // 0. Equal values below 1.0, such as 0.5 and 0.5, are still converted item by item.
  const bool certain = WGILAllProbabilitiesAreEqual(wgil) && WGILGetProbability(wgil) == 1.0;
  std::vector<const char *> nodes{"NULL"};
  std::vector<PFSG_TRANSITION> transitions;
  for (int j = 1; j <= k; ++j) {
    const WordGrammarInfo *item = distinct[static_cast<std::size_t>(j - 1)];
    // An item without a name becomes a NULL node here, but CompileWordGrammarIntoNodeArray later
    // rejects such a grammar while filling its dictionary.
    nodes.push_back(WGIGetName(item) != nullptr ? WGIGetName(item) : "NULL");
    const ByteLog weight = certain ? 0 : to_byte_log(LogOfProbability(WGIGetProbability(item)));
    transitions.push_back({0, j, weight});
  }
  // The pause is pushed after the k words, which is what makes k + 1 its index. Weights sit on the
  // entry transitions alone, so leaving a word costs nothing.
  for (int j = 1; j <= k; ++j) transitions.push_back({j, k + 1, 0});
  nodes.push_back(kPauseWord);
  return MakeSinglePfsgArray("WGILToSimpleOrPFSG", name, nodes, transitions, 0, k + 1);
}

// Builds a chain from the grammar string with a pause after each word. For "call home" the nodes
// are call, pause, home, pause, the transitions 0->1, 1->2 and 2->3, and the final node is 2 * 2 -
// 1 = 3.
PFSG_ARRAY *WGILToSimpleAndPFSG(WordGrammarInfoList *wgil, const char *name) {
  if (wgil == nullptr) return nullptr;
  const char *string = WGILGetGrammarString(wgil);
  if (string == nullptr) return nullptr;
  std::vector<std::string> words;
  for (const char *p = string; *p != '\0';) {
    if (IsSeparator(*p)) {
      ++p;
      continue;
    }
    const char *start = p;
    while (*p != '\0' && !IsSeparator(*p)) ++p;
    words.emplace_back(start, p);
  }
  if (words.empty()) return nullptr;
  // One ASCII capital anywhere refuses the whole string, not just the word that holds it.
  for (const std::string &word : words) {
    for (char c : word) {
      if (c >= 'A' && c <= 'Z') return nullptr;
    }
  }
  const int n = static_cast<int>(words.size());
  std::vector<const char *> nodes;
  std::vector<PFSG_TRANSITION> transitions;
  for (int i = 0; i < n; ++i) {
    // These pointers stay good because `words` is no longer changed and lives until the PFSG has
    // its own copies.
    nodes.push_back(words[static_cast<std::size_t>(i)].c_str());
    nodes.push_back(kPauseWord);
    transitions.push_back({2 * i, 2 * i + 1, 0});
    // The pause after the last word gets no successor, as it is the final node.
    if (i < n - 1) transitions.push_back({2 * i + 1, 2 * i + 2, 0});
  }
  return MakeSinglePfsgArray("WGILToSimpleAndPFSG", name, nodes, transitions, 0, 2 * n - 1);
}

// The two builders split the input by grammar string: the first takes only a missing or empty one,
// the second needs one with words in it. If the first fails for another reason, the second finds
// no words and also returns null.
PFSG_ARRAY *WGILToPFSG(WordGrammarInfoList *wgil, const char *name) {
  PFSG_ARRAY *array = WGILToSimpleOrPFSG(wgil, name);
  if (array == nullptr) array = WGILToSimpleAndPFSG(wgil, name);
  if (array == nullptr) report_nonfatal_error("WGILToPFSG", "Can't currently compile a non-simple WGIL grammar.\n");
  return array;
}

namespace {

// Strings are duplicated too, so the new set shares no storage with the caller's. Null labels give
// an empty set.
ResizableArray<char *> *CopyLabels(const ResizableArray<char *> *labels) {
  ResizableArray<char *> *copy = NewDynamicGrammarLabels();
  if (labels != nullptr) {
    for (int i = 0; i < labels->Count(); ++i) copy->Append(STRDUP(labels->Data()[i]));
  }
  return copy;
}

bool NameIsListed(const char *name, int count, const char *const *names) {
  for (int i = 0; i < count && names != nullptr; ++i) {
    if (names[i] != nullptr && std::strcmp(names[i], name) == 0) return true;
  }
  return false;
}

// The checks and rewrites every compiled array goes through after assembly; 1 or 0.
int FinishArray(PFSG_CONTROL *control, Nodes *result, NODE_ARRAY *array, WordSet *inventory, int merge_threshold,
                int exact_models, int keep_probabilities, int mode, int verbose, int unflattened) {
  // The array is not deleted here on failure, because its owner differs: a flattened array still
  // belongs to CompilePfsg, while the shared one already belongs to the result.
  const char *function = "CompilePfsg";
  const char *name = array->name != nullptr ? array->name : "";
  report_info(function, "OPTIMIZING NODE ARRAY: %s\n", name);
  if (!OptimizeNodeArray(result, array, inventory, merge_threshold, exact_models, keep_probabilities, mode, verbose,
                         unflattened)) {
    report_nonfatal_error(function, "Couldn't optimize node array %s.\n", name);
    return 0;
  }
  // Sorting follows optimisation, which can rebuild successor lists, and precedes the zeroing
  // below, which removes the weights it sorts by.
  NaSortNodeArraySuccsByProbability(array);
  // With static cross-word connections the loop test is skipped and the precompilation below runs
  // instead; no array goes through both.
  if (control->test_null_loops && !control->static_cross_word_connections && NaFindNullLoops(array)) {
    report_nonfatal_error(function, "Found null loop in node-array \"%s\"\n", name);
    return 0;
  }
  if (control->static_cross_word_connections && !PfsgPrecompileCrossWordConnections(control, array)) {
    report_nonfatal_error(function, "Couldn't precompile cross-word connections for node array %s.\n", name);
    return 0;
  }
  if (!keep_probabilities) {
    report_info(function, "ZEROING ALL GRAMMAR PROBABILITIES IN NODE-ARRAY \"%s\"\n", name);
    NaZeroSuccessorWeights(array);
  }
  return 1;
}

}  // namespace

// The caller owns the returned set; the PFSGs, grammar names and word networks passed in are not
// freed here. A failure in any one grammar discards the whole result, including the grammars
// already finished.
Nodes *CompilePfsg(PFSG_CONTROL *control, PFSG_ARRAY *pfsgs, GRAMMAR_LIST *grammar_names, Nodes *word_networks,
                   WordSet *inventory, int merge_threshold, int exact_models, int keep_probabilities,
                   int optimisation_mode, int verbose, int unflattened, ResizableArray<char *> *labels,
                   WordSet *phonetic_models, int expansion_count, const char *const *expansion_names,
                   int dynamic_result, WordCollector *collected) {
  const char *function = "CompilePfsg";
  if (control == nullptr || pfsgs == nullptr || grammar_names == nullptr || word_networks == nullptr) {
    report_nonfatal_error(function, "NULL control, pfsgs, grammar names or word networks input.\n");
    return nullptr;
  }
  const int count = grammar_names->count;
  // The result gets its own symbol tables, so it stays usable after the word networks are deleted,
  // as CompileWordGrammarIntoNodeArray does before returning.
  SYMBOL_TABLE *words = copy_symbol_table(word_networks->word_symbols);
  SYMBOL_TABLE *models = copy_symbol_table(word_networks->model_symbols);
  Nodes *result = nullptr;
  if (dynamic_result) {
    result = new DynamicNodes(kResultName, count, words, models);
  } else {
    result = new StaticNodes(kResultName, count, unflattened ? 1 : 0, CopyLabels(labels), words, models);
  }
  if (!result->valid || words == nullptr || models == nullptr) {
    report_nonfatal_error(function, "Couldn't create result_nodes.\n");
    delete result;
    return nullptr;
  }
  if (unflattened) {
    // Assembly expects one array per grammar to exist already, so all are added up front with no
    // nodes and with initial and final at -1.
    for (int i = 0; i < count; ++i) {
      const char *name = GrammarListGetWord(grammar_names, i);
      NODE_ARRAY *array = NaNodeArrayNew(name, 0, -1, -1, 1);
      if (array == nullptr) {
        report_nonfatal_error(function, "Couldn't create unflattened node array %s!\n", name);
        delete result;
        return nullptr;
      }
      // Ownership passes to the result only when this succeeds. Before that the array must be
      // deleted separately; afterwards deleting the result is enough.
      if (!result->AddNodeArray(array)) {
        report_nonfatal_error(function, "Couldn't add node array %s to result static nodes.\n", name);
        NaNodeArrayDelete(array, 1);
        delete result;
        return nullptr;
      }
    }
  }
  bool expansion_refused = false;
  for (int i = 0; i < count; ++i) {
    const char *name = GrammarListGetWord(grammar_names, i);
    report_info(function, "COMPILING %s\n", name);
    const bool expand = expansion_count > 0 && NameIsListed(name, expansion_count, expansion_names);
    if (unflattened) {
      // Expansion is dropped but the compilation goes on; the flag keeps the message to one per
      // call instead of one per grammar.
      if (expansion_count > 0 && !expansion_refused) {
        report_nonfatal_error(function, "Cross word expansion is not supported with  dont_flatten option\n");
        expansion_refused = true;
      }
      if (!PfsgAssembleUnflattenedNodeArrayFromPfsgArray(result, i, pfsgs, word_networks, labels, grammar_names)) {
        report_nonfatal_error(function, "Couldn't assemble node array for grammar %s.\n", name);
        delete result;
        return nullptr;
      }
      continue;
    }
    PFSG *pfsg = PfsgFindPfsg(name, pfsgs);
    // A name with no PFSG leaves the array null and so ends in the same error path as a failed
    // assembly.
    NODE_ARRAY *array =
        pfsg != nullptr ? PfsgAssembleNodeArrayFromPfsg(pfsg, pfsgs, labels, word_networks, nullptr) : nullptr;
    if (array != nullptr && expand) {
      std::printf("\tExpanding grammar %s for crossword modeling\n\n", name);
      std::fflush(stdout);
      // Expansion works on the result's symbol tables, not those of the word networks, and comes
      // before FinishArray so that the optimiser sees the expanded nodes.
      if (PfsgExpandAndAssignCrossWordNodeArrayAndUpdateModelInventory(control, phonetic_models, array,
                                                                       result->word_symbols, result->model_symbols,
                                                                       collected) == nullptr) {
        NaNodeArrayDelete(array, 1);
        array = nullptr;
      }
    }
    if (array == nullptr) {
      report_nonfatal_error(function, "Couldn't assemble node array for grammar %s.\n", name);
      delete result;
      return nullptr;
    }
    if (!FinishArray(control, result, array, inventory, merge_threshold, exact_models, keep_probabilities,
                     optimisation_mode, verbose, 0)) {
      NaNodeArrayDelete(array, 1);
      delete result;
      return nullptr;
    }
    if (!result->AddNodeArray(array)) {
      report_info(function, "Couldn't add node array \"%s\" to result_nodes.\n", name);
      NaNodeArrayDelete(array, 1);
      delete result;
      return nullptr;
    }
  }
  // The shared array is optimised once, after every grammar has taken it over: the optimiser
  // keeps the nodes that any grammar sharing the records starts or ends at.
  if (unflattened && count > 0) {
    NODE_ARRAY *shared = result->arrays[0];
    if (!FinishArray(control, result, shared, inventory, merge_threshold, exact_models, keep_probabilities,
                     optimisation_mode, verbose, 1)) {
      delete result;
      return nullptr;
    }
    // Optimising may move or enlarge the shared records, so the other arrays take the pointer and
    // sizes again. Their initial and final nodes are left alone, since those differ per grammar.
    for (int i = 1; i < count; ++i) {
      NODE_ARRAY *array = result->arrays[i];
      array->nodes = shared->nodes;
      array->num_nodes = shared->num_nodes;
      array->max_nodes = shared->max_nodes;
      array->assembled_nodes = shared->assembled_nodes;
    }
  }
  return result;
}

// Compiles a single word grammar into a dynamic set with one array, building the PFSG, dictionary,
// word networks and control structure as temporaries. After the PFSG exists, a failure clears
// `ok`, which skips the remaining steps but still reaches the common cleanup.
Nodes *CompileWordGrammarIntoNodeArray(WordGrammarInfoList *wgil, WordSet *inventory, const char *name, int optimise,
                                       const char *const *pause_phones, int num_pause_phones) {
  const char *function = "CompileWordGrammarIntoNodeArray";
  if (wgil == nullptr) {
    report_nonfatal_error(function, "NULL WGIL input.\n");
    return nullptr;
  }
  if (WGILGetNumItems(wgil) < 1) {
    report_nonfatal_error(function, "WGIL contains no words.\n");
    return nullptr;
  }
  if (name == nullptr) name = "no name";
  // This is the test WGILToSimpleOrPFSG uses for its weights; a 0 makes FinishArray zero the
  // successor weights as well.
  const int keep_probabilities = WGILAllProbabilitiesAreEqual(wgil) && WGILGetProbability(wgil) == 1.0 ? 0 : 1;
  PFSG_ARRAY *pfsgs = WGILToPFSG(wgil, name);
  if (pfsgs == nullptr) {
    report_nonfatal_error(function, "Couldn't create pfsg from WGIL.\n");
    return nullptr;
  }
  Nodes *result = nullptr;
  GRAMMAR_LIST *grammar_names = NewGrammarList(1);
  Dictionary *dictionary = nullptr;
  StaticNodes *word_networks = nullptr;
  PFSG_CONTROL *control = nullptr;
  // The words of the compilation, sorted, as the per-word conversion walks them.
  SortedWords vocabulary;
  const int n = WGILGetNumItems(wgil);
  bool ok = true;
  if (grammar_names == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate grammar names struct.\n");
    ok = false;
  } else if (!AddToGrammarList(grammar_names, name)) {
    report_info(function, "Couldn't add word to GRAMMAR_LIST.\n");
    ok = false;
  }
  if (ok && (dictionary = DictionaryNew(n)) == nullptr) {
    report_info(function, "Couldn't create dictionary.\n");
    ok = false;
  }
  for (int i = 0; ok && i < n; ++i) {
    const WordGrammarInfo *item = WGILGetItem(wgil, i);
    const char *word = WGIGetName(item);
    const char *pron = WGIGetPronunciation(item);
    if (word == nullptr) {
      report_info(function, "Couldn't add word \"%s\" to vocabulary.\n", "(null)");
      ok = false;
      break;
    }
    // The vocabulary and the dictionary must receive the same words, because the conversion below
    // takes both.
    vocabulary.Add(word);
    if (!DictionaryAddAsciiWordAndPron(dictionary, word, pron)) {
      report_info(function, "Couldn't add word \"%s\" to dictionary with pron \"%s\".\n", word,
                  pron != nullptr ? pron : "(null)");
      ok = false;
    }
  }
  if (ok) {
    // Both PFSG builders insert pause nodes, so the pause needs a network even though no item
    // names it. Failing to add its pronunciations is only a warning, and the compilation
    // continues.
    vocabulary.Add(kPauseWord);
    if (!DictionaryAddPausePronsIfNotPresent(dictionary, pause_phones, num_pause_phones)) {
      report_warning(function, "Couldn't add pronunciations of pause word to dictionary.\n");
    }
    word_networks = ConvertDictionaryToStaticNodes(dictionary, &vocabulary, inventory);
    if (word_networks == nullptr) {
      report_info(function, "Couldn't create per word node arrays.\n");
      ok = false;
    }
  }
  if (ok && (control = PfsgControlCreate()) == nullptr) {
    report_info(function, "Couldn't create pfsg control structure.\n");
    ok = false;
  }
  if (ok) {
    // Compiles flattened, with no labels and no cross-word expansion. The inventory is used for
    // the word networks above but not passed on to the optimiser.
    result = CompilePfsg(control, pfsgs, grammar_names, word_networks, nullptr, 2, 1, keep_probabilities,
                         optimise ? 0 : 2, 0, 0, nullptr, nullptr, 0, nullptr, 1);
    if (result == nullptr) report_info(function, "Couldn't compile node array.\n");
  }
  if (result != nullptr && result->num_arrays > 0) {
    NODE_ARRAY *array = result->arrays[0];
    // Flags the grammar's exit on the node itself, in addition to the array's `final` index; the
    // range check covers a final of -1.
    if (array->final >= 0 && array->final < array->num_nodes) array->nodes[array->final].flags |= NODE_NETWORK_END;
  }
  // Success and failure both come through here, so a pointer is still null if its step never ran.
  // The result is not touched.
  PfsgControlFree(control);
  FreeGrammarList(grammar_names);
  DictionaryFree(dictionary);
  PfsgDeletePfsgArray(pfsgs);
  delete word_networks;
  return result;
}
