/*
 * Keeps node arrays together with the symbol tables their nodes index and releases them as one
 * unit. Both kinds of set go through the same initialization, after which arrays are appended one
 * at a time and looked up by name through a hash index that the first lookup builds. Appending and
 * lookup share that index, so arrays added later are found too. On destruction the derived part
 * goes first, while the arrays it has to walk still exist, and the base part then deletes the
 * arrays and tables.
 */
#include "lexicon/networks/nodes.h"

#include <cstring>

#include "lexicon/networks/node_array.h"
#include "lexicon/networks/symbol_table.h"
#include "utilities/generic_hash.h"
#include "utilities/messages.h"

namespace {
constexpr const char *kSetAccount = "node array sets";
constexpr const char *kLabelAccount = "Dynamic Grammar Acct";
// Up to this capacity the pointer array doubles; from here on it grows by this fixed amount, so
// 512 becomes 1024, 1024 becomes 2048 and 2048 becomes 3072.
constexpr int kLinearGrowthFrom = 1024;
}  // namespace

ResizableArray<char *> *NewDynamicGrammarLabels() {
  return new ResizableArray<char *>(kLabelAccount, 10, 2.0f);
}

Nodes::Nodes() { valid = Initialize(nullptr, 0, 0, nullptr, nullptr); }

Nodes::Nodes(const char *set_name, int capacity, int shared_flag, SYMBOL_TABLE *words, SYMBOL_TABLE *models) {
  valid = Initialize(set_name, capacity, shared_flag, words, models);
}

// Only the old name is released here. The array, index and table pointers are simply overwritten,
// so a second call belongs on a set that holds nothing yet, such as a default-constructed one. The
// valid flag is left to the caller; the constructors store the return value in it.
int Nodes::Initialize(const char *set_name, int capacity, int shared_flag, SYMBOL_TABLE *words,
                      SYMBOL_TABLE *models) {
  FREE(name);
  name = nullptr;
  if (set_name != nullptr) {
    const std::size_t length = std::strlen(set_name) + 1;
    name = static_cast<char *>(MALLOC(length, 1, kSetAccount));
    std::memcpy(name, set_name, length);
  }
  num_arrays = 0;
  max_arrays = 0;
  arrays = nullptr;
  // With a capacity of 0 nothing is allocated and the first AddNodeArray makes the room.
  if (capacity >= 1) {
    arrays = static_cast<NODE_ARRAY **>(CALLOC(static_cast<std::size_t>(capacity), sizeof(NODE_ARRAY *), kSetAccount));
    if (arrays == nullptr) {
      report_nonfatal_error("Nodes::Initialize", "Couldn't allocate array of %d NODE_ARRAY pointers.\npointers.\n",
                            capacity);
      return 0;
    }
    max_arrays = capacity;
  }
  name_index = nullptr;
  phonological_constraints = nullptr;
  constraints = nullptr;
  prepared = 0;
  for (std::intptr_t &word : engine_words) word = 0;
  word_symbols = words;
  model_symbols = models;
  shared = shared_flag;
  return 1;
}

Nodes::~Nodes() {
  FREE(name);
  free_symbol_table(word_symbols);
  free_symbol_table(model_symbols);
  // In a shared set only array 0 is deleted with flag 1; the others get 0. Without sharing each
  // array gets 1. The StaticNodes destructor applies the same test to the constraint records.
  for (int i = 0; i < num_arrays; ++i) NaNodeArrayDelete(arrays[i], i == 0 || !shared ? 1 : 0);
  FREE(arrays);
  if (name_index != nullptr) free_fcn(name_index);
  if (phonological_constraints != nullptr) {
    report_warning("Nodes destructor", "MEMORY LEAK: non-NULL phonological constraints pointer found.\n");
  }
  if (constraints != nullptr) {
    report_warning("Nodes destructor", "MEMORY LEAK: non-NULL constraints bitarrays pointer found.\n");
  }
}

