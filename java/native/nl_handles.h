#pragma once
// What the natives of NLResult and NLValue share: handle fields, and the pattern of a call on the
// object with one String argument (a slot or feature name). NL texts come from package files and
// command strings and may hold any bytes: they leave through the bridge's text decoding.

#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"

namespace trovik {

inline constexpr char kNLResultField[] = "cNLResult";
inline constexpr char kNLValueField[] = "cNLValue";

// The NLResult or NLValue of a Java object, by the type asked for.
inline bool ResolveNL(JNIEnv *env, jobject object, NLResult **result, jint *id = nullptr) {
  return ResolveHandle(env, object, kNLResultField, HandleKind::kNLResult, result, id);
}

inline bool ResolveNL(JNIEnv *env, jobject object, NLValue **value, jint *id = nullptr) {
  return ResolveHandle(env, object, kNLValueField, HandleKind::kNLValue, value, id);
}

// Resolves the object, copies the name and returns call(object, name); `fallback`, with an
// exception pending, when either fails.
template <class Object, class Result, class Call>
Result CallNamed(JNIEnv *env, jobject self, jstring name, Result fallback, Call call) {
  Object *object = nullptr;
  if (!ResolveNL(env, self, &object)) return fallback;
  StringChars chars(env, name);
  if (!chars.ok()) return fallback;
  return call(object, chars.get());
}

}  // namespace trovik
