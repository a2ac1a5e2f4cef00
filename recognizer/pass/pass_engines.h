#pragma once
// The operations a decoding pass calls on the engines it owns: the phone processor, the grammar
// processor, the backtrace, the pruning data, the timing record and the result lists. The pass
// reaches them only through this table (once per step or per sentence, never per hypothesis), so
// the engines stay apart from the pass and tests can put a recording table in their place.
//
// The engine types are opaque here. Each slot names the engine function it stands for.

#include "recognizer/parameters/parameter_ops.h"

struct BACKTRACE;
struct BacktraceTag;
struct NODE;
class BacktraceHost;
struct GRAMMAR_PROCESSOR;
struct PASS;
struct PHONE_PROCESSOR;
struct PRUNING_DATA;
struct RESULT_LIST;
struct RecTimes;
struct VoxiraConfig;
class Nodes;
struct RecResult;
class ResourcePoolClient;
class Vocabulary;
struct PausePhones;
struct SegmentInfo;

struct PassEngines {
  // ---- Creation and release. A creation returns null (with its status) when the engine
  // cannot be made; the pass then reports that engine's failure.
  RecTimes *(*times_new)(int *status);  // RecTimesNew
  void (*times_free)(RecTimes *times);  // RecTimesFree
  BACKTRACE *(*backtrace_initialize)(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config);  // backtrace_initialize
  int (*backtrace_free)(BACKTRACE *bt);                                                            // backtrace_free
  PRUNING_DATA *(*pruning_new)(int *status);                                                       // PruningDataNew
  void (*pruning_free)(PRUNING_DATA *pruning);                                                     // PruningDataFree
  PHONE_PROCESSOR *(*pp_initialize)(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config, int *status);  // PpInitialize
  void (*pp_free)(PHONE_PROCESSOR *pp);  // PpFree
  GRAMMAR_PROCESSOR *(*gp_initialize)(ResourcePoolClient *pool, PASS *pass, VoxiraConfig *config, int *status);  // GpInitialize
  void (*gp_free)(GRAMMAR_PROCESSOR *gp);                // gp_free
  int (*gp_nbest_flag)(GRAMMAR_PROCESSOR *gp);           // the grammar processor's "rec.DoNBest" flag
  void (*backtrace_set_nbest)(BACKTRACE *bt, int flag);  // backtrace_set_nbest
  void (*backtrace_set_host)(BACKTRACE *bt, BacktraceHost *host);            // backtrace_set_host
  const char *(*gp_word_name_for_node)(GRAMMAR_PROCESSOR *gp, const NODE *node);  // gp_word_name_for_node
  RESULT_LIST *(*result_list_new)();                     // ResultListNew
  int (*result_list_free)(RESULT_LIST *list);            // ResultListFree
  // A period below 0 removes the list.
  int (*result_list_set_partial)(BACKTRACE *bt, RESULT_LIST *list, int period);  // ResultListSetPartial

  // ---- The front end behind the phone processor's observation object.
  int (*fe_reset)(PHONE_PROCESSOR *pp);                                        // FrontEnd::reset
  int (*fe_add_samples)(PHONE_PROCESSOR *pp, const short *samples, int count);  // FrontEnd::add_samples
  void (*fe_set_end_of_data)(PHONE_PROCESSOR *pp);                             // FrontEnd::set_end_of_data
  // Marks the end of data in the vocal tract normalisation's look-ahead when it is active.
  void (*vtn_set_end_of_data)(PHONE_PROCESSOR *pp);  // VTNSetLookAheadEndOfData
  // 1 when frame t can be decoded (with vocal tract normalisation: every warp scale scored at t
  // and the best one installed); see PassObsFrameDataAvailable.
  int (*frame_data_available)(PHONE_PROCESSOR *pp, int t);

