#pragma once
// The grammar processor's rejection records: one per frame, laid out at each sentence end from
// the recognised phones and words, with the frame's phone-posterior normaliser stored during the
// search. Confidence scoring reads them.

#include <cstdint>

struct GRAMMAR_PROCESSOR;
struct VoxiraConfig;

inline constexpr int kNumRejectionRecords = 6000;
inline constexpr int kRejectionNameSize = 10;
inline constexpr int kHypothesisNameSize = 14;
inline constexpr int kWordConfidenceCapacity = 50;

enum RejectionStatus {
  kRejectInside = 0,
  kRejectPhoneStart = 1,
  kRejectPhoneEnd = 2,
  kRejectWordStart = 3,
  kRejectWordEnd = 4,
  kRejectPauseStart = 5,
  kRejectPauseEnd = 6,
};

struct RejectionRecord {
  std::int32_t status;
  char rejection_phone[kRejectionNameSize];
  char hypothesis_phone[kHypothesisNameSize];
  std::int32_t hypothesis_class;
  std::int32_t rejection_likelihood;
  std::int32_t hypothesis_likelihood;
  std::int32_t hypothesis_rank;
  float frame_log_prob;
  float score_per_frame;
};
static_assert(sizeof(RejectionRecord) == 52, "one record is 52 bytes");

// Bounded copy of a name into a record field (cut to the field, always terminated).
void RejectionCopyName(char *field, int size, const char *name);

// 0, or 96 with a message: the backtrace must trace phones, "rec.GenConfidence" must be 1.
int GpInitializeConfidence(GRAMMAR_PROCESSOR *gp, VoxiraConfig *config);
// Grows answer i's word-confidence array to the capacity: 1, or 0 with a message.
int GpExtend(GRAMMAR_PROCESSOR *gp, int answer, int capacity);
// Gives answers from..to-1 of the n-best table their word-confidence arrays: 1/0.
int GpGiveNBestWordConfidences(GRAMMAR_PROCESSOR *gp, int from, int to);
RejectionRecord *GpRejectionRecords(GRAMMAR_PROCESSOR *gp);
// Stores value / 1024 as the frame's log probability: 0, or 1 for a frame beyond the records.
int GpFillRejectionLogP_O(GRAMMAR_PROCESSOR *gp, int frame, std::int32_t value);
// The frame's log probability truncated toward zero: 0, or 1 with a message.
int GpGetFrameLogProb(GRAMMAR_PROCESSOR *gp, int frame, int *value);
