// The recognizer's utterance steps, its sample queue and what it forwards to the engines:
// grammars, enrollment pronunciations, interpretation and the final answers.
#include <cstring>
#include <vector>

#include "lexicon/compile/word_grammar_compile.h"
#include "lexicon/dictionary/pause_phones.h"
#include "lexicon/dictionary/vocabulary_words.h"
#include "lexicon/networks/nodes.h"
#include "lexicon/word-grammar/word_grammar_info.h"
#include "lexicon/word-grammar/word_grammar_info_list.h"
#include "nl/nl_data.h"
#include "nl/nl_interpreter.h"
#include "nl/nl_result.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/pass/pass.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

namespace {

// The functions below reach the handles of the pass (pp, gp, bt) through this table, so
// recognizer->engines must be set before the first of those calls.
const PassEngines &engines_of(const RECOGNIZER *recognizer) { return *recognizer->engines; }

// Returns a node set that the caller owns and must delete, or null for a null or empty list or a
// failed compile. The pause phones come from the grammar processor and are filtered against the
// model names of pp, so both must be set up first.
Nodes *RecognizerCompileWordGrammarIntoNodeArray(RECOGNIZER *recognizer, WordGrammarInfoList *list, const char *name) {
  constexpr const char *kFunction = "RecognizerCompileWordGrammarIntoNodeArray";
  if (list == nullptr) {
    report_nonfatal_error(kFunction, "NULL WGIL input.\n");
    return nullptr;
  }
  if (WGILGetNumItems(list) < 1) {
    report_nonfatal_error(kFunction, "Empty WGIL input.\n");
    return nullptr;
  }
  const PassEngines &e = engines_of(recognizer);
  PASS *pass = recognizer->pass;
  // The compiler takes the model names as a word set and the pause phones as plain names.
  VocabularyWords inventory(e.pp_inventory(pass->pp));
  const PausePhones *pauses = e.gp_pause_phones(pass->gp);
  // The pause word takes only the pause phones the models have: a package without, say, a click
  // model still compiles word lists.
  std::vector<const char *> pause_names;
  // A null pause list ends the loop at once and a null entry is skipped, so the compiler may get
  // zero pause names but never a null one.
  for (int i = 0; pauses != nullptr && i < pauses->count; ++i)
    if (pauses->names[i] != nullptr && inventory.SearchWord(pauses->names[i])) pause_names.push_back(pauses->names[i]);
  // The vector holds borrowed pointers, and its data() is good only while pause_names lives, which
  // covers this call.
  Nodes *compiled = CompileWordGrammarIntoNodeArray(list, &inventory, name, 0, pause_names.data(),
                                                    static_cast<int>(pause_names.size()));
  if (compiled == nullptr) report_info(kFunction, "Couldn't compile word list into node array.\n");
  return compiled;
}

// The replace flag goes to the grammar processor unchanged, and compiled stays the caller's to
// delete whether this answers 1 or 0.
int RecognizerUpdateDynamicGrammarOverAllPasses(ResourcePoolClient *pool, RECOGNIZER *recognizer, Nodes *compiled,
                                                const char *label, int replace) {
  PASS *pass = recognizer->pass;
  if (!engines_of(recognizer).gp_update_dynamic_grammar(pass->gp, pool, compiled, label, replace)) {
    report_info("RecognizerUpdateDynamicGrammarOverAllPasses", "Couldn't update dynamic grammar at label \"%s\".\n",
                label != nullptr ? label : "");
    return 0;
  }
  return 1;
}

// The pronunciations of the list's items, in item order.
std::vector<const char *> pronunciations(WordGrammarInfoList *list) {
  std::vector<const char *> prons;
  // A null list counts as zero items, so the callers below hand their engine a count of 0 rather
  // than failing.
  int count = list != nullptr ? WGILGetNumItems(list) : 0;
  for (int i = 0; i < count; ++i) prons.push_back(WGIGetPronunciation(WGILGetItem(list, i)));
  return prons;
}

}  // namespace

int RecognizerSetGrammar(RECOGNIZER *recognizer, const char *name) {
  PASS *pass = recognizer->pass;
  // A refused name returns before top_grammar is touched, so interpretation goes on with the
  // grammar that was last accepted.
  if (!engines_of(recognizer).gp_set_grammar(pass->gp, name)) return 0;
  // Kept for interpretation, which uses the grammar recognised with as its top grammar.
  char *copy = name != nullptr ? NLCopyText(name, "Recognizer Object") : nullptr;
  // The old name is released only after the copy is made, so a caller may pass
  // recognizer->top_grammar itself as the name.
  FREE(recognizer->top_grammar);
  recognizer->top_grammar = copy;
  return 1;
}

