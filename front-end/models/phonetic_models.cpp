/*
 * Parses a models file into PHONETIC_MODEL objects kept in a pooled hash, and offers look-up,
 * iteration and name listing over such data. A load locks the pool entry, checks whether the
 * inventory's models are all there, reads the file if not, and unlocks. Each record is parsed into
 * an HMM with arrays on the stack, checked, classed by topology, and copied to the heap only if
 * the inventory lists it and the hash lacks it. Finding the resource takes the lock that returning
 * it gives up, so look-ups and visits belong between those two calls. The name reader parses the
 * same record layout without building models.
 */
#include "front-end/models/phonetic_models.h"

#include <cstring>
#include <string>

#include "lexicon/dictionary/vocabulary.h"
#include "utilities/input_file.h"
#include "utilities/c_locale.h"
#include "utilities/hash_table.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"

namespace {

constexpr const char *kReadFunction = "read_phonetic_models";
constexpr const char *kModelFunction = "read_a_phonetic_model";
constexpr const char *kHmmFunction = "read_hmm";
constexpr const char *kInventoryFunction = "ModelsReadPhoneticModelInventory";
constexpr const char *kHeaderWord = "PhoneticModels";

// The next white-space-separated token into the buffer of `size` bytes. False at the end of the
// file; *too_long is set when the token did not fit (its rest is consumed).
bool read_token(std::FILE *file, char *buffer, int size, bool *too_long) {
  *too_long = false;
  // An int keeps EOF distinct from the byte 0xFF. Line ends count as plain white space, so a
  // record may be spread over lines in any way.
  int c = std::fgetc(file);
  while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') c = std::fgetc(file);
  if (c == EOF) {
    buffer[0] = '\0';
    return false;
  }
  int n = 0;
  for (; c != EOF && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'; c = std::fgetc(file)) {
    // One byte is left for the terminator: a buffer of 32 keeps 31 characters. The loop goes on
    // consuming after the buffer is full, so the next call starts at the next token and not in the
    // middle of this one.
    if (n < size - 1)
      buffer[n++] = static_cast<char>(c);
    else
      *too_long = true;
  }
  buffer[n] = '\0';
  return true;
}

// A token that is a whole decimal int.
bool read_int(std::FILE *file, int *value) {
  char token[32];
  bool too_long = false;
  if (!read_token(file, token, sizeof token, &too_long) || too_long) return false;
  // At most one sign is skipped, so a lone "-" leaves no digits and is refused. The digit check
  // below covers the whole token, which refuses "12x" outright.
  const char *digits = token + (token[0] == '-' || token[0] == '+' ? 1 : 0);
  if (*digits == '\0') return false;
  for (const char *p = digits; *p != '\0'; ++p)
    if (*p < '0' || *p > '9') return false;
  return ScanIntC(token, value);
}

// On failure the index set is zero-based, and the values before it have already been stored. On
// success the index is left untouched.
bool read_ints(std::FILE *file, int *values, int n, int *failed_at) {
  for (int i = 0; i < n; ++i) {
    if (!read_int(file, &values[i])) {
      *failed_at = i;
      return false;
    }
  }
  return true;
}

// Zeroed, and never of zero length: a count of 0 or less still gets one element.
int *int_array(int n, const char *account) {
  return static_cast<int *>(CALLOC(static_cast<std::size_t>(n > 0 ? n : 1), sizeof(int), account));
}

// The checks that keep what the engine indexes inside the model; true when the model is held.
// Messages begin with the file's name when there is one.
bool model_fits(const std::string &where, const HMM &m, const char *function) {
  const char *path = where.c_str();
  // Has to pass before any list is read, because the two counts decide how many ints go into fixed
  // arrays of exactly these sizes. The transition limit is also the largest count an unsigned char
  // holds, which copy_phonetic_model relies on.
  if (m.num_states < 1 || m.num_states > kPhoneticModelMaxStates) {
    report_nonfatal_error(function, "%smodel %s has %d states; 1 to %d are held\n", path, m.name, m.num_states,
                          kPhoneticModelMaxStates);
    return false;
  }
  if (m.num_trans < 1 || m.num_trans > kPhoneticModelMaxTransitions) {
    report_nonfatal_error(function, "%smodel %s has %d transitions; 1 to %d are held\n", path, m.name, m.num_trans,
                          kPhoneticModelMaxTransitions);
    return false;
  }
  return true;
}

// Needs both lists filled and the counts already checked. With three states a source may be 0 to 2
// and a target 0 to 3. As there are at most 100 states, each accepted value also fits the unsigned
// char tables of the model.
bool transitions_fit(const std::string &where, const HMM &m, const char *function) {
  const char *path = where.c_str();
  for (int t = 0; t < m.num_trans; ++t) {
    // A target equal to the number of states leaves the model.
    if (m.from[t] < 0 || m.from[t] >= m.num_states || m.to[t] < 0 || m.to[t] > m.num_states) {
      report_nonfatal_error(function, "%smodel %s: transition %d from %d to %d lies outside its %d states\n", path,
                            m.name, t, m.from[t], m.to[t], m.num_states);
      return false;
    }
  }
  return true;
}

// One model of the models file, with the loader's messages; true when it was read whole.
bool read_model_fields(std::FILE *file, const char *path, HMM *m) {
  // The order of the reads is the record layout: name, two counts, one number per state, then the
  // sources, targets and probabilities of the transitions, and last the output probability.
  bool too_long = false;
  if (!read_token(file, m->name, kPhoneticModelMaxName, &too_long)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read model name\n", path);
    return false;
  }
  // The buffer includes the terminator, so the longest accepted name has 999 characters.
  if (too_long) {
    report_nonfatal_error(kModelFunction, "%s: model name of %d or more characters\n", path, kPhoneticModelMaxName);
    return false;
  }
  if (!read_int(file, &m->num_states)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read num_states\n", path);
    return false;
  }
  if (!read_int(file, &m->num_trans)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read num_transitions\n", path);
    return false;
  }
  if (!model_fits(std::string(path) + ": ", *m, kModelFunction)) return false;
  int at = 0;
  // The per-state numbers are read only to move the stream on to the transitions; they are not
  // kept in the model.
  int scratch[kPhoneticModelMaxStates];
  if (!read_ints(file, scratch, m->num_states, &at)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read udist %d\n", path, at);
    return false;
  }
  if (!read_ints(file, m->from, m->num_trans, &at)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read trans_from %d\n", path, at);
    return false;
  }
  if (!read_ints(file, m->to, m->num_trans, &at)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read trans_to %d\n", path, at);
    return false;
  }
  if (!read_ints(file, m->probs, m->num_trans, &at)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read trans_prob %d\n", path, at);
    return false;
  }
  if (!read_int(file, &m->output_prob)) {
    report_nonfatal_error(kModelFunction, "%s: couldn't read output_prob\n", path);
    return false;
  }
  return transitions_fit(std::string(path) + ": ", *m, kModelFunction);
}

// Expects a model that passed model_fits and transitions_fit, since the narrowing casts below
// check nothing. The name is duplicated, so the result does not refer to the caller's stack
// arrays.
PHONETIC_MODEL *copy_phonetic_model(const HMM &m, unsigned char topology) {
  PHONETIC_MODEL *pm = static_cast<PHONETIC_MODEL *>(CALLOC(1, sizeof(PHONETIC_MODEL), PHONETIC_MODEL_ACCOUNT));
  const std::size_t length = std::strlen(m.name) + 1;
  pm->name = static_cast<char *>(MALLOC(length, 1, PHONETIC_MODEL_ACCOUNT));
  std::memcpy(pm->name, m.name, length);
  const std::size_t states = static_cast<std::size_t>(m.num_states);
  // Both tables start zeroed with one slot per state; nothing in the loader fills them.
  pm->distributions =
      static_cast<ObsDistribution **>(CALLOC(states, sizeof(ObsDistribution *), "model distribution pointers"));
  pm->rescoring_distributions =
      static_cast<ObsDistribution **>(CALLOC(states, sizeof(ObsDistribution *), "model distribution pointers"));
  const std::size_t t = static_cast<std::size_t>(m.num_trans);
  pm->trans_prob = static_cast<int *>(CALLOC(t, sizeof(int), PHONETIC_MODEL_ACCOUNT));
  pm->trans_from = static_cast<unsigned char *>(CALLOC(t, 1, "phonetic_models"));
  pm->trans_to = static_cast<unsigned char *>(CALLOC(t, 1, PHONETIC_MODEL_ACCOUNT));
  // The shift by 10 rounds down where a division would round toward zero: -1500 becomes -2, while
  // -1500 / 1024 gives -1. The output probability gets the same shift, so that it stays on the
  // scale of the transitions.
  for (std::size_t i = 0; i < t; ++i) {
    // Arithmetic shifts: a ScaledLogProb taken toward minus infinity.
    pm->trans_prob[i] = m.probs[i] >> 10;
    pm->trans_from[i] = static_cast<unsigned char>(m.from[i]);
    pm->trans_to[i] = static_cast<unsigned char>(m.to[i]);
  }
  pm->num_trans = m.num_trans;
  pm->output_prob = m.output_prob >> 10;
  pm->topology = topology;
  // The limits of 100 and 255 make both casts exact, so num_transitions always equals num_trans.
  pm->num_states = static_cast<unsigned char>(m.num_states);
  pm->num_transitions = static_cast<unsigned char>(m.num_trans);
  return pm;
}

// Tallies for one load, used in its closing message: listed models that the resource already held,
// and listed models newly added.
struct Counts {
  int found = 0;
  int read = 0;
};

// True means that the record was consumed, not that a model was added: unlisted and already
// present models return true as well. False stops the whole file, because after a bad field the
// start of the next record is unknown.
bool read_a_phonetic_model(std::FILE *file, const char *path, PhoneticModelRes *res, PhoneticModelsSetup *setup,
                           Counts *counts) {
  // Sized by the limits that model_fits enforces before anything is written here. They live only
  // for this call, hence the copy for a model that is kept.
  int from[kPhoneticModelMaxTransitions];
  int to[kPhoneticModelMaxTransitions];
  int probs[kPhoneticModelMaxTransitions];
  HMM m{};
  m.from = from;
  m.to = to;
  m.probs = probs;
  if (!read_model_fields(file, path, &m)) return false;
  const unsigned char topology = PhoneticModelTopologyClass(m.num_states, m.num_trans, from, to);
  // Tested before the inventory look-up, so a model that the package does not list clears the
  // flags too. Both flags are cleared together, one for this caller and one for later loads that
  // find the resource in the pool.
  if (topology != TOPOLOGY_THREE_STATE) {
    res->all_class_zero = 0;
    setup->all_class_zero = 0;
  }
  if (!VocabularySearchWord(setup->inventory, m.name)) return true;
  // The first model of a name wins. A repeated record, or one loaded earlier, is counted and
  // dropped before anything is allocated for it.
  if (res->Find(m.name) != nullptr) {
    ++counts->found;
    return true;
  }
  res->Add(m.name, copy_phonetic_model(m, topology));
  ++counts->read;
  return true;
}

// The models file's header "PhoneticModels N"; false when it does not read.
bool read_header(std::FILE *file, int *n) {
  char word[32];
  bool too_long = false;
  // The header word has to match as a whole token, and the count is read only after it does. A
  // count of 0 is accepted and yields a file with no models.
  return read_token(file, word, sizeof word, &too_long) && !too_long && std::strcmp(word, kHeaderWord) == 0 &&
         read_int(file, n) && *n >= 0;
}

// Reads the models of the file into the resource; 0 when the file cannot be read.
int read_models_file(const char *path, PhoneticModelRes *res, PhoneticModelsSetup *setup, Counts *counts) {
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error(kReadFunction, "cannot open phonetic models file %s.\n", path);
    return 0;
  }
  int n = 0;
  if (!read_header(file, &n)) {
    report_nonfatal_error(kReadFunction, "failed reading num phonetic models from file %s.\n", path);
    std::fclose(file);
    return 0;
  }
  bool ok = true;
  // Stops at the first refused record. Models added before it stay in the resource, and whatever
  // follows the n-th record is not looked at.
  for (int i = 0; i < n && ok; ++i) ok = read_a_phonetic_model(file, path, res, setup, counts);
  std::fclose(file);
  return ok ? 1 : 0;
}

}  // namespace

