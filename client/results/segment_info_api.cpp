// The plain-function interface of segmentations: each checks the object (and its out-pointer)
// before it reads or changes anything.
#include "client/results/segment_info.h"

namespace {

// More word confidences than any answer can have words; a larger count from a host is refused
// rather than allocated.
constexpr int kMaxWordConfidences = 1 << 20;

// A value that exists only while the segmentation is complete: 0 and 1 otherwise.
int get_complete_field(const SegmentInfo *info, int *value, int SegmentInfo::*field) {
  // An invalid segmentation leaves the value as it was, while an incomplete one sets it to 0; the
  // status is 1 in both cases.
  if (!SegmentInfo::IsValid(info) || value == nullptr) return 1;
  if (!info->complete) {
    *value = 0;
    return 1;
  }
  *value = info->*field;
  return 0;
}

// Reads the count into a local first, so the flag can be set to 0 on each failure, even for an
// invalid segmentation, where get_complete_field writes nothing.
int has_any(const SegmentInfo *info, int *flag, int SegmentInfo::*count) {
  int n = 0;
  if (get_complete_field(info, &n, count) != 0) {
    if (flag != nullptr) *flag = 0;
    return 1;
  }
  if (flag == nullptr) return 1;
  *flag = n > 0 ? 1 : 0;
  return 0;
}

}  // namespace

SegmentInfo *SegmentInfoNew(int initial_capacity) { return new SegmentInfo(initial_capacity); }

// A valid but incomplete source does not give null: the copy constructor reports the error and
// leaves an empty, valid segmentation. A caller who needs the content must complete the source
// first.
SegmentInfo *SegmentInfoNewCopy(const SegmentInfo *source) {
  if (!SegmentInfo::IsValid(source)) return nullptr;
  return new SegmentInfo(*source);
}

// The segments go with it, so pointers obtained from the getters must not be used afterwards.
int SegmentInfoDelete(SegmentInfo *info) {
  if (!SegmentInfo::IsValid(info)) return 1;
  delete info;
  return 0;
}

// Answers as a status, so the result must not be read as a truth value.
int SegmentInfoIsValid(const SegmentInfo *info) { return SegmentInfo::IsValid(info) ? 0 : 1; }

int SegmentInfoClear(SegmentInfo *info) {
  if (!SegmentInfo::IsValid(info)) return 1;
  return info->Clear();
}

// Only the destination is tested here, since the method is called on it; Copy tests the source
// itself and reports a bad one.
int SegmentInfoCopy(SegmentInfo *destination, const SegmentInfo *source) {
  if (!SegmentInfo::IsValid(destination)) return 1;
  return destination->Copy(source);
}

int SegmentInfoAddSegment(SegmentInfo *info, const char *name, int model, int type, int start, int end, int probability,
                          int grammar_probability, int confidence, int posterior) {
  if (!SegmentInfo::IsValid(info)) return 1;
  Segment *segment = SegmentNew(name, model, type, start, end, probability, grammar_probability, confidence, posterior);
  if (!Segment::IsValid(segment)) {
    delete segment;
    return 1;
  }
  // From here on the segmentation deletes the segment. A segmentation that was complete no longer
  // is, so its values need another SetComplete.
  info->Append(segment);
  return 0;
}

int SegmentInfoAddSegmentSegment(SegmentInfo *info, const Segment *segment) {
  if (!SegmentInfo::IsValid(info) || !Segment::IsValid(segment)) return 1;
  // The caller keeps its own segment. The copy takes over scores and phone-posterior elements, and
  // its place in the tree comes from the next SetComplete.
  Segment *copy = new Segment(*segment);
  // Happens when the elements could not be made; the unfinished copy is deleted and the list stays
  // unchanged.
  if (!Segment::IsValid(copy)) {
    delete copy;
    return 1;
  }
  info->Append(copy);
  return 0;
}

