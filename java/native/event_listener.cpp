#include "java/native/event_listener.h"

namespace trovik {

bool EventListener::Register(JNIEnv *env, jobject client) {
  JavaVM *vm = nullptr;
  if (env->GetJavaVM(&vm) != JNI_OK || vm == nullptr) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  vm_ = vm;
  if (listener_ != nullptr && env->IsSameObject(listener_, client)) return true;
  jobject reference = env->NewGlobalRef(client);
  if (reference == nullptr) return false;
  if (listener_ != nullptr) env->DeleteGlobalRef(listener_);
  listener_ = reference;
  return true;
}

void EventListener::Deliver(jint event, jint value) {
  JavaVM *vm = nullptr;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    vm = vm_;
  }
  if (vm == nullptr) return;
  JNIEnv *env = nullptr;
  bool attached_here = false;
  jint got = vm->GetEnv(reinterpret_cast<void **>(&env), JNI_VERSION_1_8);
  if (got == JNI_EDETACHED) {
    if (vm->AttachCurrentThread(reinterpret_cast<void **>(&env), nullptr) != JNI_OK || env == nullptr) return;
    attached_here = true;
  } else if (got != JNI_OK || env == nullptr) {
    return;
  }
  // A thread that is already in Java with an exception pending may call nothing of the VM.
  if (attached_here || !env->ExceptionCheck()) {
    jobject listener = nullptr;
    {
      // The local reference keeps the object while a registration replaces the global one.
      std::lock_guard<std::mutex> lock(mutex_);
      if (listener_ != nullptr) listener = env->NewLocalRef(listener_);
    }
    if (listener != nullptr) {
      jclass type = env->GetObjectClass(listener);
      jmethodID method = type != nullptr ? env->GetMethodID(type, "manageEvent", "(II)V") : nullptr;
      if (method != nullptr) env->CallVoidMethod(listener, method, event, value);
      if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
      }
      if (type != nullptr) env->DeleteLocalRef(type);
      env->DeleteLocalRef(listener);
    }
  }
  if (attached_here) vm->DetachCurrentThread();
}

EventListener &Listener() {
  // Never destroyed: engine threads may still deliver while the process exits.
  static EventListener *listener = new EventListener;
  return *listener;
}

}  // namespace trovik
