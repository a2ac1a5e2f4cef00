#pragma once
// The unflattened method's node stack: entering a label node (a sub-grammar of the same node
// array, or a dynamic grammar filled at run time) pushes a return entry, and the entry's position
// becomes the search context of every hypothesis inside the called grammar. Entries are never
// popped off during an utterance; a return only reads its entry. The unflattened hash remembers
// the position pushed for (label node, context), so that every later entry into the same call
// shares it.

struct GRAMMAR_PROCESSOR;
struct NODE;
struct NODE_ARRAY;
struct VoxiraConfig;

inline constexpr const char *kNodeStackAccount = "gp unflattened";
inline constexpr int kNodeStackInitialCapacity = 10000;
inline constexpr int kUnflattenedHashBuckets = 16384;

// The stack and the hash of a new unflattened method; 1/0.
int GpNodeStackCreate(GRAMMAR_PROCESSOR *gp);

// The node a label stands for: in its own array for a sub-grammar, the initial node of the
// filled dynamic grammar for a dynamic label. False when the label resolves to nothing (an empty
// or unknown dynamic slot, a target outside its array).
bool GpResolveLabel(const GRAMMAR_PROCESSOR *gp, NODE_ARRAY *base, int label, NODE_ARRAY **target_base,
                    int *target);

// The nodes a search can reach through calls: the current node array's and every filled dynamic
// grammar's.
long long GpCallableNodeCount(const GRAMMAR_PROCESSOR *gp);

// Pushes (return word of the label, below); the new entry's position, or -1.
int PushOntoNodeStack(GRAMMAR_PROCESSOR *gp, const NODE *node, int index, int below);

// Enters the label at *node_index of *node_base in `context`: on return *node_base and
// *node_index name the node the label (and every label it resolves to) stands for, and
// *new_context the stack position of that call; *pushed is 1 when this entry created the call's
// stack entries. 1, or 0 when the label resolves to nothing.
int ProcessPush(GRAMMAR_PROCESSOR *gp, NODE_ARRAY **node_base, int context, int *node_index, int *new_context,
                int *pushed);
