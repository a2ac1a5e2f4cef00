#pragma once
// The per-phone analysis of pronunciation scoring, run on the scored copy of a segmentation whose
// phone segments carry per-frame phone-model scores: frame posteriors of every phone class, a
// Viterbi likelihood of each class's three-state model, the phone's posteriors and grades, their
// sums per word, and a report on the standard output.

struct PronScoring;
struct Segment;
struct SegmentData;
struct SegmentInfo;

int ScoringProcessSegments(PronScoring *scoring);
int ScoringPrepareWorkMatrices(PronScoring *scoring);
int ScoringGetPhoneObservations(PronScoring *scoring, Segment *phone, SegmentData *data);
int ScoringComputeFrameLogProb(PronScoring *scoring, Segment *phone, SegmentData *data);
int ScoringComputePhoneLikelihoods(PronScoring *scoring, Segment *phone, SegmentData *data);
int ScoringComputePhoneProbabilities(Segment *phone, SegmentData *data);
// Frees every record attached to the segmentation's segments and clears their user data.
void ScoringDetachSegmentData(SegmentInfo *segmentation);
