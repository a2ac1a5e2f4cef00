// Interpretation assembly: a dynamic programme over word positions choosing the combinations of
// non-overlapping slot-filling phrases that cover the most words with the fewest phrases, then a
// backward enumeration of every best path into the result's interpretations.
#include <algorithm>
#include <cstring>

#include "nl/nl_accounts.h"
#include "nl/nl_data_compare.h"
#include "nl/nl_interpreter.h"
#include "utilities/messages.h"

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// 1 when (c1, p1) is better, 0 on a tie, -1 when (c2, p2) is better.
int CompareScores(std::int32_t c1, std::int32_t p1, std::int32_t c2, std::int32_t p2) {
  // Coverage is compared first and the phrase count only breaks ties: 5 words in 3 phrases beats 4
  // words in 1, while 5 words in 2 phrases beats 5 in 3.
  if (c1 != c2) return c1 > c2 ? 1 : -1;
  if (p1 != p2) return p1 < p2 ? 1 : -1;
  return 0;
}

// Both inputs must be sorted. An item found in both appears once in the result, so for
// duplicate-free inputs the size of a union is a count of distinct items, which Extend relies on
// for templates.
std::vector<std::int32_t> Union(const std::vector<std::int32_t> &a, const std::vector<std::int32_t> &b) {
  std::vector<std::int32_t> u;
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(u));
  return u;
}

bool Holds(const std::vector<std::int32_t> &list, std::int32_t item) {
  return std::binary_search(list.begin(), list.end(), item);
}

}  // namespace

// Equal states share one index, so other methods can compare states by number alone. The search is
// linear over the states made so far. A grammar without rules, templates or multiple-valued slots
// has nothing to tell apart, so it gets index 0 and the table is not touched.
std::int32_t NLInterpreter::FindOrAddState(NLAssemblyState state) {
  if (grammar_->rule_count == 0 && grammar_->template_count == 0 && multiple_count_ == 0) return 0;
  for (std::size_t i = 0; i < assembly_states_.size(); ++i)
    if (assembly_states_[i] == state) return static_cast<std::int32_t>(i);
  assembly_states_.push_back(std::move(state));
  return static_cast<std::int32_t>(assembly_states_.size()) - 1;
}

// A phrase counts here only if its grammar is flagged independent, it fills a slot and it spans at
// least one word. An empty phrase would make Assemble read the column it is still building, whose
// end is not yet set.
bool NLInterpreter::Usable(std::int32_t phrase, std::int32_t end) const {
  const NLSlotFillingPhrase &p = phrases_[phrase];
  return (flags_[p.grammar] & kNLIndependentGrammar) != 0 && p.slot_head >= 0 && p.start != end;
}

// A rule whose condition is not negated is broken at the end of the sentence when it is triggered
// and not satisfied. Conditions of any other form are judged alike here and in Extend.
bool NLInterpreter::ViolatesAtEnd(const NLAssemblyState &state) const {
  // A rule without a condition counts as not negated, so it too must be satisfied once triggered.
  for (std::int32_t r : state.triggered) {
    const NLExpr *c = grammar_->rules[r].condition;
    bool negated = c != nullptr && c->type == 3;
    if (!negated && !Holds(state.satisfied, r)) return true;
  }
  return false;
}

// The accessible list ends with -1. Index 0, an index out of range and a grammar without a list
// contain nothing.
bool NLInterpreter::Contains(std::int32_t outer, std::int32_t inner) const {
  if (outer <= 0 || outer >= grammar_count_ || grammar_->accessible[outer] == nullptr) return false;
  for (const std::int32_t *g = grammar_->accessible[outer]; *g != -1; ++g)
    if (*g == inner) return true;
  return false;
}

// Merges two sorted pair lists; false when one slot has two value numbers. Pairs of slots that no
// phrase starting at or after t fills are dropped: nothing later can conflict with them.
bool NLInterpreter::MergeMultiple(const Pairs &a, const Pairs &b, std::int32_t t, Pairs *merged) const {
  Pairs all;
  // Equal pairs collapse in the union, so two neighbours with the same slot must differ in value
  // number. Merging {(3,1)} with {(3,1),(5,2)} gives {(3,1),(5,2)}; merging {(3,1)} with {(3,2)}
  // fails. The test runs on the full union, so a pair about to be dropped can still cause a
  // conflict. After a failure *merged is incomplete.
  std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
  merged->clear();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0 && all[i].first == all[i - 1].first) return false;
    if (fills_[all[i].first].latest_start >= t) merged->push_back(all[i]);
  }
  return true;
}

