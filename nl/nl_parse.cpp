// The chart parser: scanning, starting and completing per word position, entering nodes with
// and without input, phrase recording with its filters, and multiple-fill processing.
#include <algorithm>

#include "nl/nl_data_compare.h"
#include "nl/nl_evaluate.h"
#include "nl/nl_interpreter.h"
#include "nl/nl_match.h"
#include "utilities/messages.h"

namespace {

bool IsNull(const NLNode &n) { return (n.flags & kNLNullNodeFlag) != 0; }
bool IsWord(const NLNode &n) { return (n.flags & kNLWordNodeFlag) != 0; }
bool IsCall(const NLNode &n) { return (n.flags & kNLCallNodeFlag) != 0; }
bool IsFinal(const NLNode &n) { return (n.flags & kNLFinalNodeFlag) != 0; }

// Identical pointers, two nulls among them, count as equal without a comparison.
bool SameValue(const NLData *a, const NLData *b) { return a == b || NLDataCompare(a, b) == 1; }

}  // namespace

// Begins a fresh walk for an instance that started at origin, with the next piece of input
// starting at input_position. The memory of entered nodes must be emptied, since its keys do not
// hold the origin: an entry left from another walk would suppress a phrase that starts elsewhere.
void NLInterpreter::StartWalk(std::int32_t origin, std::int32_t input_position) {
  origin_ = origin;
  input_position_ = input_position;
  environment_->SetOrigin(origin);
  environment_->SetInputPosition(input_position);
  visited_.clear();
  walked_.clear();
}

// One walk enters a node once per carried state: null nodes that fan out and rejoin would
// otherwise be walked once per path.
bool NLInterpreter::AlreadyWalked(const WalkKey &key) { return !walked_.insert(key).second; }

NLCarried NLInterpreter::RunNodeCommands(const NLNode &node, NLCarried carried, const NLData *passed_in) {
  // The built-in "string" ends at the words consumed so far while the commands run.
  environment_->SetInputPosition(position_);
  NLCarried result = ExecuteCommands(node.commands, carried, passed_in, *environment_);
  // Markers bound later in the walk must again get the position where the consumed input starts.
  environment_->SetInputPosition(input_position_);
  return result;
}

bool NLInterpreter::PassesWithoutInput(std::int32_t network, std::int32_t node) const {
  const NLNode &n = Node(network, node);
  if (IsNull(n)) return true;
  // A call is passed without input only through an empty derivation of its grammar.
  return IsCall(n) && grammar_->empty[n.label] != nullptr;
}

// The successors reached without input stand last: walked from the last one while they are null
// nodes or calls of grammars that derive the empty string.
// A walk stays in the network it began in: dynamic networks hold no call nodes, and compiled call
// nodes consume the phrases of dynamic labels like any other.
template <typename Visit>
void NLInterpreter::WalkTrailing(const NLNode &node, std::int32_t network, NLCarried carried, Visit visit) {
  // visited_ works as a stack. Nodes pushed here stay blocked during the recursion below, which
  // stops loops of null nodes, and are released at the end so that another branch can reach them.
  std::size_t mark = visited_.size();
  for (std::int32_t i = node.succ_count - 1; i >= 0; --i) {
    std::int32_t s = node.succs[i];
    // Ends the scan at the first successor that needs input. With successors word, null A, null B
    // the visits go to B, then A, and stop at the word.
    if (!PassesWithoutInput(network, s)) break;
    if (std::find(visited_.begin(), visited_.end(), s) != visited_.end()) continue;
    visited_.push_back(s);
    const NLNode &sn = Node(network, s);
    if (IsCall(sn)) {
      const NLEmptyDerivation &e = *grammar_->empty[sn.label];
      // Each alternative starts from the same carried state, so the effects of one do not leak
      // into the next.
      for (std::int32_t a = 0; a < e.alternative_count; ++a) {
        NLCarried c = ExecuteCommands(e.alternatives[a].commands, carried, nullptr, *environment_);
        visit(s, c, e.alternatives[a].value);
      }
    } else {
      visit(s, carried, nullptr);
    }
  }
  visited_.resize(mark);
}

