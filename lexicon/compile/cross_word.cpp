/*
 * Turns a network of phone nodes into one where a phone at a word edge carries a model that fits
 * its neighbours in adjoining words. Null nodes are first bypassed, so that word ends link
 * straight to word starts; a boundary node is then split into copies when its contexts call for
 * different models. Expansion does this in place, in a fixed order, sharing a predecessor table
 * and a table of pending model names between its steps. A separate entry point only precomputes
 * the successors of word-final nodes, using the same walk over null nodes but with a size
 * threshold and constraint checks.
 */
#include "lexicon/compile/cross_word.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/compile/model_names.h"
#include "lexicon/networks/node_flags.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/succ_list.h"
#include "lexicon/networks/symbol_table.h"
#include "lexicon/compile/word_networks.h"
#include "lexicon/dictionary/word_set.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kSuccAccount = "cross word successors";
constexpr int kStackLimit = 100000;
// Upper bound on the distinct models, and so on the nodes one node may be split into, counting
// itself.
constexpr int kMaxModelsPerNode = 10000;

bool IsNull(const NODE &node) { return (node.flags & NODE_NULL) != 0; }
bool IsWordInitial(const NODE &node) { return (node.flags & NODE_WORD_INITIAL) != 0; }
bool IsWordFinal(const NODE &node) { return (node.flags & NODE_WORD_FINAL) != 0; }
std::size_t At(int n) { return static_cast<std::size_t>(n); }

// Keeps a null pointer away from the %s conversions in the messages.
const char *Printable(const char *name) { return name != nullptr ? name : "null name"; }

// What a walk over null nodes collects at a node that is not passed through.
enum class Collect { kWordInitial, kAnyRealNode };

// The nodes reached from `start` through null nodes (the final node is never passed through),
// with the weights along the way, in the order found. A null node with more successors than the
// threshold (when one is given) ends the walk with nothing. 0 for a broken network.
int WalkOverNulls(PFSG_CONTROL *control, const NODE_ARRAY *array, int start, int threshold, Collect collect,
                  const char *function, std::vector<SUCC> *found) {
  // The stack is the path from the start: a loop of null nodes makes it grow until a limit.
  struct Frame {
    int node;
    ByteLog weight;
    int next;  // the next successor to take
  };
  found->clear();
  // The constraints of the starting node filter every word-initial target, however many null nodes
  // lie between. Without a record nothing is filtered.
  const NODE_CONSTRAINTS *record = array->nodes[start].constraints;
  std::vector<Frame> stack{{start, 0, 0}};
  while (!stack.empty()) {
    Frame &top = stack.back();
    const NODE &node = array->nodes[top.node];
    // Tested once per visit, before the first successor is taken, and not for the start itself.
    // With a threshold of 50, a null node with 51 successors discards even what was already found,
    // so a caller sees a full list or none.
    if (top.next == 0 && top.node != start && threshold > 0 && node.num_succs > threshold) {
      found->clear();
      return 1;
    }
    if (top.next >= node.num_succs) {
      stack.pop_back();
      continue;
    }
    // The position moves on before any push, so that the walk resumes at the next successor when
    // this frame is on top again.
    const SUCC succ = node.succs[top.next++];
    const int s = NaSuccIndex(succ);
    if (s >= array->num_nodes) {
      report_nonfatal_error(function, "successor %d of node %d is outside node array (%s)\n", s, top.node,
                            Printable(array->name));
      return 0;
    }
    const ByteLog w = byte_log_multiply(top.weight, NaSuccWeight(succ));
    const NODE &target = array->nodes[s];
    // The final node may itself be null, so it is told apart by index here and recorded as an
    // ordinary end point below.
    if (IsNull(target) && s != array->final) {
      // A loop through a null start is caught at once. A loop that misses the start is caught by
      // the depth tests below.
      if (s == start) {
        report_nonfatal_error(function, "found infinite NULL loop (%d) (%s)\n", s, Printable(array->name));
        return 0;
      }
      if (static_cast<int>(stack.size()) >= kStackLimit) {
        report_nonfatal_error(function, "stack overflow (%d)\n", static_cast<int>(stack.size()));
        return 0;
      }
      // The path would hold more entries than there are nodes, so some node must be on it twice: a
      // loop of null nodes.
      if (static_cast<int>(stack.size()) >= array->num_nodes) {
        report_nonfatal_error(function, "stack full (%d) node-array (%s)\n", static_cast<int>(stack.size()),
                              Printable(array->name));
        return 0;
      }
      // This may move the stack's storage, so the reference to the top frame must not be used
      // after it.
      stack.push_back({s, w, 0});
    } else if (s == array->final) {
      found->push_back(NaMakeSucc(static_cast<std::uint32_t>(s), w));
    } else if (collect == Collect::kAnyRealNode) {
      // In this mode a real node that does not start a word is reported but still collected, so
      // the caller loses no arc.
      if (!IsWordInitial(target)) report_nonfatal_error(function, "Node, not null & not word_initial on stack!\n");
      found->push_back(NaMakeSucc(static_cast<std::uint32_t>(s), w));
    } else if (IsWordInitial(target)) {
      // The transition check applies to word-initial targets; the final node was accepted above
      // without it.
      if (record == nullptr ||
          PfsgConstraintsAllowTransition(control, record->c[3], record->c[5], record->c[1], &target)) {
        found->push_back(NaMakeSucc(static_cast<std::uint32_t>(s), w));
      }
    } else {
      report_nonfatal_error(function, "failed finding word_initial or NULL (%d) (%s)\n", s, Printable(array->name));
      return 0;
    }
  }
  return 1;
}

