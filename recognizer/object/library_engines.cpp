/*
 * Adapts the timing, pruning, phone and grammar modules to the function table through which a pass
 * drives them. make_library copies the pass's default table and overwrites entries in the copy,
 * and LibraryEngines builds that copy once and hands out its address. The phone processor must be
 * made before the grammar processor if the two are to be linked, because gp_initialize reads it
 * from the pass. Small wrappers stand where signatures differ or where a missing processor or
 * front end has to give a neutral answer.
 */
#include "recognizer/object/library_engines.h"

#include "front-end/features/front_end.h"
#include "front-end/record/asdf.h"
#include "front-end/record/vtn.h"
#include "front-end/scoring/obs.h"
#include "recognizer/backtrace/backtrace.h"
#include "recognizer/backtrace/enrollment.h"
#include "recognizer/confidence/confidence.h"
#include "recognizer/confidence/gp_posterior_source.h"
#include "recognizer/core/recognizer.h"
#include "recognizer/grammar/dynamic_grammar_update.h"
#include "recognizer/grammar/gp_method.h"
#include "recognizer/grammar/gp_pass_link.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/grammar/gp_statistics.h"
#include "recognizer/grammar/grammar_processor.h"
#include "recognizer/pass/frame_data.h"
#include "recognizer/pass/pass.h"
#include "recognizer/pass/pass_engines.h"
#include "recognizer/phone/phone_processor.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/pruning/pruning_data.h"
#include "recognizer/rescore/rescore.h"
#include "recognizer/results/result_list.h"
#include "recognizer/results/result_posteriors.h"
#include "recognizer/search/after_the_fact.h"
#include "recognizer/search/frame_step.h"
#include "recognizer/search/method_fast.h"
#include "recognizer/search/method_nbest.h"
#include "recognizer/search/method_standard.h"
#include "recognizer/search/method_unflattened.h"
#include "recognizer/timing/rec_times.h"

