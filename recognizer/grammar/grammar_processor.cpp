/*
 * Builds, runs and tears down the record that the word-level search works on. Creation goes
 * through configuration, modules, search lists, the n-best table and, when asked for, confidence,
 * and a failed step stops the rest and frees what exists. Each utterance is then bracketed by
 * GpInitSentence, which borrows hypothesis storage from the pool, empties the maps and lists and
 * activates the first hypothesis, and GpEndSentence, which takes the result from the installed
 * method before giving that storage back. Between utterances a caller can choose another grammar
 * or enlarge the n-best table.
 */
#include "recognizer/grammar/grammar_processor.h"

#include <cstring>

#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/networks/constraint_bitarrays.h"
#include "lexicon/networks/node_array.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/networks/pfsg.h"
#include "lexicon/networks/symbol_table.h"
#include "recognizer/confidence/rejection_records.h"
#include "recognizer/grammar/active_hyp_list.h"
#include "recognizer/grammar/gp_hash.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/gstate_map.h"
#include "recognizer/grammar/hyp_activation.h"
#include "recognizer/grammar/node_preparation.h"
#include "recognizer/grammar/static_nodes_res.h"
#include "recognizer/nbest/nbest_grammar.h"
#include "recognizer/ngram/lllm.h"
#include "recognizer/ppr/ppr.h"
#include "utilities/config.h"
#include "utilities/memory.h"
#include "utilities/messages.h"
#include "utilities/timers.h"
#include "utilities/voxira_status.h"