// The model chosen for a phone between two neighbours; the phone itself when none fits.
std::string BestModel(WordSet *models, const std::string &left, const std::string &phone, const std::string &right) {
  std::string out;
  if (!ModelsGetBestModelAssignmentForNode(models, nullptr, 0, left.c_str(), phone.c_str(), right.c_str(), &out)) {
    return phone;
  }
  return out;
}

// Holds borrowed pointers and works directly on the caller's array. It is meant for one Run, since
// the tables at the end are filled by one step and consumed by later ones.
class Expansion {
 public:
  Expansion(WordSet *models, NODE_ARRAY *array, SYMBOL_TABLE *words, SYMBOL_TABLE *model_symbols,
            WordCollector *inventory)
      : models_(models), array_(array), words_(words), model_symbols_(model_symbols), inventory_(inventory) {}

  // The order matters. Bypassing null nodes leaves some of them without incoming arcs, removing
  // those renumbers the array, and the predecessor lists store node numbers, so they can be built
  // only afterwards. A false return can leave the array partly changed.
  bool Run() {
    if (!Denullify()) return false;
    RemoveDeadNodes();
    RemoveReplicatedSuccs();
    InitializePredecessors();
    assigned_.assign(At(array_->num_nodes), std::string());
    // Splitting appends nodes while the loop runs. The count is fixed beforehand because the
    // copies already have their models and must not be split again.
    const int existing = array_->num_nodes;
    for (int n = 0; n < existing; ++n) {
      const NODE &node = array_->nodes[n];
      if (IsNull(node)) continue;
      const char *word = get_symbol_name(words_, node.word);
      if (std::strcmp(word, kPauseWord) == 0 || std::strcmp(word, kRejectWord) == 0) {
        // Pause and reject nodes keep their complete model name and take no account of their
        // neighbours.
        AssignModelToNode(n, Phone(n, true));
      } else if (IsWordInitial(node) && IsWordFinal(node)) {
        if (!ExpandWordInitialFinalNode(n)) return false;
      } else if (IsWordFinal(node)) {
        if (!ExpandWordFinalNode(n)) return false;
      } else if (IsWordInitial(node)) {
        if (!ExpandWordInitialNode(n)) return false;
      }
    }
    // Comes after the boundary nodes, because it treats a node with a pending name as finished and
    // only passes its phone on.
    if (!AssignWordInternalModels()) return false;
    ImplementModelAssignments();
    return true;
  }

 private:
  // The node's model name, or its core phone.
  std::string Phone(int n, bool whole = false) const {
    const char *name = get_symbol_name(model_symbols_, static_cast<int>(array_->nodes[n].model));
    std::string core;
    if (whole || !GetCiNameFromName(&core, name)) return name;
    return core;
  }
  bool IsPauseNode(int n) const {
    return std::strcmp(get_symbol_name(words_, array_->nodes[n].word), kPauseWord) == 0;
  }

  // Rewrites the successor lists of real nodes and of the initial node, leaving the other null
  // nodes as they are. If A leads to null node N and N leads to B and C, A ends up leading to B
  // and C, with the weights along each path combined.
  bool Denullify() {
    const char *function = "GetDenullifiedSuccs";
    for (int n = 0; n < array_->num_nodes; ++n) {
      const NODE &node = array_->nodes[n];
      if (IsNull(node) && n != array_->initial) continue;
      bool null_successor = false;
      for (int k = 0; k < node.num_succs; ++k) {
        const int s = NaSuccIndex(node.succs[k]);
        if (s < array_->num_nodes && IsNull(array_->nodes[s]) && s != array_->final) null_successor = true;
      }
      if (!null_successor) continue;
      // Null nodes are expected only between words or after the initial node. One following a
      // phone inside a word stops the expansion.
      if (!IsWordFinal(node) && n != array_->initial) {
        report_nonfatal_error(function, "Non word final node in routine\n");
        return false;
      }
      std::vector<SUCC> succs;
      // A threshold of 0 switches the size limit off. The control pointer can be null because this
      // mode does no constraint checks. The name before the double colon is the enum, although the
      // class has a method called the same: such a lookup ignores functions.
      if (!WalkOverNulls(nullptr, array_, n, 0, Collect::kAnyRealNode, function, &succs)) return false;
      if (succs.empty()) {
        report_nonfatal_error("DenullifyNodeArray", "failed GetDenullifiedSuccs\n");
        continue;
      }
      if (!NaSetNodeSuccs(&array_->nodes[n], succs, kSuccAccount)) {
        report_nonfatal_error(function, "node %d would have more than %d successors\n", n, kMaxSuccsPerNode);
        return false;
      }
    }
    return true;
  }

