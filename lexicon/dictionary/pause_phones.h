#pragma once
// The pause phones: the phone names that stand for silence and noise. They give the pause word
// its pronunciations, and a reject word whose model is one of them is no reject phone. A pause
// definitions file names one phone per line, the first blank-separated token of the line; the
// rest of a line is ignored, and so is anything of a line past its first 255 characters.

#include <cstdint>

struct NODE_ARRAY;
class Nodes;

struct PausePhones {
  int count;
  int capacity;
  char **names;  // owned copies
};

// The phones of the file, or null: the file cannot be opened or read (with a message), or names
// no phone (without one).
PausePhones *PauseSetPausePhones(const char *path);
// "-", "clk", "exh", "inh".
PausePhones *PauseOldDefaultPausePhones();
int PauseGetNumPausePhones(const PausePhones *list);
// Null outside 0 .. count - 1.
const char *PauseGetPausePhone(const PausePhones *list, int i);
void PauseFreePausePhones(PausePhones *list);
int PauseIsPausePhone(const char *name, const PausePhones *list);

// The model name of a node's model field. Before a set is prepared the field is the model symbol;
// afterwards it is the engine's reference, which only the engine can name.
using ModelNameFunction = const char *(*)(const Nodes *set, std::intptr_t model, void *context);

// Marks, in every non-link node of the array, the pause flag (pause words) and the reject flag
// (words "@...@" whose model is not a pause phone). Names come from the set's symbol tables, the
// model names through `model_name` when given. 1.
int PauseSetPauseAndRejectFlagsForNodeArray(Nodes *set, NODE_ARRAY *array, const PausePhones *pause_phones,
                                            ModelNameFunction model_name = nullptr, void *context = nullptr);
