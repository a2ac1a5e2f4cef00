// The natives of qel.vost.JavaVoxira.NLValue. "cNLValue" holds the id of an NL value the Java
// object owns (newNLValue). Natives that hand out a value fill an NLValue argument the Java
// program made; none makes a Java object.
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

// StoreOwned in newNLValue and RetireForRelease in free are given this same kind, so an id is
// retired as the kind of handle it was stored as. The two must change together.
constexpr HandleKind kKind = HandleKind::kNLValue;

// Resolves this value and returns call(value); `fallback` with an exception pending when it is
// refused.
template <class Result, class Call>
Result OnValue(JNIEnv *env, jobject self, Result fallback, Call call) {
  // Result is deduced from the fallback, so callers cast a zero or a null pointer to the exact JNI
  // type they return; a bare nullptr would deduce nullptr_t. The result of call is then converted
  // to that type.
  NLValue *value = nullptr;
  // Returning here keeps call from running with an unresolved pointer, and the pending exception
  // is left as it is for Java to see.
  if (!ResolveNL(env, self, &value)) return fallback;
  return call(value);
}

// For exports that return just a status. Such an export can be passed by name when its parameters
// fit, as setValueToEmptyList does, or wrapped in a lambda that binds further arguments.
template <class Call>
void ChangeValue(JNIEnv *env, jobject self, Call call) {
  // OnValue needs a result type, so the lambda returns a dummy 0 that is dropped. The outcome
  // reaches Java through the exception that ThrowIfFailed raises.
  OnValue(env, self, 0, [&](NLValue *value) {
    trovik::ThrowIfFailed(env, call(value));
    return 0;
  });
}

// This value and another NLValue argument.
template <class Call>
void WithOther(JNIEnv *env, jobject self, jobject other_object, Call call) {
  // The argument is resolved before this object, so when both are refused the exception is the one
  // for the argument, and this object is not looked at.
  NLValue *other = nullptr;
  if (!ResolveNL(env, other_object, &other)) return;
  // The order is fixed as call(this value, other). An export passed by name must take its
  // parameters that way round; one that differs needs a lambda.
  ChangeValue(env, self, [&](NLValue *value) { return call(value, other); });
}

using IntGetter = int (*)(NLValue *, int *);

// Two lambdas are nested because two parties supply arguments: OnValue supplies the value, and
// IntOrThrow supplies the int that the export writes. The getter returns its status, not the
// number.
jint ReadInt(JNIEnv *env, jobject self, IntGetter get) {
  return OnValue(env, self, static_cast<jint>(0),
                 [&](NLValue *value) { return trovik::IntOrThrow(env, [&](int *out) { return get(value, out); }); });
}

using TextGetter = int (*)(NLValue *, char *, int);

// TextOrThrow supplies the buffer and its size, so no native built on this helper states a size of
// its own. A refused value gives a null string with the exception pending.
jstring ReadText(JNIEnv *env, jobject self, TextGetter get) {
  return OnValue(env, self, static_cast<jstring>(nullptr), [&](NLValue *value) {
    return trovik::TextOrThrow(env, [&](char *buffer, int size) { return get(value, buffer, size); });
  });
}

using NamedTextGetter = int (*)(NLValue *, const char *, char *, int);

// As ReadText, for exports that also take a feature name. CallNamed passes the resolved value and
// the name's characters to the lambda, and the name is needed only while the export runs inside
// it.
jstring ReadNamedText(JNIEnv *env, jobject self, jstring feature, NamedTextGetter get) {
  return CallNamed<NLValue>(env, self, feature, static_cast<jstring>(nullptr), [&](NLValue *value, const char *name) {
    return trovik::TextOrThrow(env, [&](char *buffer, int size) { return get(value, name, buffer, size); });
  });
}

// The name and the type of the i-th feature come from one call.
struct FeatureNameAndType {
  // Zero-filled, so name is a valid empty C string before the export writes to it.
  char name[trovik::kTextBufferSize] = {};
  int type = 0;
};

// Returns true only when the export filled the feature. Each false return leaves an exception
// pending, so callers just return their default and must not throw again or make further JNI calls
// that a pending exception forbids.
bool ReadFeature(JNIEnv *env, jobject self, jint index, FeatureNameAndType *feature) {
  return OnValue(env, self, false, [&](NLValue *value) {
    // The size passed has to stay the length of the name array in FeatureNameAndType, as the
    // export writes straight into that array. The index goes through unchecked, and the export's
    // status decides whether it is good.
    int status =
        NLGetIthFeatureNameAndTypePublicWrapper(value, index, feature->name, trovik::kTextBufferSize, &feature->type);
    trovik::ThrowIfFailed(env, status);
    return status == 0;
  });
}

}  // namespace