  // Besides the initial and final nodes, a node stays if some arc points to it and it has a
  // successor. Dropping one node can take the last arc from another, so passes repeat until one
  // drops nothing; each earlier pass shrinks the array, so this ends.
  void RemoveDeadNodes() {
    report_info("RemoveUnreachableNodes", "optimizing %s (%d nodes)\n", Printable(array_->name), array_->num_nodes);
    for (bool changed = true; changed;) {
      changed = false;
      const int n = array_->num_nodes;
      std::vector<char> target(At(n), 0);
      for (int i = 0; i < n; ++i) {
        for (int k = 0; k < array_->nodes[i].num_succs; ++k) target[At(NaSuccIndex(array_->nodes[i].succs[k]))] = 1;
      }
      // Old number to new number, -1 for a dropped node. With five nodes and node 2 dropped the
      // map is 0, 1, -1, 2, 3.
      std::vector<int> map(At(n), -1);
      int kept = 0;
      for (int i = 0; i < n; ++i) {
        if (i == array_->initial || i == array_->final || (target[At(i)] && array_->nodes[i].num_succs > 0)) {
          map[At(i)] = kept++;
        }
      }
      if (kept == n) break;
      changed = true;
      for (int i = 0; i < n; ++i) {
        NODE &node = array_->nodes[i];
        if (map[At(i)] < 0) {
          NaNodeDelete(&node, 1);
          node = NODE{};
          continue;
        }
        std::vector<SUCC> succs;
        // Arcs to dropped nodes vanish here, and the others get the new numbers. A list that
        // becomes empty makes its node a candidate for the next pass.
        for (int k = 0; k < node.num_succs; ++k) {
          const int to = map[At(NaSuccIndex(node.succs[k]))];
          if (to >= 0) succs.push_back(NaMakeSucc(static_cast<std::uint32_t>(to), NaSuccWeight(node.succs[k])));
        }
        NaSetNodeSuccs(&node, succs, kSuccAccount);
        // New numbers never exceed old ones, so the slot written to has already been vacated or
        // cleared. Resetting the old slot leaves a single owner for the successor array.
        if (map[At(i)] != i) {
          array_->nodes[map[At(i)]] = node;
          node = NODE{};
        }
      }
      array_->num_nodes = kept;
      array_->initial = map[At(array_->initial)];
      array_->final = map[At(array_->final)];
    }
  }

  // Only equal entries count as duplicates: the same target with a different weight stays. The
  // predecessor lists also ignore repeats, so afterwards each entry there stands for one arc.
  void RemoveReplicatedSuccs() {
    const char *function = "RemoveReplicatedSuccs";
    int total_removed = 0, transitions = 0;
    for (int pass = 1;; ++pass) {
      int removed = 0;
      transitions = 0;
      for (int i = 0; i < array_->num_nodes; ++i) {
        NODE &node = array_->nodes[i];
        std::vector<SUCC> kept;
        for (int k = 0; k < node.num_succs; ++k) {
          if (std::find(kept.begin(), kept.end(), node.succs[k]) == kept.end()) {
            kept.push_back(node.succs[k]);
          } else {
            ++removed;
          }
        }
        transitions += node.num_succs;
        if (static_cast<int>(kept.size()) != node.num_succs) NaSetNodeSuccs(&node, kept, kSuccAccount);
      }
      report_info(function, "I%d: Removed %d duplicate successors (of %d total trans)\n", pass, removed, transitions);
      total_removed += removed;
      if (removed == 0) break;
    }
    // The last pass counts what is left, so adding the removals restores the original number. With
    // 10 arcs and 2 duplicates, pass one counts 10, pass two counts 8, and the message says 2 out
    // of 10.
    report_info(function, "Removed a total of %d duplicate successors out of %d total transitions\n", total_removed,
                transitions + total_removed);
  }

