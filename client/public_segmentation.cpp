// Exported forwarders of segments and segmentations.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "client/results/segment.h"
#include "client/results/segment_info.h"

extern "C" {
MIVRA_EXPORT SegmentInfo *SegmentInfoNewPublicWrapper(int initial_capacity) { return SegmentInfoNew(initial_capacity); }
MIVRA_EXPORT SegmentInfo *SegmentInfoNewCopyPublicWrapper(const SegmentInfo *source) {
  return SegmentInfoNewCopy(source);
}
MIVRA_EXPORT int SegmentInfoDeletePublicWrapper(SegmentInfo *info) { return SegmentInfoDelete(info); }
MIVRA_EXPORT int SegmentInfoIsValidPublicWrapper(const SegmentInfo *info) { return SegmentInfoIsValid(info); }
MIVRA_EXPORT int SegmentInfoClearPublicWrapper(SegmentInfo *info) { return SegmentInfoClear(info); }
MIVRA_EXPORT int SegmentInfoCopyPublicWrapper(SegmentInfo *destination, const SegmentInfo *source) {
  return SegmentInfoCopy(destination, source);
}
MIVRA_EXPORT int SegmentInfoAddSegmentPublicWrapper(SegmentInfo *info, const char *name, int model, int type, int start,
                                                    int end, int probability, int grammar_probability, int confidence,
                                                    int posterior) {
  return SegmentInfoAddSegment(info, name, model, type, start, end, probability, grammar_probability, confidence,
                               posterior);
}
MIVRA_EXPORT int SegmentInfoAddSegmentSegmentPublicWrapper(SegmentInfo *info, const Segment *segment) {
  return SegmentInfoAddSegmentSegment(info, segment);
}
MIVRA_EXPORT int SegmentInfoSetCompletePublicWrapper(SegmentInfo *info) { return SegmentInfoSetComplete(info); }
MIVRA_EXPORT int SegmentInfoNumSegmentsPublicWrapper(const SegmentInfo *info, int *count) {
  return SegmentInfoNumSegments(info, count);
}
MIVRA_EXPORT int SegmentInfoGetSegmentPublicWrapper(const SegmentInfo *info, int index, Segment **segment) {
  return SegmentInfoGetSegment(info, index, segment);
}
MIVRA_EXPORT int SegmentInfoGetStartFramePublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetStartFrame(info, value);
}
MIVRA_EXPORT int SegmentInfoGetEndFramePublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetEndFrame(info, value);
}
MIVRA_EXPORT int SegmentInfoGetDurationPublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetDuration(info, value);
}
MIVRA_EXPORT int SegmentInfoGetProbabilityPublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetProbability(info, value);
}
MIVRA_EXPORT int SegmentInfoGetGrammarProbabilityPublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetGrammarProbability(info, value);
}
MIVRA_EXPORT int SegmentInfoGetConfidencePublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetConfidence(info, value);
}
MIVRA_EXPORT int SegmentInfoGetPosteriorPublicWrapper(const SegmentInfo *info, int *value) {
  return SegmentInfoGetPosterior(info, value);
}
MIVRA_EXPORT int SegmentInfoSetConfidencePublicWrapper(SegmentInfo *info, int value) {
  return SegmentInfoSetConfidence(info, value);
}
MIVRA_EXPORT int SegmentInfoSetPosteriorPublicWrapper(SegmentInfo *info, int value) {
  return SegmentInfoSetPosterior(info, value);
}
MIVRA_EXPORT int SegmentInfoGetConfidenceNumWordsPublicWrapper(const SegmentInfo *info, int *count) {
  return SegmentInfoGetConfidenceNumWords(info, count);
}
MIVRA_EXPORT int SegmentInfoSetConfidenceNumWordsPublicWrapper(SegmentInfo *info, int count) {
  return SegmentInfoSetConfidenceNumWords(info, count);
}
MIVRA_EXPORT int SegmentInfoGetWordConfidencePublicWrapper(const SegmentInfo *info, int word, int *value) {
  return SegmentInfoGetWordConfidence(info, word, value);
}
MIVRA_EXPORT int SegmentInfoSetWordConfidencePublicWrapper(SegmentInfo *info, int word, int value) {
  return SegmentInfoSetWordConfidence(info, word, value);
}
MIVRA_EXPORT int SegmentInfoHasWordsPublicWrapper(const SegmentInfo *info, int *flag) {
  return SegmentInfoHasWords(info, flag);
}
MIVRA_EXPORT int SegmentInfoHasPhonesPublicWrapper(const SegmentInfo *info, int *flag) {
  return SegmentInfoHasPhones(info, flag);
}
MIVRA_EXPORT int SegmentInfoHasStatesPublicWrapper(const SegmentInfo *info, int *flag) {
  return SegmentInfoHasStates(info, flag);
}
MIVRA_EXPORT int SegmentInfoGetNumWordsPublicWrapper(const SegmentInfo *info, int *count) {
  return SegmentInfoGetNumWords(info, count);
}
MIVRA_EXPORT int SegmentInfoGetNumPhonesPublicWrapper(const SegmentInfo *info, int *count) {
  return SegmentInfoGetNumPhones(info, count);
}
MIVRA_EXPORT int SegmentInfoGetNumStatesPublicWrapper(const SegmentInfo *info, int *count) {
  return SegmentInfoGetNumStates(info, count);
}
MIVRA_EXPORT int SegmentInfoGetWordSegmentPublicWrapper(const SegmentInfo *info, int word, Segment **segment) {
  return SegmentInfoGetWordSegment(info, word, segment);
}
MIVRA_EXPORT int SegmentInfoGetNumPhonesInWordPublicWrapper(const SegmentInfo *info, int word, int *count) {
  return SegmentInfoGetNumPhonesInWord(info, word, count);
}
MIVRA_EXPORT int SegmentInfoGetPhoneSegmentInWordPublicWrapper(const SegmentInfo *info, int word, int phone,
                                                               Segment **segment) {
  return SegmentInfoGetPhoneSegmentInWord(info, word, phone, segment);
}
MIVRA_EXPORT int SegmentInfoGetNumStatesInPhonePublicWrapper(const SegmentInfo *info, int word, int phone, int *count) {
  return SegmentInfoGetNumStatesInPhone(info, word, phone, count);
}
MIVRA_EXPORT int SegmentInfoGetStateSegmentInPhonePublicWrapper(const SegmentInfo *info, int word, int phone, int state,
                                                                Segment **segment) {
  return SegmentInfoGetStateSegmentInPhone(info, word, phone, state, segment);
}
MIVRA_EXPORT int SegmentInfoPrintPublicWrapper(const SegmentInfo *info, FILE *stream) {
  return SegmentInfoPrint(info, stream);
}
MIVRA_EXPORT int SegmentInfoPrintOldStylePublicWrapper(const SegmentInfo *info, FILE *stream) {
  return SegmentInfoPrintOldStyle(info, stream);
}
MIVRA_EXPORT int SegmentGetModelPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetModel(segment, value);
}
MIVRA_EXPORT int SegmentGetTypePublicWrapper(const Segment *segment, int *value) {
  return SegmentGetType(segment, value);
}
MIVRA_EXPORT int SegmentGetStartPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetStart(segment, value);
}
MIVRA_EXPORT int SegmentGetEndPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetEnd(segment, value);
}
MIVRA_EXPORT int SegmentGetDurationPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetDuration(segment, value);
}
MIVRA_EXPORT int SegmentGetProbPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetProb(segment, value);
}
MIVRA_EXPORT int SegmentGetGrammarProbPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetGrammarProb(segment, value);
}
MIVRA_EXPORT int SegmentGetConfidencePublicWrapper(const Segment *segment, int *value) {
  return SegmentGetConfidence(segment, value);
}
MIVRA_EXPORT int SegmentGetPosteriorPublicWrapper(const Segment *segment, int *value) {
  return SegmentGetPosterior(segment, value);
}
MIVRA_EXPORT int SegmentTypeIsWordPublicWrapper(const Segment *segment, int *flag) {
  return SegmentTypeIsWord(segment, flag);
}
MIVRA_EXPORT int SegmentTypeIsPhonePublicWrapper(const Segment *segment, int *flag) {
  return SegmentTypeIsPhone(segment, flag);
}
MIVRA_EXPORT int SegmentTypeIsStatePublicWrapper(const Segment *segment, int *flag) {
  return SegmentTypeIsState(segment, flag);
}
MIVRA_EXPORT int SegmentGetNamePublicWrapper(const Segment *segment, char *buffer, int size) {
  return SegmentGetName(segment, buffer, size);
}
}