// Enters a node that has just consumed input, or one reached from such a node without input. It
// runs the node's commands, records a phrase at a final node, stores a state if more input can
// follow, and then goes on through the trailing successors.
void NLInterpreter::Enter(std::int32_t node, std::int32_t network, std::int32_t grammar, bool add, NLCarried carried,
                          const NLData *passed_in) {
  if ((flags_[grammar] & kNLEnabledGrammar) == 0) return;
  // The key is taken before markers are bound and commands run, so a repeat is caught before it
  // creates new frames or values.
  if (AlreadyWalked({node, carried.slot_head, carried.returned, carried.variable_head, passed_in, 0, 0, false}))
    return;
  if (depth_ >= kNLMaxWalkDepth) {
    // Parse clears the flag, so the message appears at most once per sentence however many walks
    // are cut short.
    if (!depth_reported_) report_nonfatal_error("NLInterpret", "Grammar network too deep to walk!\n");
    depth_reported_ = true;
    return;
  }
  ++depth_;
  ++entered_;
  // entries_ is sized by the compiled network, so node numbers of dynamic networks must not index
  // it.
  if (network == 0) ++entries_[node];
  const NLNode &n = Node(network, node);
  // Markers are bound ahead of the commands, so that the node's own commands run with them in the
  // variable chain.
  carried.variable_head = BindStringMarkers(n.commands, carried.variable_head, input_position_, *environment_);
  NLCarried next = RunNodeCommands(n, carried, passed_in);
  if (IsFinal(n)) RecordPhrase(origin_, grammar, next.slot_head, next.returned);
  // Consuming successors stand first, so a null node at index 0 means that nothing here waits for
  // input and a stored state would be useless.
  if (add && n.succ_count > 0 && !IsNull(Node(network, n.succs[0])))
    AddState(NLParseState{origin_, node, grammar, network, next});
  WalkTrailing(n, network, next, [&](std::int32_t s, NLCarried c, const NLData *value) {
    Enter(s, network, grammar, add, c, value);
  });
  --depth_;
}

// Walks from a possible starting node towards one that consumes the given word or the completed
// grammar; the caller passes 0 for the other. No phrase is recorded and no state is stored on this
// stretch, because nothing has been consumed yet. Enter takes over at the consuming node.
void NLInterpreter::EnterWithoutInput(std::int32_t node, std::int32_t network, std::int32_t grammar,
                                      NLCarried carried, const NLData *passed_in, std::int32_t word,
                                      std::int32_t completed) {
  if ((flags_[grammar] & kNLEnabledGrammar) == 0) return;
  if (AlreadyWalked({node, carried.slot_head, carried.returned, carried.variable_head, passed_in, word, completed,
                     true}))
    return;
  if (depth_ >= kNLMaxWalkDepth) {
    if (!depth_reported_) report_nonfatal_error("NLInterpret", "Grammar network too deep to walk!\n");
    depth_reported_ = true;
    return;
  }
  ++depth_;
  ++entered_;
  if (network == 0) ++entries_[node];
  const NLNode &n = Node(network, node);
  carried.variable_head = BindStringMarkers(n.commands, carried.variable_head, input_position_, *environment_);
  if (IsCall(n) && grammar_->empty[n.label] != nullptr) {
    const NLEmptyDerivation &e = *grammar_->empty[n.label];
    for (std::int32_t a = 0; a < e.alternative_count; ++a) {
      NLCarried c = ExecuteCommands(e.alternatives[a].commands, carried, nullptr, *environment_);
      EnterWithoutInputOnce(node, network, grammar, c, e.alternatives[a].value, passed_in, word, completed);
    }
  } else {
    EnterWithoutInputOnce(node, network, grammar, carried, nullptr, passed_in, word, completed);
  }
  --depth_;
}

