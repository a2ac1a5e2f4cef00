#pragma once
// The process's one event listener: the RecClient object that registered last, and the VM it
// lives in. Events of every client go to its manageEvent, on the engine's threads. Written against
// the JNIEnv and JavaVM function tables alone, so that a test can drive it through fakes.

#include <jni.h>

#include <mutex>

namespace trovik {

class EventListener {
 public:
  // Saves the VM of `env` and makes `client` the listener: a new global reference replaces the
  // old one, which is deleted (callbacks hold local references of their own); the same object
  // registering again keeps its reference. False with an exception pending when the VM or a
  // global reference cannot be had; the listener is then unchanged.
  bool Register(JNIEnv *env, jobject client);

  // Calls manageEvent(event, value) on the listener from the calling thread. A thread that is
  // not attached to the VM is attached for the call and detached after it; one that is attached
  // stays so and gets its local references back. Without a VM, a listener or an attach (the VM
  // shutting down), the event is dropped. An exception from manageEvent is described and cleared.
  void Deliver(jint event, jint value);

 private:
  std::mutex mutex_;
  JavaVM *vm_ = nullptr;
  jobject listener_ = nullptr;  // a global reference, or null
};

// The listener of the process.
EventListener &Listener();

}  // namespace trovik
