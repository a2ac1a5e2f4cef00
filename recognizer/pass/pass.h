#pragma once
// One decoding pass over an utterance ("pass1"). It owns the engines of decoding and calls them
// in a fixed order for every step of two frames, as soon as the front end can deliver them and
// within a caller's time budget; at the end of the utterance it turns the best path into the
// sentence result and prints the utterance summary.

#include "recognizer/pass/pass_engines.h"

class PassBacktraceHost;
struct RecResult;
class ResourcePoolClient;
struct RECOGNIZER;
struct VoxiraConfig;

class Rescore;

struct PASS {
  RECOGNIZER *recognizer;   // not owned
  ResourcePoolClient *pool;  // not owned
  PHONE_PROCESSOR *pp;
  GRAMMAR_PROCESSOR *gp;
  BACKTRACE *bt;
  PRUNING_DATA *pruning;
  char *name;          // "pass1"
  int frame_position;  // next frame to decode: -1 at creation, 1 at the sentence start
  int pruning_value;   // the beam, -1 until configured
  int reject_flag;
  int reject_weight;
  int gen_confidence;
  int segment_results;
  RecTimes *times;
  int adjust_pruning;
  int adjust_threshold[3];
  int adjust_amount[3];
  int rescore_nbest;
  const PassEngines *engines;  // the table the engines were made through
  PassBacktraceHost *bt_host;  // what the backtrace asks of the pass; owned
  Rescore *rescore;            // the rescoring pass when "rec.RescoreNBest" is on; owned
};

// The pass with its engines, or null with the status of the failing part.
PASS *PassInitialize(ResourcePoolClient *pool, RECOGNIZER *recognizer, VoxiraConfig *config, int *status);
// Frees the engines that exist and the record; null is ignored.
void PassFree(PASS *pass);

// Start of an utterance: 1, or 0 after a NON-FATAL error.
int process_sentence(PASS *pass);
// Decodes every step the front end can deliver, stopping once the budget (milliseconds, -1 for
// none) is used up; *more is 1 when it stopped for the budget. 1, or 0 when a step failed.
int process_available_data(PASS *pass, int budget, int *more);
// End of an utterance: traces the sentence into the list, confidence, posteriors, segmentation
// into answer 0 of the result, the summary. 1, or 0 when the grammar processor or the phone
// processor's end failed.
int pass_post_sentence(PASS *pass, RecResult *result, RESULT_LIST *sentence);

// Every block sent to the front end is kept for the rescoring pass, when the pass has one.
void PassKeepSamplesForRescoring(PASS *pass, const short *samples, int count);
// Null unless the pass rescores its n-best answers.
Rescore *PassGetRescore(const PASS *pass);

// Accessors for the recognizer and the parameter routing.
int PassGetFramePosition(const PASS *pass);
void PassSetFramePosition(PASS *pass, int position);
void PassSetPruning(PASS *pass, int value);
int PassGetPruning(const PASS *pass);
// Also forwarded to the phone processor.
void PassSetRejectWeight(PASS *pass, int weight);
int PassGetRejectWeight(const PASS *pass);
// Forwarded to the grammar processor.
void PassSetNumNBest(PASS *pass, int n);
int PassGetNumNBest(const PASS *pass);
int PassGetGenConfidence(const PASS *pass);
void PassSetGenConfidence(PASS *pass, int flag);
int PassGetSegmentResults(const PASS *pass);
// Where a partial-result list that the backtrace makes on the fly goes (the recognizer's).
void PassSetPartialResultListHome(PASS *pass, RESULT_LIST **home);
void PassSetSegmentResults(PASS *pass, int flag);