// -1 for null lies outside the three classes, so it cannot be taken for TOPOLOGY_THREE_STATE,
// which is 0.
int PhoneticModelGetTopology(const PHONETIC_MODEL *model) {
  return model != nullptr ? model->topology : -1;
}

// 0 for null is a count that no loaded model has, as at least one state is required.
int PhoneticModelGetNumStates(const PHONETIC_MODEL *model) {
  return model != nullptr ? model->num_states : 0;
}

// The lists are compared in file order, so the order of transitions matters. Two states with 0-0
// 0-1 1-1 are TOPOLOGY_TWO_STATE, but the same transitions written 0-1 0-0 1-1 are TOPOLOGY_OTHER.
unsigned char PhoneticModelTopologyClass(int s, int t, const int *from, const int *to) {
  static const int kFrom3[] = {0, 0, 1, 1, 2};
  static const int kTo3[] = {0, 1, 1, 2, 2};
  static const int kFrom2[] = {0, 0, 1};
  static const int kTo2[] = {0, 1, 1};
  auto same = [&](const int *f, const int *g, int n) {
    return std::memcmp(from, f, sizeof(int) * static_cast<std::size_t>(n)) == 0 &&
           std::memcmp(to, g, sizeof(int) * static_cast<std::size_t>(n)) == 0;
  };
  // The counts are compared first, which keeps memcmp from reading past the end of a shorter list.
  if (s == 3 && t == 5 && same(kFrom3, kTo3, 5)) return TOPOLOGY_THREE_STATE;
  if (s == 2 && t == 3 && same(kFrom2, kTo2, 3)) return TOPOLOGY_TWO_STATE;
  return TOPOLOGY_OTHER;
}

