// Exported forwarders of segments and segmentations.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"

extern "C" {
// The capacity is passed on as given, zero and negative values included; no range is applied at
// this level.
MIVRA_EXPORT SegmentInfo *SegmentInfoNewPublicWrapper(int initial_capacity) noexcept { return SegmentInfoNew(initial_capacity); }
// Takes only a source and returns a pointer, where SegmentInfoCopyPublicWrapper needs a
// destination that the caller already has.
MIVRA_EXPORT SegmentInfo *SegmentInfoNewCopyPublicWrapper(const SegmentInfo *source) noexcept {
  return SegmentInfoNewCopy(source);
}
MIVRA_EXPORT int SegmentInfoDeletePublicWrapper(SegmentInfo *info) noexcept { return SegmentInfoDelete(info); }
// With no output pointer, the int returned is the whole answer. The Has and TypeIs forwarders
// below differ: they take a flag pointer besides returning an int.
MIVRA_EXPORT int SegmentInfoIsValidPublicWrapper(const SegmentInfo *info) noexcept { return SegmentInfoIsValid(info); }
MIVRA_EXPORT int SegmentInfoClearPublicWrapper(SegmentInfo *info) noexcept { return SegmentInfoClear(info); }
// Destination comes first, the reverse of RecResultCopyPublicWrapper. Code that calls both must
// not carry the argument order over from one to the other.
MIVRA_EXPORT int SegmentInfoCopyPublicWrapper(SegmentInfo *destination, const SegmentInfo *source) noexcept {
  return SegmentInfoCopy(destination, source);
}
// Eight int arguments follow the name, so the compiler cannot notice two of them exchanged. Keep
// the order the same in this signature, in the call below and in the callers: model, type, start,
// end, then the two probabilities, confidence and posterior.
MIVRA_EXPORT int SegmentInfoAddSegmentPublicWrapper(SegmentInfo *info, const char *name, int model, int type, int start,
                                                    int end, int probability, int grammar_probability, int confidence,
                                                    int posterior) noexcept {
  return SegmentInfoAddSegment(info, name, model, type, start, end, probability, grammar_probability, confidence,
                               posterior);
}
// One const Segment stands in for the name and the eight numbers of the longer form. The const
// means the segment is not modified through this pointer.
MIVRA_EXPORT int SegmentInfoAddSegmentSegmentPublicWrapper(SegmentInfo *info, const Segment *segment) noexcept {
  return SegmentInfoAddSegmentSegment(info, segment);
}
MIVRA_EXPORT int SegmentInfoSetCompletePublicWrapper(SegmentInfo *info) noexcept { return SegmentInfoSetComplete(info); }
MIVRA_EXPORT int SegmentInfoNumSegmentsPublicWrapper(const SegmentInfo *info, int *count) noexcept {
  return SegmentInfoNumSegments(info, count);
}
// The caller declares a Segment pointer and passes its address, so that the inner call can set it.
// None of the forwarders in this block deletes a single Segment; only a whole SegmentInfo has a
// delete.
MIVRA_EXPORT int SegmentInfoGetSegmentPublicWrapper(const SegmentInfo *info, int index, Segment **segment) noexcept {
  return SegmentInfoGetSegment(info, index, segment);
}
// This and the other int getters of SegmentInfo share one signature. Forwarding to the wrong one
// would still compile, so check the inner name against the outer one when adding or editing a
// forwarder.
MIVRA_EXPORT int SegmentInfoGetStartFramePublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetStartFrame(info, value);
}
MIVRA_EXPORT int SegmentInfoGetEndFramePublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetEndFrame(info, value);
}
MIVRA_EXPORT int SegmentInfoGetDurationPublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetDuration(info, value);
}
MIVRA_EXPORT int SegmentInfoGetProbabilityPublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetProbability(info, value);
}
MIVRA_EXPORT int SegmentInfoGetGrammarProbabilityPublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetGrammarProbability(info, value);
}
MIVRA_EXPORT int SegmentInfoGetConfidencePublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetConfidence(info, value);
}
MIVRA_EXPORT int SegmentInfoGetPosteriorPublicWrapper(const SegmentInfo *info, int *value) noexcept {
  return SegmentInfoGetPosterior(info, value);
}
// The setter takes the number by value where the matching getter takes a pointer, and its info is
// not const because the object is changed.
MIVRA_EXPORT int SegmentInfoSetConfidencePublicWrapper(SegmentInfo *info, int value) noexcept {
  return SegmentInfoSetConfidence(info, value);
}
MIVRA_EXPORT int SegmentInfoSetPosteriorPublicWrapper(SegmentInfo *info, int value) noexcept {
  return SegmentInfoSetPosterior(info, value);
}
MIVRA_EXPORT int SegmentInfoGetConfidenceNumWordsPublicWrapper(const SegmentInfo *info, int *count) noexcept {
  return SegmentInfoGetConfidenceNumWords(info, count);
}
// Takes a count for the whole object, whereas SegmentInfoSetWordConfidencePublicWrapper takes a
// word index and a value.
MIVRA_EXPORT int SegmentInfoSetConfidenceNumWordsPublicWrapper(SegmentInfo *info, int count) noexcept {
  return SegmentInfoSetConfidenceNumWords(info, count);
}
MIVRA_EXPORT int SegmentInfoGetWordConfidencePublicWrapper(const SegmentInfo *info, int word, int *value) noexcept {
  return SegmentInfoGetWordConfidence(info, word, value);
}
// Word and value are both int: (info, 3, 80) passes 80 as the value for word 3, and the exchanged
// call would compile just as well.
MIVRA_EXPORT int SegmentInfoSetWordConfidencePublicWrapper(SegmentInfo *info, int word, int value) noexcept {
  return SegmentInfoSetWordConfidence(info, word, value);
}
// The flag is an int behind a pointer, which keeps the C++ bool type out of the C interface. The
// return value is separate from the flag and must not be read as the answer.
MIVRA_EXPORT int SegmentInfoHasWordsPublicWrapper(const SegmentInfo *info, int *flag) noexcept {
  return SegmentInfoHasWords(info, flag);
}
MIVRA_EXPORT int SegmentInfoHasPhonesPublicWrapper(const SegmentInfo *info, int *flag) noexcept {
  return SegmentInfoHasPhones(info, flag);
}
MIVRA_EXPORT int SegmentInfoHasStatesPublicWrapper(const SegmentInfo *info, int *flag) noexcept {
  return SegmentInfoHasStates(info, flag);
}
MIVRA_EXPORT int SegmentInfoGetNumWordsPublicWrapper(const SegmentInfo *info, int *count) noexcept {
  return SegmentInfoGetNumWords(info, count);
}
MIVRA_EXPORT int SegmentInfoGetNumPhonesPublicWrapper(const SegmentInfo *info, int *count) noexcept {
  return SegmentInfoGetNumPhones(info, count);
}
MIVRA_EXPORT int SegmentInfoGetNumStatesPublicWrapper(const SegmentInfo *info, int *count) noexcept {
  return SegmentInfoGetNumStates(info, count);
}
// The word argument selects the segment, and the result arrives through the double pointer as in
// SegmentInfoGetSegmentPublicWrapper.
MIVRA_EXPORT int SegmentInfoGetWordSegmentPublicWrapper(const SegmentInfo *info, int word, Segment **segment) noexcept {
  return SegmentInfoGetWordSegment(info, word, segment);
}
MIVRA_EXPORT int SegmentInfoGetNumPhonesInWordPublicWrapper(const SegmentInfo *info, int word, int *count) noexcept {
  return SegmentInfoGetNumPhonesInWord(info, word, count);
}
// The indices run from the outer unit to the inner one: (info, 2, 0, &segment) passes word 2 and
// phone 0.
MIVRA_EXPORT int SegmentInfoGetPhoneSegmentInWordPublicWrapper(const SegmentInfo *info, int word, int phone,
                                                               Segment **segment) noexcept {
  return SegmentInfoGetPhoneSegmentInWord(info, word, phone, segment);
}
// A phone is addressed by its word and its position together, so a phone number alone is not
// enough.
MIVRA_EXPORT int SegmentInfoGetNumStatesInPhonePublicWrapper(const SegmentInfo *info, int word, int phone, int *count) noexcept {
  return SegmentInfoGetNumStatesInPhone(info, word, phone, count);
}
// This is the deepest of the lookups, with word, phone and state in that order. All three are
// plain int, so only the order tells them apart.
MIVRA_EXPORT int SegmentInfoGetStateSegmentInPhonePublicWrapper(const SegmentInfo *info, int word, int phone, int state,
                                                                Segment **segment) noexcept {
  return SegmentInfoGetStateSegmentInPhone(info, word, phone, state, segment);
}
// The caller opens and closes the stream. SegmentInfoPrintOldStylePublicWrapper has the same
// parameters, so the two can be exchanged in a caller without other changes.
MIVRA_EXPORT int SegmentInfoPrintPublicWrapper(const SegmentInfo *info, FILE *stream) noexcept {
  return SegmentInfoPrint(info, stream);
}
MIVRA_EXPORT int SegmentInfoPrintOldStylePublicWrapper(const SegmentInfo *info, FILE *stream) noexcept {
  return SegmentInfoPrintOldStyle(info, stream);
}
// From here on the functions take a single Segment, such as one obtained through the
// double-pointer getters above, instead of a SegmentInfo.
MIVRA_EXPORT int SegmentGetModelPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetModel(segment, value);
}
MIVRA_EXPORT int SegmentGetTypePublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetType(segment, value);
}
MIVRA_EXPORT int SegmentGetStartPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetStart(segment, value);
}
MIVRA_EXPORT int SegmentGetEndPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetEnd(segment, value);
}
MIVRA_EXPORT int SegmentGetDurationPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetDuration(segment, value);
}
MIVRA_EXPORT int SegmentGetProbPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetProb(segment, value);
}
MIVRA_EXPORT int SegmentGetGrammarProbPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetGrammarProb(segment, value);
}
MIVRA_EXPORT int SegmentGetConfidencePublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetConfidence(segment, value);
}
MIVRA_EXPORT int SegmentGetPosteriorPublicWrapper(const Segment *segment, int *value) noexcept {
  return SegmentGetPosterior(segment, value);
}
// The word, phone and state tests each write their own flag, so a caller who wants to tell the
// three apart makes separate calls.
MIVRA_EXPORT int SegmentTypeIsWordPublicWrapper(const Segment *segment, int *flag) noexcept {
  return SegmentTypeIsWord(segment, flag);
}
MIVRA_EXPORT int SegmentTypeIsPhonePublicWrapper(const Segment *segment, int *flag) noexcept {
  return SegmentTypeIsPhone(segment, flag);
}
MIVRA_EXPORT int SegmentTypeIsStatePublicWrapper(const Segment *segment, int *flag) noexcept {
  return SegmentTypeIsState(segment, flag);
}
// The name goes into a buffer owned by the caller, with the size passed along unchanged, so no
// pointer to the text is returned.
MIVRA_EXPORT int SegmentGetNamePublicWrapper(const Segment *segment, char *buffer, int size) noexcept {
  return SegmentGetName(segment, buffer, size);
}
}
