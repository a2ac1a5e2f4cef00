// The natives of qel.vost.JavaVoxira.Segment: one segment of a segmentation, read only. Its id is
// that of a segment its SegmentInfo owns.
#include <jni.h>

#include "client/mivra.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_strings.h"
#include "java/native/result_handles.h"
#include "java/native/status_calls.h"

using trovik::Guarded;

namespace {

using IntGetter = int (*)(const Segment *, int *);

// This serves getters that take only the segment and an int pointer. The handle is looked up again
// on every call, because the owning SegmentInfo may have retired it since the last one.
jint ReadInt(JNIEnv *env, jobject self, IntGetter get) {
  Segment *segment = nullptr;
  // After the owner is cleared, copied into or deleted, the id no longer resolves and the native
  // returns 0 without touching the freed segment.
  if (!trovik::ResolveSegment(env, self, &segment)) return 0;
  return trovik::IntOrThrow(env, [&](int *value) { return get(segment, value); });
}

// The flag exports also write an int, which FlagOrThrow turns into a jboolean.
jboolean ReadFlag(JNIEnv *env, jobject self, IntGetter get) {
  Segment *segment = nullptr;
  if (!trovik::ResolveSegment(env, self, &segment)) return JNI_FALSE;
  return trovik::FlagOrThrow(env, [&](int *value) { return get(segment, value); });
}

}  // namespace

// One native per getter; each reads one value and throws on the export's status.
#define SEGMENT_INT_NATIVE(method, getter)                                                        \
  JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_Segment_##method(JNIEnv *env, jobject self) {   \
    return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, getter); });        \
  }
// Both macros paste the method name into the JNI symbol, so it must equal the Java name, and they
// must be expanded inside extern "C".
#define SEGMENT_FLAG_NATIVE(method, getter)                                                          \
  JNIEXPORT jboolean JNICALL Java_qel_vost_JavaVoxira_Segment_##method(JNIEnv *env, jobject self) {  \
    return Guarded(env, static_cast<jboolean>(JNI_FALSE), [&] { return ReadFlag(env, self, getter); }); \
  }

extern "C" {

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_Segment_getName(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    Segment *segment = nullptr;
    if (!trovik::ResolveSegment(env, self, &segment)) return nullptr;
    // The name is written into a buffer that TextOrThrow supplies, so the Java string does not
    // depend on the segment's lifetime.
    return trovik::TextOrThrow(env, [&](char *buffer, int size) { return SegmentGetNamePublicWrapper(segment, buffer, size); });
  });
}

// To add a getter, pick the macro by the Java return type: INT for int, FLAG for boolean. The
// wrong one would still compile, since both accept the same getter signature.
SEGMENT_INT_NATIVE(getType, SegmentGetTypePublicWrapper)
SEGMENT_FLAG_NATIVE(typeIsWord, SegmentTypeIsWordPublicWrapper)
SEGMENT_FLAG_NATIVE(typeIsPhone, SegmentTypeIsPhonePublicWrapper)
SEGMENT_FLAG_NATIVE(typeIsState, SegmentTypeIsStatePublicWrapper)
SEGMENT_INT_NATIVE(getStart, SegmentGetStartPublicWrapper)
SEGMENT_INT_NATIVE(getEnd, SegmentGetEndPublicWrapper)
SEGMENT_INT_NATIVE(getDuration, SegmentGetDurationPublicWrapper)
SEGMENT_INT_NATIVE(getProb, SegmentGetProbPublicWrapper)
SEGMENT_INT_NATIVE(getGrammarProb, SegmentGetGrammarProbPublicWrapper)
SEGMENT_INT_NATIVE(getConfidence, SegmentGetConfidencePublicWrapper)
SEGMENT_INT_NATIVE(getPosterior, SegmentGetPosteriorPublicWrapper)

}  // extern "C"