namespace {

// Gathers what the phone processor needs from the pass into a link record, so that PpInitialize
// gets plain values and pointers. The backtrace and pruning data are read from the pass here, so
// they must already be set on it; a missing backtrace simply turns state tracing off.
PHONE_PROCESSOR *pp_initialize(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config, int *status) {
  PpPassLink link;
  link.pass = pass;
  link.backtrace = pass->bt;
  link.pruning = pass->pruning;
  link.backtrace_states = pass->bt != nullptr ? backtrace_tracing_states(pass->bt) : 0;
  link.reject_flag = pass->reject_flag;
  link.reject_weight = pass->reject_weight;
  // Without a recognizer, skip_margin keeps the value that PpPassLink starts with.
  if (pass->recognizer != nullptr) link.skip_margin = RecognizerGetSkipObsFrames(pass->recognizer);
  link.rescoring_obs = RescoreGetObs(PassGetRescore(pass));
  // Derived from the pointer just fetched, so the flag and the pointer cannot disagree.
  link.has_rescoring = link.rescoring_obs != nullptr ? 1 : 0;
  return PpInitialize(pool, &link, config, status);
}

// Given to the grammar processor as a callback, hence the untyped pass. The tag is asked for at
// call time, so it comes from the backtrace the pass holds then; without one it is null.
HypTag initial_tag(void *pass) {
  BACKTRACE *bt = static_cast<PASS *>(pass)->bt;
  return bt != nullptr ? get_backtrace_initial_tag(bt) : nullptr;
}

// Answer 0 of an utterance without n-best answers: the recognizer's sentence list.
int sentence_answer(void *pass, GpSentenceAnswer *answer) {
  const PASS *p = static_cast<PASS *>(pass);
  RESULT_LIST *list = p->recognizer != nullptr ? RecognizerGetSentenceResultList(p->recognizer) : nullptr;
  // Returning 0 leaves the answer untouched, so the caller may read its fields only after a 1.
  if (list == nullptr || !ResultListIsValid(list)) return 0;
  answer->text = ResultListGetAnswerString(list);
  answer->probability = ResultListGetTotalScore(list);
  answer->confidence = ResultListGetConfidence(list);
  answer->num_words = list->num_word_confidences;
  // The array is shared with the list, not copied, so it is good only as long as the list keeps
  // it. Its length is the num_words set just above.
  answer->word_confidences = list->word_confidences;
  return 1;
}

// Counterpart of pp_initialize, run after it: the phone processor, backtrace and pruning data are
// all taken from the pass as it stands. The two callbacks let the grammar processor reach the
// pass's initial tag and sentence list through the untyped pass pointer.
GRAMMAR_PROCESSOR *gp_initialize(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config, int *status) {
  GpPassLink link;
  link.pass = pass;
  link.reject_flag = pass->reject_flag;
  link.phone_backtrace = pass->bt != nullptr ? backtrace_tracing_phones(pass->bt) : 0;
  link.backtrace_states = pass->bt != nullptr ? backtrace_tracing_states(pass->bt) : 0;
  link.phone_processor = pass->pp;
  link.backtrace = pass->bt;
  link.pruning = pass->pruning;
  link.rescore = PassGetRescore(pass);
  // Borrowed from the models' own string, so it must not be used after the models are gone; null
  // when there is no phone processor or it has no models.
  link.phonetic_models_resource =
      pass->pp != nullptr && pass->pp->models != nullptr ? pass->pp->models->resource_name.c_str() : nullptr;
  link.initial_tag = initial_tag;
  link.sentence_answer = sentence_answer;
  GRAMMAR_PROCESSOR *gp = GpInitialize(pool, &link, config, status);
  // The phone processor was made first and could not be told of its partner then, so the back link
  // is set here, and only if both exist.
  if (gp != nullptr && pass->pp != nullptr) PpSetGrammarProcessor(pass->pp, gp);
  return gp;
}

// The front-end wrappers below go through this one test, so a pass without a phone processor needs
// no check of its own.
FrontEnd *front_end_of(PHONE_PROCESSOR *pp) { return pp != nullptr ? PpGetFrontEnd(pp) : nullptr; }

int fe_reset(PHONE_PROCESSOR *pp) {
  FrontEnd *fe = front_end_of(pp);
  // A missing front end gives 0 here and in fe_add_samples, and does nothing in the two
  // end-of-data calls.
  return fe != nullptr ? fe->reset() : 0;
}
int fe_add_samples(PHONE_PROCESSOR *pp, const short *samples, int count) {
  FrontEnd *fe = front_end_of(pp);
  return fe != nullptr ? fe->add_samples(count, samples) : 0;
}
void fe_set_end_of_data(PHONE_PROCESSOR *pp) {
  if (FrontEnd *fe = front_end_of(pp)) fe->set_end_of_data();
}
// Only a record-based front end with vocal tract normalisation has a look-ahead to end.
void vtn_set_end_of_data(PHONE_PROCESSOR *pp) {
  FrontEnd *fe = front_end_of(pp);
  ASDF *record = fe != nullptr ? fe->get_asdf() : nullptr;
  if (record != nullptr && record->vtn != nullptr) VTNSetLookAheadEndOfData(record);
}
int frame_data_available(PHONE_PROCESSOR *pp, int t) {
  Obs *obs = pp != nullptr ? PpGetObs(pp) : nullptr;
  // Availability is asked of the observation's scorer for frame t; with no observation no frame
  // counts as available.
  return obs != nullptr ? PassObsFrameDataAvailable(obs->scorer, t) : 0;
}

// The cast only drops const to suit the table's signature; the text is not copied here.
char *gp_answer_text(GRAMMAR_PROCESSOR *gp, int i) { return const_cast<char *>(GpGetNBestText(gp, i)); }
// This and the next two turn a returned value into an output argument. The 1 is unconditional, and
// the index is passed on as it came, so callers should stay below gp_num_answers.
int gp_answer_prob(GRAMMAR_PROCESSOR *gp, int i, int *value) {
  *value = GpGetNBestProb(gp, i);
  return 1;
}
int gp_answer_confidence(GRAMMAR_PROCESSOR *gp, int i, int *value) {
  *value = GpGetNBestConfidence(gp, i);
  return 1;
}
int gp_answer_num_words(GRAMMAR_PROCESSOR *gp, int i, int *count) {
  *count = GpGetNBestNumWords(gp, i);
  return 1;
}

PassEngines make_library() {
  // The search methods the library has; registered here too, since a static link keeps no
  // object file for its registration alone.
  GpSetMethodInstaller("fast", GpInitializeMethodFast);
  GpSetMethodInstaller("after-the-fact", GpInitializeMethodAtf);
  GpSetMethodInstaller("standard", GpInitializeMethodStandard);
  GpSetMethodInstaller("n-best", GpInitializeMethodNBest);
  GpSetMethodInstaller("unflattened", GpInitializeMethodUnflattened);
  // A copy, so the pass's default table stays as it was. Entries not assigned below keep the
  // pass's own functions.
  PassEngines e = *PassEnginesDefault();
  e.times_new = RecTimesNew;
  e.times_free = RecTimesFree;
  e.pruning_new = PruningDataNew;
  e.pruning_free = PruningDataFree;
  e.pp_initialize = pp_initialize;
  e.pp_free = PpFree;
  e.gp_initialize = gp_initialize;
  e.gp_free = gp_free;
  e.fe_reset = fe_reset;
  e.fe_add_samples = fe_add_samples;
  e.fe_set_end_of_data = fe_set_end_of_data;
  e.vtn_set_end_of_data = vtn_set_end_of_data;
  e.frame_data_available = frame_data_available;
  e.pruning_init_sentence = pruning_init_sentence;
  e.gp_init_sentence = GpInitSentence;
  e.pp_init_sentence = PpInitSentence;
  e.gp_set_grammar = gp_set_grammar;
  e.times_start_utterance = RecTimesStartUtterance;
  e.times_mark = RecTimesMark;
  e.times_add_pp_time = RecTimesAddPpTime;
  e.times_add_gp_time = RecTimesAddGpTime;
  e.pruning_update = PruningUpdate;
  e.pruning_best_tag = [](PRUNING_DATA *pruning) { return static_cast<BacktraceTag *>(PruningGetBestTag(pruning)); };
  e.gp_init_frame = gp_init_frame;
  e.pp_init_frame = pp_init_frame;
  e.pp_process_frame = pp_process_frame;
  e.gp_process_frame = gp_process_frame;
  e.pp_end_frame = pp_end_frame;
  e.gp_end_frame = gp_end_frame;
  // The locals bridge the differing pointer and integer types. They start as null and 0 and are
  // copied out whatever the status, so the caller's variables are overwritten on failure too.
  e.gp_end_sentence = [](GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, BacktraceTag **best, int *score) {
    HypTag tag = nullptr;
    std::int32_t value = 0;
    const int ok = GpEndSentence(gp, pool, &tag, &value);
    *best = static_cast<BacktraceTag *>(tag);
    *score = value;
    return ok;
  };
  e.times_end_utterance = RecTimesEndUtterance;
  e.times_accumulate = RecTimesAccumulate;
  e.times_print_current = RecTimesPrintCurrent;
  e.times_print_total = RecTimesPrintTotal;
  e.gp_num_answers = GpGetNumNBest;
  e.gp_answer_text = gp_answer_text;
  e.gp_answer_prob = gp_answer_prob;
  e.gp_answer_confidence = gp_answer_confidence;
  e.gp_answer_num_words = gp_answer_num_words;
  e.gp_answer_word_confidences = GpGetNBestWordConfidences;
  e.gp_change_num_nbest = GpChangeNumNBest;
  e.gp_word_name_for_node = gp_word_name_for_node;
  e.pp_inventory = PpGetInventory;
  e.gp_pause_phones = GpGetPausePhones;
  e.pp_set_reject_weight = PpSetRejectWeight;
  // Switches the enrollment hook on or off. The inner lambda captures nothing, as it must to
  // become a plain function pointer, so the backtrace travels as the context. Switching off clears
  // both fields, which leaves no pointer to a backtrace that may be freed later.
  e.pp_record_frame_scores = [](PHONE_PROCESSOR *pp, BACKTRACE *bt, int on) {
    pp->frame_score_hook = on ? [](void *context, const char *word, std::int32_t s1, int t, std::int32_t s0,
                                   int previous) {
      EnrollmentFrameScores(static_cast<BACKTRACE *>(context), word, s1, t, s0, previous);
    } : static_cast<PpFrameScoreHook>(nullptr);
    pp->frame_score_context = on ? bt : nullptr;
  };
  e.pp_end_sentence = pp_end_sentence;
  e.gp_nbest_flag = [](GRAMMAR_PROCESSOR *gp) { return gp->do_nbest; };
  e.gp_print_statistics = GpPrintStatistics;
  // Only reorders the arguments: the table puts the grammar processor first, the function wants
  // the pool first.
  e.gp_update_dynamic_grammar = [](GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, Nodes *compiled,
                                   const char *label, int replace) {
    return GpUpdateDynamicGrammar(pool, gp, compiled, label, replace);
  };
  e.compute_confidence = ComputeConfidence;
  e.fill_posteriors = [](GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int confidence_flag) {
    const GpPosteriorSource source(gp);
    // The posterior source is handed over only if the caller asks for confidence and the grammar
    // processor has its confidence flag on; otherwise the list is filled with a null source. The
    // source lives on this stack frame and is valid only during the call.
    return FillResultListWithPosteriors(confidence_flag && gp != nullptr && gp->confidence_flag ? &source : nullptr, list,
                                        confidence_flag);
  };
  e.gp_release_ppr_scratch = [](GRAMMAR_PROCESSOR *gp) {
    if (gp != nullptr) PprFreeResource(static_cast<PPR *>(gp->ppr));
  };
  return e;
}

}  // namespace

// Made at the first call: the pass's own table, which it copies, is another file's static.
const PassEngines *LibraryEngines() {
  // A function-local static is initialised once even when several threads arrive together, and
  // later calls return the same address.
  static const PassEngines library = make_library();
  return &library;
}