namespace {

constexpr int kDynamicSymbolCapacity = 100;

// Runs one creation step inside its process-size segment.
template <class Step>
int Segment(const char *name, Step step) {
  // The closing size report is printed for a failed step too, so the pair stays balanced whatever
  // status comes back.
  print_process_size_pre(name);
  const int status = step();
  print_process_size_post(name);
  return status;
}

// Walks the whole capacity, not num_nbest, because GpChangeNumNBest can lower num_nbest while the
// table keeps its size and its old texts. Each pointer is cleared after the free, so the call at
// the next utterance or in gp_free does not free the same text twice.
void FreeNBestTexts(GRAMMAR_PROCESSOR *gp) {
  for (int i = 0; gp->nbest != nullptr && i < gp->nbest_capacity; ++i) {
    FREE(gp->nbest[i].text);
    gp->nbest[i].text = nullptr;
  }
  gp->num_nbest_held = 0;
}

// Fills the half-open range [from, to). The old contents are overwritten without being freed, so
// the range must hold only new entries, never ones that still own a text or word confidences.
void InitNBestEntries(GpNBestEntry *entries, int from, int to) {
  for (int i = from; i < to; ++i) {
    entries[i] = GpNBestEntry{};
    entries[i].final_score = kGpNoNBestScore;
    entries[i].grammar_score = kGpNoNBestScore;
  }
}

int AllocateNBestTable(GRAMMAR_PROCESSOR *gp) {
  // The table has at least one entry even when num_nbest is zero or negative; num_nbest itself
  // keeps its value, and only nbest_capacity records the real size.
  const int n = gp->num_nbest < 1 ? 1 : gp->num_nbest;
  gp->nbest = static_cast<GpNBestEntry *>(CALLOC(static_cast<std::size_t>(n), sizeof(GpNBestEntry), GRAMMAR_PROCESSOR_ACCOUNT));
  if (gp->nbest == nullptr) {
    report_nonfatal_error("GpInitialize", "Failed to allocate the N-best results array!\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  InitNBestEntries(gp->nbest, 0, n);
  gp->nbest_capacity = n;
  return VOXIRA_OK;
}

// Carries two pointers through the single void pointer of the preparation callback. It lives on
// the stack of GpInitializeModules, so it is valid only while that call runs.
struct PrepareContext {
  ResourcePoolClient *pool;
  GRAMMAR_PROCESSOR *gp;
};

// Preparation rewrites the shared records in place, so it runs before the set is shared.
int PrepareStaticNodes(StaticNodes *nodes, void *context) {
  auto *prepare = static_cast<PrepareContext *>(context);
  return GpPrepareNodesForRecognition(prepare->pool, prepare->gp, nodes);
}

}  // namespace

// Returns the finished record, or null with the reason in *status. The local result gates the
// steps: after the first failure the later ones are skipped and control falls through to the
// common clean-up at the end.
GRAMMAR_PROCESSOR *GpInitialize(ResourcePoolClient *pool, const GpPassLink *pass, VoxiraConfig *config, int *status) {
  constexpr const char *kFunction = "GpInitialize";
  print_process_size_pre("GpInitialize");
  // Zeroed memory matters: gp_free may run on a half-built record, and members not yet made must
  // read as null there.
  auto *gp = static_cast<GRAMMAR_PROCESSOR *>(CALLOC(1, sizeof(GRAMMAR_PROCESSOR), GRAMMAR_PROCESSOR_ACCOUNT));
  if (gp == nullptr) {
    report_nonfatal_error(kFunction, "Failed to allocate a GRAMMAR PROCESSOR object!\n");
    *status = VOXIRA_ALLOCATE_FAILED;
    return nullptr;
  }
  // The pass link is copied by value. Without one it stays zeroed, so the phone_backtrace and
  // reject_flag taken from it below are 0.
  if (pass != nullptr) gp->pass = *pass;
  // Defaults go in before GpInitializeConfiguration runs, so that step starts from them and they
  // cannot overwrite what it sets.
  gp->grammar_weight = 1.0f;
  gp->num_nbest = 10;
  gp->nbest_active_factor = 100;
  gp->grammar_index = -1;
  gp->lm_use_trigrams = 1;
  gp->prune_rejects = 1;
  gp->confidence_method = STRDUP(kDefaultConfidenceMethod);
  gp->phone_backtrace = gp->pass.phone_backtrace;
  gp->reject_flag = gp->pass.reject_flag;
  gp->pfsg_control = PfsgControlCreate();
  int result = VOXIRA_OK;
  if (gp->pfsg_control == nullptr) {
    report_nonfatal_error(kFunction, "Failed to initialize the pfsg control structure.\n");
    result = VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  if (result == VOXIRA_OK) {
    result = Segment("GpInitializeConfiguration", [&] { return GpInitializeConfiguration(gp, config); });
    if (result != VOXIRA_OK) report_nonfatal_error(kFunction, "Failed to initialize the Grammar Processor configuration!\n");
  }
  if (result == VOXIRA_OK) {
    result = Segment("GpInitializeModules", [&] { return GpInitializeModules(gp, pool, config); });
    if (result != VOXIRA_OK) report_nonfatal_error(kFunction, "Failed to initialize the Grammar Processor modules!\n");
  }
  if (result == VOXIRA_OK) {
    result = Segment("GpInitializeSearch", [&] { return GpInitializeSearch(gp); });
    if (result != VOXIRA_OK) report_nonfatal_error(kFunction, "Failed to initialize the Grammar Processor search!\n");
  }
  // Comes after the configuration step so that the table is sized from the num_nbest in force by
  // then, and before the confidence step so that the answers exist when it runs.
  if (result == VOXIRA_OK) result = Segment("GP: N-best", [&] { return AllocateNBestTable(gp); });
  if (result == VOXIRA_OK && gp->confidence_flag)
    result = Segment("GP: Confidence Score", [&] { return GpInitializeConfidence(gp, config); });
  print_process_size_post("GpInitialize");
  *status = result;
  if (result != VOXIRA_OK) {
    // The caller never receives a partly built processor; everything made so far is released here.
    gp_free(gp);
    return nullptr;
  }
  return gp;
}

// Loads the compiled networks, selects the first as the current grammar and creates the client's
// own dynamic nodes. It needs pfsg_control and node_array_file to be set already, and on failure
// it leaves its partial work for gp_free.
int GpInitializeModules(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, VoxiraConfig *config) {
  constexpr const char *kFunction = "GpInitializeModules";
  // Before the nodes are prepared: preparation gives every node its phone-posterior phone.
  gp->ppr = PprInitialize(pool, gp, config);
  if (gp->node_array_file == nullptr) {
    report_nonfatal_error(kFunction,
                          "No node array file was specified.\nCompilation of node arrays at recognition init time or "
                          "run time is not up to date.\nSee note in source.\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  PrepareContext prepare{pool, gp};
  // The preparation callback is handed over with the request because the node set may be shared
  // with other grammar processors, which must find it already prepared.
  gp->static_nodes = GetStaticNodes(pool, gp->node_array_file, gp->pfsg_control, PrepareStaticNodes, &prepare);
  if (gp->static_nodes == nullptr) return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  // A set read by another grammar processor of the pool filled that one's control only.
  if (gp->static_nodes->constraints != nullptr)
    PfsgAttachConstraintsToControl(gp->pfsg_control, gp->static_nodes->constraints);
  // Index, array and name describe one selection and change together; a set without arrays gives
  // -1, null and null, and GpInitSentence then fails until a grammar is chosen.
  gp->grammar_index = gp->static_nodes->num_arrays > 0 ? 0 : -1;
  gp->grammar = gp->grammar_index == 0 ? gp->static_nodes->arrays[0] : nullptr;
  gp->grammar_name = gp->grammar != nullptr ? gp->grammar->name : nullptr;
  gp->word_symbols = gp->static_nodes->word_symbols;
  gp->model_symbols = gp->static_nodes->model_symbols;
  const int labels = gp->static_nodes->labels != nullptr ? gp->static_nodes->labels->Count() : 0;
  // Dynamic nodes get symbol tables of their own, apart from the shared static ones, so a word
  // number has meaning only together with the table it came from. The label count is taken from
  // the static set, or 0 if that has no labels.
  gp->dynamic_nodes = new ("node arrays") DynamicNodes("Dynamic Nodes", labels,
                                                       make_symbol_table("word symbols", kDynamicSymbolCapacity),
                                                       make_symbol_table("model symbols", kDynamicSymbolCapacity));
  if (gp->dynamic_nodes == nullptr || !gp->dynamic_nodes->valid) {
    report_nonfatal_error(kFunction, "Failed to create dynamic nodes\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  return VOXIRA_OK;
}

// Both active lists are built over the same available list, so that one must come first. The null
// list is kept apart from the real one so that each can be walked and emptied on its own.
int GpInitializeSearch(GRAMMAR_PROCESSOR *gp) {
  constexpr const char *kFunction = "GpInitializeSearch";
  gp->available = AvailableHypListNew(kDefaultHypsPerBlock);
  if (gp->available == nullptr) {
    report_nonfatal_error(kFunction, "Couldn't create available hyp list.\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  gp->real_list = ActiveHypListNew(gp->available);
  if (gp->real_list == nullptr) {
    report_nonfatal_error(kFunction, "Failed to allocate active hyp list.\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  gp->null_list = ActiveHypListNew(gp->available);
  if (gp->null_list == nullptr) {
    report_nonfatal_error(kFunction, "Failed to allocate null active hyp list.\n");
    return VOXIRA_GRAMMAR_PROCESSOR_INIT_FAILED;
  }
  return VOXIRA_OK;
}

// Releases what the record owns and then the record itself; null is accepted. The word and model
// symbol tables are left alone because they belong to the shared static nodes.
void gp_free(GRAMMAR_PROCESSOR *gp) {
  if (gp == nullptr) return;
  FREE(gp->method_name);
  GpMethodFree(gp->method);
  FREE(gp->node_array_file);
  delete gp->dynamic_nodes;
  FREE(gp->nbest_filename);
  if (gp->nbest_file != nullptr) std::fclose(gp->nbest_file);
  delete gp->nbest_grammar;
  if (gp->nbest != nullptr) {
    FreeNBestTexts(gp);
    // The word confidence arrays outlive the utterances, since FreeNBestTexts leaves them in
    // place, so they need their own pass over the full capacity before the table goes.
    for (int i = 0; i < gp->nbest_capacity; ++i) FREE(gp->nbest[i].word_confidences);
    FREE(gp->nbest);
  }
  PauseFreePausePhones(gp->pause_phones);
  // The active lists go before the available list they were created on.
  ActiveHypListFree(gp->real_list);
  ActiveHypListFree(gp->null_list);
  AvailableHypListFree(gp->available);
  GstateToActiveMapFree(gp->map);
  PfsgControlFree(gp->pfsg_control);
  FREE(gp->confidence_method);
  FREE(gp->rejection_records);
  PprFree(static_cast<PPR *>(gp->ppr));
  gp_statistics_free(gp);
  FREE(gp->lm_file);
  FREE(gp->node_stack);
  gp_twoint_freehash(gp->unflattened_hash);
  // The control is an opaque pointer here, so it can only be released through the function stored
  // beside it.
  if (gp->atf_control != nullptr && gp->atf_control_free != nullptr) gp->atf_control_free(gp->atf_control);
  free_lllm(static_cast<LLLM_CONTROL *>(gp->lllm_control));
  FREEAndCheck(gp, sizeof(GRAMMAR_PROCESSOR), GRAMMAR_PROCESSOR_ACCOUNT);
}

// Makes the record ready for one utterance; returns 1, or 0 at the first step that fails. Storage
// comes first because activating the initial hypothesis at the end needs it, and a grammar must
// already be selected because the map is sized from it.
int GpInitSentence(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool) {
  constexpr const char *kFunction = "GpInitSentence";
  if (gp == nullptr) return 0;
  if (AvailableHypListGetLBUF(gp->available, pool) != 0) {
    report_info(kFunction, "Couldn't get a LBUF for the available list.\n");
    return 0;
  }
  if (!gp_statistics_reset(gp)) return 0;
  gp->node_stack_top = 0;
  gp_twoint_clearhash(gp->unflattened_hash);
  FreeNBestTexts(gp);
  if (!GstateToActiveMapInitSentence(gp)) {
    report_nonfatal_error(kFunction, "Couldn't initialize gstate to active map!\n");
    return 0;
  }
  // GstateToActiveMapInitSentence keeps a table that is large enough with its old entries, so it
  // has to be emptied here or lookups could return hypotheses of the previous utterance.
  GstateToActiveMapClear(gp);
  ActiveHypListEmpty(gp->real_list);
  ActiveHypListEmpty(gp->null_list);
  gp->null_pending = 0;
  // Must stay last: the lists and the map are emptied above, and a hypothesis activated earlier
  // would be lost.
  if (gp->method == nullptr || gp->method->activate_initial == nullptr || !gp->method->activate_initial(gp)) {
    report_nonfatal_error(kFunction, "Couldn't activate the initial hypothesis!\n");
    return 0;
  }
  return 1;
}

int GpEndSentence(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, HypTag *best_tag, std::int32_t *best_score) {
  constexpr const char *kFunction = "GpEndSentence";
  if (gp == nullptr) return 0;
  // The method runs while the hypotheses are still in their lists. Without an end_sentence
  // operation the result is 0, but the clean-up below is still carried out.
  int result = gp->method != nullptr && gp->method->end_sentence != nullptr
                   ? gp->method->end_sentence(gp, best_tag, best_score)
                   : 0;
  // A failed deactivation turns the result into 0 without stopping, so the second list and the
  // storage are dealt with as well.
  if (!ActiveHypDeactivateList(gp, gp->real_list)) {
    report_info(kFunction, "Couldn't deactivate real hypotheses.\n");
    result = 0;
  }
  if (!ActiveHypDeactivateList(gp, gp->null_list)) {
    report_info(kFunction, "Couldn't deactivate null hypotheses.\n");
    result = 0;
  }
  // Only after both lists are deactivated may the storage behind their hypotheses go back to the
  // pool. A failure is reported but leaves the result as it was.
  if (AvailableHypListReleaseLBUF(gp->available, pool) != 0)
    report_nonfatal_error("AvailableHypListReleaseLBUF", "Couldn't return hyp storage to resource pool.\n");
  return result;
}

// Selects the current grammar by exact name; the first match wins, and an unknown name returns 0
// with the old selection intact. The map is not resized here: that waits for the next
// GpInitSentence.
int gp_set_grammar(GRAMMAR_PROCESSOR *gp, const char *name) {
  if (gp == nullptr || gp->static_nodes == nullptr) return 0;
  StaticNodes *nodes = gp->static_nodes;
  if (name == nullptr) {
    // A null name means no preference: a grammar already selected stays, otherwise the first array
    // is taken. It returns 1 even if there is no array to take.
    if (gp->grammar == nullptr && nodes->num_arrays > 0) {
      gp->grammar_index = 0;
      gp->grammar = nodes->arrays[0];
      gp->grammar_name = gp->grammar->name;
    }
    return 1;
  }
  for (int i = 0; i < nodes->num_arrays; ++i) {
    NODE_ARRAY *array = nodes->arrays[i];
    if (array != nullptr && array->name != nullptr && std::strcmp(array->name, name) == 0) {
      gp->grammar_index = i;
      gp->grammar = array;
      gp->grammar_name = array->name;
      return 1;
    }
  }
  report_nonfatal_error("gp_set_grammar", "Grammar \"%s\" not found!\n", name);
  return 0;
}

// The table only grows. A smaller n just lowers num_nbest, and the spare entries stay allocated
// for later use.
void GpChangeNumNBest(GRAMMAR_PROCESSOR *gp, int n) {
  if (gp == nullptr) return;
  if (n > gp->nbest_capacity) {
    print_process_size_pre("GP: N-best  Extension");
    auto *grown = static_cast<GpNBestEntry *>(REALLOC(gp->nbest, sizeof(GpNBestEntry) * static_cast<std::size_t>(n),
                                                      GRAMMAR_PROCESSOR_ACCOUNT,
                                                      sizeof(GpNBestEntry) * static_cast<std::size_t>(gp->nbest_capacity)));
    if (grown == nullptr) report_fatal_error("GpChangeNumNBest", "Failed to reallocate the N-best results array!\n");
    // REALLOC keeps the old entries but does not set the added ones: going from 10 to 25
    // initialises entries 10 to 24 and leaves 0 to 9 with their texts.
    InitNBestEntries(grown, gp->nbest_capacity, n);
    std::fprintf(stderr, "Reallocating nbest memory from %d to %d size\n", gp->nbest_capacity, n);
    // The old capacity is saved before it is overwritten because the confidence step below must
    // cover only the added entries.
    const int old_capacity = gp->nbest_capacity;
    gp->nbest = grown;
    gp->nbest_capacity = n;
    // Existing rejection records show that confidence scoring is set up, so the new entries need
    // word confidence arrays like the old ones.
    if (gp->rejection_records != nullptr) GpGiveNBestWordConfidences(gp, old_capacity, n);
    print_process_size_post("GP: N-best  Extension");
  }
  gp->num_nbest = n;
}

int GpApplyFunctionToAllActiveHyps(GRAMMAR_PROCESSOR *gp, int (*function)(void *phone_processor, HYP *hyp)) {
  if (gp == nullptr || function == nullptr) return 0;
  int i = 0;
  // The next pointer is read after the function returns, so the function must not free the
  // hypothesis or relink it. Null hypotheses are not visited.
  for (HYP *hyp = gp->real_list->first; hyp != nullptr; hyp = hyp->next, ++i) {
    if (!function(gp->pass.phone_processor, hyp)) {
      report_nonfatal_error("GpApplyFunctionToAllActiveHyps", "Function failed on hypothesis %d!\n", i);
      return 0;
    }
  }
  return 1;
}

// Gives the word from whichever symbol table the node's number belongs to. The result is never
// null: a missing node, table or name is reported and yields an empty string.
const char *gp_word_name_for_node(GRAMMAR_PROCESSOR *gp, const NODE *node) {
  const char *name = nullptr;
  if (gp != nullptr && node != nullptr) {
    // Membership is tested against the current grammar only; a node outside it is looked up in the
    // dynamic table.
    const bool is_static = gp->grammar != nullptr && NaNodeIsInNodeArray(node, gp->grammar);
    const SYMBOL_TABLE *table = is_static ? gp->word_symbols
                                          : (gp->dynamic_nodes != nullptr ? gp->dynamic_nodes->word_symbols : nullptr);
    // Only word numbers above 0 are looked up; others end in the error branch below.
    if (table != nullptr && node->word > 0) name = get_symbol_name(table, node->word);
  }
  if (name == nullptr || name[0] == '\0') {
    report_nonfatal_error("gp_word_name_for_node", "Couldn't get node word name.\n");
    return "";
  }
  return name;
}
