#pragma once
// Confidence scoring: at a sentence end the recognised phones are laid out frame by frame in the
// rejection records, and one of four methods (the grammar processor's confidence method) turns
// them into an overall confidence and a confidence per word, 0 to 100 for all but the unmapped
// method, which gives the raw mean.

#include <cstdint>

#include "recognizer/confidence/rejection_records.h"

struct GRAMMAR_PROCESSOR;
struct RESULT_LIST;

inline constexpr const char *kConfidenceNoRejHyp = "utt_posterior_logprob_over_phone_no_rej_hyp";
inline constexpr const char *kConfidenceNoRejHypUnmapped = "utt_posterior_logprob_over_phone_no_rej_hyp_unmapped";
inline constexpr const char *kConfidencePosterior = "utt_posterior_logprob_over_phone";
inline constexpr const char *kConfidenceRank = "utt_rank_over_phone";

// 1 / (1 + e^(-x / beta)) - 0.5; 0 with a message for beta 0.
double sigmoid(double x, double beta);
// A name of the pause, click or breath models (or one containing their marks).
bool ConfidenceIsNonSpeech(const char *name);

// The class likelihood (LogProb) of a frame, -500000000 for class -1 (silently), a class or frame
// out of range (with a message).
std::int32_t RejectGetPprLikelihood(GRAMMAR_PROCESSOR *gp, int frame, int phone_class);

// Lays out the list's words and phones in the first *n records; *n becomes 1 + the last end
// frame. 0, 32 for an empty list, 1 for a word beyond the records.
int FillRejectionStructure(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, RejectionRecord *records, int *n);
// The phone-loop rejection hypothesis into records 0 to n - 1 (n cut to the frames the
// phone-posterior tables hold). 0.
int FillRejectionStructureWithRejInfo(GRAMMAR_PROCESSOR *gp, RejectionRecord *records, int *n);

// The means of the methods over records 0 to n - 1.
int CalcUttMeanPosteriorProbNoRejHyp(const RejectionRecord *records, int n, int *num_words, int *word_confidences,
                                     int step);
int CalcUttMeanPosteriorProb(const RejectionRecord *records, int n);
int CalcUttMeanRank(const RejectionRecord *records, int n);
int CalcUttMeanPosteriorProbNoRejHypSegment(const RejectionRecord *records, int first, int last, int step);

// The overall confidence; *num_words holds the capacity of word_confidences on entry and the
// number stored on return.
int ComputeConfidence(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int *num_words, int *word_confidences);
// The confidence of frames first to last: 0, or 1 with confidence 0 and a message.
int ComputeConfidenceSegment(GRAMMAR_PROCESSOR *gp, int first, int last, int *confidence);