  // ---- Sentence start.
  int (*pruning_init_sentence)(PRUNING_DATA *pruning, int beam, int adjust, int threshold1, int amount1,
                               int threshold2, int amount2, int threshold3, int amount3);  // pruning_init_sentence
  int (*gp_init_sentence)(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool);             // GpInitSentence
  int (*pp_init_sentence)(PHONE_PROCESSOR *pp);                                        // PpInitSentence
  int (*backtrace_init_sentence)(BACKTRACE *bt);                                       // backtrace_init_sentence
  int (*gp_set_grammar)(GRAMMAR_PROCESSOR *gp, const char *name);                      // gp_set_grammar

  // ---- One step of two frames.
  void (*times_start_utterance)(RecTimes *times);  // RecTimesStartUtterance
  void (*times_mark)(RecTimes *times);             // RecTimesMark
  void (*times_add_pp_time)(RecTimes *times);      // RecTimesAddPpTime
  void (*times_add_gp_time)(RecTimes *times);      // RecTimesAddGpTime
  void (*pruning_update)(PRUNING_DATA *pruning);   // PruningUpdate
  BacktraceTag *(*pruning_best_tag)(PRUNING_DATA *pruning);  // the best tag getter
  int (*gp_init_frame)(GRAMMAR_PROCESSOR *gp, int t);       // gp_init_frame
  int (*pp_init_frame)(PHONE_PROCESSOR *pp, int t);         // pp_init_frame
  int (*backtrace_init_frame)(BACKTRACE *bt, int t);        // backtrace_init_frame
  int (*pp_process_frame)(PHONE_PROCESSOR *pp, int t);      // pp_process_frame
  int (*gp_process_frame)(GRAMMAR_PROCESSOR *gp, int t);    // gp_process_frame
  int (*pp_end_frame)(PHONE_PROCESSOR *pp, int t);          // pp_end_frame
  int (*gp_end_frame)(GRAMMAR_PROCESSOR *gp);               // gp_end_frame
  // Also generates the partial result when one is due; changed 1 when it did.
  int (*backtrace_end_frame)(BACKTRACE *bt, int t, BacktraceTag *best, int *changed);  // backtrace_end_frame

  // ---- Result lists (the sentence's and the partial one).
  const char *(*result_list_answer)(RESULT_LIST *list);                 // the answer string
  int (*result_list_total_prob)(RESULT_LIST *list);                     // the total score getter
  void (*result_list_set_total_prob)(RESULT_LIST *list, int score);     // the total score setter
  int (*result_list_confidence)(RESULT_LIST *list);                     // the confidence getter
  void (*result_list_set_confidence)(RESULT_LIST *list, int value);     // the confidence setter
  // Up to capacity values copied out; the number copied.
  int (*result_list_get_word_confidences)(RESULT_LIST *list, int capacity, int *values);
  int (*result_list_set_word_confidences)(RESULT_LIST *list, int count, const int *values);

  // ---- Sentence end.
  int (*gp_end_sentence)(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, BacktraceTag **best,
                         int *score);                                                  // GpEndSentence
  int (*backtrace_end_sentence)(BACKTRACE *bt, BacktraceTag *final_tag, RESULT_LIST *list);  // backtrace_end_sentence
  // Returns the overall confidence; *words holds the capacity on entry and the count on return.
  int (*compute_confidence)(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int *words, int *confidences);  // ComputeConfidence
  int (*fill_posteriors)(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int confidence_flag);  // FillResultListWithPosteriors
  void (*backtrace_dump)(BACKTRACE *bt, RESULT_LIST *list);                              // backtrace_dump
  SegmentInfo *(*result_list_to_segmentation)(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int confidence_flag,
                                              int segment_flags);  // ResultListToSegmentation
  void (*gp_release_ppr_scratch)(GRAMMAR_PROCESSOR *gp);           // GpReleasePprScratch
  void (*times_end_utterance)(RecTimes *times);                    // RecTimesEndUtterance
  void (*times_accumulate)(RecTimes *times, int frames);           // RecTimesAccumulate
  void (*times_print_current)(RecTimes *times, int frames);        // RecTimesPrintCurrent
  void (*times_print_total)(RecTimes *times);                      // RecTimesPrintTotal
  // The words of the list, pauses skipped, into the buffer.
  char *(*convert_results_to_string)(BACKTRACE *bt, RESULT_LIST *list, char *buffer, int size);  // convert_results_to_string
  void (*gp_print_statistics)(GRAMMAR_PROCESSOR *gp);                       // GpPrintStatistics
  int (*pp_end_sentence)(PHONE_PROCESSOR *pp, RecResult *result);           // pp_end_sentence

