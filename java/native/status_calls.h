#pragma once
// Exports that write one value through a pointer and answer with a status: the value is returned,
// and a status other than 0 raises VoxiraException with its name.

#include <jni.h>

#include "java/native/java_exceptions.h"

namespace trovik {

// `call` takes an int * and returns the export's status.
template <class Call>
jint IntOrThrow(JNIEnv *env, Call call) {
  int value = 0;
  int status = call(&value);
  if (status != 0) ThrowStatus(env, status);
  return value;
}

// As IntOrThrow for a flag: any non-zero value is true (its low eight bits alone would make 256
// false).
template <class Call>
jboolean FlagOrThrow(JNIEnv *env, Call call) {
  return IntOrThrow(env, call) != 0 ? JNI_TRUE : JNI_FALSE;
}

// A status alone.
inline void ThrowIfFailed(JNIEnv *env, int status) {
  if (status != 0) ThrowStatus(env, status);
}

}  // namespace trovik
