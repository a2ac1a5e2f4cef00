/*
 * Puts word grammars into the numbered slots of a search set and takes them out again. A label
 * becomes a slot number through the static nodes' label table, and the slot then holds a copy
 * separate from the compiled set. A replacement empties the slot, copies the array, merges the
 * symbol tables, renumbers the copy's words through the map that the merge fills, and marks pause
 * and reject nodes. The copy enters the slot last, so a half-converted array is never visible
 * there, and a failure on the way deletes it.
 */
#include "lexicon/compile/dynamic_grammars.h"

#include <cstring>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/symbol_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "Dynamic Grammar Acct";

int LabelIndex(StaticNodes *static_nodes, const char *label) {
  if (static_nodes == nullptr || static_nodes->labels == nullptr) return -1;
  return static_nodes->labels->Find(label);
}

}  // namespace

// The bound is the capacity, not the number of arrays in use, so a slot above the highest filled
// one can be cleared too. The array count is left as it is.
int ClearDynamicGrammarSlot(Nodes *search_set, int k) {
  if (search_set == nullptr || k < 0 || k >= search_set->max_arrays) {
    report_nonfatal_error("ClearDynamicGrammarSlot", "No dynamic grammar slot %d in the search set.\n", k);
    return 0;
  }
  NaNodeArrayDelete(search_set->arrays[k], 1);
  search_set->arrays[k] = nullptr;
  return 1;
}

int ClearDynamicGrammar(StaticNodes *static_nodes, Nodes *search_set, const char *label) {
  const int k = LabelIndex(static_nodes, label);
  if (k < 0) {
    report_nonfatal_error("ClearDynamicGrammar", "Unknown dynamic grammar: %s\n", label != nullptr ? label : "(null)");
    return 0;
  }
  return ClearDynamicGrammarSlot(search_set, k);
}

int ClearAllDynamicGrammars(Nodes *search_set) {
  // A null search set ends the loop before its first round, and the result is still 1.
  for (int k = 0; search_set != nullptr && k < search_set->num_arrays; ++k) ClearDynamicGrammarSlot(search_set, k);
  return 1;
}

int MergeSymbolInfo(Nodes *into, Nodes *from, int *word_map) {
  if (from == nullptr) {
    report_nonfatal_error("MergeSymbolInfo", "NULL nodes to merge info from.\n");
    return 0;
  }
  if (into == nullptr) {
    report_nonfatal_error("MergeSymbolInfo", "NULL nodes to merge info into.\n");
    return 0;
  }
  // With an empty source table the caller's map is left untouched.
  if (from->word_symbols != nullptr && get_num_symbols(from->word_symbols) > 0) {
    merge_symbol_table(into->word_symbols, from->word_symbols, word_map);
  }
  if (from->model_symbols != nullptr && get_num_symbols(from->model_symbols) > 0) {
    // The extra entry leaves room for index 0 beside the symbols: 3 symbols give 4 entries,
    // indices 0 to 3.
    const std::size_t n = static_cast<std::size_t>(get_num_symbols(from->model_symbols)) + 1;
    auto *model_map = static_cast<int *>(CALLOC(n, sizeof(int), kAccount));
    if (model_map == nullptr) {
      report_nonfatal_error("MergeSymbolInfo", "Couldn't allocate model symbol map.\n");
      return 0;
    }
    merge_symbol_table(into->model_symbols, from->model_symbols, model_map);
    // The model map serves the merge alone and is dropped here; callers get back the word map and
    // nothing else.
    FREEAndCheck(model_map, n * sizeof(int), kAccount);
  }
  return 1;
}

int ReplaceDynamicGrammar(StaticNodes *static_nodes, Nodes *search_set, Nodes *compiled, const char *label,
                          const PausePhones *pause_phones, ModelNameFunction model_name, void *context) {
  const char *function = "ReplaceDynamicGrammar";
  const char *shown = label != nullptr ? label : "(null)";
  const int k = LabelIndex(static_nodes, label);
  if (k < 0) {
    report_nonfatal_error(function, "Unknown dynamic grammar: %s\n", shown);
    return 0;
  }
  if (compiled == nullptr || !compiled->prepared) {
    report_nonfatal_error(function, "Phonetic model pointers of dynamic node array not initialized\n");
    return 0;
  }
  if (search_set == nullptr || k >= search_set->max_arrays) {
    report_nonfatal_error(function, "No slot for label \"%s\" in the search set.\n", shown);
    return 0;
  }
  ClearDynamicGrammarSlot(search_set, k);
  if (compiled->num_arrays < 1 || compiled->arrays[0] == nullptr) {
    report_nonfatal_error(function, "No node array to place at label \"%s\".\n", shown);
    return 0;
  }
  // The renumbering and flagging below write into the nodes, so they work on a copy and leave the
  // compiled set usable for another label.
  NODE_ARRAY *copy = NaNodeArrayCopy(compiled->arrays[0]);
  if (copy == nullptr) {
    report_nonfatal_error(function, "Couldn't copy the node array for label \"%s\".\n", shown);
    return 0;
  }
  const int symbols = get_num_symbols(compiled->word_symbols);
  const std::size_t map_size = static_cast<std::size_t>(symbols > 0 ? symbols : 0) + 1;
  auto *word_map = static_cast<int *>(CALLOC(map_size, sizeof(int), kAccount));
  if (word_map == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate word symbol map for label \"%s\".\n", shown);
    NaNodeArrayDelete(copy, 1);
    return 0;
  }
  // This must come before the loop, which reads the map that the merge fills.
  bool ok = MergeSymbolInfo(search_set, compiled, word_map) != 0;
  for (int n = 0; ok && n < copy->num_nodes; ++n) {
    NODE &node = copy->nodes[n];
    // Link nodes hold node indices or label numbers, not words.
    if ((node.flags & NODE_LINK) != 0 || node.word == 0) continue;
    // With 3 symbols the map has 4 entries: word 3 passes, while 4 or -1 would read outside the
    // map and stops the replacement.
    if (node.word < 0 || static_cast<std::size_t>(node.word) >= map_size) {
      report_nonfatal_error(function, "Word symbol %d of node %d is outside the grammar's table.\n", node.word, n);
      ok = false;
      break;
    }
    node.word = word_map[node.word];
  }
  FREEAndCheck(word_map, map_size * sizeof(int), kAccount);
  // This follows the renumbering because the copy's words are now indices into the symbols of the
  // search set passed here.
  if (ok && !PauseSetPauseAndRejectFlagsForNodeArray(search_set, copy, pause_phones, model_name, context)) {
    report_nonfatal_error(function, "Couldn't set pause and reject flags for label \"%s\".\n", shown);
    ok = false;
  }
  if (!ok) {
    NaNodeArrayDelete(copy, 1);
    return 0;
  }
  copy->shared = 0;
  search_set->arrays[k] = copy;
  // Filling slot 4 while the count is 2 raises it to 5; filling slot 1 leaves it at 2.
  if (search_set->num_arrays <= k) search_set->num_arrays = k + 1;
  return 1;
}
