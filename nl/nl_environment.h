#pragma once
// The evaluation environment of one interpreter: the words of the sentence, the input position,
// the frames of slot and variable chains, and the temporaries that evaluation makes. Frames are
// never changed; a chain is named by the index of its newest frame (-1 for an empty chain), so
// parse states share the older part of their chains. Temporaries live until the end of the
// sentence and own only their record, their arrays and their own text: the values and names
// they point to are grammar constants or other temporaries.

#include <cstdint>

#include "nl/nl_command.h"
#include "nl/nl_data.h"
#include "utilities/memory.h"

inline constexpr const char *kNLParsingAccount = "NL Parsing Account";

struct NLFrame {
  std::int32_t index;  // slot or variable index
  const NLData *value;
  std::int32_t previous;
};

// The state a parse state carries.
struct NLCarried {
  std::int32_t slot_head;
  const NLData *returned;
  std::int32_t variable_head;
};

// Allocated with `new (kNLParsingAccount) NLEnvironment(...)`, it is charged to that account.
class NLEnvironment : public AccountedObject {
 public:
  NLEnvironment(const NLUserFunction *functions, std::int32_t function_count);
  ~NLEnvironment();
  NLEnvironment(const NLEnvironment &) = delete;
  NLEnvironment &operator=(const NLEnvironment &) = delete;

  // Takes over the word arrays (allocated under kNLParsingAccount, texts included).
  void StartSentence(std::int32_t word_count, std::int32_t *word_numbers, char **word_texts);
  // Releases the temporaries and the words.
  void EndSentence();
  void SetOrigin(std::int32_t origin) { origin_ = origin; }
  void SetInputPosition(std::int32_t position) { input_position_ = position; }

  std::int32_t AddSlotStackFrame(std::int32_t slot, const NLData *value, std::int32_t previous);
  std::int32_t AddVarStackFrame(std::int32_t variable, const NLData *value, std::int32_t previous);
  // Registers a value made during evaluation; returns it.
  NLData *AddTempData(NLData *value);

  const NLFrame &SlotFrame(std::int32_t index) const { return slot_frames_[index]; }
  const NLFrame &VarFrame(std::int32_t index) const { return var_frames_[index]; }
  std::int32_t SlotFrameCount() const { return slot_count_; }
  std::int32_t VarFrameCount() const { return var_count_; }
  std::int32_t TempCount() const { return temp_count_; }

  // The value of a variable through the chain; a negative index is a string marker, whose value
  // is the words from its start up to the input position.
  const NLData *LookupVariable(std::int32_t variable, std::int32_t head);
  // A chain of copies of the first chain's frames, then the second's, newest first each.
  std::int32_t MergeSlotChains(std::int32_t first, std::int32_t second);

  const NLUserFunction *functions() const { return functions_; }
  std::int32_t function_count() const { return function_count_; }

 private:
  std::int32_t PushFrame(NLFrame *&frames, std::int32_t &count, std::int32_t &capacity, const char *who,
                         const NLFrame &frame);

  std::int32_t word_count_ = 0;
  std::int32_t *word_numbers_ = nullptr;
  char **word_texts_ = nullptr;
  std::int32_t words_consumed_ = 0;
  std::int32_t origin_ = 0;
  std::int32_t input_position_ = 0;
  NLFrame *var_frames_ = nullptr;
  std::int32_t var_count_ = 0, var_capacity_ = 0;
  NLFrame *slot_frames_ = nullptr;
  std::int32_t slot_count_ = 0, slot_capacity_ = 0;
  NLData **temps_ = nullptr;
  std::int32_t temp_capacity_ = 0, temp_count_ = 0;
  const NLUserFunction *functions_;
  std::int32_t function_count_;
};

// Members of a temporary structure or list: the temporary points at them and takes no ownership.
void NLAppendSharedItem(NLData *list, const NLData *item);
void NLAppendSharedFeature(NLData *structure, const char *name, const NLData *value);
