// The event listener and the bridge's callback, driven through a fake VM: a JNIEnv and JavaVM
// function table that counts attaches, detaches and references, and catches a reference used
// after its deletion. Many engine threads deliver while a Java thread re-registers.
#include <gtest/gtest.h>

#include <jni.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "java/native/client_events.h"
#include "java/native/event_listener.h"
#include "java/native/handle_table.h"

using trovik::EventListener;
using trovik::HandleKind;
using trovik::Handles;

namespace {

// A reference of the fake VM. References are never freed, so that a use after deletion is seen.
struct Ref {
  const int *object;  // the Java object's identity
  bool global;
  // Cleared by the two delete functions and read by Use on whatever thread holds the pointer,
  // hence atomic. A deletion clears the flag and leaves the Ref in place, so a later use reads
  // valid memory and is counted.
  std::atomic<bool> live{true};
  Ref(const int *o, bool g) : object(o), global(g) {}
};

struct Call {
  const int *object;
  jint event, value;
  bool delivering;  // whether the callback's client was marked as delivering during the call
};

// The state of the fake VM; one for the process, as the function tables have no closure.
struct FakeVm {
  // Value-initialised, so a slot that Vm() does not fill stays null. Code under test that starts
  // using another JNI function crashes here until the fake gains that function.
  JNINativeInterface_ env_table{};
  JNIEnv env{};
  JNIInvokeInterface_ vm_table{};
  JavaVM vm{};

  // Guards refs, calls and first_ref. The counters are atomic instead, since the fake functions
  // bump them without taking the lock.
  std::mutex mutex;
  // A deque, because a jobject here is the address of its Ref: emplace_back on a deque leaves
  // existing elements where they are, while a growing vector would move them.
  std::deque<Ref> refs;
  std::vector<Call> calls;
  std::atomic<int> attaches{0}, detaches{0}, detaches_with_pending{0}, failed_attaches{0};
  // stale_uses collects each kind of misuse the fake can see: a null or deleted reference, a
  // deletion of the wrong sort, a second attach, a detach without an attach.
  std::atomic<int> globals_made{0}, globals_deleted{0}, stale_uses{0}, described{0};
  std::atomic<bool> refuse_attach{false}, throw_in_call{false};
  // Not atomic: a test must set it before it starts the thread that delivers.
  jint watched_client = 0;

  Ref *NewRef(const int *object, bool global) {
    std::lock_guard<std::mutex> lock(mutex);
    refs.emplace_back(object, global);
    return &refs.back();
  }
  // Starts a new count without dropping old references; first_ref moves past them instead. The
  // thread-local flags below are not reset, so each test must leave its own thread as it found it.
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex);
    calls.clear();
    attaches = detaches = detaches_with_pending = failed_attaches = 0;
    globals_made = globals_deleted = stale_uses = described = 0;
    refuse_attach = throw_in_call = false;
    watched_client = 0;
    first_ref = refs.size();
  }
  // The global references made since the last reset that are still live.
  int LiveGlobals() {
    std::lock_guard<std::mutex> lock(mutex);
    int n = 0;
    // Each term is a bool added as 0 or 1. References older than the last reset are skipped, so a
    // listener that outlives its test does not disturb the count.
    for (std::size_t i = first_ref; i < refs.size(); ++i) n += refs[i].global && refs[i].live;
    return n;
  }
  std::size_t first_ref = 0;
};

FakeVm &Vm();

// These three stand for what a VM keeps per thread. A new std::thread starts detached, with no
// exception pending and no local references, as an engine thread does.
thread_local bool t_attached = false;
thread_local bool t_pending = false;
thread_local int t_locals = 0;

const int kClass = 0;  // the identity of the listener's class

// Counts a misuse but still returns the pointer, so a deleted reference goes on working and the
// test fails on the counter at its end. A null one is counted too, then crashes in the callers
// that dereference it.
Ref *Use(jobject reference) {
  auto *ref = reinterpret_cast<Ref *>(reference);
  if (ref == nullptr || !ref->live) ++Vm().stale_uses;
  return ref;
}

jobject NewLocal(const int *object) {
  ++t_locals;
  return reinterpret_cast<jobject>(Vm().NewRef(object, false));
}

