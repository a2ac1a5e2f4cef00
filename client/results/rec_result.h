#pragma once
// What one recognition of one utterance produced: the n-best answers (text, total probability,
// overall confidence, word confidences, NL result, segmentation), the number of frames, the
// enrollment consistency and clash statuses and the Gaussian statistics of the utterance.
//
// The engine and the client fill a result only through the RRInternal operations below; hosts
// read it through the RecResult readers. The result owns every NL result, segmentation and
// statistics record it holds.

#include <cstdio>

class GaussStats;
struct NLResult;
struct SegmentInfo;

inline constexpr int kRecResultValid = 5551212;
// Room of an answer's text, its terminator included.
inline constexpr int kRRTextSize = 1024;
inline constexpr int kRRMaxResults = 8192;
inline constexpr int kRRInitialMaxWords = 50;

struct RRSingleResult {
  char result_string[kRRTextSize];
  int total_prob;
  int overall_confidence;
  int max_words;  // capacity of word_conf
  int num_words;  // confidences held
  int *word_conf;
  NLResult *nl_result;        // owned, or null
  SegmentInfo *segment_info;  // owned, or null
};

// A struct, as the public header declares it.
struct RecResult {
  int max_results;  // answer records allocated; never shrinks
  int num_results;  // 0 to kRRMaxResults, never above max_results
  int num_frames;
  int consistency_status;
  int clash_status;
  RRSingleResult *results;  // max_results records, owned
  GaussStats *gauss_stats;  // owned, or null
  int valid;                // kRecResultValid while alive
};

// A new empty result (one initialised answer record, no answers), or null.
RecResult *RecResultNew();
// 31 when not valid; else frees everything the result holds and the handle, and 0.
int RecResultDelete(RecResult *result);

// 1 when the pointer is not null and the validity word is set.
int RRIsValid(const RecResult *result);
// 31 for an invalid handle, 32 without answers, 36 for an index outside 0 to num_results - 1, else 0.
int RRCheckAnswerIndex(const RecResult *result, int answer);
// An empty answer record: no text, objects or confidences, room for 50 word confidences. 0, or 2
// when the array cannot be had.
int RRInitSingleResult(RRSingleResult *record);
// Grows the answer array to new_capacity records (never shrinks); 1, or 0 on failure.
int IncreaseMaxResults(RecResult *result, int new_capacity);

// Empties every answer (text, NL result, segmentation), deletes the statistics and sets the number
// of answers to 0; probabilities, confidences, frames and statuses keep their values. 31 or 0.
int RRInternalClear(RecResult *result);
// 31; 36 outside 0 to 8192; 1 when the answers cannot be made room for; else 0. Answers not yet
// filled read as empty ones.
int RRInternalSetNumAnswers(RecResult *result, int count);
// 31; 36 when frames is below 0.
int RRInternalSetNumFrames(RecResult *result, int frames);
int RRInternalSetConsistencyStatus(RecResult *result, int value);
int RRInternalSetClashStatus(RecResult *result, int value);
// Fills answer `answer` (growing the array in steps of 10 records): at most 1023 characters of the
// text, the probability, the confidence and the NL result, which the result owns from now on.
// 31; 36 outside 0 to 8191; 1 when growing fails.
int RRInternalSetRes(RecResult *result, int answer, const char *text, int total_prob, int overall_confidence,
                     NLResult *nl_result);
// The answer's word confidences (count values). 31, 36, 1 as above; 2 when the array cannot grow.
int RRInternalSetWordConfidence(RecResult *result, int answer, int count, const int *confidences);
// Replaces the answer's segmentation; a valid one is owned from now on, null leaves none; anything
// else is refused with 33 and leaves none.
int RRInternalSetSegmentInfo(RecResult *result, int answer, SegmentInfo *info);
// Replaces the statistics; the new record (or null) is owned from now on. 31 or 0.
int RRInternalSetGaussStats(RecResult *result, GaussStats *stats);
// The statistics through GaussStats::Print, when there are any.
void RRPrintGaussStats(const RecResult *result, std::FILE *stream);