// Frees the two pointer tables but not the ObsDistribution objects they point to; those are not
// owned by the model.
void free_phonetic_model(PHONETIC_MODEL *model) {
  if (model == nullptr) return;
  FREE(model->name);
  FREE(model->distributions);
  FREE(model->rescoring_distributions);
  FREE(model->trans_prob);
  FREE(model->trans_from);
  FREE(model->trans_to);
  FREE(model);
}

PhoneticModelRes::PhoneticModelRes(int n) : capacity(n > 0 ? n : 0) {
  models = make_string_hash("phonetic model hash", capacity);
}

namespace {
int free_model_entry(const char *, std::intptr_t value, void *) {
  free_phonetic_model(reinterpret_cast<PHONETIC_MODEL *>(value));
  return 0;
}
}  // namespace

PhoneticModelRes::~PhoneticModelRes() {
  // The models go first, because the hash holds the pointers through which they are reached.
  map_string_hash(free_model_entry, models, nullptr);
  free_string_hash(models);
}

// The found flag decides, not the stored value. The model returned still belongs to the resource.
PHONETIC_MODEL *PhoneticModelRes::Find(const char *name) const {
  if (name == nullptr) return nullptr;
  int found = 0;
  const std::intptr_t value = get_string_hash(name, models, &found);
  return found ? reinterpret_cast<PHONETIC_MODEL *>(value) : nullptr;
}