extern "C" {

// Called on a Java object that does not yet hold a value. The value is created first and its
// handle stored next; the creation status is looked at last, so a failing status is thrown with
// the handle already in the object.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_newNLValue(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    int status = 0;
    NLValue *value = NLNewValuePublicWrapper(&status);
    if (!trovik::StoreOwned(env, self, trovik::kNLValueField, kKind, value)) {
      // With no handle stored, nothing else refers to the value, so it has to be freed here or it
      // would leak. The status is not examined on this path.
      NLFreeValuePublicWrapper(value);
      return;
    }
    trovik::ThrowIfFailed(env, status);
  });
}

// Ends this object's ownership of the value. Resolving yields both the pointer and the id: the id
// is retired in the handle table, and the pointer is what gets freed.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_free(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    NLValue *value = nullptr;
    jint id = 0;
    if (!ResolveNL(env, self, &value, &id)) return;
    // The memory is released only when RetireForRelease agrees, and the id is retired before the
    // free, not after. In the other order another thread could resolve the id to memory already
    // released.
    if (trovik::RetireForRelease(env, id, kKind)) NLFreeValuePublicWrapper(value);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_copy(JNIEnv *env, jobject self, jobject destination) {
  // This value is the source, the argument the destination.
  Guarded(env, [&] { WithOther(env, self, destination, NLCopyValuePublicWrapper); });
}

