// The natives of qel.vost.JavaVoxira.SegmentInfo. "cSegmentInfo" holds the id of a segmentation
// the Java object owns (segmentInfoNew, newCopy); the Segment wrappers its getters hand out stand
// for its own segments and are retired whenever it frees them.
#include <jni.h>

#include <cstdio>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"
#include "java/native/result_handles.h"
#include "java/native/status_calls.h"

using trovik::Guarded;
using trovik::HandleKind;
using trovik::Handles;
using trovik::ResolveSegmentInfo;
using trovik::StringChars;

namespace {

// StoreMade and the delete native both use this kind, and it has to match the one
// ResolveSegmentInfo looks up.
constexpr HandleKind kKind = HandleKind::kSegmentInfo;

using IntGetter = int (*)(const SegmentInfo *, int *);

// `get` is a plain function pointer, so only exports that take the segmentation and an int pointer
// fit. Getters with an index need a capturing lambda, which does not convert to it, and so they
// call IntOrThrow themselves.
jint ReadInt(JNIEnv *env, jobject self, IntGetter get) {
  SegmentInfo *info = nullptr;
  if (!ResolveSegmentInfo(env, self, &info)) return 0;
  return trovik::IntOrThrow(env, [&](int *value) { return get(info, value); });
}

// The exports report flags through an int as well; FlagOrThrow makes the jboolean. JNI_FALSE also
// comes back when the handle does not resolve, so on its own it does not mean that the flag was
// read.
jboolean ReadFlag(JNIEnv *env, jobject self, IntGetter get) {
  SegmentInfo *info = nullptr;
  if (!ResolveSegmentInfo(env, self, &info)) return JNI_FALSE;
  return trovik::FlagOrThrow(env, [&](int *value) { return get(info, value); });
}

// A segment getter: `get` writes the segment's address through its argument. The wrapper's id
// goes with the segmentation's.
template <class Get>
jobject GetSegment(JNIEnv *env, jobject self, Get get) {
  SegmentInfo *info = nullptr;
  jint id = 0;
  // The segmentation's id is needed as well as its pointer, because the new wrapper is registered
  // under it.
  if (!ResolveSegmentInfo(env, self, &info, &id)) return nullptr;
  Segment *segment = nullptr;
  int status = get(info, &segment);
  // The segment address is used only after a zero status; on failure no wrapper is made.
  if (status != 0) {
    trovik::ThrowStatus(env, status);
    return nullptr;
  }
  // The wrapper is borrowed: the segment's memory stays with the segmentation. Passing `id` as the
  // owner ties their lifetimes. If a segmentation with id 7 has handed out two Segments,
  // RetireOwnedBy(7) retires both, and Java objects still holding those ids no longer reach the
  // segments.
  return trovik::NewBorrowedWrapper(env, trovik::kSegmentClass, HandleKind::kSegment, segment, id);
}

// A call that changes the segmentation and answers with a status alone. When it frees the
// segments, their ids go first, so that no other thread resolves one to freed memory.
template <class Call>
void Change(JNIEnv *env, jobject self, bool frees_segments, Call call) {
  // Callers must pass true for `frees_segments` whenever the export may free or replace segments.
  // With false, old Segment wrappers would keep resolving to addresses that are no longer valid.
  // clear and copy pass true; adding a segment and setComplete pass false.
  SegmentInfo *info = nullptr;
  jint id = 0;
  if (!ResolveSegmentInfo(env, self, &info, &id)) return;
  // This happens before the export runs, so the wrappers are gone even when the call then fails.
  if (frees_segments) Handles().RetireOwnedBy(id);
  trovik::ThrowIfFailed(env, call(info));
}

using Printer = int (*)(const SegmentInfo *, std::FILE *);

// Truncates the file and writes to it; the stream is closed before any exception is raised.
void PrintToFile(JNIEnv *env, jobject self, jstring path, Printer print) {
  SegmentInfo *info = nullptr;
  // The handle is resolved before the file is opened, so a dead object does not cost the caller
  // the old contents of the file.
  if (!ResolveSegmentInfo(env, self, &info)) return;
  std::FILE *stream = nullptr;
  {
    // The path characters are needed only for fopen. The inner block ends their lifetime before
    // printing starts and before an exception is raised.
    StringChars chars(env, path);
    if (!chars.ok()) return;
    stream = std::fopen(chars.get(), "w");
  }
  if (stream == nullptr) {
    trovik::ThrowNew(env, "java/io/IOException", "Can't open file");
    return;
  }
  int status = print(info, stream);
  // fclose stands first in the condition so that it runs whatever the printer returned. Buffered
  // output may be written only at this point, so a failed close counts as an error, but it does
  // not replace an earlier failure: a printer status of 2 stays 2 even if the close fails too.
  if (std::fclose(stream) != 0 && status == 0) status = VOXIRA_ERROR;
  trovik::ThrowIfFailed(env, status);
}

// A segmentation that a native made, stored as the object's own; no exception when there is
// none (the next native reports the null object).
void StoreMade(JNIEnv *env, jobject self, SegmentInfo *info) {
  // On false the Java object has not taken ownership, and this is the last pointer to the
  // segmentation, so it is deleted here.
  if (!trovik::StoreOwned(env, self, trovik::kSegmentInfoField, kKind, info)) SegmentInfoDeletePublicWrapper(info);
}

}  // namespace