// JNIEnv functions.
jint JNICALL GetJavaVM(JNIEnv *, JavaVM **vm) {
  *vm = &Vm().vm;
  return JNI_OK;
}
// Compares the objects behind the references, not the references, so a global and a local
// reference to one object are the same.
jboolean JNICALL IsSameObject(JNIEnv *, jobject a, jobject b) {
  return Use(a)->object == Use(b)->object ? JNI_TRUE : JNI_FALSE;
}
jobject JNICALL NewGlobalRef(JNIEnv *, jobject object) {
  ++Vm().globals_made;
  return reinterpret_cast<jobject>(Vm().NewRef(Use(object)->object, true));
}
// A second deletion is caught by Use, which finds live already false; a local reference passed
// here is caught by the check on global.
void JNICALL DeleteGlobalRef(JNIEnv *, jobject reference) {
  Ref *ref = Use(reference);
  if (!ref->global) ++Vm().stale_uses;
  ref->live = false;
  ++Vm().globals_deleted;
}
jobject JNICALL NewLocalRef(JNIEnv *, jobject reference) {
  if (!t_attached) ++Vm().stale_uses;  // an env used on a thread it does not belong to
  return NewLocal(Use(reference)->object);
}
void JNICALL DeleteLocalRef(JNIEnv *, jobject reference) {
  Ref *ref = Use(reference);
  if (ref->global) ++Vm().stale_uses;
  ref->live = false;
  --t_locals;
}
jclass JNICALL GetObjectClass(JNIEnv *, jobject object) {
  Use(object);
  return static_cast<jclass>(NewLocal(&kClass));
}
// The address of a static serves as a non-null id that is never dereferenced. A lookup with
// another name or signature gets null, though without the pending exception a real VM would raise.
jmethodID JNICALL GetMethodID(JNIEnv *, jclass type, const char *name, const char *signature) {
  Use(type);
  static int method;
  return std::string(name) == "manageEvent" && std::string(signature) == "(II)V"
             ? reinterpret_cast<jmethodID>(&method)
             : nullptr;
}
// The variadic CallVoidMethod of the C++ JNIEnv forwards to this slot, so this is the one to fill.
// The two va_arg reads follow the order of the (II)V signature.
void JNICALL CallVoidMethodV(JNIEnv *, jobject object, jmethodID, va_list args) {
  Ref *ref = Use(object);
  jint event = va_arg(args, jint);
  jint value = va_arg(args, jint);
  FakeVm &vm = Vm();
  // Asked on the delivering thread while the call is still running, and before the fake's lock is
  // taken, so that no bridge code runs under that lock.
  bool delivering = trovik::DeliveringEventOf(vm.watched_client);
  {
    std::lock_guard<std::mutex> lock(vm.mutex);
    vm.calls.push_back(Call{ref->object, event, value, delivering});
  }
  // Raised after the call is recorded: a call that throws still counts as delivered.
  if (vm.throw_in_call) t_pending = true;
}
jboolean JNICALL ExceptionCheck(JNIEnv *) { return t_pending ? JNI_TRUE : JNI_FALSE; }
void JNICALL ExceptionDescribe(JNIEnv *) { ++Vm().described; }
void JNICALL ExceptionClear(JNIEnv *) { t_pending = false; }

// JavaVM functions.
jint JNICALL GetEnv(JavaVM *, void **env, jint) {
  // The detached answer is what tells the caller that it must attach, and so detach again
  // afterwards.
  if (!t_attached) {
    *env = nullptr;
    return JNI_EDETACHED;
  }
  *env = &Vm().env;
  return JNI_OK;
}
jint JNICALL AttachCurrentThread(JavaVM *, void **env, void *) {
  // A refusal leaves the thread detached and the env pointer unset, and counts apart from
  // attaches, so that attaches and detaches can be compared directly.
  if (Vm().refuse_attach) {
    ++Vm().failed_attaches;
    return JNI_ERR;
  }
  if (t_attached) ++Vm().stale_uses;  // attached twice
  t_attached = true;
  ++Vm().attaches;
  *env = &Vm().env;
  return JNI_OK;
}
jint JNICALL DetachCurrentThread(JavaVM *) {
  if (!t_attached) ++Vm().stale_uses;
  // The exception is left pending here, so a test can still tell whether the listener cleared it
  // before detaching.
  if (t_pending) ++Vm().detaches_with_pending;
  t_attached = false;
  ++Vm().detaches;
  return JNI_OK;
}

