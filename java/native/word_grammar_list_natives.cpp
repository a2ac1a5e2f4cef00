// The natives of qel.vost.JavaVoxira.WGIL. "cWGIL" holds the id of a word-grammar list that the
// Java object owns. The WGI wrappers that getItem hands out stand for the list's own items: the
// list keeps its items in an array of pointers and moves only the pointers as it sorts, so an
// item's id holds until the list frees that item (deleteItem, flush, loadFromFile, delete).
#include <jni.h>

#include "client/mivra.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"
#include "java/native/word_grammar_handles.h"

using trovik::Guarded;
using trovik::HandleKind;
using trovik::Handles;
using trovik::ResolveList;
using trovik::StringChars;

namespace {

// Stores a list that a native made (or 0 for none) and throws when there is none.
void StoreMade(JNIEnv *env, jobject self, WordGrammarInfoList *list) {
  if (!trovik::StoreOwned(env, self, trovik::kListField, HandleKind::kWGIL, list)) {
    WGILDeletePublicWrapper(list);
    return;
  }
  if (list == nullptr) trovik::ThrowWordGrammarFailure(env);
}

// The list's item at a valid index, or null: the list's own check reports a bad index.
WordGrammarInfo *ItemAt(const WordGrammarInfoList *list, jint index) {
  if (index < 0 || index >= WGILGetNumItemsPublicWrapper(list)) return nullptr;
  return WGILGetItemPublicWrapper(list, index);
}

using PathFunction = int (*)(WordGrammarInfoList *, const char *);

// A call that takes the list and a String and answers with a success flag.
void CallWithText(JNIEnv *env, jobject self, jstring text, PathFunction call, bool replaces_items) {
  WordGrammarInfoList *list = nullptr;
  jint id = 0;
  if (!ResolveList(env, self, &list, &id)) return;
  StringChars chars(env, text);
  if (!chars.ok()) return;
  if (replaces_items) Handles().RetireOwnedBy(id);
  if (!call(list, chars.get())) trovik::ThrowWordGrammarFailure(env);
}

int SaveToFile(WordGrammarInfoList *list, const char *path) { return WGILSaveToFilePublicWrapper(list, path); }

jint FindItem(JNIEnv *env, jobject self, jobject item_object) {
  WordGrammarInfoList *list = nullptr;
  WordGrammarInfo *item = nullptr;
  if (!ResolveList(env, self, &list) || !trovik::ResolveItem(env, item_object, &item)) return 0;
  return WGILFindItemPublicWrapper(list, item);
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_newWGIL(JNIEnv *env, jobject self) {
  Guarded(env, [&] { StoreMade(env, self, WGILNewPublicWrapper()); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_newFromFile(JNIEnv *env, jobject self, jstring path) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    {
      StringChars chars(env, path);
      if (!chars.ok()) return;
      list = WGILNewFromFilePublicWrapper(chars.get());
    }
    StoreMade(env, self, list);
  });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_WGIL_cloneWGIL(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return nullptr;
    WordGrammarInfoList *clone = WGILClonePublicWrapper(list);
    if (clone == nullptr) {
      trovik::ThrowWordGrammarFailure(env);
      return nullptr;
    }
    jobject wrapper = trovik::NewOwnedWrapper(env, trovik::kListClass, HandleKind::kWGIL, clone);
    if (wrapper == nullptr) WGILDeletePublicWrapper(clone);
    return wrapper;
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_delete(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    jint id = 0;
    if (!ResolveList(env, self, &list, &id)) return;
    if (!trovik::RetireForRelease(env, id, HandleKind::kWGIL)) return;
    WGILDeletePublicWrapper(list);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_loadFromFile(JNIEnv *env, jobject self, jstring path) {
  Guarded(env, [&] { CallWithText(env, self, path, WGILLoadFromFilePublicWrapper, true); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_saveToFile(JNIEnv *env, jobject self, jstring path) {
  Guarded(env, [&] { CallWithText(env, self, path, SaveToFile, false); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_flush(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    jint id = 0;
    if (!ResolveList(env, self, &list, &id)) return;
    Handles().RetireOwnedBy(id);
    WGILFlushPublicWrapper(list);
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_WGIL_getNumItems(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return 0;
    return WGILGetNumItemsPublicWrapper(list);
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_WGIL_getGrammarString(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return nullptr;
    return trovik::NewLibraryString(env, WGILGetGrammarStringPublicWrapper(list));
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_setGrammarString(JNIEnv *env, jobject self, jstring text) {
  Guarded(env, [&] { CallWithText(env, self, text, WGILSetGrammarStringPublicWrapper, false); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_WGIL_allProbabilitiesAreEqual(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return 0;
    return WGILAllProbabilitiesAreEqualPublicWrapper(list);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_updateProbabilitiesInfo(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    if (ResolveList(env, self, &list)) WGILUpdateProbabilitiesInfoPublicWrapper(list);
  });
}

JNIEXPORT jdouble JNICALL Java_qel_vost_JavaVoxira_WGIL_getProbability(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jdouble>(0), [&]() -> jdouble {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return 0;
    return WGILGetProbabilityPublicWrapper(list);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_addItem(JNIEnv *env, jobject self, jobject item_object) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    WordGrammarInfo *item = nullptr;
    if (!ResolveList(env, self, &list) || !trovik::ResolveItem(env, item_object, &item)) return;
    // The list stores a clone: the Java item stays its caller's.
    if (!WGILAddItemPublicWrapper(list, item)) trovik::ThrowWordGrammarFailure(env);
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_WGIL_findItem(JNIEnv *env, jobject self, jobject item) {
  return Guarded(env, static_cast<jint>(0), [&] { return FindItem(env, self, item); });
}

// Bound to the same search as findItem: it deletes nothing (see the Java method).
JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_WGIL_deleteAllMatchingItems(JNIEnv *env, jobject self,
                                                                            jobject item) {
  return Guarded(env, static_cast<jint>(0), [&] { return FindItem(env, self, item); });
}

JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_WGIL_getItem(JNIEnv *env, jobject self, jint index) {
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    WordGrammarInfoList *list = nullptr;
    jint id = 0;
    if (!ResolveList(env, self, &list, &id)) return nullptr;
    WordGrammarInfo *item = WGILGetItemPublicWrapper(list, index);
    if (item == nullptr) {
      trovik::ThrowWordGrammarFailure(env);
      return nullptr;
    }
    return trovik::NewBorrowedWrapper(env, trovik::kItemClass, HandleKind::kWGI, item, id);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_deleteItem(JNIEnv *env, jobject self, jint index) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return;
    // The item's id goes before the item, so that no other thread resolves it to freed memory.
    WordGrammarInfo *item = ItemAt(list, index);
    if (item != nullptr) Handles().RetireAddress(item, HandleKind::kWGI);
    WGILDeleteItemPublicWrapper(list, index);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_WGIL_print(JNIEnv *env, jobject self, jstring name) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    if (!ResolveList(env, self, &list)) return;
    StringChars chars(env, name);
    if (chars.ok()) WGILPrintPublicWrapper(list, chars.get());
  });
}

}  // extern "C"
