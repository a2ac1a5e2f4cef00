// The natives of qel.vost.JavaVoxira.RecClient. "cRecClient" holds the id of the client; the ids
// that its events hand out (its RecResult, its start sample) are owned by it and retired when it
// terminates.
#include <jni.h>

#include <memory>

#include "client/mivra.h"
#include "java/native/client_events.h"
#include "java/native/event_listener.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"
#include "java/native/nl_handles.h"
#include "java/native/status_calls.h"
#include "java/native/word_grammar_handles.h"

using trovik::Guarded;
using trovik::HandleKind;
using trovik::Handles;
using trovik::StringChars;

// The configuration natives that initialize runs directly.
extern "C" JNIEXPORT jobjectArray JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_buildFromCommandLine(
    JNIEnv *env, jobject self, jobjectArray args, jboolean package_required);
// Declared ahead because initialize calls it before its definition below. The signature has to
// match that definition exactly.
extern "C" JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_initializeConfig(JNIEnv *env, jobject self,
                                                                                        jobject config);

namespace {

// The Java int field that carries the client's id. It is written in two places here:
// initializeConfig stores the id and terminate sets it to 0.
constexpr char kField[] = "cRecClient";
// Names the field on the configuration object, not on the client. initialize reads the raw id from
// it and initializeConfig resolves it.
constexpr char kConfigField[] = "cVoxiraConfig";
// FindClass wants slashes between the parts of the name, not dots.
constexpr char kConfigClass[] = "qel/vost/JavaVoxira/VoxiraConfig";
constexpr HandleKind kKind = HandleKind::kRecClient;

// The id is optional because most natives need just the pointer. terminate and registerCCallback
// ask for it as well, since the handle table and the event code work with ids.
bool Resolve(JNIEnv *env, jobject self, RecClient **client, jint *id = nullptr) {
  return trovik::ResolveHandle(env, self, kField, kKind, client, id);
}

// The pattern of nearly every native here: the client, then the export's status.
template <class Call>
void CallClient(JNIEnv *env, jobject self, Call call) {
  RecClient *client = nullptr;
  // A refused client has its exception pending already, so the export is not called and nothing
  // more is thrown.
  if (!Resolve(env, self, &client)) return;
  trovik::ThrowIfFailed(env, call(client));
}

// As CallClient with one String argument (a file, a file list or a parameter name); a null one
// is passed on as a null pointer when allowed.
template <class Call>
void CallWithText(JNIEnv *env, jobject self, jstring text, bool null_allowed, Call call) {
  RecClient *client = nullptr;
  if (!Resolve(env, self, &client)) return;
  // Declared outside the block so that the status outlives the string. The characters are released
  // at the closing brace, and only then may ThrowIfFailed raise an exception.
  int status = VOXIRA_OK;
  {
    StringChars chars(env, text, null_allowed);
    // A string that could not be converted ends the call before the export sees it, with the
    // exception from StringChars left pending.
    if (!chars.ok()) return;
    status = call(client, chars.get());
  }
  trovik::ThrowIfFailed(env, status);
}

// An export that writes one value through its last argument.
template <class T, class Call>
T ReadValue(JNIEnv *env, jobject self, Call call) {
  RecClient *client = nullptr;
  // T{} is a zero of the type asked for, 0 or 0.0f. Java discards a native's return value when an
  // exception is pending, so it cannot be mistaken for a real reading.
  if (!Resolve(env, self, &client)) return T{};
  return trovik::ValueOrThrow<T>(env, [&](T *value) { return call(client, value); });
}

// As ReadValue, for exports that take a parameter name between the client and the output pointer.
template <class T, class Call>
T ReadNamed(JNIEnv *env, jobject self, jstring name, Call call) {
  RecClient *client = nullptr;
  if (!Resolve(env, self, &client)) return T{};
  // Zeroed first, so a defined value is returned even when the export fails without writing one.
  // In that case the exception raised below is what Java gets.
  T value{};
  int status = VOXIRA_OK;
  {
    StringChars chars(env, name);
    if (!chars.ok()) return T{};
    status = call(client, chars.get(), &value);
  }
  trovik::ThrowIfFailed(env, status);
  return value;
}

// The three natives that take a null grammar and pass it on as a null pointer.
template <class Call>
void CallWithGrammar(JNIEnv *env, jobject self, jstring grammar, Call call) {
  // The true is what lets a null grammar through; the recording and playback natives pass false
  // for their file names.
  CallWithText(env, self, grammar, true, call);
}

}  // namespace

