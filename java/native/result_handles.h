#pragma once
// What the natives of RecResult, SegmentInfo and Segment share: handle fields and wrapper classes.
// A Segment handed out by a SegmentInfo is that segmentation's own: its id is owned by the
// SegmentInfo's and retired whenever the segmentation frees its segments (clear, a copy into it,
// delete).

#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_handles.h"

namespace trovik {

inline constexpr char kRecResultField[] = "cRecResult";
inline constexpr char kSegmentInfoField[] = "cSegmentInfo";
inline constexpr char kSegmentField[] = "cSegment";
inline constexpr char kSegmentClass[] = "qel/vost/JavaVoxira/Segment";

inline bool ResolveRecResult(JNIEnv *env, jobject object, RecResult **result, jint *id = nullptr) {
  return ResolveHandle(env, object, kRecResultField, HandleKind::kRecResult, result, id);
}

inline bool ResolveSegmentInfo(JNIEnv *env, jobject object, SegmentInfo **info, jint *id = nullptr) {
  return ResolveHandle(env, object, kSegmentInfoField, HandleKind::kSegmentInfo, info, id);
}

inline bool ResolveSegment(JNIEnv *env, jobject object, Segment **segment) {
  return ResolveHandle(env, object, kSegmentField, HandleKind::kSegment, segment);
}

}  // namespace trovik