// node_passed_in is for this node's own commands, while passed_in is the value of the completed
// phrase and is held back for the call node that consumes it.
void NLInterpreter::EnterWithoutInputOnce(std::int32_t node, std::int32_t network, std::int32_t grammar,
                                          NLCarried carried, const NLData *node_passed_in, const NLData *passed_in,
                                          std::int32_t word, std::int32_t completed) {
  const NLNode &n = Node(network, node);
  NLCarried next = RunNodeCommands(n, carried, node_passed_in);
  WalkTrailing(n, network, next, [&](std::int32_t s, NLCarried c, const NLData *) {
    EnterWithoutInput(s, network, grammar, c, passed_in, word, completed);
  });
  for (std::int32_t i = 0; i < n.succ_count; ++i) {
    std::int32_t s = n.succs[i];
    const NLNode &sn = Node(network, s);
    // Null successors come after the consuming ones, so the first null node ends the search.
    if (IsNull(sn)) break;
    if (IsWord(sn)) {
      // The test against 0 keeps a completing walk, which passes word 0, from entering a word
      // node.
      if (word != 0 && sn.label == word) Enter(s, network, grammar, true, next, nullptr);
    } else if (completed != 0 && sn.label == completed) {
      Enter(s, network, grammar, true, next, passed_in);
    }
  }
}

// Compares two slot chains as sets of pairs, whatever the order of their frames.
bool NLInterpreter::SameSlotPairs(std::int32_t a, std::int32_t b) const {
  if (a == b) return true;
  auto x = Slots(a), y = Slots(b);
  if (x.size() != y.size()) return false;
  auto covered = [](const auto &from, const auto &in) {
    for (const auto &[slot, value] : from) {
      bool found = false;
      for (const auto &[s, v] : in) found = found || (s == slot && SameValue(value, v));
      if (!found) return false;
    }
    return true;
  };
  // Both directions are needed because a chain can repeat a pair: (1,a),(1,a) is covered by
  // (1,a),(2,b), which has the same length, but not the other way round.
  return covered(x, y) && covered(y, x);
}

// Unlike slots, variables are compared frame by frame, so the same bindings in another order count
// as different.
bool NLInterpreter::SameVariables(std::int32_t a, std::int32_t b) const {
  while (a >= 0 && b >= 0) {
    const NLFrame &x = environment_->VarFrame(a);
    const NLFrame &y = environment_->VarFrame(b);
    if (x.index != y.index || !SameValue(x.value, y.value)) return false;
    a = x.previous;
    b = y.previous;
  }
  return a < 0 && b < 0;
}

// Looks for an equal state in the current column only, which runs to the end of states_. Dropping
// repeats also matters to the completing loop in Parse, which goes on as long as states are added.
void NLInterpreter::AddState(const NLParseState &state) {
  for (std::size_t i = static_cast<std::size_t>(state_columns_[position_]); i < states_.size(); ++i) {
    const NLParseState &s = states_[i];
    if (s.origin == state.origin && s.node == state.node && s.network == state.network &&
        SameSlotPairs(s.carried.slot_head, state.carried.slot_head) &&
        SameVariables(s.carried.variable_head, state.carried.variable_head) &&
        SameValue(s.carried.returned, state.carried.returned))
      return;
  }
  states_.push_back(state);
}

// One frame must meet the whole condition by itself; a kNLSpecAll condition is not satisfied by
// two frames that each meet a part. An empty chain satisfies nothing, not even a negation.
bool NLInterpreter::FrameSatisfies(std::int32_t slot_head, const NLSlotCondition *condition) const {
  NLClassInfo info = grammar_->client->ClassInfo();
  for (std::int32_t f = slot_head; f >= 0; f = environment_->SlotFrame(f).previous)
    if (SlotConditionMatches(environment_->SlotFrame(f).index, environment_->SlotFrame(f).value, condition, info)) return true;
  return false;
}