extern "C" {

// Builds a temporary configuration from the arguments, initializes this client from it, and frees
// the configuration again whether or not the client came up. Both steps call other natives as
// plain C++ functions, so an exception from them is merely pending on return and has to be checked
// for by hand.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_initialize(JNIEnv *env, jobject self, jobjectArray args) {
  Guarded(env, [&] {
    jclass type = env->FindClass(kConfigClass);
    // NoClassDefFoundError or a similar exception is pending here, so there is nothing to add.
    if (type == nullptr) return;
    jmethodID constructor = env->GetMethodID(type, "<init>", "()V");
    // When GetMethodID fails its exception is pending and NewObject must not be called, so config
    // becomes null and the check two lines down covers both failures.
    jobject config = constructor != nullptr ? env->NewObject(type, constructor) : nullptr;
    env->DeleteLocalRef(type);
    if (config == nullptr) return;
    // JNI_FALSE is the package_required argument. The array that comes back is not used, and its
    // local reference is dropped at once.
    jobjectArray unconsumed = Java_qel_vost_JavaVoxira_VoxiraConfig_buildFromCommandLine(env, config, args, JNI_FALSE);
    if (unconsumed != nullptr) env->DeleteLocalRef(unconsumed);
    jint config_id = 0;
    // The order matters: the exception check comes first, so the field is not read while an
    // exception is pending. If the check fails, config_id keeps its 0 and the client is not
    // initialized.
    bool built = !env->ExceptionCheck() && trovik::GetIntField(env, config, kConfigField, &config_id);
    // This enters Guarded a second time inside the one above, so Guarded has to keep working when
    // nested. Any exception raised in there stays pending through the cleanup that follows.
    if (built) Java_qel_vost_JavaVoxira_RecClient_initializeConfig(env, self, config);
    // The client keeps a copy of the configuration: this one is freed, with no VM call, as an
    // exception may be pending.
    void *address = nullptr;
    // TakeRoot yields the address to free, and an id of 0 skips the step. The id is taken from the
    // table before the memory goes, so the table does not lead to a freed configuration.
    if (config_id != 0 && Handles().TakeRoot(config_id, HandleKind::kVoxiraConfig, &address))
      VoxiraConfigFreePublicWrapper(static_cast<VoxiraConfig *>(address));
    // DeleteLocalRef is among the JNI calls allowed while an exception is pending.
    env->DeleteLocalRef(config);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_initializeConfig(JNIEnv *env, jobject self,
                                                                            jobject config_object) {
  Guarded(env, [&] {
    VoxiraConfig *config = nullptr;
    // Both initialize and a Java program reach this point, so the configuration is resolved from
    // its object each time and not passed as a pointer.
    if (!trovik::ResolveHandle(env, config_object, kConfigField, HandleKind::kVoxiraConfig, &config)) return;
    int status = VOXIRA_OK;
    // One call gives two results, the client and a status, and they are handled separately: the
    // client is stored or terminated first, then the status is reported.
    RecClient *client = RCInitializePublicWrapper(config, &status);
    // The handle is stored before the status is looked at.
    if (!trovik::StoreOwned(env, self, kField, kKind, client)) {
      // No Java object holds this client, so nothing could terminate it later; it is ended here
      // and the status is not reported.
      RCTerminatePublicWrapper(client);
      return;
    }
    // Thrown after the handle is in place, so when the status is a failure the object still holds
    // the id and terminate can be called on it.
    trovik::ThrowIfFailed(env, status);
  });
}

// Ends the client first and retires its ids afterwards. There are three outcomes: a refusal from
// within the client's own event changes nothing, success clears the object, and another failure
// clears the object and then throws.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_terminate(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    RecClient *client = nullptr;
    jint id = 0;
    if (!Resolve(env, self, &client, &id)) return;
    // A finished terminate leaves 0 in the field, so this is the state a second call finds. It
    // must not reach RCTerminatePublicWrapper, as there is no client behind it.
    if (id == 0) {
      trovik::ThrowNew(env, trovik::kVoxiraExceptionClass, "VOXIRA_ERROR: Client already destroyed");
      return;
    }
    int status = RCTerminatePublicWrapper(client);
    // Both conditions are needed. A failing status outside the client's own event does not stop
    // the cleanup below, and a good status inside the event goes on to it as well.
    if (status != VOXIRA_OK && trovik::DeliveringEventOf(id)) {
      // Refused from the client's own event: it lives on, and so do its ids.
      trovik::ThrowStatus(env, status);
      return;
    }
    // The client's events have ended with it: its id and the ids they handed out go now.
    void *ignored = nullptr;
    // TakeOwner retires the client's id together with those it owns, such as its start sample. The
    // address it gives back is ignored because the client was terminated above and must not be
    // touched again.
    Handles().TakeOwner(id, kKind, &ignored);
    // Clearing the field comes before the status is thrown, since writing a field is a JNI call
    // that may not be made with an exception pending.
    if (!trovik::SetIntField(env, self, kField, 0)) return;
    trovik::ThrowIfFailed(env, status);
  });
}

