#pragma once
// NLInterpreter: the working state that turns one sentence into the interpretations of an
// NLResult over a shared, read-only NLStaticGrammar. A bottom-up chart parser finds every
// grammar instance (phrase) over every stretch of words, running the nodes' commands so that a
// phrase carries its slots and returned value; assembly then chooses the best combinations of
// non-overlapping slot-filling phrases. Everything that changes per sentence lives here.

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "nl/nl_data.h"
#include "nl/nl_dynamic_labels.h"
#include "nl/nl_environment.h"
#include "nl/nl_result.h"
#include "nl/nl_static_grammar.h"
#include "utilities/memory.h"

// A grammar instance that began at `origin`, has reached `node` and waits for input.
struct NLParseState {
  std::int32_t origin;
  std::int32_t node;
  std::int32_t grammar;
  std::int32_t network;  // 0: the compiled network
  NLCarried carried;
};

// A complete instance of `grammar` over the words from `start` to the column that holds it.
struct NLSlotFillingPhrase {
  std::int32_t start;
  std::int32_t grammar;
  std::int32_t slot_head;
  const NLData *value;
  std::int32_t state;  // assembly state
};

// What the phrases taken so far have triggered, satisfied and excluded; lists kept sorted.
struct NLAssemblyState {
  std::vector<std::int32_t> triggered;
  std::vector<std::int32_t> satisfied;
  std::vector<std::int32_t> incompatible;
  std::vector<std::pair<std::int32_t, std::int32_t>> multiple;  // (slot, value number)
  bool operator==(const NLAssemblyState &) const = default;
};

struct NLAssemblyCandidate {
  std::int32_t covered;
  std::int32_t phrases;
  std::int32_t state;
  std::vector<std::int32_t> predecessors;  // phrase indices; -1 a skipped word
};

struct NLMultipleFill {
  std::vector<const NLData *> values;
  std::int32_t earliest_end;
  std::int32_t latest_start;
};

inline constexpr std::int32_t kNLIndependentGrammar = 1;
inline constexpr std::int32_t kNLEnabledGrammar = 2;

// Walks through nodes reached without input deeper than this are cut short (with a message),
// so that a long chain of null nodes cannot exhaust the stack.
inline constexpr std::int32_t kNLMaxWalkDepth = 2000;

class NLInterpreter : public AccountedObject {
 public:
  // *status 0, or 2 when the environment cannot be made.
  NLInterpreter(const NLStaticGrammar *grammar, int *status);
  virtual ~NLInterpreter();
  NLInterpreter(const NLInterpreter &) = delete;
  NLInterpreter &operator=(const NLInterpreter &) = delete;
  // Empties the working state for reuse.
  virtual void Reset();
  virtual void Hook() {}

  // 0, or 35 for an unknown name (flags left as they were).
  int MakeIndependent(const char *top_grammar);
  // Splits, parses, assembles into the result. 2 when the words cannot be stored.
  int Interpret(const char *sentence, NLResult *result);

  // Read access for tests and dumps; valid until the next sentence.
  std::int32_t word_count() const { return word_count_; }
  std::int32_t phrase_count() const { return static_cast<std::int32_t>(phrases_.size()); }
  const NLSlotFillingPhrase &phrase(std::int32_t i) const { return phrases_[i]; }
  std::int32_t PhraseEnd(std::int32_t i) const;
  // (slot, value) frames of a chain, newest first.
  std::vector<std::pair<std::int32_t, const NLData *>> Slots(std::int32_t head) const;
  std::int32_t state_count() const { return static_cast<std::int32_t>(states_.size()); }
  const NLAssemblyState &assembly_state(std::int32_t i) const { return assembly_states_[i]; }
  // Nodes entered during the last sentence, and the most that one node was entered.
  std::int64_t entered() const { return entered_; }
  std::int64_t MostEntriesOfOneNode() const;
  std::int32_t grammar_flags(std::int32_t g) const { return flags_[g]; }

  // The networks of the dynamic labels and the dynamic words; they persist across sentences.
  NLDynamicLabels &dynamic() { return dynamic_; }
  const NLDynamicLabels &dynamic() const { return dynamic_; }
  std::int32_t next_marker() const { return next_marker_; }
  void set_next_marker(std::int32_t marker) { next_marker_ = marker; }

 private:
  struct WalkKey {
    std::int32_t node;
    std::int32_t slot_head;
    const NLData *returned;
    std::int32_t variable_head;
    const NLData *passed_in;
    std::int32_t word;
    std::int32_t completed;
    bool without_input;
    bool operator==(const WalkKey &) const = default;
  };
  struct WalkKeyHash {
    std::size_t operator()(const WalkKey &k) const;
  };