int PhoneticModelRes::Add(const char *name, PHONETIC_MODEL *model) {
  // Ownership passes only when 1 is returned; after a 0 the caller still has to free the model. An
  // existing entry is never replaced, so pointers handed out by Find are not invalidated by a
  // later Add.
  if (name == nullptr || model == nullptr || Find(name) != nullptr) return 0;
  if (!put_string_hash(name, reinterpret_cast<std::intptr_t>(model), 1, models)) return 0;
  ++num_models;
  return 1;
}

// A name is not enough to build this resource, since its capacity comes from the inventory.
// read_phonetic_models therefore constructs it and registers it itself.
int PhoneticModelResType::Create(const char *) {
  report_nonfatal_error("PhoneticModelRes :: PhoneticModelRes", "You don't want to call this function!\n");
  return 0;
}

int InitializePhoneticModels(ResourcePoolClient *pool, PhoneticModelsSetup *setup, int already_loaded) {
  if (read_phonetic_models(pool, setup, already_loaded)) return 1;
  report_nonfatal_error("InitializePhoneticModels", "Failed reading phonetic models (%s)\n",
                        setup != nullptr && setup->models_file != nullptr ? setup->models_file : "");
  return 0;
}

int read_phonetic_models(ResourcePoolClient *pool, PhoneticModelsSetup *setup, int already_loaded) {
  if (pool == nullptr || setup == nullptr || setup->models_file == nullptr || setup->models_file[0] == '\0') return 0;
  const char *path = setup->models_file;
  report_info(kReadFunction, "reading %s\n", path);
  const std::string identifier = std::string("PHMR-") + path;
  // find_phonetic_model_res locks by this name, so a load has to come before any find with the
  // same setup.
  setup->resource_name = identifier.c_str();
  PhoneticModelRes *res = nullptr;
  // The holder works on the address of res: LockThenGet delivers the resource through it, and
  // Register takes the new one from it.
  PhoneticModelResType holder(&res);
  const int got = pool->LockThenGet(holder, identifier.c_str());
  if (got != RESOURCE_POOL_OK && got != RESOURCE_POOL_CREATE) {
    report_nonfatal_error(kReadFunction, "Couldn't LockThenGet PhoneticModelRes");
    return 0;
  }
  // Without a resource in the pool there is no flag to take over: the models are read instead.
  if (already_loaded && got == RESOURCE_POOL_OK) {
    // The earlier load may have used another setup, so the flag is copied from the resource. The
    // lock is still held here and has to be given back before returning.
    setup->all_class_zero = res->AllClassZero();
    report_info(kReadFunction, "All phonetic models have already been loaded since the inventory is old\n");
    return return_phonetic_model_res(pool, res) == RESOURCE_POOL_OK ? 1 : 0;
  }
  print_process_size_pre("reading phonetic models");
  const int n = VocabularyGetNumWords(setup->inventory);
  // The entry is locked from here on, so later failures clear this flag and run on to
  // ReturnAndUnlock instead of returning at once. Leaving early would keep the entry locked.
  bool ok = true;
  if (n < 0) {
    report_nonfatal_error(kReadFunction, "Error getting number of models in inventory.\n");
    ok = false;
  }
  // A new resource starts incomplete and skips the loop; an existing one is incomplete from the
  // first missing word. With words a, b, c and only b missing, the loop ends at b and the whole
  // file is read: a and c are counted as found, b as read, giving need = 3, found = 2, read = 1.
  bool complete = got == RESOURCE_POOL_OK;
  for (int i = 0; ok && complete && i < n; ++i) {
    char word[kVocabularyMaxWordLength];
    if (!VocabularyGetWordN(setup->inventory, i, word)) {
      report_nonfatal_error(kReadFunction, "VocabularyGetWordN");
      ok = false;
    } else if (res->Find(word) == nullptr) {
      complete = false;
    }
  }
  if (got == RESOURCE_POOL_CREATE) {
    // Registered before reading, so that a failed read still releases the entry; a later load
    // then reads what is missing.
    res = new PhoneticModelRes(n > 0 ? n : 0);
    // When registration is refused the resource still belongs to this function, so it is deleted
    // here.
    if (pool->Register(holder, identifier.c_str()) != RESOURCE_POOL_OK) {
      report_nonfatal_error(kReadFunction, "Couldn't Register PhoneticModelRes");
      delete res;
      print_process_size_post("reading phonetic models");
      return 0;
    }
  }
  Counts counts;
  if (ok && !complete) ok = read_models_file(path, res, setup, &counts) == 1;
  if (ok) {
    // When the file was not read both tallies are 0 although all n models are present, so the
    // message would otherwise report none found.
    if (counts.read == 0) counts.found = n;
    report_info(kReadFunction, "phonetic models: need = %d, found = %d, read = %d\n", n, counts.found, counts.read);
  }
  print_process_size_post("reading phonetic models");
  if (pool->ReturnAndUnlock(holder) != RESOURCE_POOL_OK) {
    report_nonfatal_error(kReadFunction, "Couldn't ReturnAndUnlock PhoneticModelRes");
    return 0;
  }
  return ok ? 1 : 0;
}