// The segment must come from new and belong to no other segmentation, because it is later released
// with delete.
int SegmentInfoAddSegmentPointer(SegmentInfo *info, Segment *segment) {
  if (!SegmentInfo::IsValid(info) || segment == nullptr) return 1;
  info->Append(segment);
  return 0;
}

// Call it after the last segment has been added; a word must be in the list for it to succeed.
int SegmentInfoSetComplete(SegmentInfo *info) {
  if (!SegmentInfo::IsValid(info)) return 1;
  return info->SetComplete();
}

int SegmentInfoNumSegments(const SegmentInfo *info, int *count) {
  // Counts the list itself, so it also answers before completion, unlike the getters built on
  // get_complete_field.
  if (!SegmentInfo::IsValid(info) || count == nullptr) return 1;
  *count = static_cast<int>(info->segments.size());
  return 0;
}

// The status follows from the pointer: SegmentAt gives null for an invalid segmentation or an
// index outside the list. Completion is not needed.
int SegmentInfoGetSegment(const SegmentInfo *info, int index, Segment **segment) {
  if (segment == nullptr) return 1;
  *segment = info != nullptr ? info->SegmentAt(index) : nullptr;
  return *segment != nullptr ? 0 : 1;
}

int SegmentInfoGetStartFrame(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::start_frame);
}
int SegmentInfoGetEndFrame(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::end_frame);
}
int SegmentInfoGetDuration(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::duration);
}
int SegmentInfoGetProbability(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::probability);
}
int SegmentInfoGetGrammarProbability(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::grammar_probability);
}
// The confidence is stored by a setter and not computed, yet it too can be read only while the
// segmentation is complete.
int SegmentInfoGetConfidence(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::confidence);
}
int SegmentInfoGetPosterior(const SegmentInfo *info, int *value) {
  return get_complete_field(info, value, &SegmentInfo::posterior);
}
int SegmentInfoGetConfidenceNumWords(const SegmentInfo *info, int *count) {
  return get_complete_field(info, count, &SegmentInfo::num_word_confidences);
}
int SegmentInfoGetNumWords(const SegmentInfo *info, int *count) {
  return get_complete_field(info, count, &SegmentInfo::num_words);
}
int SegmentInfoGetNumPhones(const SegmentInfo *info, int *count) {
  return get_complete_field(info, count, &SegmentInfo::num_phones);
}
int SegmentInfoGetNumStates(const SegmentInfo *info, int *count) {
  return get_complete_field(info, count, &SegmentInfo::num_states);
}
int SegmentInfoHasWords(const SegmentInfo *info, int *flag) { return has_any(info, flag, &SegmentInfo::num_words); }
int SegmentInfoHasPhones(const SegmentInfo *info, int *flag) { return has_any(info, flag, &SegmentInfo::num_phones); }
int SegmentInfoHasStates(const SegmentInfo *info, int *flag) { return has_any(info, flag, &SegmentInfo::num_states); }

// Can be set before or after completion, but a later Clear puts it back to 0.
int SegmentInfoSetConfidence(SegmentInfo *info, int value) {
  if (!SegmentInfo::IsValid(info)) return 1;
  info->confidence = value;
  return 0;
}

// Clear does not touch this value, so a segmentation that is reused keeps the old posterior until
// a new one is set.
int SegmentInfoSetPosterior(SegmentInfo *info, int value) {
  if (!SegmentInfo::IsValid(info)) return 1;
  info->posterior = value;
  return 0;
}

int SegmentInfoSetConfidenceNumWords(SegmentInfo *info, int count) {
  // Tested before anything is freed, so a count above 1048576 is refused with the present
  // confidences kept.
  if (!SegmentInfo::IsValid(info) || count > kMaxWordConfidences) return 1;
  if (info->word_confidences != nullptr) {
    // The size must be that of the old array, so the stored count is reset only after this call.
    FREEAndCheck(info->word_confidences, sizeof(int) * static_cast<std::size_t>(info->num_word_confidences),
                 "SegmentInfo");
    info->word_confidences = nullptr;
  }
  info->num_word_confidences = 0;
  // By now the old array is gone: a count of 0 or less drops the confidences even though the
  // status is 1.
  if (count <= 0) return 1;
  info->word_confidences = static_cast<int *>(CALLOC(static_cast<std::size_t>(count), sizeof(int), "SegmentInfo"));
  if (info->word_confidences == nullptr) return 1;
  // Stored only once the array exists, so that the range tests of the word confidence functions
  // match its length.
  info->num_word_confidences = count;
  return 0;
}

