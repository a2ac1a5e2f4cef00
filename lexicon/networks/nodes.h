#pragma once
// Node-array sets: the node arrays that belong together with the word and model symbol tables
// their nodes index. StaticNodes holds a package's node-array file with its dynamic-grammar
// labels; DynamicNodes holds arrays built at run time. A set is built by one thread and then only
// read; nothing here is locked.

#include <cstdint>

#include "utilities/containers.h"
#include "utilities/memory.h"

struct CONSTRAINTS_BITARRAYS;
struct GENERIC_HASH_TABLE;
struct NODE_ARRAY;
struct PFSG_CONTROL;
struct SYMBOL_TABLE;

class Nodes : public AccountedObject {
 public:
  Nodes();
  Nodes(const char *name, int capacity, int shared, SYMBOL_TABLE *word_symbols, SYMBOL_TABLE *model_symbols);
  virtual ~Nodes();
  Nodes(const Nodes &) = delete;
  Nodes &operator=(const Nodes &) = delete;

  virtual int HasDynamicGrammars() const = 0;

  // Takes the tables (owned from now on); 1, or 0 when the pointer array cannot be made.
  int Initialize(const char *name, int capacity, int shared, SYMBOL_TABLE *word_symbols,
                 SYMBOL_TABLE *model_symbols);
  // The set owns the array from now on; its shared field takes the set's flag.
  int AddNodeArray(NODE_ARRAY *array);
  // The array of that name, through an index built on the first call and kept current.
  NODE_ARRAY *FindNodeArray(const char *array_name);

  char *name = nullptr;
  SYMBOL_TABLE *word_symbols = nullptr;
  SYMBOL_TABLE *model_symbols = nullptr;
  NODE_ARRAY **arrays = nullptr;
  int num_arrays = 0;
  int max_arrays = 0;
  GENERIC_HASH_TABLE *name_index = nullptr;
  // Both pointers must be detached by their user before the set goes.
  void *phonological_constraints = nullptr;
  CONSTRAINTS_BITARRAYS *constraints = nullptr;
  int prepared = 0;
  // Room for the engine's per-set data, zero at creation.
  std::intptr_t engine_words[6] = {};
  int shared = 0;
  int valid = 0;
};

class StaticNodes : public Nodes {
 public:
  // An empty set with an empty label list, for a node-array file reader to fill.
  StaticNodes();
  // Takes the label list (or a new empty one when null) and the tables.
  StaticNodes(const char *name, int capacity, int shared, ResizableArray<char *> *labels,
              SYMBOL_TABLE *word_symbols, SYMBOL_TABLE *model_symbols);
  ~StaticNodes() override;

  int HasDynamicGrammars() const override;

  // The dynamic-grammar labels in file order; the strings are owned by the set.
  ResizableArray<char *> *labels = nullptr;
  int encrypted = 0;
  // Set when the node constraint records were made by the file reader: the set frees them.
  int owns_node_constraints = 0;
};

class DynamicNodes : public Nodes {
 public:
  DynamicNodes(const char *name, int capacity, SYMBOL_TABLE *word_symbols, SYMBOL_TABLE *model_symbols);
  int HasDynamicGrammars() const override;
};

// A new empty label list of the kind StaticNodes keeps.
ResizableArray<char *> *NewDynamicGrammarLabels();