// Connects one event number of the client to the shared listener. The id is fetched along with the
// pointer because the callback's user data is built from the id.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_registerCCallback(JNIEnv *env, jobject self, jint event) {
  Guarded(env, [&] {
    RecClient *client = nullptr;
    jint id = 0;
    if (!Resolve(env, self, &client, &id)) return;
    // The listener is registered before the callback, so an event that arrives as soon as the
    // callback is set finds the Java object in place.
    if (!trovik::Listener().Register(env, self)) {
      // Register can fail with or without an exception of its own. OutOfMemoryError is raised only
      // in the second case, so that an exception already pending is not replaced.
      if (!env->ExceptionCheck()) trovik::ThrowOutOfMemory(env);
      return;
    }
    // The user data comes from the id and not from the client pointer, so the callback can go
    // through the handle table, where a terminated client's id has been retired.
    trovik::ThrowIfFailed(env, RCRegisterCallbackPublicWrapper(client, event, trovik::RecClientCallback,
                                                               trovik::ClientUserData(id)));
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_clearCallback(JNIEnv *env, jobject self, jint event) {
  Guarded(env, [&] {
    // A null callback with null user data removes the callback for this one event number. The Java
    // object's registration with the listener is not undone here.
    CallClient(env, self, [&](RecClient *c) { return RCRegisterCallbackPublicWrapper(c, event, nullptr, nullptr); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_newAudioChannel(JNIEnv *env, jobject self) {
  Guarded(env, [&] { CallClient(env, self, RCNewAudioChannelPublicWrapper); });
}

// Recognition and recording.

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_recognize(JNIEnv *env, jobject self, jstring grammar,
                                                                     jfloat timeout) {
  Guarded(env, [&] {
    // The lambda adds the timeout, which CallWithGrammar knows nothing of. The grammar characters
    // are valid only until the export returns.
    CallWithGrammar(env, self, grammar,
                    [&](RecClient *c, const char *g) { return RCRecognizePublicWrapper(c, g, timeout); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_recognizeFile(JNIEnv *env, jobject self, jstring grammar,
                                                                         jstring file_list, jboolean flag) {
  Guarded(env, [&] {
    // The file list is converted inside the lambda so that both strings are alive while the export
    // runs. Either may be null, and each is then passed on as a null pointer.
    CallWithGrammar(env, self, grammar, [&](RecClient *c, const char *g) {
      StringChars files(env, file_list, true);
      // Returning VOXIRA_OK keeps CallWithText from throwing a second exception over the pending
      // one. The cast makes both returns an int, as a lambda with no stated return type needs them
      // to agree.
      if (!files.ok()) return static_cast<int>(VOXIRA_OK);  // its exception is pending
      // The jboolean is turned into exactly 1 or 0 for the export's int argument.
      return RCRecognizeFilePublicWrapper(c, g, files.get(), flag ? 1 : 0);
    });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_startRecognizing(JNIEnv *env, jobject self,
                                                                            jstring grammar) {
  // The export takes just the client and the grammar, so it is passed by name with no lambda.
  Guarded(env, [&] { CallWithGrammar(env, self, grammar, RCStartRecognizingPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_stopRecognizing(JNIEnv *env, jobject self) {
  Guarded(env, [&] { CallClient(env, self, RCStopRecognizingPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_record(JNIEnv *env, jobject self, jstring file) {
  // The false refuses a null file name before the export is called, unlike the grammar of the
  // recognize natives.
  Guarded(env, [&] { CallWithText(env, self, file, false, RCRecordPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_startRecording(JNIEnv *env, jobject self, jstring file) {
  Guarded(env, [&] { CallWithText(env, self, file, false, RCStartRecordingPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_stopRecording(JNIEnv *env, jobject self) {
  Guarded(env, [&] { CallClient(env, self, RCStopRecordingPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_abort(JNIEnv *env, jobject self) {
  Guarded(env, [&] { CallClient(env, self, RCAbortPublicWrapper); });
}

// Playback.

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_playFile(JNIEnv *env, jobject self, jstring files) {
  Guarded(env, [&] { CallWithText(env, self, files, false, RCPlayFilePublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_playLastUtterance(JNIEnv *env, jobject self) {
  Guarded(env, [&] { CallClient(env, self, RCPlayLastUtterancePublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_killPlayback(JNIEnv *env, jobject self) {
  Guarded(env, [&] { CallClient(env, self, RCKillPlaybackPublicWrapper); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_playFileSample(JNIEnv *env, jobject self, jstring files,
                                                                          jint first, jint last) {
  Guarded(env, [&] {
    // The sample numbers go through as given. This code does not check their order or range, and a
    // status the export returns for them becomes the exception.
    CallWithText(env, self, files, false,
                 [&](RecClient *c, const char *f) { return RCPlayFileSamplePublicWrapper(c, f, first, last); });
  });
}

// Differs from playFileSample in its bounds, which are float times where that one takes whole
// sample numbers.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_playFileTime(JNIEnv *env, jobject self, jstring files,
                                                                        jfloat start, jfloat end) {
  Guarded(env, [&] {
    CallWithText(env, self, files, false,
                 [&](RecClient *c, const char *f) { return RCPlayFileTimePublicWrapper(c, f, start, end); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_playFileFrame(JNIEnv *env, jobject self, jstring files,
                                                                         jint first, jint last) {
  Guarded(env, [&] {
    CallWithText(env, self, files, false,
                 [&](RecClient *c, const char *f) { return RCPlayFileFramePublicWrapper(c, f, first, last); });
  });
}

// The capital P is part of the Java method's name. JNI matches names by case, so it cannot be
// changed here alone to agree with playLastUtterance.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_PlayLastUtteranceFrame(JNIEnv *env, jobject self,
                                                                                  jint first, jint last) {
  Guarded(env, [&] {
    CallClient(env, self, [&](RecClient *c) { return RCPlayLastUtteranceFramePublicWrapper(c, first, last); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_PlayLastUtteranceSample(JNIEnv *env, jobject self,
                                                                                   jint first, jint last) {
  Guarded(env, [&] {
    CallClient(env, self, [&](RecClient *c) { return RCPlayLastUtteranceSamplePublicWrapper(c, first, last); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_PlayLastUtteranceTime(JNIEnv *env, jobject self,
                                                                                 jfloat start, jfloat end) {
  Guarded(env, [&] {
    CallClient(env, self, [&](RecClient *c) { return RCPlayLastUtteranceTimePublicWrapper(c, start, end); });
  });
}

// Parameters.

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setParameter__Ljava_lang_String_2I(JNIEnv *env,
                                                                                              jobject self,
                                                                                              jstring name,
                                                                                              jint value) {
  Guarded(env, [&] {
    // The name is the text that CallWithText converts, and the int value is bound by the lambda. A
    // null name is refused.
    CallWithText(env, self, name, false,
                 [&](RecClient *c, const char *n) { return RCSetIntParameterPublicWrapper(c, n, value); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setParameter__Ljava_lang_String_2F(JNIEnv *env,
                                                                                              jobject self,
                                                                                              jstring name,
                                                                                              jfloat value) {
  Guarded(env, [&] {
    CallWithText(env, self, name, false,
                 [&](RecClient *c, const char *n) { return RCSetFloatParameterPublicWrapper(c, n, value); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setParameter__Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv *env, jobject self, jstring name, jstring value) {
  Guarded(env, [&] {
    // CallWithText handles one string, the name; the value is converted inside the lambda so that
    // both stay valid during the call.
    CallWithText(env, self, name, false, [&](RecClient *c, const char *n) {
      StringChars text(env, value);
      // As in recognizeFile, VOXIRA_OK here means that there is nothing further to throw, not that
      // the parameter was set.
      if (!text.ok()) return static_cast<int>(VOXIRA_OK);  // its exception is pending
      return RCSetStringParameterPublicWrapper(c, n, text.get());
    });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getIntParameter(JNIEnv *env, jobject self, jstring name) {
  // The type argument has to match the pointer the export writes through: int here and float in
  // getFloatParameter.
  return Guarded(env, static_cast<jint>(0),
                 [&] { return ReadNamed<int>(env, self, name, RCGetIntParameterPublicWrapper); });
}

JNIEXPORT jfloat JNICALL Java_qel_vost_JavaVoxira_RecClient_getFloatParameter(JNIEnv *env, jobject self,
                                                                               jstring name) {
  return Guarded(env, static_cast<jfloat>(0),
                 [&] { return ReadNamed<float>(env, self, name, RCGetFloatParameterPublicWrapper); });
}

// Written out in full because ReadNamed returns one plain value, whereas this export fills a
// character buffer and needs its size.
JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_RecClient_getStringParameter(JNIEnv *env, jobject self,
                                                                                 jstring name) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    RecClient *client = nullptr;
    if (!Resolve(env, self, &client)) return nullptr;
    // Zeroed, so the buffer is an empty C string until the export writes to it. The same constant
    // has to be passed as the size below.
    char buffer[trovik::kTextBufferSize] = {};
    int status = VOXIRA_OK;
    {
      // The name is released at the end of this block, before a status is thrown or the result
      // string is created.
      StringChars chars(env, name);
      if (!chars.ok()) return nullptr;
      status = RCGetStringParameterPublicWrapper(client, chars.get(), buffer, trovik::kTextBufferSize);
    }
    // On failure the buffer is not turned into a string, because the exception raised here would
    // still be pending during that JNI call.
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return nullptr;
    }
    return trovik::NewBufferString(env, buffer);
  });
}

// Grammars, interpretation, scores and forced alignment.

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setWordGrammar(JNIEnv *env, jobject self, jobject list_object,
                                                                          jstring label) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    RecClient *client = nullptr;
    // The || stops at the first refusal, so the list is not resolved while the client's exception
    // is pending.
    if (!Resolve(env, self, &client) || !trovik::ResolveList(env, list_object, &list)) return;
    // The label is converted after both handles have been resolved, so a refused object costs no
    // string conversion.
    StringChars chars(env, label);
    if (!chars.ok()) return;
    int status = RCSetWordGrammarPublicWrapper(client, list, chars.get());
    trovik::ThrowIfFailed(env, status);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_interpret(JNIEnv *env, jobject self, jstring sentence,
                                                                     jstring grammar, jobject result_object) {
  Guarded(env, [&] {
    RecClient *client = nullptr;
    NLResult *result = nullptr;
    // The caller provides the NLResult object and it must already hold a result, which the export
    // fills. Nothing is returned to Java directly.
    if (!Resolve(env, self, &client) || !trovik::ResolveNL(env, result_object, &result)) return;
    int status = VOXIRA_OK;
    {
      // The sentence and the grammar share one block, so both are valid for the export and both
      // are released before the status is thrown.
      StringChars text(env, sentence);
      if (!text.ok()) return;
      StringChars name(env, grammar);
      if (!name.ok()) return;
      status = RCInterpretPublicWrapper(client, text.get(), name.get(), result);
    }
    trovik::ThrowIfFailed(env, status);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setConsistencyPronsGrammar(JNIEnv *env, jobject self,
                                                                                      jobject list_object) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    // The list is resolved before the client, the reverse of setWordGrammar. With both refused,
    // the exception is the list's and CallClient is not reached.
    if (!trovik::ResolveList(env, list_object, &list)) return;
    CallClient(env, self, [&](RecClient *c) { return RCSetConsistencyPronsGrammarPublicWrapper(c, list); });
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setClashPronsGrammar(JNIEnv *env, jobject self,
                                                                                jobject list_object) {
  Guarded(env, [&] {
    WordGrammarInfoList *list = nullptr;
    if (!trovik::ResolveList(env, list_object, &list)) return;
    // The list is bound by the lambda as a pointer resolved just above, so it is used within this
    // one call and not kept by this native.
    CallClient(env, self, [&](RecClient *c) { return RCSetClashPronsGrammarPublicWrapper(c, list); });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getNumGrammars(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&] { return ReadValue<int>(env, self, RCGetNumGrammarsPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_RecClient_getGrammar(JNIEnv *env, jobject self, jint index) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    RecClient *client = nullptr;
    if (!Resolve(env, self, &client)) return nullptr;
    // The lambda is needed because this export takes its index last, after the buffer and size
    // that TextOrThrow supplies. A bad index shows up as a failing status.
    return trovik::TextOrThrow(
        env, [&](char *buffer, int size) { return RCGetGrammarPublicWrapper(client, buffer, size, index); });
  });
}

JNIEXPORT jfloat JNICALL Java_qel_vost_JavaVoxira_RecClient_getSentenceScore(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jfloat>(0),
                 [&] { return ReadValue<float>(env, self, RCGetSentenceScorePublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getSentenceDuration(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0),
                 [&] { return ReadValue<int>(env, self, RCGetSentenceDurationPublicWrapper); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getNumWordsInSentence(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0),
                 [&] { return ReadValue<int>(env, self, RCGetNumWordsInSentencePublicWrapper); });
}

JNIEXPORT jfloat JNICALL Java_qel_vost_JavaVoxira_RecClient_getWordScore(JNIEnv *env, jobject self, jint word) {
  return Guarded(env, static_cast<jfloat>(0), [&] {
    // The word number sits between the client and the output pointer, so the lambda puts it there;
    // the duration, start and end natives below do the same with an int output. The number is not
    // checked here.
    return ReadValue<float>(env, self, [&](RecClient *c, float *v) { return RCGetWordScorePublicWrapper(c, word, v); });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getWordDuration(JNIEnv *env, jobject self, jint word) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return ReadValue<int>(env, self, [&](RecClient *c, int *v) { return RCGetWordDurationPublicWrapper(c, word, v); });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getWordStart(JNIEnv *env, jobject self, jint word) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return ReadValue<int>(env, self, [&](RecClient *c, int *v) { return RCGetWordStartPublicWrapper(c, word, v); });
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_getWordEnd(JNIEnv *env, jobject self, jint word) {
  return Guarded(env, static_cast<jint>(0), [&] {
    return ReadValue<int>(env, self, [&](RecClient *c, int *v) { return RCGetWordEndPublicWrapper(c, word, v); });
  });
}

JNIEXPORT jfloat JNICALL Java_qel_vost_JavaVoxira_RecClient_getPhraseScore(JNIEnv *env, jobject self, jint first,
                                                                            jint last) {
  return Guarded(env, static_cast<jfloat>(0), [&] {
    // Takes a range of words where getWordScore takes one. Both bounds go to the export as given,
    // and its status decides whether they are valid.
    return ReadValue<float>(
        env, self, [&](RecClient *c, float *v) { return RCGetPhraseScorePublicWrapper(c, first, last, v); });
  });
}

// Does not use CallWithText because the two strings are converted differently: the grammar through
// StringChars, the sentence by the loop below.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_setupForcedAlignmentForSentence(JNIEnv *env, jobject self,
                                                                                           jstring grammar,
                                                                                           jstring sentence) {
  Guarded(env, [&] {
    RecClient *client = nullptr;
    if (!Resolve(env, self, &client)) return;
    // The sentence does not go through StringChars, so its null has to be caught by hand;
    // GetStringLength may not be called with a null string.
    if (sentence == nullptr) {
      trovik::ThrowNullPointer(env, "the sentence is null");
      return;
    }
    StringChars name(env, grammar);
    if (!name.ok()) return;
    // The sentence goes in as the low eight bits of each UTF-16 unit.
    const jsize length = env->GetStringLength(sentence);
    // The extra char is for the terminator. The buffer is allocated before GetStringChars, so a
    // failed allocation leaves no string units waiting to be released.
    std::unique_ptr<char[]> narrow(new char[static_cast<std::size_t>(length) + 1]);
    const jchar *units = env->GetStringChars(sentence, nullptr);
    if (units == nullptr) return;  // OutOfMemoryError is pending
    // For example, U+00E9 becomes the byte 0xE9, the Latin-1 code of the same letter. A unit above
    // U+00FF loses its high byte, so U+0142 becomes 0x42.
    for (jsize i = 0; i < length; ++i) narrow[i] = static_cast<char>(units[i] & 0xFF);
    // The terminator is written explicitly, as the array starts uninitialized and the loop copies
    // exactly length units. An empty sentence therefore becomes an empty C string.
    narrow[length] = '\0';
    // The units are given back once they are copied, so the export works on the private copy and
    // the Java string is not held during the call.
    env->ReleaseStringChars(sentence, units);
    trovik::ThrowIfFailed(env, RCSetupForcedAlignmentForSentencePublicWrapper(client, name.get(), narrow.get()));
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_RecClient_loadForcedAlignmentDictionary(JNIEnv *env, jobject self,
                                                                                         jstring path) {
  Guarded(env, [&] { CallWithText(env, self, path, false, RCLoadForcedAlignmentDictionaryPublicWrapper); });
}

// The two natives that need no client.

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_RecClient_intArray(JNIEnv *env, jclass, jint id, jint index) {
  // A static native: the second parameter is the class, so there is no object to resolve and the
  // client has to be found from the id alone.
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    // Only the ids that events hand out for int arrays are read: a start sample, one int.
    void *address = nullptr;
    // The address is fetched only to prove that the id is live and of the right kind; it is not
    // read. An id of 0, a retired id and an id of another kind all end in the same exception.
    if (id == 0 || !Handles().Resolve(id, HandleKind::kStartSample, &address)) {
      trovik::ThrowInvalidObject(env);
      return 0;
    }
    // A start sample is a single int, so index 0 is the one valid position; index 1 or -1 gives
    // the out-of-range status.
    if (index != 0) {
      trovik::ThrowStatus(env, VOXIRA_ARGUMENT_OUT_OF_RANGE);
      return 0;
    }
    // Read through the client, under its lock, rather than at the address the audio thread writes.
    void *owner = nullptr;
    int value = 0;
    // Root leads from the start sample's id to the id of the client that owns it, which is then
    // resolved as a client. The || keeps the parameter from being read when that fails, and a
    // failed read is reported as an invalid object too.
    if (!Handles().Resolve(Handles().Root(id), HandleKind::kRecClient, &owner) ||
        RCGetIntParameterPublicWrapper(static_cast<RecClient *>(owner), "client.StartSample", &value) != VOXIRA_OK) {
      trovik::ThrowInvalidObject(env);
      return 0;
    }
    // This is the client's start sample at the time of this call, which may be later than the
    // event that handed out the id.
    return value;
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_RecClient_statusString(JNIEnv *env, jclass, jint status) {
  return Guarded(env, static_cast<jstring>(nullptr), [&]() -> jstring {
    // The int from Java is cast to the enum without a range check, so a number that is no known
    // status reaches the lookup as it is.
    const char *name = VoxiraStatusMessagePublicWrapper(static_cast<VoxiraStatus>(status));
    // A null message becomes an empty string, so a status without a message does not lead to a
    // null pointer being converted.
    return trovik::NewLibraryString(env, name != nullptr ? name : "");
  });
}

}  // extern "C"
