#pragma once
// One piece of a segmentation: a word, a phone or an HMM state of one answer, where it lies in
// the utterance (frames, end inclusive) and its scores. Phone segments may carry per-frame
// phone-posterior elements that the engine stores and pronunciation scoring reads.
//
// The plain functions below check the segment first and answer with a status (0, or 1 for a
// missing or damaged segment), so that hosts get a failure instead of a crash.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "utilities/memory.h"

inline constexpr int kSegmentValid = 120263;

// Segment kinds; any other value is an unknown kind.
enum SegmentType { SEGMENT_TYPE_WORD = 1, SEGMENT_TYPE_PHONE = 2, SEGMENT_TYPE_STATE = 3 };

// Room for a short phone name of at most 10 characters and its terminator.
inline constexpr int kSegmentPPRNameSize = 11;

struct Segment : AccountedObject {
  Segment(const char *name, int model, int type, int start, int end, int probability, int grammar_probability,
          int confidence, int posterior);
  // No children, parent or user data are copied; a copy whose elements cannot be made stays
  // invalid.
  Segment(const Segment &source);
  Segment &operator=(const Segment &) = delete;
  ~Segment();

  static bool IsValid(const Segment *segment) { return segment != nullptr && segment->validity == kSegmentValid; }

  int NumChildren() const { return children ? static_cast<int>(children->size()) : 0; }
  // The child, or null with a message when the index is outside the list or there is no list.
  Segment *GetChild(int index) const;
  int AddChild(Segment *child);
  // 1 when every element of a non-empty list was appended; 0 for a missing or empty list, which
  // still leaves this segment an (empty) child list.
  int AddChildren(const std::vector<Segment *> *list);

  void FreePPRElements();
  // 1 on success: room for duration x classes x 3 zeroed elements (none for a count of 0). 0 when
  // a positive class count meets a duration below 1, or the count cannot be indexed by an int.
  int AllocPPRElements(int classes);

  void Print(std::FILE *stream) const;
  void PrintOldStyle(std::FILE *stream) const;

  std::string name;
  int model;
  int type;
  int start_frame;
  int end_frame;
  int duration;  // end - start + 1, held within the int range
  int probability;
  int grammar_probability;
  int confidence;
  int posterior;
  // Made by the connection step; the children belong to the segmentation, not to this list.
  std::optional<std::vector<Segment *>> children;
  Segment *parent = nullptr;
  int classes_per_frame = 0;
  int num_ppr_elements = 0;
  // Frame by frame from the start frame, class by class, three values per class.
  int *ppr_elements = nullptr;
  char ppr_name[kSegmentPPRNameSize] = {};
  int ppr_index = -1;
  // Attached by a user of the segmentation; never freed here and never copied.
  void *user_data = nullptr;
  int validity = 0;
};

// A new segment, or null when it cannot be made.
Segment *SegmentNew(const char *name, int model, int type, int start, int end, int probability, int grammar_probability,
                    int confidence, int posterior);

int SegmentGetModel(const Segment *segment, int *value);
int SegmentGetType(const Segment *segment, int *value);
int SegmentGetStart(const Segment *segment, int *value);
int SegmentGetEnd(const Segment *segment, int *value);
int SegmentGetDuration(const Segment *segment, int *value);
int SegmentGetProb(const Segment *segment, int *value);
int SegmentGetGrammarProb(const Segment *segment, int *value);
int SegmentGetConfidence(const Segment *segment, int *value);
int SegmentGetPosterior(const Segment *segment, int *value);
int SegmentTypeIsWord(const Segment *segment, int *flag);
int SegmentTypeIsPhone(const Segment *segment, int *flag);
int SegmentTypeIsState(const Segment *segment, int *flag);
// Copies the name cut to size - 1 characters and terminated; 1 and nothing written for a missing
// buffer or a size below 1.
int SegmentGetName(const Segment *segment, char *buffer, int size);

int SegmentAllocPPRElements(Segment *segment, int classes);
int SegmentGetNumPPRElements(const Segment *segment, int *count);
int SegmentSetPPRElement(Segment *segment, int index, int value);
// Keeps at most 10 characters of the text.
int SegmentSetPPRName(Segment *segment, const char *text);
int SegmentSetPPRIndex(Segment *segment, int index);
