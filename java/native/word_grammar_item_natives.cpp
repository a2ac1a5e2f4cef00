// The natives of qel.vost.JavaVoxira.WGI. "cWGI" holds the id of a word-grammar item: one the
// Java object owns (newWGI, cloneWGI), or one of a list's items handed out by WGIL.getItem,
// which the list frees and which delete therefore refuses.
#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"
#include "java/native/word_grammar_handles.h"

using trovik::Guarded;
using trovik::HandleKind;
using trovik::kTextBufferSize;
using trovik::ResolveItem;
using trovik::StringChars;

namespace {

using TextGetter = const char *(*)(const WordGrammarInfo *);
using TextSetter = void (*)(WordGrammarInfo *, const char *);

// The item's own text, copied; the item keeps it.
jstring GetText(JNIEnv *env, jobject self, TextGetter get) {
  // Shared by the text getters, which differ only in the library function they pass.
  WordGrammarInfo *item = nullptr;
  if (!ResolveItem(env, self, &item)) return nullptr;
  return trovik::NewLibraryString(env, get(item));
}

// Shared by the setters for the pronunciation and the NL command. The item is resolved and the
// text converted before the setter runs, so a failure in either leaves the item unchanged.
void SetText(JNIEnv *env, jobject self, jstring text, TextSetter set) {
  WordGrammarInfo *item = nullptr;
  if (!ResolveItem(env, self, &item)) return;
  StringChars chars(env, text);
  if (!chars.ok()) return;
  set(item, chars.get());
}

// This item and the item of another WGI.
bool ResolvePair(JNIEnv *env, jobject self, jobject other, WordGrammarInfo **item, WordGrammarInfo **other_item) {
  // The second item is not resolved when the first one fails, so at most one failure is reported.
  // Callers must not use either pointer after false.
  return ResolveItem(env, self, item) && ResolveItem(env, other, other_item);
}

}  // namespace

extern "C" {

// Creates an item from the name and makes this Java object its owner. Two failures are kept apart:
// an item that could not be stored, and a library call that made no item.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_newWGI(JNIEnv *env, jobject self, jstring name) {
  Guarded(env, [&] {
    WordGrammarInfo *item = nullptr;
    {
      StringChars chars(env, name);
      if (!chars.ok()) return;
      item = WGINewPublicWrapper(chars.get());
    }
    if (!trovik::StoreOwned(env, self, trovik::kItemField, HandleKind::kWGI, item)) {
      // No id stands for the item at this point, so nothing else could delete it later.
      WGIDeletePublicWrapper(item);
      return;
    }
    // Checked after storing, so the object's field has been dealt with before the exception is
    // pending.
    if (item == nullptr) trovik::ThrowWordGrammarFailure(env);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_delete(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    WordGrammarInfo *item = nullptr;
    jint id = 0;
    if (!ResolveItem(env, self, &item, &id)) return;
    // The id is retired before the memory goes, so that another thread cannot resolve it to a
    // deleted item. On false the item stays as it is.
    if (!trovik::RetireForRelease(env, id, HandleKind::kWGI)) return;
    WGIDeletePublicWrapper(item);
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_WGI_getName(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr), [&] { return GetText(env, self, WGIGetNamePublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_setPronunciation(JNIEnv *env, jobject self, jstring text) {
  Guarded(env, [&] { SetText(env, self, text, WGISetPronunciationPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_WGI_getPronunciation(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return GetText(env, self, WGIGetPronunciationPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_setNLCommand(JNIEnv *env, jobject self, jstring text) {
  Guarded(env, [&] { SetText(env, self, text, WGISetNLCommandPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_WGI_getNLCommand(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return GetText(env, self, WGIGetNLCommandPublicWrapper); });
}

// The value goes to the library as it came: there is no range check here and no status to raise.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_setProbability(JNIEnv *env, jobject self, jdouble probability) {
  Guarded(env, [&] {
    WordGrammarInfo *item = nullptr;
    if (ResolveItem(env, self, &item)) WGISetProbabilityPublicWrapper(item, probability);
  });
}

JNIEXPORT jdouble JNICALL Java_qel_vost_JavaVoxira_WGI_getProbability(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jdouble>(0), [&]() -> jdouble {
    WordGrammarInfo *item = nullptr;
    if (!ResolveItem(env, self, &item)) return 0;
    return WGIGetProbabilityPublicWrapper(item);
  });
}

// The library's int is returned unchanged. By the convention of C comparators its sign gives the
// order, so callers should not rely on exact values such as 1 or -1.
JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_WGI_compare(JNIEnv *env, jobject self, jobject other) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    WordGrammarInfo *item = nullptr;
    WordGrammarInfo *other_item = nullptr;
    if (!ResolvePair(env, self, other, &item, &other_item)) return 0;
    // The comparator takes pointers to the item pointers, as a sort of an item array would.
    return WGIComparePublicWrapper(&item, &other_item);
  });
}

// The clone belongs to the new Java object even when this item belongs to a list, so it can be
// deleted on its own and does not go when the list frees its items.
JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_WGI_cloneWGI(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    WordGrammarInfo *item = nullptr;
    if (!ResolveItem(env, self, &item)) return nullptr;
    WordGrammarInfo *clone = WGIClonePublicWrapper(item);
    if (clone == nullptr) {
      trovik::ThrowWordGrammarFailure(env);
      return nullptr;
    }
    jobject wrapper = trovik::NewOwnedWrapper(env, trovik::kItemClass, HandleKind::kWGI, clone);
    // Without a wrapper the clone has no owner, so it is deleted here and null is returned.
    if (wrapper == nullptr) WGIDeletePublicWrapper(clone);
    return wrapper;
  });
}

// This object is the source and the argument is the destination, but the library takes the target
// first. Swapping the two pointers would overwrite this item instead. The destination keeps its
// id, since only the item behind it changes.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_copy(JNIEnv *env, jobject self, jobject destination) {
  Guarded(env, [&] {
    WordGrammarInfo *item = nullptr;
    WordGrammarInfo *target = nullptr;
    if (ResolvePair(env, self, destination, &item, &target)) WGICopyPublicWrapper(target, item);
  });
}

// Takes the item pointers directly, unlike compare, and passes the library's int on without
// turning it into a boolean.
JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_WGI_isEqualTo(JNIEnv *env, jobject self, jobject other) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    WordGrammarInfo *item = nullptr;
    WordGrammarInfo *other_item = nullptr;
    if (!ResolvePair(env, self, other, &item, &other_item)) return 0;
    return WGIIsEqualToPublicWrapper(item, other_item);
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_WGI_convertToString(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    WordGrammarInfo *item = nullptr;
    if (!ResolveItem(env, self, &item)) return nullptr;
    char buffer[kTextBufferSize] = {};
    // A 0 flag means failure, and whatever is in the buffer is then dropped instead of being
    // returned as a partial text.
    if (!WGIConvertToStringPublicWrapper(item, buffer, kTextBufferSize)) {
      trovik::ThrowWordGrammarFailure(env);
      return nullptr;
    }
    return trovik::NewBufferString(env, buffer);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGI_setFromString(JNIEnv *env, jobject self, jstring text) {
  Guarded(env, [&] {
    WordGrammarInfo *item = nullptr;
    if (!ResolveItem(env, self, &item)) return;
    // Kept outside the block, so that the converted text is released before a failure is raised.
    int ok = 0;
    {
      StringChars chars(env, text);
      if (!chars.ok()) return;
      ok = WGISetFromStringPublicWrapper(item, chars.get());
    }
    if (!ok) trovik::ThrowWordGrammarFailure(env);
  });
}

}  // extern "C"