int RecognizerRawSampleQueueReset(RECOGNIZER *recognizer) {
  PASS *pass = recognizer->pass;
  if (!engines_of(recognizer).fe_reset(pass->pp)) {
    report_info("RecognizerRawSampleQueueReset", "Couldn't reset front end to start utterance state\n");
    return 0;
  }
  return 1;
}

int RecognizerRawSampleQueueAddShorts(RECOGNIZER *recognizer, const short *samples, int count) {
  PASS *pass = recognizer->pass;
  if (!engines_of(recognizer).fe_add_samples(pass->pp, samples, count)) {
    report_info("RecognizerRawSampleQueueAddShorts", "Couldn't add %d samples to front end sample queue.\n", count);
    return 0;
  }
  return 1;
}

// The counter is raised before the pass starts, so the SENTENCE line in the log already carries
// the number of the utterance that follows it.
void RecognizerStartUtterance(RECOGNIZER *recognizer) {
  int counter = RecognizerIncrementSentenceCounter(recognizer);
  report_info_text("\nSENTENCE: %d\n", counter);
  process_sentence(recognizer->pass);
}

int RecognizerProcessAvailableData(RECOGNIZER *recognizer, int budget, int *more) {
  return process_available_data(recognizer->pass, budget, more);
}

// Both end-of-data marks are set before the last processing call, so that call runs knowing no
// more samples will come. The result is filled after it, from what the pass has then processed.
int RecognizerEndUtterance(RECOGNIZER *recognizer, RecResult *result) {
  const PassEngines &e = engines_of(recognizer);
  PASS *pass = recognizer->pass;
  e.vtn_set_end_of_data(pass->pp);
  e.fe_set_end_of_data(pass->pp);
  int more = 0;
  process_available_data(pass, -1, &more);
  pass_post_sentence(pass, result, recognizer->sentence_result_list);
  return 1;
}

// Installs a word list at a label, or clears the label when the list is null or empty. With 3
// items the list is compiled and passed on with flag 1; with 0 items nothing is compiled and a
// null set goes with flag 0. These are the values of DYNAMIC_GRAMMAR_REPLACE and
// DYNAMIC_GRAMMAR_CLEAR.
int RecognizerSetWordGrammarOverAllPasses(ResourcePoolClient *pool, RECOGNIZER *recognizer,
                                          WordGrammarInfoList *list, const char *label) {
  constexpr const char *kFunction = "RecognizerSetWordGrammarOverAllPasses";
  int n = list != nullptr ? WGILGetNumItems(list) : 0;
  Nodes *compiled = nullptr;
  if (n < 1) {
    // Clearing needs a label here, because GpUpdateDynamicGrammarInternal takes a clear with a
    // null label as an order to clear all dynamic grammars.
    if (label == nullptr) {
      report_nonfatal_error(kFunction, "NULL label input for word grammar clear operation.\n");
      return VOXIRA_VALUE_NOT_ALLOWABLE;
    }
  } else {
    compiled = RecognizerCompileWordGrammarIntoNodeArray(recognizer, list, "WORD_LIST_GRAMMAR");
    if (compiled == nullptr) {
      report_info(kFunction, "Couldn't compile word list into node array for label %s.\n",
                  label != nullptr ? label : "");
      return VOXIRA_CANNOT_DO_DYNAMIC_ADD;
    }
  }
  int updated = RecognizerUpdateDynamicGrammarOverAllPasses(pool, recognizer, compiled, label, n >= 1 ? 1 : 0);
  // The grammar processor keeps what it needs of the compiled set.
  delete compiled;
  if (!updated) {
    report_info(kFunction, "Couldn't update dynamic grammar at label \"%s\".\n", label != nullptr ? label : "");
    return VOXIRA_CANNOT_DO_DYNAMIC_ADD;
  }
  return VOXIRA_OK;
}

