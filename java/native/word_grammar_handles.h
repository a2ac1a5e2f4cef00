#pragma once
// What the natives of WGI and WGIL share: their handle fields and wrapper classes, and the one
// failure that word-grammar functions report (a null result or a 0 flag, with no status).

#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"

namespace trovik {

inline constexpr char kItemField[] = "cWGI";
inline constexpr char kItemClass[] = "qel/vost/JavaVoxira/WGI";
inline constexpr char kListField[] = "cWGIL";
inline constexpr char kListClass[] = "qel/vost/JavaVoxira/WGIL";

inline bool ResolveItem(JNIEnv *env, jobject object, WordGrammarInfo **item, jint *id = nullptr) {
  return ResolveHandle(env, object, kItemField, HandleKind::kWGI, item, id);
}

inline bool ResolveList(JNIEnv *env, jobject object, WordGrammarInfoList **list, jint *id = nullptr) {
  return ResolveHandle(env, object, kListField, HandleKind::kWGIL, list, id);
}

inline void ThrowWordGrammarFailure(JNIEnv *env) { ThrowStatus(env, VOXIRA_ERROR); }

}  // namespace trovik