// Joins the state of a path ending where the phrase starts with the phrase's own state, and
// returns false when the two cannot stand together. t is the position where the phrase ends. On
// success *new_state is the index under which Update files the longer path.
bool NLInterpreter::Extend(const NLAssemblyCandidate &node, std::int32_t phrase, std::int32_t t,
                           std::int32_t *new_state) {
  if (grammar_->rule_count == 0 && grammar_->template_count == 0 && multiple_count_ == 0) {
    *new_state = 0;
    return true;
  }
  const NLAssemblyState &m = assembly_states_[node.state];
  const NLAssemblyState &p = assembly_states_[phrases_[phrase].state];
  NLAssemblyState merged;
  merged.incompatible = Union(m.incompatible, p.incompatible);
  // Once every template is ruled out the path is dead. Without templates the test must be left
  // out, since 0 == 0 would reject every path.
  if (grammar_->template_count > 0 &&
      static_cast<std::int32_t>(merged.incompatible.size()) == grammar_->template_count)
    return false;
  merged.triggered = Union(m.triggered, p.triggered);
  merged.satisfied = Union(m.satisfied, p.satisfied);
  // A satisfied negated rule rejects the path at once, because later unions can only add to the
  // satisfied set. An unsatisfied ordinary rule may still be met by a later phrase, so it rejects
  // the path only at the end of the sentence.
  for (std::int32_t r : merged.triggered) {
    const NLExpr *c = grammar_->rules[r].condition;
    bool negated = c != nullptr && c->type == 3;
    bool satisfied = Holds(merged.satisfied, r);
    if (satisfied && negated) return false;
    if (!satisfied && !negated && t == word_count_) return false;
  }
  if (!MergeMultiple(m.multiple, p.multiple, t, &merged.multiple)) return false;
  // When the merge adds nothing to one side, that side's index is reused and the search through
  // the state table is saved.
  if (merged == m)
    *new_state = node.state;
  else if (merged == p)
    *new_state = phrases_[phrase].state;
  else
    *new_state = FindOrAddState(std::move(merged));
  return true;
}