// Adds a phrase that ends at the current column unless it repeats one there, gives a slot two
// different values, excludes every template, or breaks a rule on its own.
void NLInterpreter::RecordPhrase(std::int32_t start, std::int32_t grammar, std::int32_t slot_head,
                                 const NLData *value) {
  for (std::size_t i = static_cast<std::size_t>(phrase_columns_[position_]); i < phrases_.size(); ++i) {
    const NLSlotFillingPhrase &p = phrases_[i];
    if (p.start == start && p.grammar == grammar && SameSlotPairs(p.slot_head, slot_head) &&
        SameValue(p.value, value))
      return;
  }
  auto slots = Slots(slot_head);
  for (std::size_t i = 0; i < slots.size(); ++i)
    for (std::size_t j = i + 1; j < slots.size(); ++j)
      if (slots[i].first == slots[j].first && !SameValue(slots[i].second, slots[j].second)) return;
  // State 0 is the empty assembly state that Parse puts first, and it serves phrases of grammars
  // without rules or templates.
  std::int32_t state = 0;
  if (grammar_->rule_count != 0 || grammar_->template_count != 0) {
    NLAssemblyState lists;
    // Templates and rules are visited in ascending order, which keeps the lists sorted without
    // further work.
    for (std::int32_t k = 0; k < grammar_->template_count; ++k)
      if (FrameSatisfies(slot_head, grammar_->templates[k])) lists.incompatible.push_back(k);
    if (grammar_->template_count > 0 &&
        static_cast<std::int32_t>(lists.incompatible.size()) == grammar_->template_count)
      return;
    for (std::int32_t r = 0; r < grammar_->rule_count; ++r) {
      const NLRule &rule = grammar_->rules[r];
      // Only triggers that are plain slot conditions (type 5) are judged here; other types count
      // as not triggered.
      bool triggered = rule.trigger != nullptr && rule.trigger->type == 5 && FrameSatisfies(slot_head, rule.trigger->condition);
      const NLExpr *c = rule.condition;
      bool negated = c != nullptr && c->type == 3;
      // A negated condition is tested without its negation. For such a rule, "satisfied" therefore
      // means that the forbidden slot is present, and together with the trigger it rules the
      // phrase out.
      const NLExpr *tested = negated ? c->first : c;
      bool satisfied = tested != nullptr && tested->type == 5 && FrameSatisfies(slot_head, tested->condition);
      if (triggered && satisfied && negated) return;
      if (triggered) lists.triggered.push_back(r);
      if (satisfied) lists.satisfied.push_back(r);
    }
    state = FindOrAddState(std::move(lists));
  }
  phrases_.push_back(NLSlotFillingPhrase{start, grammar, slot_head, value, state});
}

