/*
 * Turns the flat entry list into segments for the host, one per entry and in the same order. The
 * tree is built first, then each entry's name, frames and scores go into a new segment, which is
 * handed to the SegmentInfo. Phone segments can also carry state scores from the PPR scratch data.
 * The overall and word confidences are copied last, and the finished SegmentInfo goes to the
 * caller.
 */
#include "recognizer/results/result_segmentation.h"

#include <cstdio>
#include <vector>

#include "client/results/segment.h"
#include "client/results/segment_info.h"
#include "recognizer/grammar/gp_record.h"
#include "recognizer/ppr/ppr.h"
#include "recognizer/ppr/ppr_scratch.h"
#include "recognizer/results/result_list.h"
#include "utilities/messages.h"

namespace {

constexpr const char *kWho = "ResultListToSegmentation";

// A kind outside the three, such as the 'u' of a cleared entry, gives type 0, and the entry still
// gets its segment.
int segment_type(char kind) {
  switch (kind) {
    case 'w': return 1;
    case 'p': return 2;
    case 's': return 3;
    default: return 0;
  }
}

// The phone's class and, frame by frame, the three state scores of every class.
void AddPhonePosteriors(PPR *ppr, Segment *segment) {
  char name[kSegmentPPRNameSize] = {};
  int index = -1;
  PprGetModelPhone(ppr, segment->name.c_str(), name, sizeof name, &index);
  // The class name and index are stored before the scratch data is checked, so a phone without
  // state scores still has them.
  std::snprintf(segment->ppr_name, sizeof segment->ppr_name, "%s", name);
  segment->ppr_index = index;
  PPRScratch *scratch = ppr->scratch;
  const int classes = ppr->num_phones;
  if (scratch == nullptr || scratch->state[0] == nullptr || !segment->AllocPPRElements(classes)) return;
  int stored = 0;
  for (int f = segment->start_frame; f <= segment->end_frame; ++f)
    for (int k = 0; k < classes; ++k)
      for (int s = 0; s < 3; ++s) {
        if (stored >= segment->num_ppr_elements) break;
        // Elements run by frame, then class, then state. With 40 classes and a segment starting at
        // frame 10, state 1 of class 2 in frame 11 is element 1 * 120 + 2 * 3 + 1 = 127. A frame
        // outside the scratch data is stored as zeros, which keeps later elements in their places.
        segment->ppr_elements[stored++] = f >= 0 && f < scratch->num_frames ? scratch->State(s, f, k) : 0;
      }
  if (stored != segment->num_ppr_elements)
    report_warning(kWho, "Number of PPR elements disagrees (%d, %d)\n", stored, segment->num_ppr_elements);
}

}  // namespace

SegmentInfo *ResultListToSegmentation(GRAMMAR_PROCESSOR *gp, RESULT_LIST *list, int, int segment_flags) {
  if (list == nullptr) {
    report_nonfatal_error(kWho, "No input RESULT_LIST, returning NULL Segmentation!\n");
    return nullptr;
  }
  if (!ResultListIsValid(list)) {
    report_nonfatal_error(kWho, "Invalid input RESULT_LIST, returning NULL Segmentation!\n");
    return nullptr;
  }
  const int count = ResultListGetNumEntries(list);
  if (count <= 0) {
    report_nonfatal_error(kWho, "Input RESULT_LIST is empty, returning NULL Segmentation!\n");
    return nullptr;
  }
  // The count taken above still holds, since building the tree leaves the number and order of the
  // entries unchanged. A list without words is reported there but still gets its segments.
  make_backtrace_tree(list);
  SegmentInfo *info = SegmentInfoNew(count);
  if (info == nullptr) {
    report_nonfatal_error(kWho, "Couldn't create new Segmentation, returning NULL!\n");
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    const RESULT_ENTRY *entry = ResultListGetEntry(list, i);
    if (entry == nullptr) continue;
    Segment *segment = SegmentNew(entry->name != nullptr ? entry->name : "", 0, segment_type(entry->kind),
                                  entry->start_frame, entry->end_frame, entry->score, entry->grammar_score,
                                  entry->confidence, entry->posterior);
    if (segment == nullptr) continue;
    PPR *ppr = gp != nullptr ? static_cast<PPR *>(gp->ppr) : nullptr;
    if (entry->kind == 'p' && (segment_flags & kSegmentPhonePosteriors) != 0 && ppr != nullptr)
      AddPhonePosteriors(ppr, segment);
    // A refused hand-over leaves the segment with us.
    if (SegmentInfoAddSegmentPointer(info, segment) != 0) delete segment;
  }
  SegmentInfoSetComplete(info);
  SegmentInfoSetConfidence(info, ResultListGetConfidence(list));
  // Sized by the stored count, so the copy below takes every value; a count of 0 or less leaves it
  // empty and no word confidences are set.
  std::vector<int> confidences(static_cast<std::size_t>(list->num_word_confidences > 0 ? list->num_word_confidences : 0));
  const int words = confidences.empty() ? 0 : ResultListGetWordConfidences(list, static_cast<int>(confidences.size()),
                                                                           confidences.data());
  SegmentInfoSetConfidenceNumWords(info, words > 0 ? words : 0);
  for (int w = 0; w < words; ++w) SegmentInfoSetWordConfidence(info, w, confidences[static_cast<std::size_t>(w)]);
  return info;
}
