#pragma once
// A traced sentence as a segmentation a host can read: one segment per result-list entry, in list
// order, words over phones over states.

struct GRAMMAR_PROCESSOR;
struct RESULT_LIST;
struct SegmentInfo;

// Segment flag of a pass whose phone segments carry their phone-posterior elements.
inline constexpr int kSegmentPhonePosteriors = 2;

// A complete segmentation of the list with its confidence and word confidences, or null with a
// message. The confidence flag is not used. The phone-posterior elements of phone segments
// (segment flag kSegmentPhonePosteriors) come from the grammar processor's phone-posterior data,
// which no grammar processor holds yet: such segments are made without elements.
SegmentInfo *ResultListToSegmentation(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int confidence_flag, int segment_flags);