// On success the resource stays locked for the caller, who must give it back through
// return_phonetic_model_res. An answer of RESOURCE_POOL_CREATE counts as failure, because only a
// load can fill the resource.
PhoneticModelRes *find_phonetic_model_res(ResourcePoolClient *pool, PhoneticModelsSetup *setup) {
  PhoneticModelRes *res = nullptr;
  PhoneticModelResType holder(&res);
  if (pool == nullptr || setup == nullptr || pool->LockThenGet(holder, setup->resource_name.c_str()) != RESOURCE_POOL_OK) {
    report_nonfatal_error("get_phonetic_model_from_name", "Couldn't Find PhoneticModelRes");
    // An entry checked out with nothing in it stays with this client; nothing can be returned.
    return nullptr;
  }
  return res;
}

int return_phonetic_model_res(ResourcePoolClient *pool, PhoneticModelRes *res) {
  PhoneticModelResType holder(&res);
  // A fresh holder around the pointer is enough, so callers keep just the resource between find
  // and return. A null pool takes the same error path as a refusal by the pool.
  const int result = pool != nullptr ? pool->ReturnAndUnlock(holder) : RESOURCE_POOL_REFUSED;
  if (result != RESOURCE_POOL_OK)
    report_nonfatal_error("get_phonetic_model_from_name", "Couldn't ReturnAndUnlock PhoneticModelRes");
  return result;
}