// Builds the chart one column per word. Column t holds the states and phrases that end after word
// t. Each column first extends the states of column t - 1 over the word, then starts new instances
// at the word, and finally lets finished phrases complete the states that wait for them or start
// the grammars that call them.
void NLInterpreter::Parse() {
  const std::int32_t w_count = word_count_;
  states_.clear();
  phrases_.clear();
  nodes_.clear();
  assembly_states_.assign(1, NLAssemblyState{});
  nodes_.push_back(NLAssemblyCandidate{0, 0, 0, {}});
  // One entry per slot index including 0; -1 marks a slot for which no phrase has been seen.
  fills_.assign(static_cast<std::size_t>(slot_count_) + 1, NLMultipleFill{{}, -1, -1});
  multiple_count_ = 0;
  node_columns_.assign(static_cast<std::size_t>(w_count) + 2, 0);
  // Columns 0 to w_count need w_count + 1 starts, and one more entry closes the last column.
  state_columns_.assign(static_cast<std::size_t>(w_count) + 2, 0);
  phrase_columns_.assign(static_cast<std::size_t>(w_count) + 2, 0);
  entries_.assign(static_cast<std::size_t>(std::max(grammar_->node_count, 0)), 0);
  entered_ = 0;
  depth_ = 0;
  depth_reported_ = false;
  const NLCarried empty{-1, nullptr, -1};
  for (std::int32_t t = 1; t <= w_count; ++t) {
    position_ = t;
    state_columns_[t] = static_cast<std::int32_t>(states_.size());
    phrase_columns_[t] = static_cast<std::int32_t>(phrases_.size());
    const std::int32_t w = word_numbers_[t - 1];
    // A word numbered 0 adds nothing, so its column stays empty and no phrase can reach across it.
    if (w != 0) {
      for (std::int32_t i = state_columns_[t - 1]; i < state_columns_[t]; ++i) {
        // Copied, because Enter may add to states_ and move its storage.
        const NLParseState st = states_[i];
        const NLNode &n = Node(st.network, st.node);
        for (std::int32_t k = 0; k < n.succ_count; ++k) {
          std::int32_t s = n.succs[k];
          const NLNode &sn = Node(st.network, s);
          if (IsNull(sn)) break;
          if (!IsWord(sn) || sn.label != w) continue;
          // The instance keeps its origin, while the input position moves to the start of this
          // word.
          StartWalk(st.origin, t - 1);
          Enter(s, st.network, st.grammar, true, st.carried, nullptr);
        }
      }
      // Word numbers at or above word_count have no entry in this index and can match only through
      // states or dynamic networks.
      if (w < grammar_->word_count && grammar_->word_index[w] != nullptr) {
        for (const NLIndexPair *p = grammar_->word_index[w]; p->node != -1; ++p) {
          StartWalk(t - 1, t - 1);
          const NLNode &n = grammar_->nodes[p->node];
          // A word node consumes the word at once; from a null or call node the walk must first
          // find its way to a node for w.
          if (!IsNull(n) && !IsCall(n))
            Enter(p->node, 0, p->grammar, true, empty, nullptr);
          else
            EnterWithoutInput(p->node, 0, p->grammar, empty, nullptr, w, 0);
        }
      }
      for (std::int32_t k = 0; k < dynamic_.count(); ++k) {
        if (dynamic_.network(k).node_count == 0) continue;
        StartWalk(t - 1, t - 1);
        // A dynamic network is entered at its node 0 and numbered k + 1, since network 0 is the
        // compiled one.
        EnterWithoutInput(0, k + 1, grammar_->dynamic_labels[k], empty, nullptr, w, 0);
      }
    }
    // Completing, in passes while a pass adds parse states.
    std::int32_t previous_pass_states = -1;
    for (bool first = true;; first = false) {
      const std::int32_t pass_states = static_cast<std::int32_t>(states_.size());
      const std::int32_t pass_phrases = static_cast<std::int32_t>(phrases_.size());
      // The size is read afresh each time round, so phrases recorded during this pass are
      // completed within it.
      for (std::size_t i = static_cast<std::size_t>(phrase_columns_[t]); i < phrases_.size(); ++i) {
        // Copied for the same reason as the states: RecordPhrase may move the storage of phrases_.
        const NLSlotFillingPhrase p = phrases_[i];
        // The states that can consume a phrase are those in the column where the phrase starts. A
        // phrase over words 3 and 4 has start 2 and meets the states of column 2.
        std::int32_t from = state_columns_[p.start];
        std::int32_t to = p.start < t ? state_columns_[p.start + 1] : static_cast<std::int32_t>(states_.size());
        // Later passes look only at states added since the previous pass began, as the older ones
        // have had their turn.
        if (!first) from = std::max(from, previous_pass_states);
        for (std::int32_t k = from; k < to; ++k) {
          const NLParseState st = states_[k];
          const NLNode &n = Node(st.network, st.node);
          for (std::int32_t j = 0; j < n.succ_count; ++j) {
            std::int32_t s = n.succs[j];
            const NLNode &sn = Node(st.network, s);
            if (IsNull(sn)) break;
            if (IsWord(sn) || sn.label != p.grammar) continue;
            StartWalk(st.origin, p.start);
            // The phrase's slots join those of the waiting state, but its returned value does not
            // replace the state's own; it goes to the call node's commands as passed_in.
            NLCarried c{environment_->MergeSlotChains(st.carried.slot_head, p.slot_head), st.carried.returned,
                        st.carried.variable_head};
            Enter(s, st.network, st.grammar, true, c, p.value);
          }
        }
        // Phrases from before this pass have already started their callers, and doing it again
        // would only repeat the walks.
        if (!first && static_cast<std::int32_t>(i) < pass_phrases) continue;
        if (p.grammar >= grammar_->grammar_count || grammar_->call_index[p.grammar] == nullptr) continue;
        for (const NLIndexPair *q = grammar_->call_index[p.grammar]; q->node != -1; ++q) {
          const NLNode &n = grammar_->nodes[q->node];
          // A new instance begins with the phrase's slots but no returned value and no variables.
          const NLCarried c{p.slot_head, nullptr, -1};
          // A call node can take part in two ways: passed without input on the way to a later
          // call, here, or consuming the phrase itself, below. Each way needs a walk of its own.
          if (IsNull(n) || IsCall(n)) {
            StartWalk(p.start, p.start);
            EnterWithoutInput(q->node, 0, q->grammar, c, p.value, 0, p.grammar);
          }
          if ((IsCall(n) && n.label == p.grammar) || (!IsNull(n) && !IsCall(n))) {
            StartWalk(p.start, p.start);
            Enter(q->node, 0, q->grammar, true, c, p.value);
          }
        }
      }
      if (static_cast<std::int32_t>(states_.size()) == pass_states) break;
      previous_pass_states = pass_states;
    }
  }
  // Closes the last column, so that its range can be read like the others and PhraseEnd has its
  // final boundary.
  state_columns_[w_count + 1] = static_cast<std::int32_t>(states_.size());
  phrase_columns_[w_count + 1] = static_cast<std::int32_t>(phrases_.size());
  if (w_count == 0) state_columns_[0] = phrase_columns_[0] = 0;
}

