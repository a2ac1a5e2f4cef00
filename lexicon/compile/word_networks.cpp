/*
 * Builds each word's network as an array of phone nodes linked by successor indices. A word's
 * pieces are measured first to size its array, the array is handed to the set, and FillNodeArray
 * then writes the nodes. Words of several pieces are first written with plain phone names and null
 * joints, and a second pass picks the models across the joints and closes the gaps. Sizing,
 * filling and the second pass rely on one node layout, so a change to it must be made in all
 * three.
 */
#include "lexicon/compile/word_networks.h"

#include <cstring>
#include <string>
#include <vector>

#include "lexicon/dictionary/dict_pron.h"
#include "lexicon/dictionary/dict_word.h"
#include "lexicon/dictionary/dictionary.h"
#include "lexicon/compile/model_names.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/succ_list.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/dictionary/word_set.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kSuccAccount = "wordnets: succs";
constexpr int kWordBuffer = 1024;

bool IsNull(const NODE &node) { return (node.flags & NODE_NULL) != 0; }

// The model index of `name`, entered in the model symbols and, when asked, in the collection.
int EnterModel(SYMBOL_TABLE *model_symbols, WordCollector *collected, bool collect, const std::string &name,
               const char *function) {
  // Zero tells the callers that entering failed; it cannot be a phone's model here, because null
  // nodes carry index 0.
  if (collected != nullptr && collect && !collected->AddWord(name.c_str())) {
    report_info(function, "Failed to add model name %s to inventory.\n", name.c_str());
    return 0;
  }
  return add_symbol(model_symbols, name.c_str());
}

// The phone names of a piece's pronunciation.
std::vector<std::string> Phones(const DictPron *pron) {
  std::vector<std::string> phones;
  for (int i = 0; i < pron->num_phones; ++i) phones.emplace_back(pron->phones[i]);
  return phones;
}

}  // namespace

// A word with a missing piece or without pronunciations only sets `skipped`, so that one run can
// report several of them before the set is dropped. Other failures end the conversion at once.
StaticNodes *ConvertDictionaryToStaticNodes(Dictionary *dictionary, WordSet *vocabulary, WordSet *inventory,
                                            WordCollector *collected) {
  const char *function = "ConvertDictionaryToStaticNodes";
  const int num_words = vocabulary != nullptr ? vocabulary->GetNumWords() : 0;
  if (num_words < 1) {
    report_info(function, "Input vocabulary is empty.");
    return nullptr;
  }
  auto *set = new ("Static Nodes") StaticNodes("PER-WORD-NODE-ARRAYS", num_words, 0, nullptr,
                                              make_symbol_table("word symbols", num_words),
                                              make_symbol_table("model symbols", num_words));
  if (!set->valid) {
    report_info(function, "Couldn't create static nodes.\n");
    delete set;
    return nullptr;
  }
  report_counter_start("CONVERTING DICTIONARY");
  bool skipped = false;
  char word[kWordBuffer];
  for (int w = 0; w < num_words; ++w) {
    report_counter_tick(100);
    if (!vocabulary->GetWordN(w, word)) continue;
    const int pieces = DictionaryGetNumWordPieces(dictionary, word);
    if (pieces == 0) {
      report_nonfatal_error(function, "Unable to find word \"%s\" in dictionary.\n", word);
      skipped = true;
      continue;
    }
    // Each entry sums the phones over all pronunciations of a piece, so pronunciations of 3 and 4
    // phones give 7. FillNodeArray finds the end of each piece from these totals.
    std::vector<int> phones_per_piece(static_cast<std::size_t>(pieces), 0);
    int num_prons = 0;
    long total_phones = 0;
    bool usable = true;
    for (int p = 0; p < pieces && usable; ++p) {
      DictWord *piece = DictionaryGetBinaryWordPieceFromAscii(dictionary, word, p);
      if (piece == nullptr) {
        report_nonfatal_error(function, "Unable to find %dth piece of word \"%s\" in dictionary.\n", p, word);
        usable = false;
        break;
      }
      const int prons = DictWordGetNumProns(piece);
      if (prons < 1) {
        report_nonfatal_error(function, "Piece %dth of word \"%s\" exists but has no pronunciations.\n", p, word);
        usable = false;
        break;
      }
      // Only the last piece's count survives the loop, which is enough because it is read only for
      // words of one piece.
      num_prons = prons;
      long phones = 0;
      for (int k = 0; k < prons; ++k) {
        const DictPron *pron = DictWordGetBinaryPron(piece, k);
        if (pron == nullptr) {
          report_nonfatal_error(function, "Unable to get %dth pronunciation for word \"%s\".\n", k, word);
          report_counter_end();
          delete set;
          return nullptr;
        }
        phones += DictPronGetNumPhones(pron);
      }
      total_phones += phones;
      // `usable` stays set here, so the word is not skipped: n exceeds the limit too, no array is
      // created and the whole conversion fails.
      if (total_phones > kMaxNodesPerArray) break;  // refused below
      phones_per_piece[static_cast<std::size_t>(p)] = static_cast<int>(phones);
    }
    if (!usable) {
      skipped = true;
      continue;
    }
    // A lone pronunciation needs no null nodes. Otherwise each piece adds a null start node and
    // the word adds one null end node: one piece with pronunciations of 3 and 4 phones takes 7 + 1
    // + 1 = 9 nodes. The pause word takes this longer form even with one pronunciation, because
    // its loop runs through the null nodes.
    const bool single = pieces == 1 && num_prons == 1 && std::strcmp(word, kPauseWord) != 0;
    const long n = single ? total_phones : total_phones + pieces + 1;
    NODE_ARRAY *array = n <= kMaxNodesPerArray ? NaNodeArrayNew(word, static_cast<int>(n), 0, static_cast<int>(n) - 1, 0)
                                               : nullptr;
    if (array == nullptr) {
      report_info(function, "Failed to create node array #%d.\n", w);
      report_counter_end();
      delete set;
      return nullptr;
    }
    // After a successful add the set owns the array, so the later failure path deletes only the
    // set. Here the array must still be deleted separately.
    if (!set->AddNodeArray(array)) {
      report_info(function, "Failed to add node array #%d to static nodes.\n", w);
      NaNodeArrayDelete(array, 1);
      report_counter_end();
      delete set;
      return nullptr;
    }
    if (!FillNodeArray(array, set->word_symbols, set->model_symbols, static_cast<int>(n), pieces, single ? 1 : 0,
                       phones_per_piece.data(), word, dictionary, inventory, collected)) {
      report_info(function, "Failed to convert word \"%s\"to node array.\n", word);
      report_counter_end();
      delete set;
      return nullptr;
    }
  }
  report_counter_end();
  if (skipped) {
    delete set;
    return nullptr;
  }
  return set;
}