// Accepts null, so the result of a failed find can be passed straight in. The model remains owned
// by the resource.
PHONETIC_MODEL *lookup_phonetic_model(const char *name, PhoneticModelRes *res) {
  return name != nullptr && res != nullptr ? res->Find(name) : nullptr;
}

namespace {
// The hash walk passes on a single pointer, so the callback and its two context values travel
// together in this struct.
struct Visit {
  PhoneticModelCallback callback;
  PhoneticModelVisit context;
};
int visit_model(const char *name, std::intptr_t value, void *argument) {
  Visit *visit = static_cast<Visit *>(argument);
  // Each call gets the address of the same context, so what a callback writes to a or b is seen by
  // the next call. That context ends with the walk and must not be kept.
  visit->callback(name, reinterpret_cast<PHONETIC_MODEL *>(value), &visit->context);
  return 0;
}
}  // namespace

int for_each_phonetic_model(PhoneticModelRes *res, PhoneticModelCallback callback, void *a, void *b) {
  // Nothing to visit is not an error: the result is 1 here as well.
  if (res == nullptr || callback == nullptr) return 1;
  Visit visit{callback, {a, b}};
  map_string_hash(visit_model, res->models, &visit);
  return 1;
}

int read_hmm(std::FILE *stream, HASH_TABLE *names, HMM *hmm, int skip) {
  bool too_long = false;
  // Cleared before the first read, so that the early returns below leave no stale pointers from an
  // earlier record in a reused HMM.
  hmm->distributions = hmm->from = hmm->to = hmm->probs = nullptr;
  if (!read_token(stream, hmm->name, kPhoneticModelMaxName, &too_long)) {
    report_nonfatal_error(kHmmFunction, "failed reading hmm name\n");
    return 0;
  }
  if (too_long) {
    report_nonfatal_error(kHmmFunction, "hmm name too long\n");
    return 0;
  }
  if (!read_int(stream, &hmm->num_states)) {
    report_nonfatal_error(kHmmFunction, "failed reading number of states\n");
    return 0;
  }
  if (!read_int(stream, &hmm->num_trans)) {
    report_nonfatal_error(kHmmFunction, "failed reading number of trans\n");
    return 0;
  }
  // Bounds the counts before they size the four allocations.
  if (!model_fits(std::string(), *hmm, kHmmFunction)) return 0;
  hmm->distributions = int_array(hmm->num_states, "HMM distribution indices");
  hmm->from = int_array(hmm->num_trans, "HMM transitions");
  hmm->to = int_array(hmm->num_trans, "HMM transitions");
  hmm->probs = int_array(hmm->num_trans, "HMM transitions");
  int at = 0;
  // The chain stops at the first list that fails, so the index left by read_ints belongs to the
  // message chosen. Each message takes that index as its one %d.
  const char *failure = nullptr;
  if (!read_ints(stream, hmm->distributions, hmm->num_states, &at))
    failure = "failed reading %dth distribution index\n";
  else if (!read_ints(stream, hmm->from, hmm->num_trans, &at))
    failure = "failed reading %dth 'from' value\n";
  else if (!read_ints(stream, hmm->to, hmm->num_trans, &at))
    failure = "failed reading %dth 'to' value\n";
  else if (!read_ints(stream, hmm->probs, hmm->num_trans, &at))
    failure = "failed reading %dth prob\n";
  if (failure != nullptr) report_nonfatal_error(kHmmFunction, failure, at);
  bool ok = failure == nullptr;
  if (ok && !read_int(stream, &hmm->output_prob)) {
    report_nonfatal_error(kHmmFunction, "failed output prob\n");
    ok = false;
  }
  if (ok) ok = transitions_fit(std::string(), *hmm, kHmmFunction);
  // With skip set the lists are still read, since the stream must pass them to reach the next
  // record, and then dropped even on success. The name, both counts and the output probability
  // remain in the struct.
  if (!ok || skip) free_hmm_arrays(hmm);
  // The stored value 1 only marks the name as present. A failed or skipped record never enters the
  // hash.
  if (ok && !skip && names != nullptr) put_string_hash(hmm->name, 1, 1, names);
  return ok ? 1 : 0;
}