// Counts a phrase only if its grammar is independent, it carries at least one slot, and it covers
// at least one word.
bool NLInterpreter::SlotFilling(std::int32_t phrase) const {
  const NLSlotFillingPhrase &p = phrases_[phrase];
  return (flags_[p.grammar] & kNLIndependentGrammar) != 0 && p.slot_head >= 0 && p.start != PhraseEnd(phrase);
}

// Finds slots that can get different values from separate phrases, then marks the phrases
// concerned, so that their assembly states tell which value each one gives.
void NLInterpreter::ProcessMultipleFills() {
  const std::int32_t count = static_cast<std::int32_t>(phrases_.size());
  for (std::int32_t i = 0; i < count; ++i) {
    if (!SlotFilling(i)) continue;
    std::int32_t end = PhraseEnd(i);
    for (const auto &[slot, value] : Slots(phrases_[i].slot_head)) {
      NLMultipleFill &f = fills_[slot];
      // Phrases over 0 to 1 and 2 to 3 give an earliest end of 1 and a latest start of 2, so they
      // can stand side by side. Phrases over 0 to 2 and 1 to 3 give 2 and 1, so they overlap.
      if (f.earliest_end < 0 || end < f.earliest_end) f.earliest_end = end;
      f.latest_start = std::max(f.latest_start, phrases_[i].start);
      bool known = false;
      for (const NLData *v : f.values) known = known || NLDataCompare(v, value) == 1;
      // The place of a value in this list becomes its number in the second pass, so the list must
      // not change in between.
      if (!known) f.values.push_back(value);
    }
  }
  std::vector<bool> multiple(fills_.size(), false);
  multiple_count_ = 0;
  for (std::size_t s = 0; s < fills_.size(); ++s) {
    // Only phrases that do not overlap can give one slot two values in one interpretation.
    if (fills_[s].values.size() > 1 && fills_[s].latest_start >= fills_[s].earliest_end) {
      multiple[s] = true;
      ++multiple_count_;
    }
  }
  // Without such slots the phrases keep the states that RecordPhrase gave them.
  if (multiple_count_ == 0) return;
  for (std::int32_t i = 0; i < count; ++i) {
    if (!SlotFilling(i)) continue;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    for (const auto &[slot, value] : Slots(phrases_[i].slot_head)) {
      if (!multiple[slot]) continue;
      const auto &values = fills_[slot].values;
      std::int32_t number = -1;
      for (std::size_t v = 0; v < values.size() && number < 0; ++v)
        if (NLDataCompare(values[v], value) == 1) number = static_cast<std::int32_t>(v);
      if (number < 0) {
        report_nonfatal_error("MultFillProcessing", "Internal error!\n");
        continue;
      }
      pairs.emplace_back(slot, number);
    }
    if (pairs.empty()) continue;
    // States are compared element by element, so the pairs need one fixed order, and a slot
    // repeated in the chain with the same value must appear once.
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    // Works on a copy, because other phrases may share this state and must not receive these
    // pairs.
    NLAssemblyState state = assembly_states_[phrases_[i].state];
    state.multiple = std::move(pairs);
    phrases_[i].state = FindOrAddState(std::move(state));
  }
}