  // Predecessor lists of word-initial and word-final nodes: (predecessor, weight).
  void InitializePredecessors() {
    preds_.assign(At(array_->num_nodes), {});
    for (int i = 0; i < array_->num_nodes; ++i) {
      const NODE &node = array_->nodes[i];
      for (int k = 0; k < node.num_succs; ++k) {
        const int t = NaSuccIndex(node.succs[k]);
        const NODE &target = array_->nodes[t];
        if (IsWordInitial(target) || IsWordFinal(target)) AddPred(t, i, NaSuccWeight(node.succs[k]));
      }
    }
  }
  void AddPred(int node, int pred, ByteLog weight) {
    // Nodes copied during expansion lie beyond the initial size, so the table grows on demand.
    // References into it do not survive this call.
    if (At(node) >= preds_.size()) preds_.resize(At(node) + 1);
    auto &list = preds_[At(node)];
    const std::pair<int, ByteLog> entry{pred, weight};
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
  }
  // Drops every entry for that predecessor, whatever the weight. This suits the callers that move
  // all arcs between two nodes together.
  void DeletePred(int node, int pred) {
    if (At(node) >= preds_.size()) return;
    auto &list = preds_[At(node)];
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto &e) { return e.first == pred; }), list.end());
  }
  // Returns a copy, so callers can loop over it while adding and deleting entries in the table.
  std::vector<std::pair<int, ByteLog>> Preds(int node) const {
    return At(node) < preds_.size() ? preds_[At(node)] : std::vector<std::pair<int, ByteLog>>{};
  }

  // Appends a node with the fields of the original but no successors, leaving the caller to wire
  // it up. Returns -1 when the array cannot grow. Growing may move the nodes, so callers index the
  // array anew instead of holding references across this call.
  int GetNodeCopy(int n) {
    if (array_->num_nodes >= array_->max_nodes) {
      // Capacity doubles, for example from 1000 to 2000, with 1 as the start for an empty array.
      const int grown = array_->max_nodes < 1 ? 1 : 2 * array_->max_nodes;
      if (grown > kMaxNodesPerArray || !NaNodeArrayResize(array_, grown)) return -1;
      for (int i = array_->num_nodes; i < grown; ++i) array_->nodes[i] = NODE{};
    }
    const int copy = array_->num_nodes++;
    NODE &c = array_->nodes[copy];
    const NODE &source = array_->nodes[n];
    c = source;
    // The plain assignment copied the pointer too. Without this reset both nodes would refer to
    // one successor array, and setting the copy's list would disturb the original's.
    c.succs = nullptr;
    c.num_succs = 0;
    array_->assembled_nodes = array_->num_nodes;
    assigned_.resize(At(array_->num_nodes));
    return copy;
  }

  // The name is only noted here and written to the node at the very end. A second assignment is
  // reported, and the later name wins.
  void AssignModelToNode(int n, const std::string &name) {
    if (!assigned_[At(n)].empty()) {
      report_nonfatal_error("AssignModelToNode", "Assigning model %s to node %d: node already has model %s assigned\n",
                            name.c_str(), n, assigned_[At(n)].c_str());
    }
    assigned_[At(n)] = name;
  }

  // Having no inventory counts as success, since recording the names is optional.
  bool Collect(const std::string &model, const char *function) {
    if (inventory_ != nullptr && !inventory_->AddWord(model.c_str())) {
      report_nonfatal_error(function, "Failed to add model name %s to inventory.\n", model.c_str());
      return false;
    }
    return true;
  }

  // The right context that a successor gives a word-final phone.
  std::string RightOf(int node, int s, const char *function, const char *kind) {
    if (s == array_->final || IsPauseNode(s)) return "#";
    if (IsNull(array_->nodes[s])) {
      report_nonfatal_error(function, kind, node, s);
      return "#";
    }
    return Phone(s);
  }
  // Mirror of RightOf, with the initial node in the role of the final one.
  std::string LeftOf(int node, int p, const char *function, const char *kind) {
    if (p == array_->initial || IsPauseNode(p)) return "#";
    if (IsNull(array_->nodes[p])) {
      report_nonfatal_error(function, kind, node, p);
      return "#";
    }
    return Phone(p);
  }

  // Distinct models in first-seen order; 0 when there are too many or none.
  bool CheckModels(const std::vector<std::string> &models, int n, const char *function) {
    if (static_cast<int>(models.size()) > kMaxModelsPerNode) {
      report_nonfatal_error(function, "Too many models %d !!!! max is %d\n", static_cast<int>(models.size()),
                            kMaxModelsPerNode);
      return false;
    }
    if (models.empty()) {
      report_nonfatal_error(function, "No models to assign to node %d!\n", n);
      return false;
    }
    for (const std::string &m : models) {
      if (!Collect(m, function)) return false;
    }
    return true;
  }

  // Appends an unknown name, so positions stay stable while the list grows. Position 0 belongs to
  // the first context seen, and the original node keeps that model.
  static int IndexOf(std::vector<std::string> &models, const std::string &m) {
    auto it = std::find(models.begin(), models.end(), m);
    if (it != models.end()) return static_cast<int>(it - models.begin());
    models.push_back(m);
    return static_cast<int>(models.size()) - 1;
  }

  // The left neighbour lies inside the word and is taken as fixed; the right one varies with the
  // following word. If three successors need models X, X and Y, the node keeps the first two and
  // one copy takes the third. Every copy is reached from all the predecessors.
  bool ExpandWordFinalNode(int n) {
    const char *function = "ExpandWordFinalNode";
    const auto preds = Preds(n);
    std::string left = "#";
    if (preds.empty()) {
      report_nonfatal_error(function, "Word final node %d had no predecessors\n", n);
    } else {
      left = Phone(preds[0].first);
      // Differing phones before the node are only reported; the first predecessor's phone is used
      // for all of them.
      for (const auto &p : preds) {
        if (Phone(p.first) != left) {
          report_nonfatal_error(function, "Wd final node %d has preds w/different phones %s %s\n", n, left.c_str(),
                                Phone(p.first).c_str());
          break;
        }
      }
    }
    const std::string phone = Phone(n);
    const std::vector<SUCC> succs = NaNodeSuccs(&array_->nodes[n]);
    std::vector<std::string> models;
    std::vector<int> model_of;
    for (SUCC s : succs) {
      const std::string right = RightOf(n, NaSuccIndex(s), function, "Word final node %d has a null successor %d\n");
      model_of.push_back(IndexOf(models, BestModel(models_, left, phone, right)));
    }
    if (succs.empty()) models.push_back(BestModel(models_, left, phone, "#"));
    if (!CheckModels(models, n, function)) return false;
    std::vector<int> holder{n};
    for (std::size_t m = 1; m < models.size(); ++m) {
      const int copy = GetNodeCopy(n);
      if (copy < 0) return false;
      holder.push_back(copy);
      for (const auto &p : Preds(n)) {
        // The predecessor gets one more arc, to the copy, with the weight of its arc to the
        // original.
        std::vector<SUCC> list = NaNodeSuccs(&array_->nodes[p.first]);
        list.push_back(NaMakeSucc(static_cast<std::uint32_t>(copy), p.second));
        if (!NaSetNodeSuccs(&array_->nodes[p.first], list, kSuccAccount)) return false;
        AddPred(copy, p.first, p.second);
      }
    }
    // Each successor goes to exactly one holder, unlike the predecessors, which are shared by all.
    std::vector<std::vector<SUCC>> split(models.size());
    for (std::size_t k = 0; k < succs.size(); ++k) split[At(model_of[k])].push_back(succs[k]);
    for (std::size_t m = 0; m < models.size(); ++m) {
      const int h = holder[m];
      if (!NaSetNodeSuccs(&array_->nodes[h], split[m], kSuccAccount)) return false;
      for (SUCC s : split[m]) {
        const int t = NaSuccIndex(s);
        if (h != n) {
          // Arcs from n to the same target have the same right context and therefore the same
          // model, so they all move to the same holder and no entry for n is needed at that
          // target.
          DeletePred(t, n);
          AddPred(t, h, NaSuccWeight(s));
        }
      }
      AssignModelToNode(h, models[m]);
    }
    return true;
  }

  // The reverse of the word-final case: the right context is fixed by the word, the left one
  // varies. Copies share all successors, while each incoming arc is redirected to the one holder
  // whose model fits the phone it comes from.
  bool ExpandWordInitialNode(int n) {
    const char *function = "ExpandWordInitialNode";
    const std::vector<SUCC> succs = NaNodeSuccs(&array_->nodes[n]);
    std::string right = "#";
    for (std::size_t k = 0; k < succs.size(); ++k) {
      const std::string r = Phone(NaSuccIndex(succs[k]));
      if (k == 0) {
        right = r;
      } else if (r != right) {
        report_nonfatal_error(function, "Word initial node %d has succecessors with different phone labels %s %s\n", n,
                              right.c_str(), r.c_str());
        break;
      }
    }
    const std::string phone = Phone(n);
    const auto preds = Preds(n);
    if (preds.empty()) report_nonfatal_error(function, "Word initial node %d had no predecessors\n", n);
    std::vector<std::string> models;
    std::vector<int> model_of;
    for (const auto &p : preds) {
      const std::string left = LeftOf(n, p.first, function, "Word initial node %d has a null predecessor %d\n");
      model_of.push_back(IndexOf(models, BestModel(models_, left, phone, right)));
    }
    if (preds.empty()) models.push_back(BestModel(models_, "#", phone, right));
    if (!CheckModels(models, n, function)) return false;
    std::vector<int> holder{n};
    for (std::size_t m = 1; m < models.size(); ++m) {
      const int copy = GetNodeCopy(n);
      if (copy < 0 || !NaSetNodeSuccs(&array_->nodes[copy], succs, kSuccAccount)) return false;
      holder.push_back(copy);
      // A word-final successor may be split later and then links its copies from its recorded
      // predecessors. Without these entries the new nodes would lack arcs to those copies.
      for (SUCC s : succs) {
        const int t = NaSuccIndex(s);
        const NODE &target = array_->nodes[t];
        if (IsWordInitial(target) || IsWordFinal(target)) AddPred(t, copy, NaSuccWeight(s));
      }
    }
    for (std::size_t k = 0; k < preds.size(); ++k) {
      const int h = holder[At(model_of[k])];
      if (h == n) continue;
      const int p = preds[k].first;
      std::vector<SUCC> list = NaNodeSuccs(&array_->nodes[p]);
      bool moved = false;
      for (SUCC &s : list) {
        // The weight picks out the one arc this predecessor entry stands for; a second arc to n
        // with another weight has an entry of its own.
        if (NaSuccIndex(s) == n && NaSuccWeight(s) == preds[k].second && !moved) {
          s = NaMakeSucc(static_cast<std::uint32_t>(h), preds[k].second);
          moved = true;
        }
      }
      if (!moved) {
        report_nonfatal_error(function, "Delete failed for predecessor\n");
        continue;
      }
      if (!NaSetNodeSuccs(&array_->nodes[p], list, kSuccAccount)) return false;
      // Removes all entries of this predecessor at once, which fits because its other arcs have
      // the same left context and go to the same holder.
      DeletePred(n, p);
      AddPred(h, p, preds[k].second);
    }
    for (std::size_t m = 0; m < models.size(); ++m) AssignModelToNode(holder[m], models[m]);
    return true;
  }

  // For a one-phone word both contexts vary, so a model is chosen for each pair. With lefts a, b
  // and rights c, d, the table might read 0, 1 for a and 0, 2 for b: model 0 leads to c from both
  // sides, while models 1 and 2 lead to d, one from a and one from b.
  bool ExpandWordInitialFinalNode(int n) {
    const char *function = "ExpandWordInitialFinalNode";
    const auto preds = Preds(n);
    const std::vector<SUCC> succs = NaNodeSuccs(&array_->nodes[n]);
    if (preds.empty()) report_nonfatal_error(function, "Word initial/final node %d had no predecessors\n", n);
    const std::string phone = Phone(n);
    std::vector<std::string> lefts, rights;
    for (const auto &p : preds) {
      lefts.push_back(LeftOf(n, p.first, function, "Word initial-final node %d has a null predecessor %d\n"));
    }
    if (preds.empty()) lefts.push_back("#");
    for (SUCC s : succs) {
      rights.push_back(RightOf(n, NaSuccIndex(s), function, "Word initial-final node %d has a null successor %d\n"));
    }
    if (succs.empty()) rights.push_back("#");
    std::vector<std::string> models;
    std::vector<std::vector<int>> pair_model(lefts.size(), std::vector<int>(rights.size()));
    for (std::size_t l = 0; l < lefts.size(); ++l) {
      for (std::size_t r = 0; r < rights.size(); ++r) {
        pair_model[l][r] = IndexOf(models, BestModel(models_, lefts[l], phone, rights[r]));
      }
    }
    if (!CheckModels(models, n, function)) return false;
    // All copies are made before any wiring starts, so the node array does not move during the
    // loops below.
    std::vector<int> holder{n};
    for (std::size_t m = 1; m < models.size(); ++m) {
      const int copy = GetNodeCopy(n);
      if (copy < 0) return false;
      holder.push_back(copy);
    }
    // Each holder leads to the successors and is reached from the predecessors whose pairs give
    // its model.
    for (std::size_t m = 0; m < models.size(); ++m) {
      std::vector<SUCC> out;
      for (std::size_t r = 0; r < succs.size(); ++r) {
        for (std::size_t l = 0; l < lefts.size(); ++l) {
          if (pair_model[l][r] == static_cast<int>(m)) {
            out.push_back(succs[r]);
            // One matching left context is enough; going on would add the same successor again.
            break;
          }
        }
      }
      if (!NaSetNodeSuccs(&array_->nodes[holder[m]], out, kSuccAccount)) return false;
      for (SUCC s : out) {
        const int t = NaSuccIndex(s);
        if (holder[m] != n && (IsWordInitial(array_->nodes[t]) || IsWordFinal(array_->nodes[t]))) {
          AddPred(t, holder[m], NaSuccWeight(s));
        }
      }
      AssignModelToNode(holder[m], models[m]);
    }
    // The original now has only the successors of model 0, so targets it no longer leads to must
    // forget it as a predecessor.
    for (SUCC s : succs) {
      const int t = NaSuccIndex(s);
      bool kept = false;
      for (int k = 0; k < array_->nodes[n].num_succs; ++k) kept = kept || NaSuccIndex(array_->nodes[n].succs[k]) == t;
      if (!kept) DeletePred(t, n);
    }
    for (std::size_t l = 0; l < preds.size(); ++l) {
      const int p = preds[l].first;
      std::vector<SUCC> list = NaNodeSuccs(&array_->nodes[p]);
      bool found = false;
      std::vector<SUCC> rebuilt;
      for (SUCC s : list) {
        if (!found && NaSuccIndex(s) == n && NaSuccWeight(s) == preds[l].second) {
          found = true;
        } else {
          rebuilt.push_back(s);
        }
      }
      if (!found) {
        report_nonfatal_error(function, "Pred node has no transition to current node\n");
        continue;
      }
      // The exact entry goes before the new ones are added, because holder 0 is this same node and
      // may get it back. The reference must not be used after AddPred, which can resize the table.
      auto &own = preds_[At(n)];
      own.erase(std::remove(own.begin(), own.end(), preds[l]), own.end());
      // Several right contexts can share a model, but the predecessor needs one arc per holder. A
      // row of 0, 0, 1 yields two arcs, not three.
      std::vector<char> joined(models.size(), 0);
      for (std::size_t r = 0; r < rights.size(); ++r) {
        const int m = pair_model[l][r];
        if (joined[At(m)]) continue;
        joined[At(m)] = 1;
        rebuilt.push_back(NaMakeSucc(static_cast<std::uint32_t>(holder[At(m)]), preds[l].second));
        AddPred(holder[At(m)], p, preds[l].second);
      }
      if (!NaSetNodeSuccs(&array_->nodes[p], rebuilt, kSuccAccount)) return false;
    }
    return true;
  }

  // Walks from the initial node and hands each node the phone of the node that first reached it as
  // left context. Nodes at word edges, or with a model already pending, just pass their own phone
  // on.
  bool AssignWordInternalModels() {
    const char *function = "AssignWordInternalModels";
    struct Entry {
      int node;
      std::string left;
    };
    std::vector<char> visited(At(array_->num_nodes), 0);
    std::vector<Entry> stack{{array_->initial, "#"}};
    add_symbol(model_symbols_, "#");
    visited[At(array_->initial)] = 1;
    while (!stack.empty()) {
      if (static_cast<int>(stack.size()) >= kStackLimit - 10) {
        report_nonfatal_error(function, "stack overflow\n");
        return false;
      }
      const Entry top = stack.back();
      stack.pop_back();
      const NODE &node = array_->nodes[top.node];
      // A null node hands on the context it received, so the phone before it still counts as the
      // left neighbour.
      std::string passed = top.left;
      if (!IsNull(node)) {
        if (IsWordInitial(node) || IsWordFinal(node) || !assigned_[At(top.node)].empty()) {
          passed = Phone(top.node);
        } else {
          int right_node = -1;
          // With several real successors the last one supplies the right context; with none it
          // becomes "#".
          for (int k = 0; k < node.num_succs; ++k) {
            const int s = NaSuccIndex(node.succs[k]);
            if (!IsNull(array_->nodes[s])) right_node = s;
          }
          if (right_node < 0) report_nonfatal_error(function, "Couldn't get a right context for word-internal phone\n");
          const std::string right = right_node >= 0 ? Phone(right_node) : std::string(1, '#');
          const std::string model = BestModel(models_, top.left, Phone(top.node), right);
          if (!Collect(model, function)) return false;
          AssignModelToNode(top.node, model);
          passed = Phone(top.node);
        }
      }
      for (int k = 0; k < node.num_succs; ++k) {
        const int s = NaSuccIndex(node.succs[k]);
        if (visited[At(s)]) continue;
        // Marked when pushed rather than when popped, so a node enters the stack at most once and
        // its first left context stands.
        visited[At(s)] = 1;
        stack.push_back({s, passed});
      }
    }
    return true;
  }

  // Must come last, as it overwrites the model numbers that Phone reads. A real node without a
  // pending name is reported and keeps the model it had.
  void ImplementModelAssignments() {
    const char *function = "ImplementModelAssignments";
    int real = 0, independent = 0;
    for (int n = 0; n < array_->num_nodes; ++n) {
      NODE &node = array_->nodes[n];
      const std::string &model = assigned_[At(n)];
      if (IsNull(node)) {
        if (!model.empty()) report_nonfatal_error(function, "model %s assigned to NULL %d\n", model.c_str(), n);
        continue;
      }
      // Link nodes are exempt: they are neither given a model nor counted or reported.
      if ((node.flags & NODE_LINK) != 0) continue;
      if (model.empty()) {
        report_nonfatal_error(function, "real node %d has no model assigned\n", n);
        continue;
      }
      node.model = add_symbol(model_symbols_, model.c_str());
      ++real;
      // A name without an opening bracket is counted as context independent.
      if (model.find('[') == std::string::npos) ++independent;
    }
    assigned_.clear();
    report_info(function, "Implemented %d real nodes using %d CI phonetic models\n", real, independent);
  }

  WordSet *models_;
  NODE_ARRAY *array_;
  SYMBOL_TABLE *words_;
  SYMBOL_TABLE *model_symbols_;
  WordCollector *inventory_;
  // Indexed by node number, as pairs of predecessor and weight. It may be shorter than the node
  // array; a missing row reads as an empty list.
  std::vector<std::vector<std::pair<int, ByteLog>>> preds_;
  // Names chosen so far, one per node; an empty string means that none has been chosen.
  std::vector<std::string> assigned_;
};

}  // namespace

