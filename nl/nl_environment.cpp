/*
 * Keeps the data of one sentence's evaluation and releases it in one go. StartSentence ends the
 * previous sentence and takes the new words; after that frames and temporaries are only appended,
 * with frames linked backwards by index. EndSentence frees the temporaries and words and resets
 * the counts, but keeps the three growing arrays for reuse. Frame indices and pointers to
 * temporaries must therefore not be carried into the next sentence.
 */
#include "nl/nl_environment.h"

#include <cstring>
#include <string>
#include <type_traits>

#include "utilities/memory.h"
#include "utilities/messages.h"

namespace {

constexpr std::int32_t kInitialFrames = 300;
constexpr std::int32_t kInitialTemps = 100;

// Doubles an array of `count` items; fatal when it cannot grow, since the whole parse depends on it.
template <typename T>
T *Doubled(T *array, std::int32_t &capacity, const char *who) {
  // The first size depends on the element type: 100 temporaries or 300 frames, then 600, 1200 and
  // so on. Growing may move the array, so a reference from SlotFrame or VarFrame must not be held
  // across an add.
  std::int32_t wanted = capacity == 0 ? (std::is_same_v<T, NLData *> ? kInitialTemps : kInitialFrames) : capacity * 2;
  void *grown = array == nullptr ? MALLOC(static_cast<std::size_t>(wanted), sizeof(T), kNLParsingAccount)
                                 : REALLOC(array, static_cast<std::size_t>(wanted) * sizeof(T), kNLParsingAccount,
                                           static_cast<std::size_t>(capacity) * sizeof(T));
  if (grown == nullptr) report_fatal_error(who, "Memory allocation failed!\n");
  capacity = wanted;
  return static_cast<T *>(grown);
}

// A temporary's own parts: its record, its arrays and a text it made.
void FreeTemporary(NLData *value) {
  // Nested values and feature names are left alone: they belong to the grammar or are temporaries
  // with their own entry in temps_, and freeing them here would free them twice.
  switch (value->tag) {
    case kNLString:
      FREE(value->string);
      break;
    case kNLStructure:
      FREE(value->structure.features);
      break;
    case kNLList:
      FREE(value->list.items);
      break;
    default:
      break;
  }
  FREE(value);
}

}  // namespace

NLEnvironment::NLEnvironment(const NLUserFunction *functions, std::int32_t function_count)
    : functions_(functions), function_count_(function_count) {
  var_frames_ = Doubled(var_frames_, var_capacity_, "NLEnvironment");
  slot_frames_ = Doubled(slot_frames_, slot_capacity_, "NLEnvironment");
  temps_ = Doubled(temps_, temp_capacity_, "NLEnvironment");
}

NLEnvironment::~NLEnvironment() {
  // Must come first, because it walks temps_ to free the records.
  EndSentence();
  FREE(var_frames_);
  FREE(slot_frames_);
  FREE(temps_);
}

void NLEnvironment::StartSentence(std::int32_t word_count, std::int32_t *word_numbers, char **word_texts) {
  EndSentence();
  word_count_ = word_count;
  word_numbers_ = word_numbers;
  word_texts_ = word_texts;
}

void NLEnvironment::EndSentence() {
  for (std::int32_t t = 0; t < temp_count_; ++t) FreeTemporary(temps_[t]);
  temp_count_ = 0;
  for (std::int32_t w = 0; w < word_count_ && word_texts_ != nullptr; ++w) FREE(word_texts_[w]);
  FREE(word_texts_);
  FREE(word_numbers_);
  word_texts_ = nullptr;
  word_numbers_ = nullptr;
  word_count_ = 0;
  words_consumed_ = 0;
  var_count_ = 0;
  slot_count_ = 0;
}

std::int32_t NLEnvironment::PushFrame(NLFrame *&frames, std::int32_t &count, std::int32_t &capacity, const char *who,
                                      const NLFrame &frame) {
  if (count == capacity) frames = Doubled(frames, capacity, who);
  frames[count] = frame;
  // The returned index is the head of the extended chain; the frame at previous is untouched, so
  // other chains can go on sharing it.
  return count++;
}

