/*
 * Grammars are turned into node arrays in two ways. The flattened way recursively copies the
 * network of each grammar node into one array, so a sub-grammar used twice appears twice. The
 * unflattened way lays each grammar out once in a node block shared by the whole result set and
 * refers to sub-grammars and pauses through links. Both first place the nodes, noting where each
 * piece is entered and left, and then connect exits to entries while walking the sorted
 * transitions with one cursor. In the unflattened way index 0 must be assembled first, because the
 * other indices borrow its nodes.
 */
#include "lexicon/compile/pfsg_assembly.h"

#include <cstring>
#include <string>
#include <vector>

#include "lexicon/networks/grammar_list.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/succ_list.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/word_networks.h"
#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kAccount = "node array assembly";

const char *Printable(const char *name) { return name != nullptr ? name : "null name"; }

// The stretch of the assembled array that one grammar node occupies. offset, entry and exit are
// indices into the whole array, not into the constituent network, and are long so that an
// oversized total can be detected before anything is narrowed to int.
struct Piece {
  long offset = 0;
  long entry = 0;
  long exit = 0;
  long size = 0;
  const NODE_ARRAY *network = nullptr;  // none for a null placeholder
  // Targets are kept as grammar node numbers, since a transition may lead to a later piece whose
  // entry is not known yet.
  std::vector<std::pair<int, ByteLog>> out;
};

// Checks the transitions' node references, which index the piece table.
bool TransitionsInRange(const PFSG *pfsg, const char *function) {
  // Only the target is checked here. A negative source is caught when the callers walk the sorted
  // transitions.
  for (int t = 0; t < pfsg->num_trans; ++t) {
    const PFSG_TRANSITION &tr = pfsg->transitions[t];
    if (tr.to < 0 || tr.to >= pfsg->num_nodes) {
      report_nonfatal_error(function, "pfsg(%s)->trans[%d].to (%d) out of range\n", Printable(pfsg->name), t, tr.to);
      return false;
    }
  }
  // A grammar without nodes passes, as it has no initial or final node to check; both callers deal
  // with that case themselves.
  if (pfsg->num_nodes > 0 && (pfsg->initial < 0 || pfsg->initial >= pfsg->num_nodes || pfsg->final < 0 ||
                              pfsg->final >= pfsg->num_nodes)) {
    report_nonfatal_error(function, "pfsg(%s) initial (%d) or final (%d) out of range\n", Printable(pfsg->name),
                          pfsg->initial, pfsg->final);
    return false;
  }
  return true;
}

// Appends `extra` to the node's successors, within a node's limit.
bool AppendSuccs(NODE *node, const std::vector<SUCC> &extra) {
  // The node's own successors stay in front, so transitions that leave the final node inside its
  // network survive being joined to the next piece.
  std::vector<SUCC> succs = NaNodeSuccs(node);
  succs.insert(succs.end(), extra.begin(), extra.end());
  return NaSetNodeSuccs(node, succs, kAccount) != 0;
}

// A one-node array standing for dynamic-grammar label k.
NODE_ARRAY *LabelArray(const char *label, int k) {
  NODE_ARRAY *array = NaNodeArrayNew(label, 1, 0, 0, 0);
  if (array == nullptr) return nullptr;
  // The complement makes each label negative, even label 0: label 0 is stored as -1 and label 3 as
  // -4. A negative word therefore cannot be mistaken for a node index.
  array->nodes[0].word = ~k;
  array->nodes[0].model = 0;
  array->nodes[0].flags = NODE_LINK | NODE_DYNAMIC_SLOT;
  return array;
}

// Grammars are compared by address. The list holds just the chain being assembled at the moment,
// so using one sub-grammar twice side by side is fine, while meeting it inside itself is not.
bool IsOpenPfsg(const std::vector<const PFSG *> &open, const PFSG *pfsg) {
  for (const PFSG *p : open) {
    if (p == pfsg) return true;
  }
  return false;
}