int Nodes::AddNodeArray(NODE_ARRAY *array) {
  if (array == nullptr) {
    report_nonfatal_error("Nodes::AddNodeArray", "NULL node array was input.\n");
    return 0;
  }
  // Growth happens before anything about the new array is stored, so a failed allocation returns 0
  // with the set unchanged and the array still the caller's.
  if (num_arrays >= max_arrays) {
    // A set made with no room starts from one slot.
    const int grown = max_arrays < 1 ? 1 : max_arrays < kLinearGrowthFrom ? 2 * max_arrays : max_arrays + kLinearGrowthFrom;
    auto *larger = static_cast<NODE_ARRAY **>(
        arrays == nullptr ? CALLOC(static_cast<std::size_t>(grown), sizeof(NODE_ARRAY *), kSetAccount)
                          : REALLOC(arrays, sizeof(NODE_ARRAY *) * static_cast<std::size_t>(grown), kSetAccount,
                                    sizeof(NODE_ARRAY *) * static_cast<std::size_t>(max_arrays)));
    if (larger == nullptr) {
      report_nonfatal_error("Nodes::AddNodeArray", "Couldn't resize array of node arrays for \"%s\").\n",
                            name != nullptr ? name : "null name");
      return 0;
    }
    arrays = larger;
    max_arrays = grown;
  }
  array->shared = shared;
  arrays[num_arrays++] = array;
  // Before the first lookup there is no index to update: FindNodeArray will pick this array up
  // when it builds one. An array without a name stays reachable only by its position.
  if (name_index != nullptr && array->name != nullptr) {
    put_hash_fcn(array->name, reinterpret_cast<std::intptr_t>(array), name_index);
  }
  return 1;
}

NODE_ARRAY *Nodes::FindNodeArray(const char *array_name) {
  if (array_name == nullptr) {
    report_nonfatal_error("Nodes::FindNodeArray", "received NULL node-array name.\n");
    return nullptr;
  }
  if (name_index == nullptr) {
    name_index = make_string_hashtable("node array names", num_arrays);
    if (name_index == nullptr) return nullptr;
    // Slots of a search set stay empty until a dynamic grammar fills them.
    for (int i = 0; i < num_arrays; ++i) {
      if (arrays[i] != nullptr && arrays[i]->name != nullptr) {
        put_hash_fcn(arrays[i]->name, reinterpret_cast<std::intptr_t>(arrays[i]), name_index);
      }
    }
  }
  int found = 0;
  // The found flag, not the stored value, tells a miss from a hit.
  const std::intptr_t value = get_hash(array_name, name_index, &found);
  return found ? reinterpret_cast<NODE_ARRAY *>(value) : nullptr;
}

StaticNodes::StaticNodes() : Nodes() { labels = NewDynamicGrammarLabels(); }

StaticNodes::StaticNodes(const char *set_name, int capacity, int shared_flag, ResizableArray<char *> *label_list,
                         SYMBOL_TABLE *words, SYMBOL_TABLE *models)
    : Nodes(set_name, capacity, shared_flag, words, models) {
  labels = label_list != nullptr ? label_list : NewDynamicGrammarLabels();
}

StaticNodes::~StaticNodes() {
  // This must run before the base destructor deletes the arrays, since it reads their node
  // pointers. In a shared set the records are freed once, through array 0.
  if (owns_node_constraints) {
    for (int i = 0; i < num_arrays; ++i) {
      if (i == 0 || !shared) NaFreeNodeConstraints(arrays[i]->nodes, arrays[i]->max_nodes);
    }
  }
  if (labels != nullptr) {
    for (int i = 0; i < labels->Count(); ++i) FREE((*labels)[i]);
    delete labels;
  }
}

int StaticNodes::HasDynamicGrammars() const { return labels != nullptr && labels->Count() > 0 ? 1 : 0; }

DynamicNodes::DynamicNodes(const char *set_name, int capacity, SYMBOL_TABLE *words, SYMBOL_TABLE *models)
    : Nodes(set_name, capacity, 0, words, models) {}

int DynamicNodes::HasDynamicGrammars() const { return 0; }