FakeVm &Vm() {
  // Built once, even when several threads come first together, and never deleted, so references
  // held by a process-wide listener stay valid until exit.
  static FakeVm *vm = [] {
    auto *fake = new FakeVm;
    JNINativeInterface_ &e = fake->env_table;
    e.GetJavaVM = GetJavaVM;
    e.IsSameObject = IsSameObject;
    e.NewGlobalRef = NewGlobalRef;
    e.DeleteGlobalRef = DeleteGlobalRef;
    e.NewLocalRef = NewLocalRef;
    e.DeleteLocalRef = DeleteLocalRef;
    e.GetObjectClass = GetObjectClass;
    e.GetMethodID = GetMethodID;
    e.CallVoidMethodV = CallVoidMethodV;
    e.ExceptionCheck = ExceptionCheck;
    e.ExceptionDescribe = ExceptionDescribe;
    e.ExceptionClear = ExceptionClear;
    fake->env.functions = &fake->env_table;
    fake->vm_table.GetEnv = GetEnv;
    fake->vm_table.AttachCurrentThread = AttachCurrentThread;
    fake->vm_table.DetachCurrentThread = DetachCurrentThread;
    fake->vm.functions = &fake->vm_table;
    return fake;
  }();
  return *vm;
}

// A Java thread: attached for its whole life, with its own local references.
struct JavaThread {
  // Sets the flag directly instead of going through AttachCurrentThread, so attaches counts only
  // what the code under test does.
  JavaThread() { t_attached = true; }
  ~JavaThread() { t_attached = false; }
  JNIEnv *env() { return &Vm().env; }
};

class EventListenerTest : public ::testing::Test {
 protected:
  void SetUp() override { Vm().Reset(); }
  std::map<const int *, int> CallsPerObject() {
    std::map<const int *, int> counts;
    for (const Call &c : Vm().calls) ++counts[c.object];
    return counts;
  }
};

// Four threads deliver 10000 events each while a fifth replaces the listener 100 times: no event
// may be lost or doubled, and no replaced reference used after its deletion.
TEST_F(EventListenerTest, EngineThreadsDeliverWhileAJavaThreadReRegisters) {
  constexpr int kThreads = 4, kEvents = 10000, kRegistrations = 100;
  // Only the addresses matter: they are the identities of three Java objects, and the equal values
  // play no part.
  static const int objects[3] = {};
  EventListener listener;
  JavaThread main_thread;
  jobject first = NewLocal(&objects[0]);
  ASSERT_TRUE(listener.Register(main_thread.env(), first));

  // A starting gate: the threads spin until all have been created, so deliveries and registrations
  // overlap.
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      // Gives each event its own value: thread 2 at i = 5 sends 20005, and the four threads
      // together cover 0 to 39999 once.
      for (int i = 0; i < kEvents; ++i) listener.Deliver(5, t * kEvents + i);
      EXPECT_FALSE(t_attached) << "an engine thread is left attached";
    });
  }
  const int *last = nullptr;
  threads.emplace_back([&] {
    JavaThread java;
    while (!go) std::this_thread::yield();
    for (int r = 0; r < kRegistrations; ++r) {
      // Each registration names another object than the one before: r = 0 gives objects[1] after
      // the initial objects[0], and r = 99 gives objects[1] after objects[0]. So each one has to
      // replace the global reference.
      last = &objects[(r + 1) % 3];
      jobject local = NewLocal(last);
      EXPECT_TRUE(listener.Register(java.env(), local));
      // The local reference goes at once, so the listener has to hold a reference of its own.
      java.env()->DeleteLocalRef(local);
    }
  });
  go = true;
  for (std::thread &t : threads) t.join();

  FakeVm &vm = Vm();
  // Engine threads do not stay attached between events: one attach and one detach for each of the
  // 40000 deliveries.
  EXPECT_EQ(vm.attaches, kThreads * kEvents);
  EXPECT_EQ(vm.detaches, vm.attaches.load());
  EXPECT_EQ(vm.stale_uses, 0);
  // However many registrations came before, only the current listener's reference may remain.
  EXPECT_EQ(vm.LiveGlobals(), 1);
  EXPECT_EQ(vm.globals_made - vm.globals_deleted, 1);
  ASSERT_EQ(vm.calls.size(), static_cast<std::size_t>(kThreads * kEvents));
  std::vector<bool> seen(kThreads * kEvents);
  for (const Call &c : vm.calls) {
    ASSERT_EQ(c.event, 5);
    // The bounds check of at() also turns a value outside 0 to 39999 into a failure by exception.
    ASSERT_FALSE(seen.at(c.value)) << "event value " << c.value << " delivered twice";
    seen[c.value] = true;
  }
  // The object that registered last gets the next event.
  vm.calls.clear();
  // A new thread, since the main thread counts as attached while main_thread lives. The join makes
  // the result visible before it is read.
  std::thread([&] { listener.Deliver(6, 0); }).join();
  ASSERT_EQ(vm.calls.size(), 1u);
  EXPECT_EQ(vm.calls[0].object, last);
  main_thread.env()->DeleteLocalRef(first);
  // Covers the local references Register itself makes on this thread, not just the one deleted
  // above.
  EXPECT_EQ(t_locals, 0);
}