// Builds a new array that belongs to the caller, or returns null after undoing its own work.
// Networks made on the way for constituents go into subgrammars, where later uses of the same name
// find them instead of building them again. Each return after the push must pop the open list, or
// a sibling use of this grammar would be taken for recursion.
NODE_ARRAY *Assemble(PFSG *pfsg, PFSG_ARRAY *pfsgs, ResizableArray<char *> *labels, Nodes *word_networks,
                     StaticNodes *subgrammars, std::vector<const PFSG *> &open) {
  const char *function = "PfsgAssembleNodeArrayFromPfsg";
  if (pfsg == nullptr) return nullptr;
  report_info(function, "Assembling %s\n", Printable(pfsg->name));
  if (pfsg->num_nodes < 1 || !TransitionsInRange(pfsg, function)) {
    if (pfsg->num_nodes < 1) report_nonfatal_error(function, "Couldn't allocate internal data structures.\n");
    return nullptr;
  }
  std::vector<Piece> pieces(static_cast<std::size_t>(pfsg->num_nodes));
  open.push_back(pfsg);
  // The cursor t below moves forward once through all the grammar nodes, so transitions must be
  // grouped by source in ascending order.
  PfsgSortTransitions(pfsg->transitions, pfsg->num_trans);
  long total = 0;
  int t = 0;
  for (int i = 0; i < pfsg->num_nodes; ++i) {
    Piece &piece = pieces[static_cast<std::size_t>(i)];
    const char *name = pfsg->node_names[i];
    piece.offset = total;
    if (name == nullptr || std::strcmp(name, "NULL") == 0) {
      piece.entry = piece.exit = total;
      piece.size = 1;
    } else {
      // The order of the lookups decides which meaning a name gets: a word network wins over a
      // stored sub-grammar network, that over a dynamic label, and the label over a grammar that
      // would have to be assembled.
      NODE_ARRAY *network = word_networks != nullptr ? word_networks->FindNodeArray(name) : nullptr;
      if (network == nullptr) network = subgrammars->FindNodeArray(name);
      const int label = network == nullptr && labels != nullptr ? labels->Find(name) : -1;
      // This must be noted before network is filled in below. It tells a network created here,
      // which still needs an owner, from one that already has one.
      const bool fresh = network == nullptr;
      if (network == nullptr && label >= 0) {
        network = LabelArray(name, label);
        if (network == nullptr) {
          report_nonfatal_error(function, "Couldn't create node array for PFSG %s!\n", name);
          open.pop_back();
          return nullptr;
        }
      } else if (network == nullptr) {
        PFSG *sub = PfsgFindPfsg(name, pfsgs);
        // A grammar that contains itself has no finite network.
        if (sub != nullptr && !IsOpenPfsg(open, sub)) {
          network = Assemble(sub, pfsgs, labels, word_networks, subgrammars, open);
        }
        if (network == nullptr) {
          report_nonfatal_error(function, "Couldn't find constituent node array for pfsg \"%s\".\n", name);
          open.pop_back();
          return nullptr;
        }
      }
      if (fresh) {
        // Once added, the network belongs to subgrammars. If adding fails nobody else owns it, so
        // it is deleted here.
        if (!subgrammars->AddNodeArray(network)) {
          report_nonfatal_error(function, "Couldn't add node array \"%s\" to subgrammar aona.\n", name);
          NaNodeArrayDelete(network, 1);
          open.pop_back();
          return nullptr;
        }
      }
      if (network->initial < 0 || network->initial >= network->num_nodes || network->final < 0 ||
          network->final >= network->num_nodes) {
        report_nonfatal_error(function, "Couldn't find constituent node array for pfsg \"%s\".\n", name);
        open.pop_back();
        return nullptr;
      }
      piece.network = network;
      // Local indices are shifted by the nodes placed so far: with total 10, a network with
      // initial 0, final 4 and 5 nodes gets entry 10 and exit 14, and the next piece starts at 15.
      piece.entry = total + network->initial;
      piece.exit = total + network->final;
      piece.size = network->num_nodes;
    }
    for (; t < pfsg->num_trans && pfsg->transitions[t].from <= i; ++t) {
      const PFSG_TRANSITION &tr = pfsg->transitions[t];
      // In sorted order a source below the current node would have been consumed earlier, so this
      // catches a negative source at node 0.
      if (tr.from < i) {
        report_nonfatal_error(function, "pfsg(%s)->trans[%d].from (%d) < (%d)\n", Printable(pfsg->name), t, tr.from,
                              i);
        open.pop_back();
        return nullptr;
      }
      piece.out.emplace_back(tr.to, tr.weight);
    }
    total += piece.size;
    // Later pieces stay unfilled after this break, which does no harm because the same test after
    // the loop returns before they are used.
    if (total > kMaxNodesPerArray) break;
  }
  open.pop_back();
  if (total > kMaxNodesPerArray) {
    report_nonfatal_error(function, "Assembled node array would have %ld nodes, exceeding the limit of %d\n", total,
                          kMaxNodesPerArray);
    return nullptr;
  }
  const Piece &first = pieces[static_cast<std::size_t>(pfsg->initial)];
  const Piece &last = pieces[static_cast<std::size_t>(pfsg->final)];
  NODE_ARRAY *array = NaNodeArrayNew(pfsg->name, static_cast<int>(total), static_cast<int>(first.entry),
                                     static_cast<int>(last.exit), 0);
  if (array == nullptr) {
    report_nonfatal_error(function, "Couldn't create node array for PFSG %s!\n", Printable(pfsg->name));
    return nullptr;
  }
  // All nodes are copied before any piece is connected, because the connecting loop adds to
  // successor lists that the copy has to fill first.
  for (const Piece &piece : pieces) {
    NODE *at = &array->nodes[piece.offset];
    if (piece.network == nullptr) {
      at->flags = NODE_NULL;
      continue;
    }
    for (int n = 0; n < piece.network->num_nodes; ++n) {
      const NODE &source = piece.network->nodes[n];
      // A node without a model is acceptable only as a null node or a link; a plain node must have
      // something to match against the speech.
      if (source.model == 0 && (source.flags & (NODE_NULL | NODE_LINK)) == 0) {
        report_nonfatal_error(function, "unassigned phonetic model for node %d in node array %s.\n", n,
                              Printable(piece.network->name));
        NaNodeArrayDelete(array, 1);
        return nullptr;
      }
      // The piece's offset goes along because indices stored in the constituent are local to it: a
      // successor 2 in a piece placed at 10 has to become 12.
      if (!NaNodeCopy(&at[n], &source, static_cast<int>(piece.offset))) {
        NaNodeArrayDelete(array, 1);
        return nullptr;
      }
    }
  }
  for (const Piece &piece : pieces) {
    if (piece.out.empty()) continue;
    std::vector<SUCC> extra;
    for (const auto &[to, weight] : piece.out) {
      // A transition enters the target piece at its initial node, which need not be its first
      // node. If piece 0 ends at node 4 and piece 1 is entered at node 5, a transition from 0 to 1
      // gives node 4 the successor 5.
      extra.push_back(NaMakeClampedSucc(static_cast<int>(pieces[static_cast<std::size_t>(to)].entry), weight));
    }
    if (!AppendSuccs(&array->nodes[piece.exit], extra)) {
      report_nonfatal_error(function, "Couldn't allocate succ list of %d succs for final node of node array %s.\n",
                            static_cast<int>(extra.size()) + array->nodes[piece.exit].num_succs, Printable(pfsg->name));
      NaNodeArrayDelete(array, 1);
      return nullptr;
    }
  }
  return array;
}

