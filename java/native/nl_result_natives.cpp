// The natives of qel.vost.JavaVoxira.NLResult. "cNLResult" holds the id of an NL result the Java
// object owns (initializeResult); the getters read its active interpretation.
#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"
#include "java/native/nl_handles.h"
#include "java/native/status_calls.h"

using trovik::CallNamed;
using trovik::Guarded;
using trovik::HandleKind;
using trovik::ResolveNL;

namespace {

constexpr HandleKind kKind = HandleKind::kNLResult;

// An export that returns its value and writes its status through its last argument.
using CountWithStatus = int (*)(NLResult *, int *);

// Serves the getters whose export returns its number directly. The number is returned even when
// the status raised an exception, since the VM then ignores it.
jint CountOrThrow(JNIEnv *env, jobject self, CountWithStatus call) {
  NLResult *result = nullptr;
  if (!ResolveNL(env, self, &result)) return 0;
  // Starts at 0, the success value, so only a status the export writes can turn the call into a
  // failure.
  int status = 0;
  int count = call(result, &status);
  trovik::ThrowIfFailed(env, status);
  return count;
}

// One of the two numbers of the active interpretation's score.
jint ScorePart(JNIEnv *env, jobject self, bool phrases) {
  NLResult *result = nullptr;
  if (!ResolveNL(env, self, &result)) return 0;
  // The export fills both numbers in one call, so each of the two score getters asks for the pair
  // and drops the half it does not need.
  int words = 0;
  int phrase_count = 0;
  trovik::ThrowIfFailed(env, NLGetInterpretationScorePublicWrapper(result, &words, &phrase_count));
  return phrases ? phrase_count : words;
}

// The name and the type of the i-th filled slot come from one call.
struct SlotNameAndType {
  // A status of 0 means success. The name starts zeroed, so it reads as an empty text until the
  // export writes to it.
  int status = 0;
  char name[trovik::kTextBufferSize] = {};
  int type = 0;
};

// Fills the slot for both index getters; each makes its own call, so reading name and type from
// Java asks the library twice. The index is passed on as it came. On false an exception is pending
// and the slot's contents are not to be used.
bool ReadSlot(JNIEnv *env, jobject self, jint index, SlotNameAndType *slot) {
  NLResult *result = nullptr;
  if (!ResolveNL(env, self, &result)) return false;
  slot->status =
      NLGetIthSlotNameAndTypePublicWrapper(result, index, slot->name, trovik::kTextBufferSize, &slot->type);
  if (slot->status == 0) return true;
  trovik::ThrowStatus(env, slot->status);
  return false;
}

using NamedText = int (*)(NLResult *, const char *, char *, int);

// Joins two helpers: CallNamed resolves the object and holds the name's characters, while the
// inner lambda reduces the export to the buffer-and-size form that TextOrThrow calls. The
// characters are released only after TextOrThrow has returned, so the name stays valid throughout
// the export's call.
jstring NamedTextOrThrow(JNIEnv *env, jobject self, jstring slot, NamedText call) {
  return CallNamed<NLResult>(env, self, slot, static_cast<jstring>(nullptr), [&](NLResult *result, const char *name) {
    return trovik::TextOrThrow(env, [&](char *buffer, int size) { return call(result, name, buffer, size); });
  });
}

using WholeText = int (*)(NLResult *, char *, int);

// The same adaptation for exports that take no slot name, so the object is resolved here instead
// of through CallNamed.
jstring WholeTextOrThrow(JNIEnv *env, jobject self, WholeText call) {
  NLResult *result = nullptr;
  if (!ResolveNL(env, self, &result)) return nullptr;
  return trovik::TextOrThrow(env, [&](char *buffer, int size) { return call(result, buffer, size); });
}

using NamedValue = int (*)(NLResult *, const char *, NLValue *);

// A call with a slot name and an NLValue argument.
void WithSlotValue(JNIEnv *env, jobject self, jstring slot, jobject value_object, NamedValue call) {
  // The value is resolved before the result and the name, so when several arguments are bad, its
  // exception is the one Java sees. Returning at once also keeps further JNI calls from running
  // with that exception pending.
  NLValue *value = nullptr;
  if (!ResolveNL(env, value_object, &value)) return;
  // The zeros, here and in the lambda, are only there because CallNamed has to return something;
  // the result is dropped.
  CallNamed<NLResult>(env, self, slot, 0, [&](NLResult *result, const char *name) {
    trovik::ThrowIfFailed(env, call(result, name, value));
    return 0;
  });
}

}  // namespace

extern "C" {

// Makes the library object and files it under a new id in the handle field. A null result is
// stored as id 0, which later resolves to null instead of raising an invalid-object error.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_initializeResult(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    int status = 0;
    NLResult *result = NLInitializeResultPublicWrapper(&status);
    // When no id could be stored, no Java object owns the result, so it has to be freed here or it
    // would leak.
    if (!trovik::StoreOwned(env, self, trovik::kNLResultField, kKind, result)) {
      NLFreeResultPublicWrapper(result);
      return;
    }
    // Comes last because StoreOwned makes JNI calls that may not run with an exception pending. An
    // object that came with a failing status is stored by then, so free() can still release it.
    trovik::ThrowIfFailed(env, status);
  });
}

// The field keeps its id after the release. If it holds 7, the first call retires 7 and frees the
// object; a second call finds 7 no longer live and raises the invalid-object exception in
// ResolveNL.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_free(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    NLResult *result = nullptr;
    jint id = 0;
    if (!ResolveNL(env, self, &result, &id)) return;
    // The id is retired before the object is freed: of two threads that both resolved it, only one
    // gets true here, so the export runs once for the object.
    if (trovik::RetireForRelease(env, id, kKind)) NLFreeResultPublicWrapper(result);
  });
}