// Offers one way of reaching position t in the given state. Column t keeps one node per state with
// its best score and all predecessors that tie for it. A predecessor is the index of the last
// phrase, or -1 when word t is left uncovered. Column t must be the last one, since new nodes go
// to the end of nodes_.
void NLInterpreter::Update(std::int32_t t, std::int32_t state, std::int32_t covered, std::int32_t phrases,
                           std::int32_t predecessor) {
  for (std::size_t k = static_cast<std::size_t>(node_columns_[t]); k < nodes_.size(); ++k) {
    NLAssemblyCandidate &node = nodes_[k];
    if (node.state != state) continue;
    int c = CompareScores(covered, phrases, node.covered, node.phrases);
    if (c < 0) return;
    if (c > 0) {
      node.covered = covered;
      node.phrases = phrases;
      // A better score makes every earlier predecessor obsolete, so the list is replaced, not
      // extended.
      node.predecessors.assign(1, predecessor);
      return;
    }
    if (predecessor >= 0) {
      // Of two phrases over the same words, the one whose grammar contains the other's wins.
      const NLSlotFillingPhrase &fresh = phrases_[predecessor];
      auto &preds = node.predecessors;
      for (std::size_t i = 0; i < preds.size();) {
        // Both phrases end at t, so an equal start means they cover the same words. If the old
        // grammar contains the new one, the new phrase is dropped; in the opposite case the old
        // one is erased, and i stays put because the next entry has moved into its place.
        if (preds[i] >= 0 && phrases_[preds[i]].start == fresh.start) {
          std::int32_t old_grammar = phrases_[preds[i]].grammar;
          if (Contains(old_grammar, fresh.grammar)) return;
          if (Contains(fresh.grammar, old_grammar)) {
            preds.erase(preds.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
          }
        }
        ++i;
      }
    }
    node.predecessors.push_back(predecessor);
    return;
  }
  nodes_.push_back(NLAssemblyCandidate{covered, phrases, state, {predecessor}});
}

// Tells whether node m, followed by phrase step or by a skipped word (-1), leads to node j at
// position t. Nodes record the last phrase but not the node before it, so the enumeration has to
// find that node again by this test.
bool NLInterpreter::ValidPredecessor(const NLAssemblyCandidate &m, const NLAssemblyCandidate &j, std::int32_t step,
                                     std::int32_t t) const {
  std::int32_t words = 0, count = 0;
  static const NLAssemblyState kNone{};
  const NLAssemblyState *s = &kNone;
  if (step >= 0) {
    words = t - phrases_[step].start;
    count = 1;
    s = &assembly_states_[phrases_[step].state];
  }
  // With j at 4 words and 2 phrases, and a phrase from 2 to t = 5, m must have 1 word and 1
  // phrase. A skipped word adds nothing to either number.
  if (m.covered + words != j.covered || m.phrases + count != j.phrases) return false;
  const NLAssemblyState &ms = assembly_states_[m.state];
  const NLAssemblyState &js = assembly_states_[j.state];
  if (js.triggered != Union(ms.triggered, s->triggered) || js.satisfied != Union(ms.satisfied, s->satisfied) ||
      js.incompatible != Union(ms.incompatible, s->incompatible))
    return false;
  Pairs all;
  std::set_union(ms.multiple.begin(), ms.multiple.end(), s->multiple.begin(), s->multiple.end(),
                 std::back_inserter(all));
  for (std::size_t i = 1; i < all.size(); ++i)
    if (all[i].first == all[i - 1].first) return false;
  // The multiple-value pairs need not match exactly. MergeMultiple drops pairs that no later
  // phrase can conflict with, while a skipped word carries its state over unpruned. So each pair
  // of j must come from m or the step, and only pairs still fillable at or after t must be present
  // in j.
  for (const auto &pair : js.multiple)
    if (!std::binary_search(all.begin(), all.end(), pair)) return false;
  for (const auto &pair : all)
    if (fills_[pair.first].latest_start >= t && !std::binary_search(js.multiple.begin(), js.multiple.end(), pair))
      return false;
  return true;
}

void NLInterpreter::AddInterpretation(const std::vector<std::pair<std::int32_t, const NLData *>> &pairs,
                                      std::vector<NLInterpretation> *found) {
  // The value collected last (nearest the start of the sentence) wins.
  std::vector<std::pair<std::int32_t, const NLData *>> kept;
  // For collected pairs (2,A), (4,B), (2,C) the first is dropped because slot 2 comes again,
  // leaving (4,B), (2,C).
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    bool later = false;
    for (std::size_t k = i + 1; k < pairs.size() && !later; ++k) later = pairs[k].first == pairs[i].first;
    if (!later) kept.push_back(pairs[i]);
  }
  const char *const *names = grammar_->client->slot_names;
  // Different paths can give the same slots and values, so an interpretation equal to an earlier
  // one is dropped. Slot order does not matter: the counts must agree and each kept pair must find
  // a match by name and value.
  for (const NLInterpretation &other : *found) {
    if (other.num_slots != static_cast<std::int32_t>(kept.size())) continue;
    bool same = true;
    for (const auto &[slot, value] : kept) {
      bool match = false;
      for (std::int32_t s = 0; s < other.num_slots && !match; ++s)
        match = std::strcmp(other.slots[s].name, names[slot]) == 0 && NLDataCompare(other.slots[s].value, value) == 1;
      same = same && match;
    }
    if (same) return;
  }
  // A path that fills no slot still gives an interpretation, with a count of 0 and a null slot
  // array.
  NLInterpretation interpretation{0, nullptr};
  if (!kept.empty()) {
    interpretation.slots =
        static_cast<NLFilledSlot *>(CALLOC(kept.size(), sizeof(NLFilledSlot), kNLInterpretationAccount));
    if (interpretation.slots == nullptr) {
      report_nonfatal_error("PutTogetherBestInterpretations1", "Memory allocation failed!\n");
      return;
    }
  }
  // Name and value are copied under the interpretation account, because the collected pointers are
  // borrowed from the client's names and the phrases' values.
  for (const auto &[slot, value] : kept) {
    NLFilledSlot &filled = interpretation.slots[interpretation.num_slots++];
    filled.name = NLCopyText(names[slot], kNLInterpretationAccount);
    filled.value = DuplicateNLData(value, kNLInterpretationAccount);
  }
  found->push_back(interpretation);
}

