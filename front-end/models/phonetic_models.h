#pragma once
// Phonetic models: the HMM topology of each context-dependent phone (states, transitions with
// their log probabilities, an exit probability), read from the package's models file for the
// models that its phonetic-model inventory lists, and shared through the resource pool as a
// unique resource under "PHMR-" + models file. Each model falls into one of three topology
// classes, which select the scorer's entry points:
//   0: three states, transitions 0-0 0-1 1-1 1-2 2-2;  1: two states, 0-0 0-1 1-1;  2: any other.
//
// The models file is outside input: a model with more than 100 states (what the engine holds),
// more than 255 transitions, a transition outside its states, a name of 1000 characters or more
// and a field that does not read are refused, and so is the file.

#include <cstdio>

#include "utilities/containers.h"
#include "utilities/resource_pool.h"

class Vocabulary;
struct HASH_TABLE;
struct ObsDistribution;

inline constexpr const char *PHONETIC_MODEL_ACCOUNT = "phonetic models";
inline constexpr int kPhoneticModelMaxStates = 100;
inline constexpr int kPhoneticModelMaxTransitions = 255;
// Names are shorter than this.
inline constexpr int kPhoneticModelMaxName = 1000;

enum : unsigned char {
  TOPOLOGY_THREE_STATE = 0,
  TOPOLOGY_TWO_STATE = 1,
  TOPOLOGY_OTHER = 2,
};

struct PHONETIC_MODEL {
  char *name;
  // One per state, filled by the phone processor (first pass and rescoring).
  ObsDistribution **distributions;
  ObsDistribution **rescoring_distributions;
  int *trans_prob;  // ScaledLogProb taken toward minus infinity (the file's LogProb >> 10)
  int num_trans;
  // Every model keeps its own tables, so that the general recurrence never needs the class.
  unsigned char *trans_from;
  unsigned char *trans_to;  // a target equal to the number of states leaves the model
  int output_prob;          // >> 10 as the transitions
  unsigned char topology;
  unsigned char num_states;
  unsigned char num_transitions;
};

int PhoneticModelGetTopology(const PHONETIC_MODEL *model);
int PhoneticModelGetNumStates(const PHONETIC_MODEL *model);
// The class of a topology given by its transition lists in file order.
unsigned char PhoneticModelTopologyClass(int num_states, int num_trans, const int *from, const int *to);
void free_phonetic_model(PHONETIC_MODEL *model);

class PhoneticModelRes : public UniqueResource {
 public:
  // Room for the inventory's models.
  explicit PhoneticModelRes(int capacity);
  ~PhoneticModelRes() override;
  PhoneticModelRes(const PhoneticModelRes &) = delete;
  PhoneticModelRes &operator=(const PhoneticModelRes &) = delete;

  PHONETIC_MODEL *Find(const char *name) const;
  // Takes the model; 1, or 0 when the name is there already.
  int Add(const char *name, PHONETIC_MODEL *model);
  int AllClassZero() const { return all_class_zero; }

  int num_models = 0;
  int capacity;
  int all_class_zero = 1;
  HASH_TABLE *models;
};

// The pool type: construction from a name alone is refused.
class PhoneticModelResType : public ResourceType<PhoneticModelRes> {
 public:
  using ResourceType<PhoneticModelRes>::ResourceType;
  int Create(const char *argument) override;
  ResourceHolder<UniqueResource> *Clone() const override { return new PhoneticModelResType(*this); }
};

// What the phone processor gives the loader, and what the loader writes back into it.
struct PhoneticModelsSetup {
  const char *models_file = nullptr;  // "rec.pass1.pp.Models"
  Vocabulary *inventory = nullptr;    // the phonetic-model inventory
  String resource_name;               // set to "PHMR-" + models file
  int all_class_zero = 1;             // cleared when a model of another class is read
};

// read_phonetic_models, with "Failed reading phonetic models (%s)\n" on failure; 1 or 0.
int InitializePhoneticModels(ResourcePoolClient *pool, PhoneticModelsSetup *setup, int already_loaded);
// Loads the inventory's models into the pool (nothing is read when every one is there already);
// 1 or 0. With already_loaded set the flag is taken from the resource in the pool.
int read_phonetic_models(ResourcePoolClient *pool, PhoneticModelsSetup *setup, int already_loaded);

PhoneticModelRes *find_phonetic_model_res(ResourcePoolClient *pool, PhoneticModelsSetup *setup);
int return_phonetic_model_res(ResourcePoolClient *pool, PhoneticModelRes *res);
PHONETIC_MODEL *lookup_phonetic_model(const char *name, PhoneticModelRes *res);

struct PhoneticModelVisit {
  void *a;
  void *b;
};
using PhoneticModelCallback = void (*)(const char *name, PHONETIC_MODEL *model, PhoneticModelVisit *context);
// Every model, in the hash's slot order; 1.
int for_each_phonetic_model(PhoneticModelRes *res, PhoneticModelCallback callback, void *a, void *b);

// A models-file model as the name reader sees it.
struct HMM {
  char name[kPhoneticModelMaxName];
  int num_states;
  int num_trans;
  int *distributions;  // null when skipped
  int *from;
  int *to;
  int *probs;
  int output_prob;
};
// Reads one model from the stream. Without skip the name enters the hash (when given) and the
// arrays are kept (the caller frees them with free_hmm_arrays); with it only name and counts are.
int read_hmm(std::FILE *stream, HASH_TABLE *names, HMM *hmm, int skip);
void free_hmm_arrays(HMM *hmm);

// The model names of a models file; null on failure.
Vocabulary *ModelsReadPhoneticModelInventory(const char *path);
// 1 for "-", "ax-h" and names without any of "[]{}-".
int ModelIsContextIndependent(const char *name);
