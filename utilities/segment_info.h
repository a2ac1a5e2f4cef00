#pragma once
// The word segmentation of one answer: for each word its name and its first and end frame,
// counted in front-end frame advances from the start of the utterance. Pauses are word segments
// whose name says so ("-pau..."); readers tell them apart by the name.
//
// This holds only what the signal-quality analysis reads; the recognition result fills it. Its
// reader functions answer with statuses, so that a missing or damaged segmentation is a failure
// the caller reports rather than a crash.

#include <memory>
#include <string>
#include <vector>

constexpr int SEGMENT_VALID = 120263;
constexpr int SEGMENT_INFO_VALID = 120264;

struct Segment {
  Segment(const char *segment_name, int start, int end);

  std::string name;
  int start_frame;
  int end_frame;
  int valid;  // SEGMENT_VALID while usable
};

struct SegmentInfo {
  SegmentInfo();
  // Appends a word segment (a null name counts as empty). Segments handed out earlier stay valid.
  void AddWord(const char *name, int start_frame, int end_frame);

  std::vector<std::unique_ptr<Segment>> words;
  int valid;  // SEGMENT_INFO_VALID while usable
};

// 0 and the number of word segments; 1 with the count 0 when the segmentation is missing or not
// valid, or holds no words.
int SegmentInfoGetNumWords(const SegmentInfo *info, int *count);
// 0 and the index-th word segment, which belongs to the segmentation; 1 with no segment when the
// segmentation is not valid or the index is outside 0 to count - 1 (reported as an error).
int SegmentInfoGetWordSegment(const SegmentInfo *info, int index, const Segment **segment);
// 0 and the segment's first frame; 1 for a missing or invalid segment.
int SegmentGetStart(const Segment *segment, int *frame);
// 0 and the segment's end frame; 1 for a missing or invalid segment.
int SegmentGetEnd(const Segment *segment, int *frame);
// 0 with the name copied into the buffer, cut to size - 1 characters and terminated; 1 for a
// missing or invalid segment or a missing buffer.
int SegmentGetName(const Segment *segment, char *buffer, int size);