// Every best path backwards from one node of the last column, without recursion: a path is as
// long as the sentence, and the sentence may come from a host.
void NLInterpreter::Enumerate(std::int32_t best_node, const std::vector<bool> &excluded, NLResult *,
                              std::vector<NLInterpretation> *found) {
  // One node on the path being followed, together with how far its choices have been tried. A
  // predecessor of -2 means that one must be picked next, -1 a skipped word, and 0 or more a
  // phrase. Every push moves to a smaller t, so the stack holds at most one step per word.
  struct Step {
    std::int32_t node;
    std::int32_t t;
    std::size_t next_predecessor;
    std::size_t collected;
    // Set once a predecessor is taken: the nodes of the previous column still to try.
    std::int32_t predecessor;
    std::int32_t previous;
    std::int32_t next_candidate;
    bool any_valid;
  };
  std::vector<std::pair<std::int32_t, const NLData *>> collected;
  std::vector<Step> stack;
  stack.push_back(Step{best_node, word_count_, 0, 0, -2, 0, 0, false});
  while (!stack.empty()) {
    Step &top = stack.back();
    if (top.predecessor == -2) {
      const NLAssemblyCandidate &j = nodes_[top.node];
      if (top.next_predecessor == j.predecessors.size()) {
        stack.pop_back();
        continue;
      }
      std::int32_t e = j.predecessors[top.next_predecessor++];
      collected.resize(top.collected);
      // The predecessor is still -2 here, so the next round simply tries the node's next one.
      if (e >= 0 && excluded[phrases_[e].grammar]) continue;
      top.predecessor = e;
      top.previous = e < 0 ? top.t - 1 : phrases_[e].start;
      if (e >= 0)
        for (const auto &pair : Slots(phrases_[e].slot_head)) collected.push_back(pair);
      // Position 0 completes a path without consulting column 0. Setting -2 sends the loop to the
      // next predecessor of the same node.
      if (top.previous == 0) {
        AddInterpretation(collected, found);
        top.predecessor = -2;
        continue;
      }
      top.next_candidate = node_columns_[top.previous];
      top.any_valid = false;
    }
    // Next valid node of the previous column.
    const std::int32_t column_end = node_columns_[top.previous + 1];
    bool pushed = false;
    while (top.next_candidate < column_end) {
      std::int32_t m = top.next_candidate++;
      if (!ValidPredecessor(nodes_[m], nodes_[top.node], top.predecessor, top.t)) continue;
      top.any_valid = true;
      std::size_t mark = collected.size();
      stack.push_back(Step{m, top.previous, 0, mark, -2, 0, 0, false});
      pushed = true;
      break;
    }
    // The push may have moved the stack's storage, which leaves top dangling, so it must not be
    // used before the next round fetches it again.
    if (pushed) continue;
    // any_valid survives the visits to deeper steps, so this reports only a predecessor for which
    // the whole previous column held no matching node.
    if (!top.any_valid) report_nonfatal_error("PutTogetherBestInterpretations2", "Internal error!\n");
    top.predecessor = -2;
  }
}