// An empty result with ok set to 1 covers a missing array, an unsuitable node and a walk cut off
// by the threshold. Only an illegal threshold or a broken network sets ok to 0.
std::vector<SUCC> GetWordInitialSuccsOfWordFinal(PFSG_CONTROL *control, const NODE_ARRAY *array, int node,
                                                 int threshold, int *ok) {
  const char *function = "GetWordInitialSuccsOfWordFinal";
  *ok = 1;
  std::vector<SUCC> found;
  if (array == nullptr || node < 0 || node >= array->num_nodes || !IsWordFinal(array->nodes[node])) return found;
  if (threshold < 1 || threshold > 100000) {
    report_nonfatal_error(function, "illegal threshold (%d)\n", threshold);
    *ok = 0;
    return found;
  }
  if (!WalkOverNulls(control, array, node, threshold, Collect::kWordInitial, function, &found)) {
    *ok = 0;
    found.clear();
  }
  return found;
}

// Replaces the successor list of each word-final node by the targets found beyond the null nodes.
// Trouble with one node is reported and the loop goes on, so the return value is 1 in every case.
int PfsgPrecompileCrossWordConnections(PFSG_CONTROL *control, NODE_ARRAY *array) {
  if (array == nullptr || array->nodes == nullptr) return 1;
  const int threshold = control != nullptr ? control->cross_word_threshold : kDefaultCrossWordThreshold;
  for (int n = 0; n < array->num_nodes; ++n) {
    if (!IsWordFinal(array->nodes[n])) continue;
    int ok = 1;
    const std::vector<SUCC> succs = GetWordInitialSuccsOfWordFinal(control, array, n, threshold, &ok);
    if (!ok) {
      report_nonfatal_error("PfsgPrecompileCrossWordConnections",
                            "Couldn't find the word-initial successors of node %d in node array %s\n", n,
                            Printable(array->name));
      continue;
    }
    // An empty list means there is nothing to substitute, for instance because a null node
    // exceeded the threshold. The node then keeps its old successors and its route through the
    // null nodes.
    if (!succs.empty() && !NaSetNodeSuccs(&array->nodes[n], succs, kSuccAccount)) {
      report_nonfatal_error("PfsgPrecompileCrossWordConnections",
                            "node %d of node array %s would have more than %d successors\n", n, Printable(array->name),
                            kMaxSuccsPerNode);
    }
  }
  return 1;
}

