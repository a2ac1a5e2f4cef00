#pragma once
// Pronunciation scoring: grades how well the recognised sentence and each of its words were said,
// from the phone posteriors of the best answer's segmentation, on the scale of a classification
// tree's classes. The object keeps its own copy of the last scored segmentation, so that the
// getters describe the last scoring (also when it stopped early) until the next one.

#include "client/scoring/pron_scoring_object.h"
#include "client/scoring/scoring_tree_score.h"

struct RecResult;
struct Segment;
struct SegmentInfo;
struct VoxiraConfig;

PronScoring *ScoringInitializeFile(const char *file_name, VoxiraConfig *rec_config, int *status);
// The object owns the scoring configuration from now on (also when creation fails).
PronScoring *ScoringInitialize(VoxiraConfig *scoring_config, VoxiraConfig *rec_config, int *status);
int ScoringFree(PronScoring *scoring);
int ScorePronunciation(PronScoring *scoring, RecResult *result, SegmentInfo *segmentation);

int ScoringGetSentenceScore(PronScoring *scoring, float *value);
int ScoringGetSentencePosterior(PronScoring *scoring, float *value);
int ScoringGetNumWords(PronScoring *scoring, int *count);
int ScoringGetSentenceDuration(PronScoring *scoring, int *frames);
int ScoringGetRawWordPosterior(PronScoring *scoring, int word, float *value);
int ScoringGetWordPosterior(PronScoring *scoring, int word, float *value);
int ScoringGetRawWordScore(PronScoring *scoring, int word, float *value);
int ScoringGetSmoothedWordScore(PronScoring *scoring, int word, float *value);
int ScoringGetWordScore(PronScoring *scoring, int word, float *value);
int ScoringGetPhraseScore(PronScoring *scoring, int first_word, int last_word, float *value);
int ScoringGetWordSegment(PronScoring *scoring, int word, Segment **segment);
int ScoringGetWordStart(PronScoring *scoring, Segment *segment, int *frame);
int ScoringGetWordEnd(PronScoring *scoring, Segment *segment, int *frame);
int ScoringGetWordDuration(PronScoring *scoring, Segment *segment, int *frames);
int ScoringGetSegmentationWord(PronScoring *scoring, int segmentation_word, Segment **segment);
int ScoringGetScoredWordIndex(PronScoring *scoring, int segmentation_word, int *index);
int ScoringGetPhoneName(PronScoring *scoring, int phone_class, char *buffer, int size);

// Internal steps, exposed for tests.
void ScoringReset(PronScoring *scoring);
int ScoringReadPriorsFile(PronScoring *scoring, const char *file_name);
int ScoringRegister(PronScoring *scoring, const char *name);
bool ScoringIsPauseWord(const char *name);
int ScoringComputeWordMapping(PronScoring *scoring);
int ScoringRetrieveWordSegments(PronScoring *scoring);
int ScoringComputeSentenceAndWordPosteriors(PronScoring *scoring);
int ScoringSmoothSentenceAndWordPosteriors(PronScoring *scoring);
int ScoringComputeSentenceAndWordGrades(PronScoring *scoring);
int ScoringRescaleWordScores(PronScoring *scoring);