// Releases the nodes but keeps the array itself, empty and ready to be filled again. It goes by
// max_nodes, since during assembly nodes are already filled while num_nodes is still 0.
void DiscardNodes(NODE_ARRAY *array) {
  if (array->nodes != nullptr) {
    for (int i = 0; i < array->max_nodes; ++i) NaNodeDelete(&array->nodes[i], 1);
    FREE(array->nodes);
  }
  array->nodes = nullptr;
  array->num_nodes = array->max_nodes = array->assembled_nodes = 0;
}

}  // namespace

NODE_ARRAY *PfsgAssembleNodeArrayFromPfsg(PFSG *pfsg, PFSG_ARRAY *pfsgs, ResizableArray<char *> *labels,
                                          Nodes *word_networks, StaticNodes *subgrammars) {
  if (pfsg == nullptr) return nullptr;
  StaticNodes *own = nullptr;
  // Without a store from the caller a temporary one holds the constituents. It gets copies of the
  // symbol tables, so it does not share them with word_networks.
  if (subgrammars == nullptr) {
    const int capacity = pfsgs != nullptr && pfsgs->num_pfsgs > 0 ? pfsgs->num_pfsgs : 1;
    SYMBOL_TABLE *words = word_networks != nullptr ? copy_symbol_table(word_networks->word_symbols) : nullptr;
    SYMBOL_TABLE *models = word_networks != nullptr ? copy_symbol_table(word_networks->model_symbols) : nullptr;
    own = new ("Static Nodes") StaticNodes("SUBGRAMMAR-NODE-ARRAYS", capacity, 0, nullptr, words, models);
    if (!own->valid) {
      report_nonfatal_error("PfsgAssembleNodeArrayFromPfsg", "Couldn't create subgrammar node arrays.\n");
      delete own;
      return nullptr;
    }
    subgrammars = own;
  }
  std::vector<const PFSG *> open;
  NODE_ARRAY *array = Assemble(pfsg, pfsgs, labels, word_networks, subgrammars, open);
  // The constituents can go now because the result has its own copies of their nodes. When the
  // caller supplied the store, own is null and this does nothing; that store keeps the
  // constituents for later calls.
  delete own;
  return array;
}

