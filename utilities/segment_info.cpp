/*
 * Stores the word segments of an utterance and reads them back through status-returning functions.
 * Each reader tests its pointers and the valid mark before it touches any other field.
 */
#include "utilities/segment_info.h"

#include "utilities/messages.h"
#include "utilities/string_utils.h"

namespace {

// The null test must come first, since the mark is read through the pointer.
bool segment_ok(const Segment *segment) { return segment != nullptr && segment->valid == SEGMENT_VALID; }
bool info_ok(const SegmentInfo *info) { return info != nullptr && info->valid == SEGMENT_INFO_VALID; }

}  // namespace

Segment::Segment(const char *segment_name, int start, int end)
    : name(segment_name != nullptr ? segment_name : ""), start_frame(start), end_frame(end), valid(SEGMENT_VALID) {}

SegmentInfo::SegmentInfo() : valid(SEGMENT_INFO_VALID) {}

void SegmentInfo::AddWord(const char *name, int start_frame, int end_frame) {
  // Each segment has its own allocation, so growth of the vector moves only the pointers.
  words.push_back(std::make_unique<Segment>(name, start_frame, end_frame));
}

int SegmentInfoGetNumWords(const SegmentInfo *info, int *count) {
  // Cleared before the checks, so a caller that ignores the status still sees 0.
  if (count != nullptr) *count = 0;
  if (!info_ok(info) || count == nullptr || info->words.empty()) return 1;
  *count = static_cast<int>(info->words.size());
  return 0;
}

int SegmentInfoGetWordSegment(const SegmentInfo *info, int index, const Segment **segment) {
  if (segment != nullptr) *segment = nullptr;
  if (!info_ok(info) || segment == nullptr) return 1;
  int count = static_cast<int>(info->words.size());
  // With 3 words, index 2 is the last accepted; 3 fails and leaves the segment null.
  if (index < 0 || index >= count) {
    report_nonfatal_error("SegmentInfo::GetWordSegment", "Word index %d out of range [%d, %d]!\n", index, 0, count);
    return 1;
  }
  *segment = info->words[static_cast<std::size_t>(index)].get();
  return 0;
}

int SegmentGetStart(const Segment *segment, int *frame) {
  // On failure the caller's frame is left untouched, unlike the outputs above.
  if (!segment_ok(segment) || frame == nullptr) return 1;
  *frame = segment->start_frame;
  return 0;
}

int SegmentGetEnd(const Segment *segment, int *frame) {
  if (!segment_ok(segment) || frame == nullptr) return 1;
  *frame = segment->end_frame;
  return 0;
}

int SegmentGetName(const Segment *segment, char *buffer, int size) {
  if (!segment_ok(segment) || buffer == nullptr) return 1;
  StringNCopy(buffer, segment->name.c_str(), size);
  return 0;
}
