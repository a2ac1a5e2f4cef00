#pragma once
// Failures as Java exceptions. A native that raises one returns at once; its return value is
// then ignored by the VM. No C++ exception may leave a native: Guarded turns one into a Java
// error at the native's edge.

#include <jni.h>

#include <new>

namespace trovik {

inline constexpr char kVoxiraExceptionClass[] = "qel/vost/JavaVoxira/VoxiraException";

// Raises class_name with the message, unless an exception is already pending.
void ThrowNew(JNIEnv *env, const char *class_name, const char *message);
// VoxiraException with the status's full name ("VOXIRA_ERROR" for 1).
void ThrowStatus(JNIEnv *env, int status);
// VoxiraException "VOXIRA_INVALID_OBJECT": an id that is not live or belongs to another class.
void ThrowInvalidObject(JNIEnv *env);
void ThrowNullPointer(JNIEnv *env, const char *what);
void ThrowOutOfMemory(JNIEnv *env);
// The body of the natives that only report that they have no Linux form.
void ThrowUndefinedUnderWindows(JNIEnv *env);

template <class Result, class Body>
Result Guarded(JNIEnv *env, Result fallback, Body body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc &) {
    ThrowOutOfMemory(env);
  } catch (...) {
    ThrowNew(env, "java/lang/Error", "unexpected failure in the native bridge");
  }
  return fallback;
}

template <class Body>
void Guarded(JNIEnv *env, Body body) noexcept {
  Guarded(env, 0, [&] {
    body();
    return 0;
  });
}

}  // namespace trovik