// The method name is pasted into the exported symbol, so it must match the Java native's name
// exactly: numSegments gives Java_qel_vost_JavaVoxira_SegmentInfo_numSegments. The macro has to be
// used inside the extern "C" block, or C++ name mangling would hide the symbol from the JVM.
#define SEGMENT_INFO_INT_NATIVE(method, getter)                                                      \
  JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_##method(JNIEnv *env, jobject self) {  \
    return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, getter); });           \
  }
// Choose this form when the Java method returns boolean; the getter keeps the same int signature,
// and only the conversion and the return type differ.
#define SEGMENT_INFO_FLAG_NATIVE(method, getter)                                                         \
  JNIEXPORT jboolean JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_##method(JNIEnv *env, jobject self) {  \
    return Guarded(env, static_cast<jboolean>(JNI_FALSE), [&] { return ReadFlag(env, self, getter); });  \
  }

extern "C" {

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_segmentInfoNew(JNIEnv *env, jobject self, jint capacity) {
  // The capacity is passed on unchecked, and whatever the export returns goes straight to
  // StoreMade, null included.
  Guarded(env, [&] { StoreMade(env, self, SegmentInfoNewPublicWrapper(capacity)); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_newCopy(JNIEnv *env, jobject self, jobject source) {
  Guarded(env, [&] {
    SegmentInfo *original = nullptr;
    // Only the source is resolved. This object has no segmentation to look up yet; it receives one
    // from StoreMade.
    if (!ResolveSegmentInfo(env, source, &original)) return;
    StoreMade(env, self, SegmentInfoNewCopyPublicWrapper(original));
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_delete(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    SegmentInfo *info = nullptr;
    jint id = 0;
    if (!ResolveSegmentInfo(env, self, &info, &id)) return;
    // As with results, the id goes first and the memory second, and a false answer stops the
    // release.
    if (!trovik::RetireForRelease(env, id, kKind)) return;
    trovik::ThrowIfFailed(env, SegmentInfoDeletePublicWrapper(info));
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_clear(JNIEnv *env, jobject self) {
  // Clearing frees the segments, hence the true: Segment objects fetched earlier stop working.
  Guarded(env, [&] { Change(env, self, true, SegmentInfoClearPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_copy(JNIEnv *env, jobject self, jobject source) {
  Guarded(env, [&] {
    SegmentInfo *original = nullptr;
    // The source is checked before Change touches this object, so a bad source leaves the existing
    // segments and their wrappers as they were.
    if (!ResolveSegmentInfo(env, source, &original)) return;
    // This object is the destination: its segments are replaced.
    Change(env, self, true, [&](SegmentInfo *info) { return SegmentInfoCopyPublicWrapper(info, original); });
  });
}

// The part after the double underscore is the JNI encoding of the parameter list, needed because
// addSegment is overloaded: one String, with _2 standing for the semicolon, then eight ints. A
// change to the Java signature must be repeated in this name.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_addSegment__Ljava_lang_String_2IIIIIIII(
    JNIEnv *env, jobject self, jstring name, jint model, jint type, jint start, jint end, jint probability,
    jint grammar_probability, jint confidence, jint posterior) {
  Guarded(env, [&] {
    SegmentInfo *info = nullptr;
    if (!ResolveSegmentInfo(env, self, &info)) return;
    int status = 0;
    {
      // The name's characters live only in this block. The status is kept outside it so that the
      // exception is raised after they are released.
      StringChars chars(env, name);
      if (!chars.ok()) return;
      // The eight numbers all have the same type, so the compiler would not notice two of them
      // swapped; their order must follow the export's.
      status = SegmentInfoAddSegmentPublicWrapper(info, chars.get(), model, type, start, end, probability,
                                                  grammar_probability, confidence, posterior);
    }
    trovik::ThrowIfFailed(env, status);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_addSegment__Lqel_vost_JavaVoxira_Segment_2(
    JNIEnv *env, jobject self, jobject segment_object) {
  Guarded(env, [&] {
    Segment *segment = nullptr;
    // The segment to add is resolved through its own handle, so one whose segmentation has since
    // been cleared or deleted is turned away before this object changes.
    if (!trovik::ResolveSegment(env, segment_object, &segment)) return;
    // The segmentation adds a copy: the segment stays its own segmentation's.
    Change(env, self, false, [&](SegmentInfo *info) { return SegmentInfoAddSegmentSegmentPublicWrapper(info, segment); });
  });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_getSegment(JNIEnv *env, jobject self, jint index) {
  return Guarded(env, static_cast<jobject>(nullptr), [&] {
    // The lambda only binds the index; GetSegment does the status check and the wrapping for this
    // getter and the three below.
    return GetSegment(env, self,
                      [&](SegmentInfo *info, Segment **out) { return SegmentInfoGetSegmentPublicWrapper(info, index, out); });
  });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_getWordSegment(JNIEnv *env, jobject self, jint word) {
  return Guarded(env, static_cast<jobject>(nullptr), [&] {
    return GetSegment(env, self, [&](SegmentInfo *info, Segment **out) {
      return SegmentInfoGetWordSegmentPublicWrapper(info, word, out);
    });
  });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_getPhoneSegmentInWord(JNIEnv *env, jobject self,
                                                                                    jint word, jint phone) {
  return Guarded(env, static_cast<jobject>(nullptr), [&] {
    return GetSegment(env, self, [&](SegmentInfo *info, Segment **out) {
      return SegmentInfoGetPhoneSegmentInWordPublicWrapper(info, word, phone, out);
    });
  });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_getStateSegmentInPhone(JNIEnv *env, jobject self,
                                                                                     jint word, jint phone,
                                                                                     jint state) {
  return Guarded(env, static_cast<jobject>(nullptr), [&] {
    // Word, phone and state are passed in that order, from the outer level to the inner. All three
    // are ints, so a mix-up would compile.
    return GetSegment(env, self, [&](SegmentInfo *info, Segment **out) {
      return SegmentInfoGetStateSegmentInPhonePublicWrapper(info, word, phone, state, out);
    });
  });
}

// Each line expands to a complete function, so no semicolon follows. A getter listed here must
// take nothing beyond the segmentation and the int pointer.
SEGMENT_INFO_INT_NATIVE(numSegments, SegmentInfoNumSegmentsPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getStartFrame, SegmentInfoGetStartFramePublicWrapper)
SEGMENT_INFO_INT_NATIVE(getEndFrame, SegmentInfoGetEndFramePublicWrapper)
SEGMENT_INFO_INT_NATIVE(getDuration, SegmentInfoGetDurationPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getProbability, SegmentInfoGetProbabilityPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getGrammarProbability, SegmentInfoGetGrammarProbabilityPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getConfidence, SegmentInfoGetConfidencePublicWrapper)
SEGMENT_INFO_INT_NATIVE(getPosterior, SegmentInfoGetPosteriorPublicWrapper)
SEGMENT_INFO_FLAG_NATIVE(hasWords, SegmentInfoHasWordsPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getNumWords, SegmentInfoGetNumWordsPublicWrapper)
SEGMENT_INFO_FLAG_NATIVE(hasPhones, SegmentInfoHasPhonesPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getNumPhones, SegmentInfoGetNumPhonesPublicWrapper)
SEGMENT_INFO_FLAG_NATIVE(hasStates, SegmentInfoHasStatesPublicWrapper)
SEGMENT_INFO_INT_NATIVE(getNumStates, SegmentInfoGetNumStatesPublicWrapper)

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_getNumPhonesInWord(JNIEnv *env, jobject self,
                                                                              jint word) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    SegmentInfo *info = nullptr;
    if (!ResolveSegmentInfo(env, self, &info)) return 0;
    // The word index is captured here because ReadInt has no place for it.
    return trovik::IntOrThrow(env,
                              [&](int *count) { return SegmentInfoGetNumPhonesInWordPublicWrapper(info, word, count); });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_getNumStatesInPhone(JNIEnv *env, jobject self,
                                                                               jint word, jint phone) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    SegmentInfo *info = nullptr;
    if (!ResolveSegmentInfo(env, self, &info)) return 0;
    return trovik::IntOrThrow(env, [&](int *count) {
      return SegmentInfoGetNumStatesInPhonePublicWrapper(info, word, phone, count);
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_printOldStyle(JNIEnv *env, jobject self, jstring path) {
  // The two print natives differ only in the export they pass; opening, closing and error handling
  // are shared in PrintToFile.
  Guarded(env, [&] { PrintToFile(env, self, path, SegmentInfoPrintOldStylePublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_print(JNIEnv *env, jobject self, jstring path) {
  Guarded(env, [&] { PrintToFile(env, self, path, SegmentInfoPrintPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_setComplete(JNIEnv *env, jobject self) {
  // Passing false keeps the Segment wrappers handed out so far usable after the call.
  Guarded(env, [&] { Change(env, self, false, SegmentInfoSetCompletePublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_SegmentInfo_isValid(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    SegmentInfo *info = nullptr;
    // The Java method returns nothing, so the answer comes as an exception: a normal return means
    // that the segmentation is valid.
    if (!ResolveSegmentInfo(env, self, &info)) return;
    // 0 for a valid segmentation, 1 otherwise.
    trovik::ThrowIfFailed(env, SegmentInfoIsValidPublicWrapper(info));
  });
}

}  // extern "C"