// Fills nodes_ column by column, where column t describes the first t words, then picks the best
// score in the last column and enumerates its paths. The phrases, their states and the start node
// in nodes_[0] must be in place beforehand.
void NLInterpreter::Assemble(NLResult *result) {
  const std::int32_t w = word_count_;
  if (w == 0) {
    result->words_covered = 0;
    result->phrases = 0;
    NLResultEnsureInterpretation(result);
    return;
  }
  // One usable phrase over the whole sentence that breaks no rule at the end cannot be beaten on
  // score, so the columns between are not computed.
  bool shortcut = false;
  for (std::int32_t i = phrase_columns_[w]; i < phrase_columns_[w + 1] && !shortcut; ++i)
    shortcut = Usable(i, w) && phrases_[i].start == 0 && !ViolatesAtEnd(assembly_states_[phrases_[i].state]);
  // Column 0 is the start node alone. The others begin as the empty range 1 to 1, so with the
  // shortcut a phrase starting inside the sentence finds no node to extend.
  node_columns_[0] = 0;
  for (std::int32_t t = 1; t <= w + 1; ++t) node_columns_[t] = 1;
  for (std::int32_t t = shortcut ? w : 1; t <= w; ++t) {
    node_columns_[t] = static_cast<std::int32_t>(nodes_.size());
    for (std::int32_t i = phrase_columns_[t]; i < phrase_columns_[t + 1]; ++i) {
      if (!Usable(i, t)) continue;
      std::int32_t s = phrases_[i].start;
      for (std::int32_t m = node_columns_[s]; m < node_columns_[s + 1]; ++m) {
        std::int32_t state = 0;
        // A copy, since Update may append to nodes_ and move its storage, which would invalidate a
        // reference.
        const NLAssemblyCandidate node = nodes_[m];
        if (!Extend(node, i, t, &state)) continue;
        // A phrase from s = 2 to t = 5 after a node covering 1 word gives 1 + 5 - 2 = 4 words.
        Update(t, state, node.covered + t - s, node.phrases + 1, i);
      }
    }
    // Leaves word t uncovered by carrying each node of the column before over with its score.
    // Extend is not involved, so the rules due at the end of the sentence have to be tested here
    // as well.
    for (std::int32_t m = node_columns_[t - 1]; m < node_columns_[t]; ++m) {
      const NLAssemblyCandidate node = nodes_[m];
      if (t == w && ViolatesAtEnd(assembly_states_[node.state])) continue;
      Update(t, node.state, node.covered, node.phrases, -1);
    }
    // Closes column t. Later phrases starting at t read their nodes between these two bounds.
    node_columns_[t + 1] = static_cast<std::int32_t>(nodes_.size());
  }
  // Starting from -1 lets even a node that covers no words win, so a negative value afterwards
  // means the last column is empty.
  std::int32_t best_covered = -1, best_phrases = 0;
  for (std::int32_t m = node_columns_[w]; m < node_columns_[w + 1]; ++m)
    if (CompareScores(nodes_[m].covered, nodes_[m].phrases, best_covered, best_phrases) > 0) {
      best_covered = nodes_[m].covered;
      best_phrases = nodes_[m].phrases;
    }
  if (best_covered < 0) {
    report_nonfatal_error("PutTogetherBestInterpretations", "No interpretation could be built!\n");
    result->words_covered = 0;
    result->phrases = 0;
    NLResultEnsureInterpretation(result);
    return;
  }
  std::vector<bool> excluded(static_cast<std::size_t>(grammar_count_), false);
  // Update weighs containing grammars only within one node. Single phrases over the whole sentence
  // may sit in nodes of different states, so the same preference is applied here across the entire
  // column.
  if (best_covered == w && best_phrases == 1) {
    std::vector<std::int32_t> set;
    for (std::int32_t m = node_columns_[w]; m < node_columns_[w + 1]; ++m)
      for (std::int32_t e : nodes_[m].predecessors)
        if (e >= 0 && std::find(set.begin(), set.end(), e) == set.end()) set.push_back(e);
    for (std::int32_t a : set)
      for (std::int32_t b : set)
        if (a != b && Contains(phrases_[b].grammar, phrases_[a].grammar)) excluded[phrases_[a].grammar] = true;
  }
  std::vector<NLInterpretation> found;
  for (std::int32_t m = node_columns_[w]; m < node_columns_[w + 1]; ++m) {
    int c = CompareScores(nodes_[m].covered, nodes_[m].phrases, best_covered, best_phrases);
    if (c > 0) report_nonfatal_error("PutTogetherBestInterpretations", "Unexpected case!\n");
    // Several nodes can share the best score in different states, and each adds its paths to the
    // same found list.
    if (c == 0) Enumerate(m, excluded, result, &found);
  }
  result->words_covered = best_covered;
  result->phrases = best_phrases;
  if (!found.empty()) {
    result->interpretations =
        static_cast<NLInterpretation *>(CALLOC(found.size(), sizeof(NLInterpretation), kNLInterpretationAccount));
    if (result->interpretations == nullptr) {
      report_nonfatal_error("PutTogetherBestInterpretations2", "Memory allocation failed!\n");
    } else {
      // This copies the structures with their slot pointers, so the slot arrays now belong to the
      // result, and found must not free them.
      std::copy(found.begin(), found.end(), result->interpretations);
      result->num_interpretations = static_cast<std::int32_t>(found.size());
      result->active = result->interpretations;
      return;
    }
  }
  NLResultEnsureInterpretation(result);
}