// Returns the array it was given, changed in place, or nullptr on failure, when it may already be
// partly rewritten. The inventory may be null; the phonetic models and both symbol tables may not.
NODE_ARRAY *PfsgExpandAndAssignCrossWordNodeArrayAndUpdateModelInventory(PFSG_CONTROL *control,
                                                                        WordSet *phonetic_models, NODE_ARRAY *array,
                                                                        SYMBOL_TABLE *word_symbols,
                                                                        SYMBOL_TABLE *model_symbols,
                                                                        WordCollector *model_inventory) {
  (void)control;
  const char *function = "PfsgExpandAndAssignCrossWordNodeArrayAndUpdateModelInventory";
  if (phonetic_models == nullptr) {
    report_nonfatal_error(function, "Failed to read phonteic models file %s\n", "(none)");
    return nullptr;
  }
  // The expansion uses the initial and final numbers as indexes without further checks, so they
  // must lie inside the array before it starts.
  if (array == nullptr || array->nodes == nullptr || array->initial < 0 || array->initial >= array->num_nodes ||
      array->final < 0 || array->final >= array->num_nodes || word_symbols == nullptr || model_symbols == nullptr) {
    return nullptr;
  }
  Expansion expansion(phonetic_models, array, word_symbols, model_symbols, model_inventory);
  return expansion.Run() ? array : nullptr;
}
