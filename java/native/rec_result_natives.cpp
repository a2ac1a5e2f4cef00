// The natives of qel.vost.JavaVoxira.RecResult. "cRecResult" holds the id of a result the Java
// object owns (newRecResult).
#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"
#include "java/native/nl_handles.h"
#include "java/native/result_handles.h"
#include "java/native/status_calls.h"

using trovik::Guarded;
using trovik::HandleKind;
using trovik::Handles;
using trovik::ResolveRecResult;

namespace {

// newRecResult stores under this kind and delete retires under it, and ResolveRecResult looks
// results up as the same kind. The three must agree, or a stored id would not be found again.
constexpr HandleKind kKind = HandleKind::kRecResult;

// An export that reads one int of the result (through its last argument) and answers with a
// status; `call` takes the result and the int *.
template <class Call>
jint ReadInt(JNIEnv *env, jobject self, Call call) {
  RecResult *result = nullptr;
  // A handle that does not resolve ends the call with 0 before the export runs, so a returned 0
  // can be a value read or the mark of a failed call.
  if (!ResolveRecResult(env, self, &result)) return 0;
  // IntOrThrow supplies the int that the export fills. Exports that need indexes as well come
  // wrapped in a lambda that captures them: for wordConfidence(1, 3) the lambda carries answer 1
  // and word 3, and receives the result and the int pointer when it runs.
  return trovik::IntOrThrow(env, [&](int *value) { return call(result, value); });
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_newRecResult(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    // The Java object becomes the owner only when StoreOwned answers true. On false no handle
    // would refer to the new result, so it is deleted at once instead of leaking.
    RecResult *result = RecResultNewPublicWrapper();
    // No exception for a failed creation: the next native reports the null result.
    if (!trovik::StoreOwned(env, self, trovik::kRecResultField, kKind, result)) RecResultDeletePublicWrapper(result);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_delete(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    RecResult *result = nullptr;
    jint id = 0;
    // The id is fetched along with the pointer because retiring works on the id, while the delete
    // needs the pointer.
    if (!ResolveRecResult(env, self, &result, &id)) return;
    // The id is retired before the memory goes, so that the handle cannot lead to a freed result.
    // The delete runs only when RetireForRelease answers true; otherwise the result is left alone.
    if (!trovik::RetireForRelease(env, id, kKind)) return;
    RecResultDeletePublicWrapper(result);
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_numAnswers(JNIEnv *env, jobject self) {
  // This export takes just the result and an int pointer, so it fits ReadInt as it stands, without
  // a lambda.
  return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, RecResultNumAnswersPublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_numFrames(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, RecResultNumFramesPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_RecResult_getString(JNIEnv *env, jobject self, jint answer) {
  // The return type is spelled out because the body returns both nullptr and a jstring, from which
  // a lambda cannot deduce one type.
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    RecResult *result = nullptr;
    if (!ResolveRecResult(env, self, &result)) return nullptr;
    // TextOrThrow provides the buffer and its size, and the lambda adds the result and the answer
    // index. The text itself is never allocated or freed here.
    return trovik::TextOrThrow(
        env, [&](char *buffer, int size) { return RecResultStringPublicWrapper(result, answer, buffer, size); });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_totalProbability(JNIEnv *env, jobject self, jint answer) {
  return Guarded(env, static_cast<jint>(0), [&] {
    // The answer index is passed on as it came from Java. No range is checked here; the export's
    // status is what tells a good index from a bad one.
    return ReadInt(env, self, [&](const RecResult *result, int *value) {
      return RecResultTotalProbabilityPublicWrapper(result, answer, value);
    });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_overallConfidence(JNIEnv *env, jobject self,
                                                                            jint answer) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return ReadInt(env, self, [&](const RecResult *result, int *value) {
      return RecResultOverallConfidencePublicWrapper(result, answer, value);
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_getSegmentInfo(JNIEnv *env, jobject self, jint answer,
                                                                         jobject info_object) {
  Guarded(env, [&] {
    RecResult *result = nullptr;
    SegmentInfo *info = nullptr;
    // This is the destination's id, not the result's, because Segment wrappers are registered
    // under the SegmentInfo that owns the segments.
    jint info_id = 0;
    // Both handles must resolve before anything changes. If the result fails, the second lookup is
    // skipped and the destination keeps its segments and wrappers.
    if (!ResolveRecResult(env, self, &result) || !trovik::ResolveSegmentInfo(env, info_object, &info, &info_id)) {
      return;
    }
    // The export clears the destination first: the Segment wrappers it handed out go.
    Handles().RetireOwnedBy(info_id);
    // The old Segment wrappers are retired by now even if this call fails, so Java code has to
    // fetch its segments again after getSegmentInfo.
    trovik::ThrowIfFailed(env, RecResultSegmentInfoPublicWrapper(result, answer, info));
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_printSegmentInfo(JNIEnv *env, jobject, jint, jstring) {
  trovik::ThrowUndefinedUnderWindows(env);
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_numWords(JNIEnv *env, jobject self, jint answer) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return ReadInt(env, self, [&](const RecResult *result, int *count) {
      return RecResultNumWordsPublicWrapper(result, answer, count);
    });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_wordConfidence(JNIEnv *env, jobject self, jint answer,
                                                                         jint word) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return ReadInt(env, self, [&](const RecResult *result, int *value) {
      return RecResultWordConfidencePublicWrapper(result, answer, word, value);
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_getNLResult(JNIEnv *env, jobject self, jint answer,
                                                                      jobject nl_object) {
  Guarded(env, [&] {
    RecResult *result = nullptr;
    NLResult *nl = nullptr;
    // The NLResult is an object the caller already holds. It is filled in place, so nothing is
    // returned and no new handle is made.
    if (!ResolveRecResult(env, self, &result) || !trovik::ResolveNL(env, nl_object, &nl)) return;
    trovik::ThrowIfFailed(env, RecResultNLResultPublicWrapper(result, answer, nl));
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_RecResult_exceptionString(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    RecResult *result = nullptr;
    if (!ResolveRecResult(env, self, &result)) return nullptr;
    // The same export serves exceptionString and exceptionStatus. Here the code pointer is null
    // and only the text is asked for.
    return trovik::TextOrThrow(
        env, [&](char *buffer, int size) { return RecResultExceptionPublicWrapper(result, nullptr, buffer, size); });
  });
}

// The exception is made, not thrown: the caller decides what to do with it.
JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_RecResult_exceptionStatus(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    RecResult *result = nullptr;
    if (!ResolveRecResult(env, self, &result)) return nullptr;
    int code = 0;
    // Two statuses are in play: `status` tells whether the query itself worked, `code` is the
    // status stored in the result. Only a failed query is thrown; `code` ends up as the message of
    // the returned exception.
    int status = RecResultExceptionPublicWrapper(result, &code, nullptr, 0);
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return nullptr;
    }
    // A code without a message gives a null name, which becomes an empty string so that the
    // exception can still be built.
    const char *name = VoxiraStatusMessagePublicWrapper(static_cast<VoxiraStatus>(code));
    jstring message = trovik::NewLibraryString(env, name != nullptr ? name : "");
    if (message == nullptr) return nullptr;
    // FindClass leaves a Java exception pending when it returns null, so the code only drops its
    // local reference and returns.
    jclass type = env->FindClass(trovik::kVoxiraExceptionClass);
    if (type == nullptr) {
      env->DeleteLocalRef(message);
      return nullptr;
    }
    // AllocObject makes the object without running a constructor, so the constructor has to be
    // called separately below before the object is usable.
    jobject exception = env->AllocObject(type);
    // The descriptor names a constructor that takes one String. If the Java class loses it,
    // GetMethodID returns null with an exception pending and this native returns null.
    jmethodID constructor = exception != nullptr ? env->GetMethodID(type, "<init>", "(Ljava/lang/String;)V") : nullptr;
    if (constructor != nullptr) env->CallNonvirtualVoidMethod(exception, type, constructor, message);
    env->DeleteLocalRef(type);
    env->DeleteLocalRef(message);
    // A null constructor covers both a failed allocation and a failed lookup; ExceptionCheck
    // covers a constructor that threw. In each case the unfinished object is dropped.
    if (constructor == nullptr || env->ExceptionCheck()) {
      if (exception != nullptr) env->DeleteLocalRef(exception);
      return nullptr;
    }
    return exception;
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_consistencyStatus(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0),
                 [&] { return ReadInt(env, self, RecResultConsistencyStatusPublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_clashStatus(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, RecResultClashStatusPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_copy(JNIEnv *env, jobject self, jobject destination) {
  Guarded(env, [&] {
    RecResult *result = nullptr;
    RecResult *target = nullptr;
    // The direction is the reverse of SegmentInfo.copy, where the object the method is called on
    // is the one overwritten. Swapping the two arguments would still compile.
    if (!ResolveRecResult(env, self, &result) || !ResolveRecResult(env, destination, &target)) return;
    // This result is the source, the argument the destination.
    trovik::ThrowIfFailed(env, RecResultCopyPublicWrapper(result, target));
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecResult_size(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    RecResult *result = nullptr;
    // The size export takes no result, so the handle is resolved only to check that the object is
    // live; the pointer is not used afterwards.
    if (!ResolveRecResult(env, self, &result)) return 0;
    return RecResultSizePublicWrapper();
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecResult_print(JNIEnv *env, jobject, jstring) {
  trovik::ThrowUndefinedUnderWindows(env);
}

}  // extern "C"
