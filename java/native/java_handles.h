#pragma once
// Handle fields of the Java objects. Fields are looked up by name on every call (nothing is
// cached between calls) and hold ids of the handle table, never addresses.

#include <jni.h>

#include "java/native/handle_table.h"

namespace trovik {

// False with the VM's error pending when the object has no such int field.
bool GetIntField(JNIEnv *env, jobject object, const char *field, jint *value);
bool SetIntField(JNIEnv *env, jobject object, const char *field, jint value);

// Reads the handle field and resolves its id. False with an exception pending: NullPointerException
// for a null object, "VOXIRA_INVALID_OBJECT" for an id that is not live or of another class.
bool ResolveHandle(JNIEnv *env, jobject object, const char *field, HandleKind kind, void **address,
                   jint *id = nullptr);

template <class T>
bool ResolveHandle(JNIEnv *env, jobject object, const char *field, HandleKind kind, T **address,
                   jint *id = nullptr) {
  void *found = nullptr;
  if (!ResolveHandle(env, object, field, kind, &found, id)) return false;
  *address = static_cast<T *>(found);
  return true;
}

// A new Java object of the class (full name with '/') made without its constructors and then
// given the id through its "<init>" "(I)V". Null with an exception pending when that fails.
jobject NewWrapper(JNIEnv *env, const char *class_name, jint id);

// A new wrapper around an object that belongs to it. Null with an exception pending when no id
// or wrapper could be had: the id is retired again and the caller still owns the object.
jobject NewOwnedWrapper(JNIEnv *env, const char *class_name, HandleKind kind, void *address);
// A new wrapper around an object that `owner`'s object holds; its id goes with the owner's.
// Null with an exception pending when no id or wrapper could be had.
jobject NewBorrowedWrapper(JNIEnv *env, const char *class_name, HandleKind kind, void *address, jint owner);

// Stores a newly made object (or null for none) in the handle field as the Java object's own.
// False with an exception pending when no id could be had; the caller still owns the object then.
bool StoreOwned(JNIEnv *env, jobject self, const char *field, HandleKind kind, void *address);

// Retires the id of an object about to be released, with every id handed out of it. False with
// "VOXIRA_INVALID_OBJECT" pending when the Java object does not own it (one handed out by
// another object, which frees it itself) or another thread released it first. Id 0 passes: the
// export is then given null.
bool RetireForRelease(JNIEnv *env, jint id, HandleKind kind);

}  // namespace trovik