// The call with index 0 does the whole job, including the initial and final nodes of each named
// grammar's array. Calls with a higher index just attach the finished nodes to their array.
// Returns 1 on success and 0 on failure.
int PfsgAssembleUnflattenedNodeArrayFromPfsgArray(Nodes *result, int index, PFSG_ARRAY *pfsgs, Nodes *word_networks,
                                                  ResizableArray<char *> *labels, GRAMMAR_LIST *grammar_names) {
  const char *function = "PfsgAssembleUnflattenedNodeArrayFromPfsgArray";
  report_info(function, "Assembling unflattened node arrays.\n");
  if (result == nullptr || index < 0 || index >= result->num_arrays || pfsgs == nullptr || word_networks == nullptr ||
      grammar_names == nullptr || grammar_names->count > result->num_arrays) {
    return 0;
  }
  NODE_ARRAY *shared = result->arrays[0];
  if (index > 0) {
    NODE_ARRAY *array = result->arrays[index];
    array->nodes = shared->nodes;
    array->num_nodes = shared->num_nodes;
    array->max_nodes = shared->max_nodes;
    array->assembled_nodes = shared->assembled_nodes;
    // Marks the nodes as borrowed from array 0; several arrays now hold the same pointer.
    array->shared = 1;
    return 1;
  }
  // The block is sized in advance: each word network once, the reject word once per grammar, and
  // one node per grammar node. Word networks of 5 and 3 nodes with a grammar of 4 nodes give 12.
  // Grammar nodes that stand for words are counted as well although their networks take the place,
  // so the total can exceed what is used.
  long size = 0;
  for (int a = 0; a < word_networks->num_arrays; ++a) {
    const NODE_ARRAY *network = word_networks->arrays[a];
    const bool reject = network->name != nullptr && std::strcmp(network->name, kRejectWord) == 0;
    size += static_cast<long>(network->num_nodes) * (reject ? grammar_names->count : 1);
  }
  for (int k = 0; k < pfsgs->num_pfsgs; ++k) size += pfsgs->pfsgs[k].num_nodes > 0 ? pfsgs->pfsgs[k].num_nodes : 0;
  if (size > kMaxNodesPerArray) {
    report_nonfatal_error(function, "Node array would have %ld nodes, exceeding the limit of %d\n", size,
                          kMaxNodesPerArray);
    return 0;
  }
  // Pause nodes in the grammars become links to this one network, so assembly cannot start without
  // it.
  const NODE_ARRAY *pause = word_networks->FindNodeArray(kPauseWord);
  if (pause == nullptr) {
    report_nonfatal_error(function, "Couldn't find pause node array!\n");
    return 0;
  }
  NODE *nodes = NaCreateArrayOfNodeStructs(static_cast<int>(size));
  if (nodes == nullptr) {
    report_nonfatal_error(function, "Couldn't allocate array of nodes!\n");
    return 0;
  }
  // The old nodes are dropped only after the new block exists, so the failures above leave array 0
  // untouched. From here on fail() empties it.
  DiscardNodes(shared);
  shared->nodes = nodes;
  // Set at once so that DiscardNodes can release the full block, whatever part of it has been
  // filled.
  shared->max_nodes = static_cast<int>(size);
  auto fail = [&]() {
    DiscardNodes(shared);
    return 0;
  };
  long used = 0;
  // Copies a network to the next unused position or, given a null network, just reserves count
  // nodes for the caller to fill. The size check comes first, so nothing is written past the
  // block.
  auto place = [&](const NODE_ARRAY *network, int count) -> bool {
    if (used + count > size) {
      report_nonfatal_error(function, "Assembled %ld nodes, but expected only %ld!\n", used + count, size);
      return false;
    }
    for (int n = 0; n < count && network != nullptr; ++n) {
      if (!NaNodeCopy(&nodes[used + n], &network->nodes[n], static_cast<int>(used))) return false;
    }
    used += count;
    return true;
  };
  // The pause network goes first, at offset 0, so pause->initial is also its index in the shared
  // block and the pause links below can use it unshifted.
  if (!place(pause, pause->num_nodes)) return fail();
  nodes[pause->initial].flags |= NODE_NETWORK_END;
  // Holds the entry node of each grammar, with -1 for one that has not been placed. Grammars
  // without nodes keep -1, and a link to one fails at the end.
  std::vector<long> starts(static_cast<std::size_t>(pfsgs->num_pfsgs), -1);
  for (int k = 0; k < pfsgs->num_pfsgs; ++k) {
    PFSG *pfsg = &pfsgs->pfsgs[k];
    if (pfsg->num_nodes < 1) continue;
    if (!TransitionsInRange(pfsg, function)) return fail();
    PfsgSortTransitions(pfsg->transitions, pfsg->num_trans);
    std::vector<long> entry(static_cast<std::size_t>(pfsg->num_nodes)), exit(entry.size());
    for (int i = 0; i < pfsg->num_nodes; ++i) {
      const char *name = pfsg->node_names[i] != nullptr ? pfsg->node_names[i] : "NULL";
      const long at = used;
      const NODE_ARRAY *network = nullptr;
      PFSG *sub = nullptr;
      int label = -1;
      // The chain stops at the first match, and the assignments inside it tell the code below
      // which kind was found. The pause word is tested before the word networks so that it becomes
      // a link and not another copy. Unlike in Assemble, a grammar is preferred to a dynamic label
      // of the same name.
      if (std::strcmp(name, "NULL") == 0 || std::strcmp(name, kPauseWord) == 0 ||
          (network = word_networks->FindNodeArray(name)) != nullptr || (sub = PfsgFindPfsg(name, pfsgs)) != nullptr ||
          (labels != nullptr && (label = labels->Find(name)) >= 0)) {
      } else {
        report_nonfatal_error(function, "Couldn't process PFSG node \"%s\"!\n", name);
        return fail();
      }
      if (network != nullptr) {
        if (network->initial < 0 || network->initial >= network->num_nodes || network->final < 0 ||
            network->final >= network->num_nodes || !place(network, network->num_nodes)) {
          return fail();
        }
        entry[static_cast<std::size_t>(i)] = at + network->initial;
        exit[static_cast<std::size_t>(i)] = at + network->final;
        continue;
      }
      if (!place(nullptr, 1)) return fail();
      NODE &node = nodes[at];
      entry[static_cast<std::size_t>(i)] = exit[static_cast<std::size_t>(i)] = at;
      if (std::strcmp(name, "NULL") == 0) {
        node.flags = NODE_NULL;
      } else if (std::strcmp(name, kPauseWord) == 0) {
        node.flags = NODE_LINK;
        node.word = pause->initial;
      } else if (sub != nullptr) {
        node.flags = NODE_LINK;
        // The grammar may not be placed yet, or may be the one being placed, so its index is
        // stored as a complement for now: grammar 2 becomes -3. The loop after all grammars
        // replaces it with a node index.
        node.word = ~static_cast<int>(sub - pfsgs->pfsgs);
      } else {
        node.flags = NODE_LINK | NODE_DYNAMIC_SLOT;
        node.word = ~label;
      }
    }
    // The transitions need a second walk, since a target's entry is known only once all nodes of
    // this grammar are placed.
    int t = 0;
    for (int i = 0; i < pfsg->num_nodes; ++i) {
      std::vector<SUCC> succs;
      for (; t < pfsg->num_trans && pfsg->transitions[t].from <= i; ++t) {
        const PFSG_TRANSITION &tr = pfsg->transitions[t];
        if (tr.from < i) {
          report_nonfatal_error(function, "pfsg(%s)->trans[%d].from (%d) < (%d)\n", Printable(pfsg->name), t,
                                tr.from, i);
          return fail();
        }
        succs.push_back(NaMakeClampedSucc(static_cast<int>(entry[static_cast<std::size_t>(tr.to)]), tr.weight));
      }
      if (succs.empty()) continue;
      if (!NaSetNodeSuccs(&nodes[exit[static_cast<std::size_t>(i)]], succs, kAccount)) {
        report_nonfatal_error(function, "Couldn't allocate %d successors!\n", static_cast<int>(succs.size()));
        return fail();
      }
    }
    // The whole list is searched without stopping, so a name that occurs twice sets both arrays.
    for (int g = 0; g < grammar_names->count; ++g) {
      if (pfsg->name != nullptr && std::strcmp(grammar_names->names[g], pfsg->name) == 0) {
        result->arrays[g]->initial = static_cast<int>(entry[static_cast<std::size_t>(pfsg->initial)]);
        result->arrays[g]->final = static_cast<int>(exit[static_cast<std::size_t>(pfsg->final)]);
      }
    }
    // Marks where the grammar ends for those who enter it through a link, as the link carries no
    // return point itself.
    nodes[exit[static_cast<std::size_t>(pfsg->final)]].flags |= NODE_NETWORK_END;
    starts[static_cast<std::size_t>(k)] = entry[static_cast<std::size_t>(pfsg->initial)];
  }
  // Runs once all grammars have a start, so links to later grammars, and even to the grammar that
  // contains them, can be resolved. Dynamic slots keep their negative label. Any other negative
  // word is read as a grammar index, so no other kind of node may store one.
  for (long n = 0; n < used; ++n) {
    NODE &node = nodes[n];
    if (node.word >= 0 || NodeFlagsAreDynamicSlot(node.flags)) continue;
    // The complement undoes the earlier one: a word of -3 looks up starts[2].
    const long start = starts[static_cast<std::size_t>(~node.word)];
    if (start < 0) {
      report_nonfatal_error(function, "Couldn't process PFSG node \"%s\"!\n",
                            Printable(pfsgs->pfsgs[~node.word].name));
      return fail();
    }
    node.word = static_cast<int>(start);
  }
  for (int g = 0; g < grammar_names->count; ++g) {
    if (result->arrays[g]->initial < 0 || result->arrays[g]->final < 0) {
      report_nonfatal_error(function, "Couldn't process PFSG node \"%s\"!\n", grammar_names->names[g]);
      return fail();
    }
  }
  // Gives back the places that the size estimate left over.
  if (used < size && !NaNodeArrayResize(shared, static_cast<int>(used))) return fail();
  // The counts are set last, so array 0 shows its nodes only after everything has succeeded.
  shared->num_nodes = shared->assembled_nodes = static_cast<int>(used);
  return 1;
}