// This value receives the slot names; the configuration is the source. The export takes the
// configuration first and the value second, the reverse of ChangeValue's usual shape, so a lambda
// swaps them.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_getSlotNamesFromConfig(JNIEnv *env, jobject self,
                                                                               jobject config_object) {
  Guarded(env, [&] {
    VoxiraConfig *config = nullptr;
    // The configuration belongs to another Java class, so it is resolved by its own field and kind
    // instead of through ResolveNL. A refused configuration leaves this value untouched.
    if (!trovik::ResolveHandle(env, config_object, "cVoxiraConfig", HandleKind::kVoxiraConfig, &config)) return;
    ChangeValue(env, self, [&](NLValue *value) { return NLGetSlotNamesFromConfigPublicWrapper(config, value); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_getSlotNamesFromPackage(JNIEnv *env, jobject self,
                                                                                jstring package) {
  Guarded(env, [&] {
    // The package string travels through the name argument of CallNamed and arrives as the
    // directory. The 0 is a fallback whose type matches the lambda's dummy return.
    CallNamed<NLValue>(env, self, package, 0, [&](NLValue *value, const char *directory) {
      trovik::ThrowIfFailed(env, NLGetSlotNamesFromPackagePublicWrapper(directory, value));
      return 0;
    });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLValue_getValueType(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, NLGetValueTypePublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLValue_getIntFromValue(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, NLGetIntFromValuePublicWrapper); });
}

JNIEXPORT jdouble JNICALL Java_qel_vost_JavaVoxira_NLValue_getFloatFromValue(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jdouble>(0), [&] {
    // The one getter here that reads a double without a feature name, so it uses OnValue directly.
    // ValueOrThrow is told the type because the export writes through a double pointer.
    return OnValue(env, self, static_cast<jdouble>(0), [&](NLValue *value) {
      return trovik::ValueOrThrow<double>(env, [&](double *out) { return NLGetFloatFromValuePublicWrapper(value, out); });
    });
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLValue_getStringFromValue(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return ReadText(env, self, NLGetStringFromValuePublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLValue_getValueAsString(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return ReadText(env, self, NLGetValueAsStringPublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLValue_getLengthOfList(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ReadInt(env, self, NLGetLengthOfListPublicWrapper); });
}

// The item must be an NLValue object that already owns a value, since WithOther resolves it before
// the list. The export fills that value, and the Java object keeps the same id.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_getIthValueInList(JNIEnv *env, jobject self, jint index,
                                                                          jobject item) {
  Guarded(env, [&] {
    WithOther(env, self, item,
              [&](NLValue *list, NLValue *out) { return NLGetIthValueInListPublicWrapper(list, index, out); });
  });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_NLValue_getIthValueAndTypeInList(JNIEnv *env, jobject self,
                                                                                    jint index, jobject item) {
  // The return type is spelled out because the conditional below mixes nullptr with a jobject.
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    WithOther(env, self, item, [&](NLValue *list, NLValue *out) {
      // The export insists on a place for the type, so a local takes it. The caller gets the value
      // through item, and the type is not handed on.
      int type = 0;
      return NLGetIthValueAndTypeInListPublicWrapper(list, index, out, &type);
    });
    // The very object given, now filled.
    return env->ExceptionCheck() ? nullptr : item;
  });
}

// Runs the combined export for this index and uses just the name; getIthFeatureType makes the same
// call and uses just the type. Asking for both from Java therefore runs the export twice.
JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLValue_getIthFeatureName(JNIEnv *env, jobject self, jint index) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    FeatureNameAndType feature;
    if (!ReadFeature(env, self, index, &feature)) return nullptr;
    return trovik::NewBufferString(env, feature.name);
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLValue_getIthFeatureType(JNIEnv *env, jobject self, jint index) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    FeatureNameAndType feature;
    // The 0 returned here accompanies a pending exception, so Java never sees it as a type.
    if (!ReadFeature(env, self, index, &feature)) return 0;
    return feature.type;
  });
}

// Looks the feature up by name, where getIthFeatureType looks it up by position.
JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLValue_getFeatureType(JNIEnv *env, jobject self, jstring feature) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return CallNamed<NLValue>(env, self, feature, static_cast<jint>(0), [&](NLValue *value, const char *name) {
      return trovik::IntOrThrow(env, [&](int *type) { return NLGetFeatureTypePublicWrapper(value, name, type); });
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_getFeatureValue(JNIEnv *env, jobject self, jstring feature,
                                                                        jobject out_object) {
  Guarded(env, [&] {
    NLValue *out = nullptr;
    // The receiving object is resolved before CallNamed touches this object or the feature name. A
    // bad receiver thus ends the call before the export runs.
    if (!ResolveNL(env, out_object, &out)) return;
    CallNamed<NLValue>(env, self, feature, 0, [&](NLValue *value, const char *name) {
      // The export writes into the value that out_object already owns, so no new handle is made
      // and nothing has to be stored.
      trovik::ThrowIfFailed(env, NLGetFeatureValuePublicWrapper(value, name, out));
      return 0;
    });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_NLValue_getIntFeatureValue(JNIEnv *env, jobject self,
                                                                           jstring feature) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return CallNamed<NLValue>(env, self, feature, static_cast<jint>(0), [&](NLValue *value, const char *name) {
      return trovik::IntOrThrow(env,
                                [&](int *out) { return NLGetIntFeatureValuePublicWrapper(value, name, out); });
    });
  });
}

JNIEXPORT jdouble JNICALL Java_qel_vost_JavaVoxira_NLValue_getFloatFeatureValue(JNIEnv *env, jobject self,
                                                                                jstring feature) {
  return Guarded(env, static_cast<jdouble>(0), [&] {
    // The cast on the fallback keeps the result a jdouble; a plain 0 would make it an int and cut
    // the fraction, so 2.5 would come back as 2.
    return CallNamed<NLValue>(env, self, feature, static_cast<jdouble>(0), [&](NLValue *value, const char *name) {
      return trovik::ValueOrThrow<double>(
          env, [&](double *out) { return NLGetFloatFeatureValuePublicWrapper(value, name, out); });
    });
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLValue_getStringFeatureValue(JNIEnv *env, jobject self,
                                                                                 jstring feature) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return ReadNamedText(env, self, feature, NLGetStringFeatureValuePublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_NLValue_getFeatureValueAsString(JNIEnv *env, jobject self,
                                                                                   jstring feature) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return ReadNamedText(env, self, feature, NLGetFeatureValueAsStringPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_setValue__I(JNIEnv *env, jobject self, jint integer) {
  Guarded(env, [&] { ChangeValue(env, self, [&](NLValue *value) { return NLSetValueToIntPublicWrapper(value, integer); }); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_setValue__D(JNIEnv *env, jobject self, jdouble real) {
  Guarded(env, [&] { ChangeValue(env, self, [&](NLValue *value) { return NLSetValueToFloatPublicWrapper(value, real); }); });
}

// The suffix encodes Ljava/lang/String; with an underscore for each slash and _2 for the
// semicolon. The text itself is passed through the name argument of CallNamed.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_setValue__Ljava_lang_String_2(JNIEnv *env, jobject self,
                                                                                      jstring text) {
  Guarded(env, [&] {
    CallNamed<NLValue>(env, self, text, 0, [&](NLValue *value, const char *chars) {
      trovik::ThrowIfFailed(env, NLSetValueToStringPublicWrapper(value, chars));
      return 0;
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_setValueToEmptyStructure(JNIEnv *env, jobject self) {
  Guarded(env, [&] { ChangeValue(env, self, NLSetValueToEmptyStructurePublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_setValueToEmptyList(JNIEnv *env, jobject self) {
  Guarded(env, [&] { ChangeValue(env, self, NLSetValueToEmptyListPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_addFeatureValuePairToStructure(JNIEnv *env, jobject self,
                                                                                      jstring feature,
                                                                                      jobject item_object) {
  Guarded(env, [&] {
    NLValue *item = nullptr;
    // The item is resolved first, so a bad item leaves the structure unchanged.
    if (!ResolveNL(env, item_object, &item)) return;
    CallNamed<NLValue>(env, self, feature, 0, [&](NLValue *structure, const char *name) {
      trovik::ThrowIfFailed(env, NLAddFeatureValuePairToStructurePublicWrapper(structure, name, item));
      return 0;
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_NLValue_addItemToList(JNIEnv *env, jobject self, jobject item) {
  // WithOther passes this value first, so this object is the list and the argument is the item
  // added to it.
  Guarded(env, [&] { WithOther(env, self, item, NLAddItemToListPublicWrapper); });
}

}  // extern "C"
