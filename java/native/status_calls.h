#pragma once
// Exports that write one value through a pointer (or a text into a buffer) and answer with a
// status: the value is returned, and a status other than 0 raises VoxiraException with its name.

#include <jni.h>

#include "java/native/java_exceptions.h"
#include "java/native/java_strings.h"

namespace trovik {

// `call` takes a T * and returns the export's status.
template <class T, class Call>
T ValueOrThrow(JNIEnv *env, Call call) {
  T value{};
  int status = call(&value);
  if (status != 0) ThrowStatus(env, status);
  return value;
}

template <class Call>
jint IntOrThrow(JNIEnv *env, Call call) {
  return ValueOrThrow<int>(env, call);
}

// As IntOrThrow for a flag: any non-zero value is true (its low eight bits alone would make 256
// false).
template <class Call>
jboolean FlagOrThrow(JNIEnv *env, Call call) {
  return IntOrThrow(env, call) != 0 ? JNI_TRUE : JNI_FALSE;
}

// `call` takes a zeroed buffer and its size; the text becomes a String only when it succeeded.
template <class Call>
jstring TextOrThrow(JNIEnv *env, Call call) {
  char buffer[kTextBufferSize] = {};
  int status = call(buffer, kTextBufferSize);
  if (status != 0) {
    ThrowStatus(env, status);
    return nullptr;
  }
  return NewBufferString(env, buffer);
}

// A status alone.
inline void ThrowIfFailed(JNIEnv *env, int status) {
  if (status != 0) ThrowStatus(env, status);
}

}  // namespace trovik
