/*
 * Carries ids between the int fields of Java objects and the shared handle table. ResolveHandle
 * goes from Java to the library: it reads the field, then asks the table for the address. The
 * wrapper makers and StoreOwned go the other way: they get an id for the address first, then put
 * it into a new object or a field. RetireForRelease ends an id and has to succeed before the
 * object itself is freed.
 */
#include "java/native/java_handles.h"

#include "java/native/java_exceptions.h"

namespace trovik {
namespace {

jfieldID FindIntField(JNIEnv *env, jobject object, const char *field) {
  jclass type = env->GetObjectClass(object);
  jfieldID id = env->GetFieldID(type, field, "I");
  env->DeleteLocalRef(type);
  return id;
}

}  // namespace

bool GetIntField(JNIEnv *env, jobject object, const char *field, jint *value) {
  jfieldID id = FindIntField(env, object, field);
  if (id == nullptr) return false;
  *value = env->GetIntField(object, id);
  return true;
}

bool SetIntField(JNIEnv *env, jobject object, const char *field, jint value) {
  jfieldID id = FindIntField(env, object, field);
  if (id == nullptr) return false;
  env->SetIntField(object, id, value);
  return true;
}

bool ResolveHandle(JNIEnv *env, jobject object, const char *field, HandleKind kind, void **address, jint *id) {
  if (object == nullptr) {
    ThrowNullPointer(env, "an object argument is null");
    return false;
  }
  jint value = 0;
  if (!GetIntField(env, object, field, &value)) return false;
  if (!Handles().Resolve(value, kind, address)) {
    ThrowInvalidObject(env);
    return false;
  }
  if (id != nullptr) *id = value;
  return true;
}

jobject NewWrapper(JNIEnv *env, const char *class_name, jint id) {
  jclass type = env->FindClass(class_name);
  if (type == nullptr) return nullptr;
  jobject wrapper = env->AllocObject(type);
  jmethodID constructor = wrapper != nullptr ? env->GetMethodID(type, "<init>", "(I)V") : nullptr;
  if (constructor != nullptr) env->CallNonvirtualVoidMethod(wrapper, type, constructor, id);
  env->DeleteLocalRef(type);
  // The constructor may have thrown too, so both cases drop the wrapper; DeleteLocalRef is among
  // the calls JNI permits with an exception pending.
  if (constructor == nullptr || env->ExceptionCheck()) {
    if (wrapper != nullptr) env->DeleteLocalRef(wrapper);
    return nullptr;
  }
  return wrapper;
}

jobject NewOwnedWrapper(JNIEnv *env, const char *class_name, HandleKind kind, void *address) {
  jint id = Handles().Adopt(address, kind);
  // A null address also gives id 0, and the wrapper then holds 0; only a real address without an
  // id is a failure.
  if (address != nullptr && id == 0) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  jobject wrapper = NewWrapper(env, class_name, id);
  if (wrapper == nullptr) {
    void *ignored = nullptr;
    // Takes back the id just issued, so that none stays live for an object the caller is about to
    // free.
    Handles().TakeOwner(id, kind, &ignored);
  }
  return wrapper;
}

jobject NewBorrowedWrapper(JNIEnv *env, const char *class_name, HandleKind kind, void *address, jint owner) {
  jint id = Handles().Borrow(address, kind, owner);
  if (address != nullptr && id == 0) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  return NewWrapper(env, class_name, id);
}

bool StoreOwned(JNIEnv *env, jobject self, const char *field, HandleKind kind, void *address) {
  jint id = Handles().Adopt(address, kind);
  if (address != nullptr && id == 0) {
    // The field is cleared before raising, since JNI field access is not permitted with an
    // exception pending; it would otherwise keep its earlier id.
    SetIntField(env, self, field, 0);
    ThrowOutOfMemory(env);
    return false;
  }
  if (!SetIntField(env, self, field, id)) {
    void *ignored = nullptr;
    Handles().TakeOwner(id, kind, &ignored);
    return false;
  }
  return true;
}

bool RetireForRelease(JNIEnv *env, jint id, HandleKind kind) {
  void *ignored = nullptr;
  if (id == 0 || Handles().TakeOwner(id, kind, &ignored)) return true;
  ThrowInvalidObject(env);
  return false;
}

}  // namespace trovik