// `pos` is the next free slot: each piece writes its null node and then its chains one after
// another, and the null end node comes last. Pieces of 2 and 3 phones give n = 8, with null nodes
// at 0, 3 and 7. A return of 0 can leave the array partly written, so the caller must discard it.
int FillNodeArray(NODE_ARRAY *array, SYMBOL_TABLE *word_symbols, SYMBOL_TABLE *model_symbols, int n, int pieces,
                  int single_form, const int *phones_per_piece, const char *word, Dictionary *dictionary,
                  WordSet *inventory, WordCollector *collected) {
  const char *function = "FillNodeArray";
  const int word_index = add_symbol(word_symbols, word);
  // Words of several pieces keep plain phone names for now, since the neighbours across a joint
  // are settled only in OptimizeMultiPieceWordNodeArray.
  const bool context_models = inventory != nullptr && std::strcmp(word, kRejectWord) != 0 && pieces == 1;
  NODE *nodes = array->nodes;
  int pos = 0;
  for (int p = 0; p < pieces; ++p) {
    DictWord *piece = DictionaryGetBinaryWordPieceFromAscii(dictionary, word, p);
    if (piece == nullptr) return 0;
    const int prons = DictWordGetNumProns(piece);
    // Where the piece's phones start and where its chains lead when they end.
    const int begin = single_form ? -1 : pos;
    if (!single_form) ++pos;
    // All chains of a piece lead to the slot just past its last phone, which is the next piece's
    // null node or the end node: begin 0 with 2 phones gives 3. The single form has neither, hence
    // -1.
    const int after = single_form ? -1 : begin + 1 + phones_per_piece[p];
    if (after >= n && !single_form) return 0;
    std::vector<SUCC> firsts;
    for (int k = 0; k < prons; ++k) {
      // The pronunciation must exist; ConvertDictionaryToStaticNodes has already fetched each one
      // while counting phones.
      const std::vector<std::string> phones = Phones(DictWordGetBinaryPron(piece, k));
      firsts.push_back(NaMakeSucc(static_cast<std::uint32_t>(pos), 0));
      for (std::size_t q = 0; q < phones.size(); ++q) {
        if (pos >= n) return 0;
        NODE &node = nodes[pos];
        std::string model = phones[q];
        if (context_models) {
          // A word edge counts as the neighbour "#". The phones k, ae, t are looked up as (#, k,
          // ae), (k, ae, t) and (ae, t, #).
          const char *left = q > 0 ? phones[q - 1].c_str() : "#";
          const char *right = q + 1 < phones.size() ? phones[q + 1].c_str() : "#";
          if (!ModelsFindBestModelAssignmentForNode(inventory, nullptr, 0, left, phones[q].c_str(), right, &model)) {
            report_info(function, "Failed to get model name: left=%s, phone=%s, right=%s.\n", left, phones[q].c_str(),
                        right);
            return 0;
          }
        }
        node.word = word_index;
        // With several pieces the plain name is not collected, because the second pass replaces it
        // with the model finally chosen.
        node.model = EnterModel(model_symbols, collected, context_models || pieces == 1, model, function);
        if (node.model == 0) return 0;
        node.flags = 0;
        if (p == 0 && q == 0) node.flags |= NODE_WORD_INITIAL;
        if (p == pieces - 1 && q + 1 == phones.size()) node.flags |= NODE_WORD_FINAL;
        std::vector<SUCC> succ;
        if (q + 1 < phones.size()) {
          succ.push_back(NaMakeSucc(static_cast<std::uint32_t>(pos + 1), 0));
        } else if (!single_form) {
          succ.push_back(NaMakeSucc(static_cast<std::uint32_t>(after), 0));
        }
        if (!NaSetNodeSuccs(&node, succ, kSuccAccount)) {
          report_nonfatal_error(function, "Failed to allocate succ list for node representing phone.\n");
          return 0;
        }
        ++pos;
      }
    }
    if (!single_form) {
      NODE &node = nodes[begin];
      node.word = word_index;
      node.model = 0;
      node.flags = NODE_NULL | (p == 0 ? NODE_WORD_START : 0);
      if (!NaSetNodeSuccs(&node, firsts, kSuccAccount)) {
        report_nonfatal_error(function, "Failed to allocate succ list for null begin OR.\n");
        return 0;
      }
    }
  }
  if (!single_form) {
    // The chains must fill exactly the slots before the end node, or the links computed from
    // phones_per_piece would miss their targets.
    if (pos != n - 1) return 0;
    NODE &final = nodes[pos];
    final.word = word_index;
    final.model = 0;
    final.flags = NODE_NULL;
  }
  if (std::strcmp(word, kPauseWord) == 0) {
    // The pause network is a loop that can be passed any number of times.
    if (!NaSetNodeSuccs(&nodes[n - 1], {NaMakeSucc(0, 0)}, kSuccAccount)) return 0;
    // Node 0 is now both entry and exit, so the pause can be passed without a phone or repeated.
    // One phone gives the loop 0, 1, 2, 0.
    array->final = 0;
  }
  if (pieces >= 2 &&
      !OptimizeMultiPieceWordNodeArray(array, model_symbols, n, pieces, phones_per_piece, inventory, collected)) {
    report_info(function, "Failed to optimize node array for multi-piece word \"%s\".\n", word);
    return 0;
  }
  return 1;
}