TEST_F(EventListenerTest, TheSameObjectRegisteringAgainKeepsItsReference) {
  static const int object = 0, other = 0;
  EventListener listener;
  JavaThread java;
  // Two different references to one object, so comparing the pointers would wrongly take b for a
  // new listener.
  jobject a = NewLocal(&object), b = NewLocal(&object);
  ASSERT_TRUE(listener.Register(java.env(), a));
  ASSERT_TRUE(listener.Register(java.env(), b));
  EXPECT_EQ(Vm().globals_made, 1);
  EXPECT_EQ(Vm().globals_deleted, 0);
  jobject c = NewLocal(&other);
  ASSERT_TRUE(listener.Register(java.env(), c));
  EXPECT_EQ(Vm().globals_made, 2);
  // Replacing the listener releases the old object's global reference; the new one brings the
  // total made to two.
  EXPECT_EQ(Vm().globals_deleted, 1);
  EXPECT_EQ(Vm().LiveGlobals(), 1);
  for (jobject r : {a, b, c}) java.env()->DeleteLocalRef(r);
  EXPECT_EQ(Vm().stale_uses, 0);
}

TEST_F(EventListenerTest, AnAttachedThreadStaysAttachedAndGetsItsLocalReferencesBack) {
  static const int object = 0;
  EventListener listener;
  JavaThread java;
  jobject local = NewLocal(&object);
  ASSERT_TRUE(listener.Register(java.env(), local));
  const int locals = t_locals;
  listener.Deliver(7, 0);
  EXPECT_TRUE(t_attached);
  EXPECT_EQ(Vm().attaches, 0);
  EXPECT_EQ(Vm().detaches, 0);
  EXPECT_EQ(t_locals, locals) << "local references left on a thread that stays attached";
  ASSERT_EQ(Vm().calls.size(), 1u);
  // With an exception of its own pending, the thread may not call Java: the event is dropped.
  t_pending = true;
  listener.Deliver(7, 0);
  EXPECT_EQ(Vm().calls.size(), 1u);
  EXPECT_EQ(Vm().described, 0) << "the thread's own exception is not the callback's to clear";
  // Cleared by hand, because the main thread runs the later tests and keeps its thread-local
  // state.
  t_pending = false;
  java.env()->DeleteLocalRef(local);
}

TEST_F(EventListenerTest, AFailedAttachDropsTheEvent) {
  static const int object = 0;
  EventListener listener;
  {
    // The registering thread's attachment ends with this block, while the registration must last
    // beyond it through the global reference.
    JavaThread java;
    jobject local = NewLocal(&object);
    ASSERT_TRUE(listener.Register(java.env(), local));
    java.env()->DeleteLocalRef(local);
  }
  Vm().refuse_attach = true;
  std::thread([&] { listener.Deliver(4, 1); }).join();
  EXPECT_EQ(Vm().failed_attaches, 1);
  // A thread that failed to attach must not be detached either.
  EXPECT_EQ(Vm().detaches, 0);
  EXPECT_TRUE(Vm().calls.empty());
}

TEST_F(EventListenerTest, AnExceptionOfManageEventIsDescribedAndClearedBeforeTheDetach) {
  static const int object = 0;
  EventListener listener;
  {
    JavaThread java;
    jobject local = NewLocal(&object);
    ASSERT_TRUE(listener.Register(java.env(), local));
    java.env()->DeleteLocalRef(local);
  }
  Vm().throw_in_call = true;
  std::thread([&] {
    listener.Deliver(4, 1);
    // Checked inside the thread, as the flag is thread-local and the main thread would see its
    // own.
    EXPECT_FALSE(t_pending);
  }).join();
  EXPECT_EQ(Vm().calls.size(), 1u);
  EXPECT_EQ(Vm().described, 1);
  EXPECT_EQ(Vm().detaches, 1);
  EXPECT_EQ(Vm().detaches_with_pending, 0);
}