// Frees the lists but not the struct itself. The pointers are nulled so that a reused or already
// released HMM holds none that dangle.
void free_hmm_arrays(HMM *hmm) {
  FREE(hmm->distributions);
  FREE(hmm->from);
  FREE(hmm->to);
  FREE(hmm->probs);
  hmm->distributions = hmm->from = hmm->to = hmm->probs = nullptr;
}

Vocabulary *ModelsReadPhoneticModelInventory(const char *path) {
  std::FILE *file = open_input_file(path);
  if (file == nullptr) {
    report_nonfatal_error(kInventoryFunction, "failed opening %s\n", path != nullptr ? path : "(null)");
    return nullptr;
  }
  char line[128];
  int n = -1;
  // The header must begin the first line here, whereas read_header takes it as two tokens that may
  // follow blank lines. n starts at -1, so a header word without a number is refused; a count of 0
  // gives an empty vocabulary.
  const bool header = std::fgets(line, sizeof line, file) != nullptr &&
                      std::strncmp(line, kHeaderWord, std::strlen(kHeaderWord)) == 0 &&
                      ScanIntC(line + std::strlen(kHeaderWord), &n) && n >= 0;
  if (!header) {
    report_nonfatal_error(kInventoryFunction, "failed reading \"PhoneticModels\"\n");
    std::fclose(file);
    return nullptr;
  }
  // A long first line was only read in part: its rest belongs to no model.
  if (std::strchr(line, '\n') == nullptr)
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file)) {
    }
  report_info(kInventoryFunction, "reading %s\n", path);
  // Sized by what is read, not by the count the file claims.
  Vocabulary *names = VocabularyCreate(n < 1000 ? n : 1000);
  if (names == nullptr) {
    report_nonfatal_error("ModelsReadPhoneticModelsInventory", "Couldn't create Vocabulary struct.\n");
    std::fclose(file);
    return nullptr;
  }
  // One struct serves all the records: each name is added to the vocabulary before the next read
  // overwrites it. Because skip is set, no lists outlive a read, and freeing the struct alone is
  // enough.
  HMM *hmm = static_cast<HMM *>(CALLOC(1, sizeof(HMM), "HMM structs"));
  bool ok = true;
  for (int i = 0; i < n && ok; ++i) {
    if (!read_hmm(file, nullptr, hmm, 1)) {
      report_nonfatal_error(kInventoryFunction, "failed reading HMM %d\n", i);
      ok = false;
    } else if (!VocabularyAddWord(names, hmm->name)) {
      report_nonfatal_error(kInventoryFunction, "Couldn't add name %s to model name list.\n", hmm->name);
      ok = false;
    }
  }
  FREE(hmm);
  std::fclose(file);
  // All or nothing: after a failure the names gathered so far are freed. On success the caller
  // owns the vocabulary.
  if (!ok) {
    VocabularyFree(names);
    return nullptr;
  }
  return names;
}

int ModelIsContextIndependent(const char *name) {
  if (name == nullptr) return 0;
  // These two names contain "-", which the search below would count as a context mark, so they
  // have to be tested first. "ax-h" gives 1, "t" gives 1, and "t[a]" gives 0.
  if (std::strcmp(name, "-") == 0 || std::strcmp(name, "ax-h") == 0) return 1;
  return std::strpbrk(name, "[]{}-") == nullptr ? 1 : 0;
}
