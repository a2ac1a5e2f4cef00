#pragma once
// The segmentation of one answer. The list view holds every segment in the order added (the
// states of a phone before the phone, the phones of a word before the word) and owns them; the
// tree view (words, their phones, the phones' states), the counts and the top-level values exist
// only once the segmentation is marked complete, and every addition or clear unmarks it.
//
// A segment handed out by a getter stays valid until the segmentation is cleared, copied over or
// deleted. Getters and setters answer 0, or 1 for a missing or damaged segmentation, one not
// complete where the value needs it, or an index out of range.

#include <cstdio>
#include <vector>

#include "client/results/segment.h"
#include "utilities/memory.h"

inline constexpr int kSegmentInfoValid = 120264;

struct SegmentInfo : AccountedObject {
  explicit SegmentInfo(int initial_capacity);
  // A copy of a complete source (its posterior excepted); an empty, valid segmentation when the
  // source cannot be copied.
  SegmentInfo(const SegmentInfo &source);
  SegmentInfo &operator=(const SegmentInfo &) = delete;
  ~SegmentInfo();

  static bool IsValid(const SegmentInfo *info) { return info != nullptr && info->validity == kSegmentInfoValid; }

  // Destroys the segments and word confidences; the posterior stays.
  int Clear();
  // Replaces this segmentation by a copy of a complete source; the posterior is not copied.
  int Copy(const SegmentInfo *source);
  // Builds the tree and the top-level values; 1 when the list holds no word (or nothing).
  int SetComplete();
  // 1 on success, 0 on failure (see SetComplete).
  int ConnectSegments();
  int ComputeTopLevel();

  // The segment at a list index; null when invalid or outside the list.
  Segment *SegmentAt(int index) const;
  int GetWordSegment(int word, Segment **segment) const;
  int GetPhoneSegmentInWord(int word, int phone, Segment **segment) const;
  int GetStateSegmentInPhone(int word, int phone, int state, Segment **segment) const;
  // Appends the segment, which the segmentation owns from now on.
  void Append(Segment *segment);

  int Print(std::FILE *stream) const;
  int PrintSummary(std::FILE *stream) const;
  int PrintOldStyle(std::FILE *stream) const;

  int start_frame = 0;
  int end_frame = 0;
  int duration = 0;
  int probability = 0;
  int grammar_probability = 0;
  int confidence = 0;
  int *word_confidences = nullptr;  // account "SegmentInfo"
  int num_word_confidences = 0;
  int posterior = 0;
  std::vector<Segment *> segments;  // owned
  int num_words = 0;
  int num_phones = 0;
  int num_states = 0;
  std::vector<Segment *> words;  // the tree's words, not owned
  int complete = 0;
  int validity = 0;

 private:
  void DestroySegments();
  void FreeWordConfidences();
};

SegmentInfo *SegmentInfoNew(int initial_capacity);
// Null for a missing or damaged source.
SegmentInfo *SegmentInfoNewCopy(const SegmentInfo *source);
int SegmentInfoDelete(SegmentInfo *info);
// 0 when valid, 1 when missing or damaged.
int SegmentInfoIsValid(const SegmentInfo *info);
int SegmentInfoClear(SegmentInfo *info);
int SegmentInfoCopy(SegmentInfo *destination, const SegmentInfo *source);
int SegmentInfoAddSegment(SegmentInfo *info, const char *name, int model, int type, int start, int end, int probability,
                          int grammar_probability, int confidence, int posterior);
int SegmentInfoAddSegmentSegment(SegmentInfo *info, const Segment *segment);
// Hands the segment over to the segmentation; on a refusal the caller keeps it.
int SegmentInfoAddSegmentPointer(SegmentInfo *info, Segment *segment);
int SegmentInfoSetComplete(SegmentInfo *info);
int SegmentInfoNumSegments(const SegmentInfo *info, int *count);
int SegmentInfoGetSegment(const SegmentInfo *info, int index, Segment **segment);

int SegmentInfoGetStartFrame(const SegmentInfo *info, int *value);
int SegmentInfoGetEndFrame(const SegmentInfo *info, int *value);
int SegmentInfoGetDuration(const SegmentInfo *info, int *value);
int SegmentInfoGetProbability(const SegmentInfo *info, int *value);
int SegmentInfoGetGrammarProbability(const SegmentInfo *info, int *value);
int SegmentInfoGetConfidence(const SegmentInfo *info, int *value);
int SegmentInfoGetPosterior(const SegmentInfo *info, int *value);
int SegmentInfoSetConfidence(SegmentInfo *info, int value);
int SegmentInfoSetPosterior(SegmentInfo *info, int value);
int SegmentInfoGetConfidenceNumWords(const SegmentInfo *info, int *count);
// A count above 0 gets a zeroed array of that many confidences; 0 or less leaves none and gives 1.
int SegmentInfoSetConfidenceNumWords(SegmentInfo *info, int count);
int SegmentInfoGetWordConfidence(const SegmentInfo *info, int word, int *value);
int SegmentInfoSetWordConfidence(SegmentInfo *info, int word, int value);
int SegmentInfoHasWords(const SegmentInfo *info, int *flag);
int SegmentInfoHasPhones(const SegmentInfo *info, int *flag);
int SegmentInfoHasStates(const SegmentInfo *info, int *flag);
int SegmentInfoGetNumWords(const SegmentInfo *info, int *count);
int SegmentInfoGetNumPhones(const SegmentInfo *info, int *count);
int SegmentInfoGetNumStates(const SegmentInfo *info, int *count);
int SegmentInfoGetWordSegment(const SegmentInfo *info, int word, Segment **segment);
int SegmentInfoGetNumPhonesInWord(const SegmentInfo *info, int word, int *count);
int SegmentInfoGetPhoneSegmentInWord(const SegmentInfo *info, int word, int phone, Segment **segment);
int SegmentInfoGetNumStatesInPhone(const SegmentInfo *info, int word, int phone, int *count);
int SegmentInfoGetStateSegmentInPhone(const SegmentInfo *info, int word, int phone, int state, Segment **segment);
int SegmentInfoPrint(const SegmentInfo *info, std::FILE *stream);
int SegmentInfoPrintOldStyle(const SegmentInfo *info, std::FILE *stream);
