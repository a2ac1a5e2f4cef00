// Field getters, the n-best answers and the run-time parameters of the grammar processor.

#include <cstring>

#include "front-end/models/phonetic_models.h"
#include "lexicon/networks/node_array.h"
#include "recognizer/grammar/grammar_processor.h"
#include "utilities/memory.h"
#include "utilities/string_utils.h"
#include "utilities/voxira_status.h"

namespace {

// Answer i: from the table in n-best mode, else answer 0 of the sentence result list. False when
// there is none.
bool Answer(GRAMMAR_PROCESSOR *gp, int i, GpSentenceAnswer *answer) {
  *answer = GpSentenceAnswer{};
  // The answer was cleared before this test, so a caller that gets false holds zeros and null
  // pointers, not leftovers.
  if (gp == nullptr || i < 0) return false;
  if (gp->do_nbest) {
    // The limit is the number of answers held, not the number asked for in the configuration.
    if (i >= gp->num_nbest_held || gp->nbest == nullptr) return false;
    // The text and word confidences are handed on as pointers into the table entry, with no copy
    // made, so they are good only as long as that entry keeps them.
    const GpNBestEntry &entry = gp->nbest[i];
    *answer = GpSentenceAnswer{entry.text, entry.probability, entry.confidence, entry.num_word_confidences,
                               entry.word_confidences};
    return true;
  }
  // Without n-best there is a single answer, so an index above 0 has none, and neither has a pass
  // that installed no hook.
  if (i != 0 || gp->pass.sentence_answer == nullptr) return false;
  return gp->pass.sentence_answer(gp->pass.pass, answer) != 0;
}

}  // namespace

// Gives the printable word "NULL" instead of a null pointer when the node, its model or the
// model's name is missing. The model is kept in the node as a plain value where 0 means none,
// hence the cast.
const char *gp_model_name_for_node(const NODE *node) {
  if (node == nullptr || node->model == 0) return "NULL";
  const auto *model = reinterpret_cast<const PHONETIC_MODEL *>(node->model);
  return model->name != nullptr ? model->name : "NULL";
}

// Outside n-best mode this is 1 without asking the pass, so answer 0 may still turn out to be
// missing and GpGetNBestText(gp, 0) may return null.
int GpGetNumNBest(GRAMMAR_PROCESSOR *gp) {
  if (gp == nullptr) return 0;
  return gp->do_nbest ? gp->num_nbest_held : 1;
}

const char *GpGetNBestText(GRAMMAR_PROCESSOR *gp, int i) {
  GpSentenceAnswer answer;
  return Answer(gp, i, &answer) ? answer.text : nullptr;
}

// A result of 0 can mean a missing answer as well as a probability of 0; GpGetNBestText tells the
// two apart when answers carry a text.
int GpGetNBestProb(GRAMMAR_PROCESSOR *gp, int i) {
  GpSentenceAnswer answer;
  return Answer(gp, i, &answer) ? answer.probability : 0;
}

int GpGetNBestConfidence(GRAMMAR_PROCESSOR *gp, int i) {
  GpSentenceAnswer answer;
  // gp is tested here as well as in Answer because the flag is read first. With confidences
  // switched off the result is 0 even if the answer holds a value.
  if (gp == nullptr || !gp->confidence_flag) return 0;
  return Answer(gp, i, &answer) ? answer.confidence : 0;
}

int GpGetNBestNumWords(GRAMMAR_PROCESSOR *gp, int i) {
  GpSentenceAnswer answer;
  if (gp == nullptr || !gp->confidence_flag) return 0;
  return Answer(gp, i, &answer) ? answer.num_words : 0;
}

int GpGetNBestWordConfidences(GRAMMAR_PROCESSOR *gp, int i, int n, int *confidences) {
  GpSentenceAnswer answer;
  if (gp == nullptr || !gp->confidence_flag || confidences == nullptr || !Answer(gp, i, &answer)) return 0;
  // The smaller of the two lengths bounds the copy: room for 5 and 3 words copies 3, room for 2
  // copies 2. A negative n copies nothing and returns 0.
  const int count = n < answer.num_words ? n : answer.num_words;
  for (int k = 0; k < count; ++k) confidences[k] = answer.word_confidences[k];
  return count > 0 ? count : 0;
}

float GpGetGrammarWeight(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? gp->grammar_weight : 0.0f; }
// -1 marks a missing processor, since 0 could be taken for a real index.
int GpGetGrammarIndex(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? gp->grammar_index : -1; }
const char *GpGetGrammarName(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? gp->grammar_name : nullptr; }
NODE *GpGetNodes(GRAMMAR_PROCESSOR *gp) {
  return gp != nullptr && gp->grammar != nullptr ? gp->grammar->nodes : nullptr;
}
GpNodeStackEntry *GpGetNodeStack(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? gp->node_stack : nullptr; }
PausePhones *GpGetPausePhones(GRAMMAR_PROCESSOR *gp) { return gp != nullptr ? gp->pause_phones : nullptr; }

// Defines a setter and a getter for one field, both refusing a null processor. The getter accepts
// a null value pointer and then only reports the status. The field must be assignable from Type,
// and the macro is undefined after its last use.
#define GP_PARAMETER_PAIR(Set, Get, Type, field)            \
  int Set(GRAMMAR_PROCESSOR *gp, Type value) {              \
    if (gp == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;  \
    gp->field = value;                                      \
    return VOXIRA_OK;                                       \
  }                                                         \
  int Get(GRAMMAR_PROCESSOR *gp, Type *value) {             \
    if (gp == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;  \
    if (value != nullptr) *value = gp->field;               \
    return VOXIRA_OK;                                       \
  }

GP_PARAMETER_PAIR(GpSetWordTransitionWeight, GpGetWordTransitionWeight, int, wtw)
GP_PARAMETER_PAIR(GpSetPruneRejects, GpGetPruneRejects, int, prune_rejects)
GP_PARAMETER_PAIR(GpSetUseOnlyFinalHyps, GpGetUseOnlyFinalHyps, int, use_only_final)
GP_PARAMETER_PAIR(GpSetGrammarWeight, GpGetGrammarWeightParameter, float, grammar_weight)

#undef GP_PARAMETER_PAIR

int GpSetConfidenceMethod(GRAMMAR_PROCESSOR *gp, const char *method) {
  if (gp == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  FREE(gp->confidence_method);
  // The processor keeps its own copy, and a null method is stored as an empty string.
  gp->confidence_method = STRDUP(method != nullptr ? method : "");
  return VOXIRA_OK;
}

int GpGetConfidenceMethod(GRAMMAR_PROCESSOR *gp, char *buffer, int size) {
  if (gp == nullptr) return VOXIRA_IRRELEVANT_PARAMETER;
  const char *method = gp->confidence_method != nullptr ? gp->confidence_method : "";
  if (buffer == nullptr || size <= 0) return VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
  // strncpy writes no terminator when the text fills its limit, so the last byte is set by hand.
  // With size 4, "abcdef" becomes "abc" and the status says the buffer is too small; "abc" fits
  // exactly and gives VOXIRA_OK.
  std::strncpy(buffer, method, static_cast<std::size_t>(size) - 1);
  buffer[size - 1] = '\0';
  // A method that does not fit is cut, as the configuration getters cut theirs.
  return std::strlen(method) < static_cast<std::size_t>(size) ? VOXIRA_OK : VOXIRA_OUTPUT_BUFFER_TOO_SMALL;
}