  // Parsing.
  bool SplitWords(const char *sentence, std::int32_t *count, std::int32_t **numbers, char ***texts);
  void Parse();
  void StartWalk(std::int32_t origin, std::int32_t input_position);
  bool AlreadyWalked(const WalkKey &key);
  NLCarried RunNodeCommands(const NLNode &node, NLCarried carried, const NLData *passed_in);
  void Enter(std::int32_t node, std::int32_t network, std::int32_t grammar, bool add, NLCarried carried,
             const NLData *passed_in);
  void EnterWithoutInput(std::int32_t node, std::int32_t network, std::int32_t grammar, NLCarried carried,
                         const NLData *passed_in, std::int32_t word, std::int32_t completed);
  void EnterWithoutInputOnce(std::int32_t node, std::int32_t network, std::int32_t grammar, NLCarried carried,
                             const NLData *node_passed_in, const NLData *passed_in, std::int32_t word,
                             std::int32_t completed);
  template <typename Visit>
  void WalkTrailing(const NLNode &node, std::int32_t network, NLCarried carried, Visit visit);
  // Node `node` of the compiled network (0) or of dynamic label network - 1.
  const NLNode &Node(std::int32_t network, std::int32_t node) const {
    return network == 0 ? grammar_->nodes[node] : dynamic_.network(network - 1).nodes[node];
  }
  bool PassesWithoutInput(std::int32_t network, std::int32_t node) const;
  void AddState(const NLParseState &state);
  bool SameSlotPairs(std::int32_t a, std::int32_t b) const;
  bool SameVariables(std::int32_t a, std::int32_t b) const;
  void RecordPhrase(std::int32_t start, std::int32_t grammar, std::int32_t slot_head, const NLData *value);
  bool FrameSatisfies(std::int32_t slot_head, const NLSlotCondition *condition) const;
  void ProcessMultipleFills();
  bool SlotFilling(std::int32_t phrase) const;

  // Assembly.
  void Assemble(NLResult *result);
  bool Usable(std::int32_t phrase, std::int32_t end) const;
  bool ViolatesAtEnd(const NLAssemblyState &state) const;
  bool Extend(const NLAssemblyCandidate &node, std::int32_t phrase, std::int32_t t, std::int32_t *new_state);
  void Update(std::int32_t t, std::int32_t state, std::int32_t covered, std::int32_t phrases,
              std::int32_t predecessor);
  bool Contains(std::int32_t outer, std::int32_t inner) const;
  bool MergeMultiple(const std::vector<std::pair<std::int32_t, std::int32_t>> &a,
                     const std::vector<std::pair<std::int32_t, std::int32_t>> &b, std::int32_t t,
                     std::vector<std::pair<std::int32_t, std::int32_t>> *merged) const;
  bool ValidPredecessor(const NLAssemblyCandidate &m, const NLAssemblyCandidate &j, std::int32_t step,
                        std::int32_t t) const;
  void Enumerate(std::int32_t best_node, const std::vector<bool> &excluded, NLResult *result,
                 std::vector<NLInterpretation> *found);
  void AddInterpretation(const std::vector<std::pair<std::int32_t, const NLData *>> &pairs,
                         std::vector<NLInterpretation> *found);

 public:
  // Find-or-add over the assembly states; consumes nothing.
  std::int32_t FindOrAddState(NLAssemblyState state);

 private:
  const NLStaticGrammar *grammar_;
  std::int32_t slot_count_;
  std::int32_t grammar_count_;
  NLEnvironment *environment_ = nullptr;
  std::vector<NLParseState> states_;
  std::vector<NLSlotFillingPhrase> phrases_;
  std::vector<std::int32_t> state_columns_;
  std::vector<std::int32_t> phrase_columns_;
  std::vector<NLAssemblyCandidate> nodes_;
  std::vector<std::int32_t> node_columns_;
  std::vector<NLAssemblyState> assembly_states_;
  std::vector<NLMultipleFill> fills_;
  std::int32_t multiple_count_ = 0;
  std::int32_t next_marker_ = 0;
  std::vector<std::int32_t> flags_;
  std::vector<std::int32_t> visited_;
  NLDynamicLabels dynamic_;

  // Per sentence.
  std::int32_t word_count_ = 0;
  const std::int32_t *word_numbers_ = nullptr;
  std::int32_t position_ = 0;  // the column being built
  std::int32_t origin_ = 0;
  std::int32_t input_position_ = 0;
  std::int32_t depth_ = 0;
  bool depth_reported_ = false;
  std::unordered_set<WalkKey, WalkKeyHash> walked_;
  std::vector<std::int32_t> entries_;
  std::int64_t entered_ = 0;
};

// 33 for a null grammar, result or sentence; 118 without an interpreter; 35 for an unknown top
// grammar ("Unknown grammar"), the result left as it was; 2 when the words cannot be stored.
int NLInterpret(const NLStaticGrammar *grammar, NLInterpreter *interpreter, const char *sentence,
                const char *top_grammar, NLResult *result);

// 1 for "@...@" (a lone "@" too), "-pau-", and words of four or more characters ending in "-pau".
int NLIsPauseWord(const char *word);