// Answers 0 on success and 1 on failure, the reverse of RecognizerSetGrammar and the sample queue
// functions. The array passed on is a local vector of borrowed pointers that ends with this call.
int RecognizerSetConsistencyPronsGrammar(RECOGNIZER *recognizer, WordGrammarInfoList *list) {
  std::vector<const char *> prons = pronunciations(list);
  if (!engines_of(recognizer).set_consistency_prons(recognizer->pass->bt, prons.data(), static_cast<int>(prons.size()))) {
    report_info("RecognizerSetConsistencyPronsGrammar", "Couldn't set Consistency prons.\n");
    return 1;
  }
  return 0;
}

// Uses the same return convention as RecognizerSetConsistencyPronsGrammar: 0 is success. A null or
// empty list reaches the engine as a count of 0.
int RecognizerSetClashPronsGrammar(RECOGNIZER *recognizer, WordGrammarInfoList *list) {
  std::vector<const char *> prons = pronunciations(list);
  if (!engines_of(recognizer).set_clash_prons(recognizer->pass->bt, prons.data(), static_cast<int>(prons.size()))) {
    report_info("RecognizerSetClashPronsGrammar", "Couldn't set Clash prons.\n");
    return 1;
  }
  return 0;
}

// On success the caller gets the result object through *result. VOXIRA_OK alone doesn't prove
// there is one: with no grammar, no interpreter or interpretation switched off, the status is OK
// and *result is null.
int RecognizerInterpret(RECOGNIZER *recognizer, const char *sentence, const char *grammar, NLResult **result) {
  // Cleared first, so the early returns for switched-off interpretation leave no stale pointer
  // with the caller.
  if (result != nullptr) *result = nullptr;
  if (recognizer->nl_grammar == nullptr || recognizer->nl_interpreter == nullptr || recognizer->interpret == 0)
    return VOXIRA_OK;
  if (result == nullptr) return 33;
  // Three cases choose the grammar name. Null takes the name RecognizerSetGrammar stored, so after
  // setting "main" a null argument interprets with "main". The text "!NULL_PTR!" passes a real
  // null to the interpreter, which a plain null argument can't express. Other text is used as
  // given.
  const char *name = grammar;
  if (name == nullptr)
    name = recognizer->top_grammar;
  else if (std::strcmp(name, "!NULL_PTR!") == 0)
    name = nullptr;
  int status = VOXIRA_OK;
  *result = NLInitializeResult(&status);
  if (status != VOXIRA_OK) return status;
  status = NLInterpret(recognizer->nl_grammar, recognizer->nl_interpreter, sentence, name, *result);
  if (status != VOXIRA_OK) {
    // Callers return the status without taking the result.
    NLFreeResult(*result);
    *result = nullptr;
    report_nonfatal_error("RecognizerInterpret", "Couldn't interpret sentence \"%s\" with grammar \"%s\"\n",
                          sentence != nullptr ? sentence : "", name != nullptr ? name : "");
  }
  return status;
}

// The answer getters from here on hold no state: each passes its index and output pointer straight
// to the grammar processor, whose return value comes back unchanged.
int RecognizerGetNumAnswers(RECOGNIZER *recognizer) {
  return engines_of(recognizer).gp_num_answers(recognizer->pass->gp);
}

char *RecognizerGetAnswerText(RECOGNIZER *recognizer, int i) {
  return engines_of(recognizer).gp_answer_text(recognizer->pass->gp, i);
}

int RecognizerGetAnswerProb(RECOGNIZER *recognizer, int i, int *value) {
  return engines_of(recognizer).gp_answer_prob(recognizer->pass->gp, i, value);
}

int RecognizerGetAnswerConfidence(RECOGNIZER *recognizer, int i, int *value) {
  return engines_of(recognizer).gp_answer_confidence(recognizer->pass->gp, i, value);
}

int RecognizerGetAnswerNumWords(RECOGNIZER *recognizer, int i, int *count) {
  return engines_of(recognizer).gp_answer_num_words(recognizer->pass->gp, i, count);
}

int RecognizerGetAnswerWordConfidences(RECOGNIZER *recognizer, int i, int count, int *values) {
  return engines_of(recognizer).gp_answer_word_confidences(recognizer->pass->gp, i, count, values);
}

// This score and the clash score are read from bt, the handle that received the pronunciations,
// not from the grammar processor that holds the answers.
int RecognizerGetConsistencyScore(RECOGNIZER *recognizer, int *value) {
  return engines_of(recognizer).consistency_status(recognizer->pass->bt, value);
}

int RecognizerGetClashScore(RECOGNIZER *recognizer, int *value) {
  return engines_of(recognizer).clash_status(recognizer->pass->bt, value);
}