  // ---- The grammar processor's final answers (with n-best off, answer 0 from the sentence list).
  int (*gp_num_answers)(GRAMMAR_PROCESSOR *gp);                                         // GpGetNumNBest
  // The answer's own text, which the caller may empty in place; null when there is none.
  char *(*gp_answer_text)(GRAMMAR_PROCESSOR *gp, int i);                                // GpGetNBestText
  int (*gp_answer_prob)(GRAMMAR_PROCESSOR *gp, int i, int *value);                      // GpGetNBestProb
  int (*gp_answer_confidence)(GRAMMAR_PROCESSOR *gp, int i, int *value);                // GpGetNBestConfidence
  int (*gp_answer_num_words)(GRAMMAR_PROCESSOR *gp, int i, int *count);                 // GpGetNBestNumWords
  int (*gp_answer_word_confidences)(GRAMMAR_PROCESSOR *gp, int i, int count, int *values);  // GpGetNBestWordConfidences
  void (*gp_change_num_nbest)(GRAMMAR_PROCESSOR *gp, int n);                            // GpChangeNumNBest

  // ---- Enrollment tests of the backtrace: 1 with the value, or 0 when not available.
  int (*consistency_status)(BACKTRACE *bt, int *value);                              // the consistency status
  int (*clash_status)(BACKTRACE *bt, int *value);                                    // the clash status
  int (*set_consistency_prons)(BACKTRACE *bt, const char *const *prons, int count);  // SetConsistencyProns
  int (*set_clash_prons)(BACKTRACE *bt, const char *const *prons, int count);        // SetClashProns

  // ---- Dynamic grammars.
  Vocabulary *(*pp_inventory)(PHONE_PROCESSOR *pp);           // the phone processor's model inventory
  PausePhones *(*gp_pause_phones)(GRAMMAR_PROCESSOR *gp);     // GpGetPausePhones
  int (*gp_update_dynamic_grammar)(GRAMMAR_PROCESSOR *gp, ResourcePoolClient *pool, Nodes *compiled,
                                   const char *label, int replace);  // GpUpdateDynamicGrammar
  void (*pp_set_reject_weight)(PHONE_PROCESSOR *pp, int weight);   // the reject-weight setter
  // The phone processor hands its frame scores to the backtrace's enrollment tests while on.
  void (*pp_record_frame_scores)(PHONE_PROCESSOR *pp, BACKTRACE *bt, int on);  // the frame-score hook setter

  // ---- Run-time parameters, after the table checks.
  ParameterOps<GRAMMAR_PROCESSOR> gp_parameters;  // GpSetIntParameter and its twins
  ParameterOps<BACKTRACE> bt_parameters;          // BacktraceSetIntParameter and its twins
  int *(*bt_enrollment_setting)(BACKTRACE *bt, const char *name);  // BacktraceEnrollmentSetting
  // 1 with the sampling rate of the phone processor's front end; 0, reported as "No FrontEnd in
  // OBS_PRMS", when it has none. A null slot stands for a phone processor without a front end.
  int (*pp_sampling_rate)(PHONE_PROCESSOR *pp, int *rate);
};

// The engines of the library: the backtrace and the result lists; the timing record, pruning
// data, phone processor and grammar processor are not built yet and fail their creation.
const PassEngines *PassEnginesDefault();
// The table that passes created from now on use; null puts the library's own back. For tests.
void PassInstallEngines(const PassEngines *engines);
// The library's own table, complete with the engines above the pass's layer; installed once by
// the recognizer before its first pass. Until then the library's own is PassEnginesDefault().
void PassSetLibraryEngines(const PassEngines *engines);
const PassEngines *PassCurrentEngines();