int SegmentInfoGetWordConfidence(const SegmentInfo *info, int word, int *value) {
  if (value == nullptr) return 1;
  *value = 0;
  // Reading needs completion but writing does not, so a host can fill in the confidences first and
  // complete the segmentation afterwards.
  if (!SegmentInfo::IsValid(info) || !info->complete || info->word_confidences == nullptr) return 1;
  if (word < 0 || word >= info->num_word_confidences) return 1;
  *value = info->word_confidences[word];
  return 0;
}

int SegmentInfoSetWordConfidence(SegmentInfo *info, int word, int value) {
  if (!SegmentInfo::IsValid(info) || info->word_confidences == nullptr) return 1;
  // The limit is the count given to SegmentInfoSetConfidenceNumWords, which is not compared with
  // the number of words in the tree.
  if (word < 0 || word >= info->num_word_confidences) return 1;
  info->word_confidences[word] = value;
  return 0;
}

int SegmentInfoGetWordSegment(const SegmentInfo *info, int word, Segment **segment) {
  if (!SegmentInfo::IsValid(info)) {
    // The caller's pointer is set to null here too, so an old value cannot be taken for a result.
    if (segment != nullptr) *segment = nullptr;
    return 1;
  }
  return info->GetWordSegment(word, segment);
}

// A word without phones gives 0 with status 0, while a bad index gives 0 with status 1, so the
// status must be read as well.
int SegmentInfoGetNumPhonesInWord(const SegmentInfo *info, int word, int *count) {
  if (count == nullptr) return 1;
  *count = 0;
  Segment *word_segment = nullptr;
  // Goes through the plain function and not the method, so that a null segmentation is answered
  // with 1.
  if (SegmentInfoGetWordSegment(info, word, &word_segment) != 0) return 1;
  *count = word_segment->NumChildren();
  return 0;
}

int SegmentInfoGetPhoneSegmentInWord(const SegmentInfo *info, int word, int phone, Segment **segment) {
  if (!SegmentInfo::IsValid(info)) {
    if (segment != nullptr) *segment = nullptr;
    return 1;
  }
  return info->GetPhoneSegmentInWord(word, phone, segment);
}

// As with phones, a count of 0 means a phone without states only when the status is 0.
int SegmentInfoGetNumStatesInPhone(const SegmentInfo *info, int word, int phone, int *count) {
  if (count == nullptr) return 1;
  *count = 0;
  Segment *phone_segment = nullptr;
  if (SegmentInfoGetPhoneSegmentInWord(info, word, phone, &phone_segment) != 0) return 1;
  *count = phone_segment->NumChildren();
  return 0;
}

// Each index counts from 0 within its parent: word 1, phone 0, state 2 is the third state of the
// first phone of the second word.
int SegmentInfoGetStateSegmentInPhone(const SegmentInfo *info, int word, int phone, int state, Segment **segment) {
  if (!SegmentInfo::IsValid(info)) {
    if (segment != nullptr) *segment = nullptr;
    return 1;
  }
  return info->GetStateSegmentInPhone(word, phone, state, segment);
}

int SegmentInfoPrint(const SegmentInfo *info, std::FILE *stream) {
  // A null stream is refused before printing starts; otherwise the status is the one Print
  // returns.
  if (!SegmentInfo::IsValid(info) || stream == nullptr) return 1;
  return info->Print(stream);
}

int SegmentInfoPrintOldStyle(const SegmentInfo *info, std::FILE *stream) {
  if (!SegmentInfo::IsValid(info) || stream == nullptr) return 1;
  return info->PrintOldStyle(stream);
}