std::int32_t NLEnvironment::AddSlotStackFrame(std::int32_t slot, const NLData *value, std::int32_t previous) {
  return PushFrame(slot_frames_, slot_count_, slot_capacity_, "AddSlotStackFrame", NLFrame{slot, value, previous});
}

std::int32_t NLEnvironment::AddVarStackFrame(std::int32_t variable, const NLData *value, std::int32_t previous) {
  return PushFrame(var_frames_, var_count_, var_capacity_, "AddVarStackFrame", NLFrame{variable, value, previous});
}

NLData *NLEnvironment::AddTempData(NLData *value) {
  // Null is passed through unregistered. Other values must be registered only once, as EndSentence
  // frees each entry.
  if (value == nullptr) return nullptr;
  if (temp_count_ == temp_capacity_) temps_ = Doubled(temps_, temp_capacity_, "AddTempData");
  temps_[temp_count_++] = value;
  return value;
}

const NLData *NLEnvironment::LookupVariable(std::int32_t variable, std::int32_t head) {
  // The walk runs from newest to oldest, so a later binding hides earlier ones of the same
  // variable.
  std::int32_t frame = head;
  while (frame >= 0 && var_frames_[frame].index != variable) frame = var_frames_[frame].previous;
  if (variable >= 0) return frame >= 0 ? var_frames_[frame].value : nullptr;
  // A marker without an integer binding starts at the input position and so yields an empty text.
  std::int32_t start = input_position_;
  if (frame >= 0 && var_frames_[frame].value != nullptr && var_frames_[frame].value->tag == kNLInt)
    start = var_frames_[frame].value->integer;
  // The words of the marker's span, its start kept inside the sentence.
  std::int32_t end = input_position_ < word_count_ ? input_position_ : word_count_;
  // For the words "call john smith", a marker at 1 and input position 3 give "john smith"; a start
  // at or beyond the end gives an empty text.
  if (start < 0) start = 0;
  if (start > word_count_) start = word_count_;
  std::string text;
  for (std::int32_t w = start; w < end; ++w) {
    if (w > start) text += ' ';
    text += word_texts_[w];
  }
  // Each lookup of a marker makes a new temporary that lives until the sentence ends.
  return AddTempData(NewNLString(text.c_str(), kNLParsingAccount));
}

std::int32_t NLEnvironment::MergeSlotChains(std::int32_t first, std::int32_t second) {
  // With one chain empty the other is returned as it is, shared and not copied.
  if (first < 0) return second;
  if (second < 0) return first;
  std::int32_t head = -1;
  for (std::int32_t chain : {first, second}) {
    // Each copy goes in front of the last, so chains holding slots 5, 2 and 7 merge into one that
    // reads 7, 2, 5 from its head. The step looks the frame up by index again, because the add may
    // have moved the array.
    for (std::int32_t frame = chain; frame >= 0; frame = slot_frames_[frame].previous) {
      NLFrame copy = slot_frames_[frame];
      head = AddSlotStackFrame(copy.index, copy.value, head);
    }
  }
  return head;
}

void NLAppendSharedItem(NLData *list, const NLData *item) {
  auto *items =
      static_cast<NLData **>(NLGrowArray(list->list.items, list->list.count, sizeof(NLData *), kNLParsingAccount));
  if (items == nullptr) report_fatal_error("AddTempData", "Memory allocation failed!\n");
  list->list.items = items;
  // The cast only fits the field's type; the item is neither changed here nor freed with the list.
  items[list->list.count++] = const_cast<NLData *>(item);
}

// The name is shared like the value, so both must outlive the structure.
void NLAppendSharedFeature(NLData *structure, const char *name, const NLData *value) {
  NLStructureData &s = structure->structure;
  auto *features = static_cast<NLFeature *>(NLGrowArray(s.features, s.count, sizeof(NLFeature), kNLParsingAccount));
  if (features == nullptr) report_fatal_error("AddTempData", "Memory allocation failed!\n");
  s.features = features;
  features[s.count++] = NLFeature{const_cast<char *>(name), const_cast<NLData *>(value)};
}