// Unlike free, this leaves the id live, so the Java object can go on using the same result.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_clearResult(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    NLResult *result = nullptr;
    if (ResolveNL(env, self, &result)) NLClearResultPublicWrapper(result);
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getNumberOfInterpretations(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0),
                 [&] { return CountOrThrow(env, self, NLGetNumberOfInterpretationsPublicWrapper); });
}

// Selects the interpretation that the score, slot and text getters read afterwards, so it has to
// come before them when another one is wanted. The choice is kept in the library's object and not
// in a Java field.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_makeIthInterpretationActive(JNIEnv *env, jobject self,
                                                                                    jint index) {
  Guarded(env, [&] {
    NLResult *result = nullptr;
    if (ResolveNL(env, self, &result)) {
      trovik::ThrowIfFailed(env, NLMakeIthInterpretationActivePublicWrapper(result, index));
    }
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getInterpretationScoreWord(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ScorePart(env, self, false); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getInterpretationScorePhrases(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ScorePart(env, self, true); });
}

// Fits the count pattern, since the export has the same signature; its int reaches Java as it is
// and is not reduced to a boolean.
JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_isScorePerfect(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return CountOrThrow(env, self, NLIsScorePerfectPublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getNumberOfFilledSlots(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0),
                 [&] { return CountOrThrow(env, self, NLGetNumberOfFilledSlotsPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLResult_getIthSlotName(JNIEnv *env, jobject self, jint index) {
  // The lambda names its return type because it returns both nullptr and a jstring, from which
  // none could be deduced. The typed fallback likewise makes Guarded return a jstring.
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    SlotNameAndType slot;
    if (!ReadSlot(env, self, index, &slot)) return nullptr;
    // Copies the name into a Java String while the slot, a local of this lambda, still exists.
    return trovik::NewBufferString(env, slot.name);
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getIthSlotType(JNIEnv *env, jobject self, jint index) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    SlotNameAndType slot;
    if (!ReadSlot(env, self, index, &slot)) return 0;
    return slot.type;
  });
}

// Finds the type by slot name, where getIthSlotType goes by position. IntOrThrow supplies the int
// that the export writes its answer to.
JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getSlotType(JNIEnv *env, jobject self, jstring slot) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return CallNamed<NLResult>(env, self, slot, static_cast<jint>(0), [&](NLResult *result, const char *name) {
      return trovik::IntOrThrow(env, [&](int *type) { return NLGetSlotTypePublicWrapper(result, name, type); });
    });
  });
}

// Works on an NLValue object that the Java caller supplies: no wrapper is made and no id is issued
// here, so ownership of the value stays as it was.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_getSlotValue(JNIEnv *env, jobject self, jstring slot,
                                                                      jobject value) {
  Guarded(env, [&] { WithSlotValue(env, self, slot, value, NLGetSlotValuePublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLResult_getIntSlotValue(JNIEnv *env, jobject self, jstring slot) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return CallNamed<NLResult>(env, self, slot, static_cast<jint>(0), [&](NLResult *result, const char *name) {
      return trovik::IntOrThrow(env,
                                [&](int *value) { return NLGetIntSlotValuePublicWrapper(result, name, value); });
    });
  });
}

JNIEXPORT jdouble JNICALL Java_qel_vost_JavaVoxira_NLResult_getFloatSlotValue(JNIEnv *env, jobject self,
                                                                              jstring slot) {
  return Guarded(env, static_cast<jdouble>(0), [&] {
    return CallNamed<NLResult>(env, self, slot, static_cast<jdouble>(0), [&](NLResult *result, const char *name) {
      // The export writes through a double pointer, so the value type is given as double, where
      // the int getters use IntOrThrow.
      return trovik::ValueOrThrow<double>(
          env, [&](double *value) { return NLGetFloatSlotValuePublicWrapper(result, name, value); });
    });
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLResult_getStringSlotValue(JNIEnv *env, jobject self,
                                                                               jstring slot) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return NamedTextOrThrow(env, self, slot, NLGetStringSlotValuePublicWrapper); });
}

// Differs from getStringSlotValue only in the export it passes; name handling, buffer and errors
// take the same path.
JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLResult_getSlotValueAsString(JNIEnv *env, jobject self,
                                                                                 jstring slot) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return NamedTextOrThrow(env, self, slot, NLGetSlotValueAsStringPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLResult_getInterpretationString(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return WholeTextOrThrow(env, self, NLGetInterpretationStringPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLResult_getReadableInterpretationString(JNIEnv *env,
                                                                                            jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return WholeTextOrThrow(env, self, NLGetReadableInterpretationStringPublicWrapper); });
}

// The native's name has to match the Java method's, prefix included, because the VM finds it by
// this symbol; renaming one side alone breaks the link.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_NLClearSlot(JNIEnv *env, jobject self, jstring slot) {
  Guarded(env, [&] {
    CallNamed<NLResult>(env, self, slot, 0, [&](NLResult *result, const char *name) {
      trovik::ThrowIfFailed(env, NLClearSlotPublicWrapper(result, name));
      return 0;
    });
  });
}

// Shares WithSlotValue with getSlotValue, as both exports take the result, the slot name and the
// value in that order. The value argument has to hold a live id or 0, just as there.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLResult_fillSlotWithValue(JNIEnv *env, jobject self, jstring slot,
                                                                           jobject value) {
  Guarded(env, [&] { WithSlotValue(env, self, slot, value, NLFillSlotWithValuePublicWrapper); });
}

}  // extern "C"