// With nobody to call, even the cost of an attach is avoided.
TEST_F(EventListenerTest, WithoutAListenerNothingIsAttached) {
  EventListener listener;
  std::thread([&] { listener.Deliver(5, 1); }).join();
  EXPECT_EQ(Vm().attaches, 0);
  EXPECT_TRUE(Vm().calls.empty());
}

TEST(ClientEvents, AddressesBecomeIdsOwnedByTheClientAndOtherValuesPass) {
  static int client_object = 0, start_sample = 0;
  static char result_object = 0;
  trovik::HandleTable::Id client = Handles().Adopt(&client_object, HandleKind::kRecClient);
  ASSERT_NE(client, 0);
  const auto result_address = reinterpret_cast<std::intptr_t>(&result_object);
  jint result = trovik::EventValueForJava(client, 4, result_address);
  // The event number decides the class of the address: 4 gives a recognition result, 1 a start
  // sample. Both ids hang under the client.
  jint sample = trovik::EventValueForJava(client, 1, reinterpret_cast<std::intptr_t>(&start_sample));
  EXPECT_NE(result, 0);
  EXPECT_NE(sample, 0);
  EXPECT_NE(result, sample);
  EXPECT_EQ(trovik::EventValueForJava(client, 4, result_address), result) << "one id for the client's result";
  void *address = nullptr;
  ASSERT_TRUE(Handles().Resolve(result, HandleKind::kRecResult, &address));
  EXPECT_EQ(address, &result_object);
  ASSERT_TRUE(Handles().Resolve(sample, HandleKind::kStartSample, &address));
  EXPECT_EQ(address, &start_sample);
  EXPECT_FALSE(Handles().IsOwner(result, HandleKind::kRecResult)) << "Java must not free the client's result";
  EXPECT_EQ(Handles().Root(sample), client);
  for (int event : {2, 3, 5, 6, 7}) EXPECT_EQ(trovik::EventValueForJava(client, event, 1234), 1234) << event;

  // A terminated client's ids are gone, and an event racing the termination gets no new one.
  ASSERT_TRUE(Handles().TakeOwner(client, HandleKind::kRecClient, &address));
  EXPECT_FALSE(Handles().Resolve(result, HandleKind::kRecResult, &address));
  EXPECT_FALSE(Handles().Resolve(sample, HandleKind::kStartSample, &address));
  const std::size_t live = Handles().LiveCount();
  // Zero and an unchanged count, though Borrow on the table would register an address under a
  // retired owner as unowned: the bridge has to rule that case out itself.
  EXPECT_EQ(trovik::EventValueForJava(client, 4, result_address), 0);
  EXPECT_EQ(Handles().LiveCount(), live);
}

TEST(ClientEvents, TheCallbackDeliversToTheListenerAndMarksTheClient) {
  static int client_object = 0, listener_object = 0;
  static char result_object = 0;
  // Not a fixture test, so the reset has to be called here.
  Vm().Reset();
  trovik::HandleTable::Id client = Handles().Adopt(&client_object, HandleKind::kRecClient);
  {
    JavaThread java;
    jobject local = NewLocal(&listener_object);
    ASSERT_TRUE(trovik::Listener().Register(java.env(), local));
    java.env()->DeleteLocalRef(local);
  }
  Vm().watched_client = client;
  std::thread([&] {
    // The callback gets its client as an id packed into the user data pointer, and the result as a
    // plain address that must reach Java as an id.
    EXPECT_EQ(trovik::RecClientCallback(trovik::ClientUserData(client), 4,
                                        reinterpret_cast<std::intptr_t>(&result_object)),
              0);
    EXPECT_FALSE(trovik::DeliveringEventOf(client)) << "marked after the event";
  }).join();
  ASSERT_EQ(Vm().calls.size(), 1u);
  const Call &call = Vm().calls[0];
  EXPECT_EQ(call.object, &listener_object);
  EXPECT_EQ(call.event, 4);
  void *address = nullptr;
  ASSERT_TRUE(Handles().Resolve(call.value, HandleKind::kRecResult, &address));
  EXPECT_EQ(address, &result_object);
  EXPECT_TRUE(call.delivering);
  EXPECT_EQ(Vm().attaches, 1);
  EXPECT_EQ(Vm().detaches, 1);
  // The table is shared by the whole process, so the client is retired here, and the result's id
  // with it.
  Handles().TakeOwner(client, HandleKind::kRecClient, &address);
}

}  // namespace