// Works in place on the layout that FillNodeArray wrote. Nodes 0 and n - 1 stay as the null ends
// of the word.
int OptimizeMultiPieceWordNodeArray(NODE_ARRAY *array, SYMBOL_TABLE *model_symbols, int n, int pieces,
                                    const int *phones_per_piece, WordSet *inventory, WordCollector *collected) {
  const char *function = "OptimizeMultiPieceWordNodeArray";
  NODE *nodes = array->nodes;
  std::vector<int> begins(static_cast<std::size_t>(pieces) + 1);
  for (int p = 0, pos = 0; p <= pieces; ++p) {
    begins[static_cast<std::size_t>(p)] = pos;
    if (p < pieces) pos += phones_per_piece[p] + 1;
  }
  if (begins[static_cast<std::size_t>(pieces)] != n - 1) return 0;
  // The phone names as written; models are replaced while the chains are walked.
  std::vector<std::string> phone(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    if (!IsNull(nodes[i])) phone[static_cast<std::size_t>(i)] = get_symbol_name(model_symbols, static_cast<int>(nodes[i].model));
  }
  std::string left = "#";
  for (int p = 0; p < pieces; ++p) {
    const NODE &begin = nodes[begins[static_cast<std::size_t>(p)]];
    const NODE *next_begin = p + 1 < pieces ? &nodes[begins[static_cast<std::size_t>(p) + 1]] : nullptr;
    std::string right = "#";
    if (next_begin != nullptr) {
      // The right neighbour of this piece is a definite phone only if all chains of the next piece
      // start alike: starts t and t give "t", while t and d leave the name empty.
      right.clear();
      for (int s = 0; s < next_begin->num_succs; ++s) {
        const std::string &first = phone[static_cast<std::size_t>(NaSuccIndex(next_begin->succs[s]))];
        if (s == 0) {
          right = first;
        } else if (first != right) {
          right.clear();
          break;
        }
      }
    }
    std::string shared_last;
    bool last_differs = false;
    for (int k = 0; k < begin.num_succs; ++k) {
      int at = NaSuccIndex(begin.succs[k]);
      std::string previous = left;
      int last = -1;
      // A chain stops at the first null node, and the guard limits the walk to n steps if the
      // links should form a loop.
      for (int guard = 0; at < n && !IsNull(nodes[at]) && guard < n; ++guard) {
        NODE &node = nodes[at];
        const int next = node.num_succs > 0 ? NaSuccIndex(node.succs[0]) : -1;
        const bool next_real = next >= 0 && next < n && !IsNull(nodes[next]);
        // Neighbours are read from the saved names, since the nodes themselves may already hold
        // context-dependent models.
        const std::string &neighbour = next_real ? phone[static_cast<std::size_t>(next)] : right;
        const std::string &own = phone[static_cast<std::size_t>(at)];
        std::string model = own;
        if (inventory != nullptr &&
            !ModelsFindBestModelAssignmentForNode(inventory, nullptr, 0, previous.c_str(), own.c_str(),
                                                  neighbour.c_str(), &model)) {
          report_info(function, "Failed to get model name: left=%s, phone=%s, right=%s.\n", previous.c_str(),
                      own.c_str(), neighbour.c_str());
          return 0;
        }
        node.model = EnterModel(model_symbols, collected, true, model, function);
        if (node.model == 0) return 0;
        previous = own;
        last = at;
        if (!next_real) break;
        at = next;
      }
      if (last < 0) continue;
      if (k == 0) {
        shared_last = phone[static_cast<std::size_t>(last)];
      } else if (phone[static_cast<std::size_t>(last)] != shared_last) {
        last_differs = true;
      }
      // The last phone takes over all successors of the next null node and so bypasses it. If the
      // next piece starts at nodes 4 and 6, each chain end here links to both. The null node keeps
      // its own list, which the next round needs to find its chains.
      if (next_begin != nullptr && next_begin->num_succs > 0 &&
          !NaSetNodeSuccs(&nodes[last], NaNodeSuccs(next_begin), kSuccAccount)) {
        return 0;
      }
    }
    // The next piece gets a definite left neighbour only if all chains of this one end in the same
    // phone.
    left = last_differs ? std::string() : shared_last;
  }
  // Drop the null nodes between pieces and renumber the rest in order.
  std::vector<int> map(static_cast<std::size_t>(n), -1);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    // For n = 8 with null nodes at 0, 3 and 7, only node 3 goes: the map is 0, 1, 2, -1, 3, 4, 5,
    // 6 and `kept` is 7.
    if (i == 0 || i == n - 1 || !IsNull(nodes[i])) map[static_cast<std::size_t>(i)] = kept++;
  }
  if (kept != n - pieces + 1) {
    report_warning(function, "Unexpected number of new nodes found: %d vs %d.\n", kept, n - pieces + 1);
  }
  for (int i = 0; i < n; ++i) {
    const int to = map[static_cast<std::size_t>(i)];
    if (to < 0) {
      NaNodeDelete(&nodes[i], 1);
      continue;
    }
    std::vector<SUCC> succs;
    for (int s = 0; s < nodes[i].num_succs; ++s) {
      const int target = map[static_cast<std::size_t>(NaSuccIndex(nodes[i].succs[s]))];
      if (target >= 0) succs.push_back(NaMakeSucc(static_cast<std::uint32_t>(target), 0));
    }
    if (!NaSetNodeSuccs(&nodes[i], succs, kSuccAccount)) return 0;
    if (to != i) {
      // `to` is never above `i`, so on this upward pass the target slot has already been vacated.
      // Clearing the old slot leaves the successor list with a single holder.
      nodes[to] = nodes[i];
      nodes[i] = NODE{};
    }
  }
  array->num_nodes = kept;
  array->assembled_nodes = kept;
  array->final = kept - 1;
  return 1;
}
