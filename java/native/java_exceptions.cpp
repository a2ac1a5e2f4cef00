/*
 * Raises the bridge's Java failures: the other throwers here pick a class and a message, and
 * ThrowNew does the JNI work. Raising only marks the exception as pending in the VM; control comes
 * back to the caller, which still has to return.
 */
#include "java/native/java_exceptions.h"

#include "client/mivra.h"

namespace trovik {

void ThrowNew(JNIEnv *env, const char *class_name, const char *message) {
  // Keeps the first failure as the one Java sees; FindClass may not be called with an exception
  // pending either.
  if (env->ExceptionCheck()) return;
  jclass type = env->FindClass(class_name);
  if (type == nullptr) return;  // FindClass has raised its own error
  env->ThrowNew(type, message);
  env->DeleteLocalRef(type);
}

void ThrowStatus(JNIEnv *env, int status) {
  ThrowNew(env, kVoxiraExceptionClass, VoxiraStatusMessagePublicWrapper(static_cast<VoxiraStatus>(status)));
}

void ThrowInvalidObject(JNIEnv *env) { ThrowStatus(env, VOXIRA_INVALID_OBJECT); }

void ThrowNullPointer(JNIEnv *env, const char *what) { ThrowNew(env, "java/lang/NullPointerException", what); }

void ThrowOutOfMemory(JNIEnv *env) {
  ThrowNew(env, "java/lang/OutOfMemoryError", "the native bridge could not allocate its copies");
}

void ThrowUndefinedUnderWindows(JNIEnv *env) {
  ThrowNew(env, kVoxiraExceptionClass, "undefined function under Windows");
}

}  // namespace trovik
