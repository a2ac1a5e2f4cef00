// The natives of qel.vost.JavaVoxira.VoxiraConfig. The Java object's "cVoxiraConfig" holds the
// id of its configuration; a chain element handed out by getConfigForIthPackage belongs to the
// chain of the object it came from.
#include <jni.h>

#include <algorithm>

#include "client/mivra.h"
#include "java/native/argument_vector.h"
#include "java/native/handle_table.h"
#include "java/native/java_exceptions.h"
#include "java/native/java_handles.h"
#include "java/native/java_strings.h"

using trovik::ArgumentVector;
using trovik::Guarded;
using trovik::HandleKind;
using trovik::Handles;
using trovik::kTextBufferSize;
using trovik::StringChars;

namespace {

// Names the Java int field that Resolve reads and StoreBuilt writes. It holds an id from the
// handle table and not a pointer, so a native has to go through Resolve before it can call the
// library.
constexpr char kField[] = "cVoxiraConfig";
// Names the Java int field that keeps the position of a parameter listing between calls.
// NextParameter reads it before the library call and writes it back afterwards.
constexpr char kSearchField[] = "iSearch";
constexpr char kClassName[] = "qel/vost/JavaVoxira/VoxiraConfig";
constexpr HandleKind kKind = HandleKind::kVoxiraConfig;
// Given to the vectors of the builds that take argc and argv, where C programs expect a program
// name ahead of the real arguments. buildFromStringArray passes nullptr instead, since its entries
// are not a command line.
constexpr char kProgramName[] = "JavaProg";

// Turns the object's id into a configuration pointer; on false the callers return at once. True
// does not promise a configuration: the id may be 0, which is why free and buildFromStringArray
// ask for the id too and test it before they touch the table.
bool Resolve(JNIEnv *env, jobject self, VoxiraConfig **config, jint *id = nullptr) {
  return trovik::ResolveHandle(env, self, kField, kKind, config, id);
}

// Stores a configuration that a build made (or 0 for none) in the object's field. False with an
// exception pending when no id could be had for it; the configuration is freed then.
bool StoreBuilt(JNIEnv *env, jobject self, VoxiraConfig *config) {
  // The table takes the configuration before the field is written, so the Java object does not see
  // an id that has no entry behind it.
  jint id = Handles().Adopt(config, kKind);
  // An id of 0 alone is no failure, because a build that made nothing also ends with 0 in the
  // field. Only a real configuration without an id is an error.
  if (config != nullptr && id == 0) {
    // Without an id no Java object could reach this configuration again, so it has to be freed
    // here.
    VoxiraConfigFreePublicWrapper(config);
    // The field is cleared before the exception is raised, because JNI does not allow a field to
    // be set while an exception is pending. Clearing it also keeps an earlier id from passing for
    // the result of this build.
    trovik::SetIntField(env, self, kField, 0);
    trovik::ThrowOutOfMemory(env);
    return false;
  }
  return trovik::SetIntField(env, self, kField, id);
}

// The texts a builder left in the vector, as a String[].
jobjectArray Unconsumed(JNIEnv *env, ArgumentVector &arguments) {
  // The index of the first caller text, so that entries ahead of it, such as a program name, stay
  // out of the result.
  int first = arguments.FirstText();
  // The builder was given a pointer to this count and may have lowered it. With a first index of
  // 1, a count of 3 leaves 2 texts; a count of 0 would give -1, which the max turns into an empty
  // array.
  int count = std::max(*arguments.count() - first, 0);
  return trovik::NewStringArray(env, arguments.vector() + first, count);
}

using ArgvBuilder = VoxiraConfig *(*)(int *, char **);

// buildSetDebugLevel and buildSimple: no status; no configuration gives null without an exception.
jobjectArray BuildWithoutStatus(JNIEnv *env, jobject self, jobjectArray args, ArgvBuilder build) {
  ArgumentVector arguments(kProgramName);
  if (!trovik::CopyStringArray(env, args, &arguments)) return nullptr;
  // The builder gets the count by pointer and the vector itself, so it can take out the arguments
  // it uses. Unconsumed reads both afterwards, which is why the vector must outlive this call.
  VoxiraConfig *config = build(arguments.count(), arguments.vector());
  // StoreBuilt comes first in the condition so that the field is written even when nothing was
  // built; it then holds 0. With the two tests swapped, a null result would leave the previous id
  // in place.
  if (!StoreBuilt(env, self, config) || config == nullptr) return nullptr;
  return Unconsumed(env, arguments);
}

using TextGetter = int (*)(VoxiraConfig *, const char *, char *, int);

// Shared by getStringParameter and getParameterAsString, which differ only in the library function
// they pass as `get`.
jstring GetText(JNIEnv *env, jobject self, jstring name, TextGetter get) {
  VoxiraConfig *config = nullptr;
  if (!Resolve(env, self, &config)) return nullptr;
  // Zeroed, so that it reads as an empty text if the getter reports success without writing to it.
  char buffer[kTextBufferSize] = {};
  int status = VOXIRA_OK;
  {
    // The converted name lives only for this block. The status is declared outside it, so that it
    // can still be raised once the name has been released.
    StringChars chars(env, name);
    if (!chars.ok()) return nullptr;
    status = get(config, chars.get(), buffer, kTextBufferSize);
  }
  if (status != VOXIRA_OK) {
    trovik::ThrowStatus(env, status);
    return nullptr;
  }
  return trovik::NewBufferString(env, buffer);
}

// Serves both the boolean and the int overload of setParameter: the library call is the same, and
// a boolean arrives here already turned into 1 or 0.
void SetInt(JNIEnv *env, jobject self, jstring name, int value) {
  VoxiraConfig *config = nullptr;
  if (!Resolve(env, self, &config)) return;
  StringChars chars(env, name);
  if (!chars.ok()) return;
  int status = VoxiraConfigSetIntParameterPublicWrapper(config, chars.get(), value);
  if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
}

// One body for getParameterList and getParameterListForOwner.
jstring NextParameter(JNIEnv *env, jobject self, jstring pattern, jboolean user_set_only) {
  VoxiraConfig *config = nullptr;
  if (!Resolve(env, self, &config)) return nullptr;
  // The position belongs to the Java object and not to the pattern, so a call with another pattern
  // goes on from where the last one stopped.
  jint position = 0;
  if (!trovik::GetIntField(env, self, kSearchField, &position)) return nullptr;
  char buffer[kTextBufferSize] = {};
  int status = VOXIRA_OK;
  {
    StringChars chars(env, pattern);
    if (!chars.ok()) return nullptr;
    // The position is passed by address: the library starts from it and leaves the place for the
    // next call in it.
    status = VoxiraConfigGetParameterListPublicWrapper(config, chars.get(), user_set_only ? 1 : 0, &position, buffer,
                                                       kTextBufferSize);
  }
  // Stored before the status is looked at, so the field follows the library even when the call
  // ends in an exception. It could not come after the throw, since JNI forbids setting a field
  // with an exception pending.
  if (!trovik::SetIntField(env, self, kSearchField, position)) return nullptr;
  if (status != VOXIRA_OK) {
    trovik::ThrowStatus(env, status);
    return nullptr;
  }
  return trovik::NewBufferString(env, buffer);
}

}  // namespace

extern "C" {

// Builds from a package directory. The configuration and the status are separate results: the
// object takes over whatever was built, and only then is a bad status raised.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_build(JNIEnv *env, jobject self, jstring package) {
  Guarded(env, [&] {
    int status = VOXIRA_OK;
    VoxiraConfig *config = nullptr;
    {
      StringChars dir(env, package);
      if (!dir.ok()) return;
      config = VoxiraConfigBuildPublicWrapper(dir.get(), &status);
    }
    // Storing comes before the status check so that a configuration returned along with an error
    // still gets an owner. When storing fails, an exception is already pending and the status must
    // not raise a second one.
    if (!StoreBuilt(env, self, config)) return;
    if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
  });
}

// Builds from the arguments and returns the ones the library did not use. The steps run in a fixed
// order: copy the arguments, build, store the configuration, collect the remaining texts, and
// raise the status last.
JNIEXPORT jobjectArray JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_buildFromCommandLine(JNIEnv *env, jobject self,
                                                                                          jobjectArray args,
                                                                                          jboolean package_required) {
  return Guarded(env, static_cast<jobjectArray>(nullptr), [&]() -> jobjectArray {
    int status = VOXIRA_OK;
    // Declared outside the block because it is made from the argument vector but returned after
    // that vector is gone.
    jobjectArray unconsumed = nullptr;
    {
      ArgumentVector arguments(kProgramName);
      if (!trovik::CopyStringArray(env, args, &arguments)) return nullptr;
      VoxiraConfig *config = VoxiraConfigBuildFromCommandLinePublicWrapper(
          arguments.count(), arguments.vector(), package_required ? 1 : 0, &status);
      if (!StoreBuilt(env, self, config)) return nullptr;
      // Has to run while the vector is alive, and before any throw, because creating Java strings
      // and arrays is not allowed with an exception pending. If the status turns out bad, the
      // array is simply dropped.
      unconsumed = Unconsumed(env, arguments);
      if (unconsumed == nullptr) return nullptr;
    }
    // By now the configuration is stored, so a caller that catches this exception has an object
    // whose field matches what the library built.
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return nullptr;
    }
    return unconsumed;
  });
}

// A null array without an exception means that no configuration was built, while an empty array
// means that one was built and no arguments were left over. Java callers have to tell the two
// apart.
JNIEXPORT jobjectArray JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_buildSetDebugLevel(JNIEnv *env, jobject self,
                                                                                        jobjectArray args) {
  return Guarded(env, static_cast<jobjectArray>(nullptr),
                 [&] { return BuildWithoutStatus(env, self, args, VoxiraConfigBuildSetDebugLevelPublicWrapper); });
}

JNIEXPORT jobjectArray JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_buildSimple(JNIEnv *env, jobject self,
                                                                                 jobjectArray args) {
  return Guarded(env, static_cast<jobjectArray>(nullptr),
                 [&] { return BuildWithoutStatus(env, self, args, VoxiraConfigBuildSimplePublicWrapper); });
}

// Raises an exception without reading its arguments or the object, so the configuration id in the
// field stays as it was.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_buildFromFile(JNIEnv *env, jobject, jstring, jstring,
                                                                           jboolean, jboolean) {
  trovik::ThrowUndefinedUnderWindows(env);
}

// Applies the entries to the configuration the object already has, or starts from none. The
// library may answer with null, with the same pointer or with a new one, and each answer needs its
// own treatment of the id.
JNIEXPORT jobjectArray JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_buildFromStringArray(
    JNIEnv *env, jobject self, jobjectArray entries, jstring source, jboolean check_settable, jboolean validate,
    jboolean remove_used) {
  return Guarded(env, static_cast<jobjectArray>(nullptr), [&]() -> jobjectArray {
    VoxiraConfig *config = nullptr;
    jint id = 0;
    if (!Resolve(env, self, &config, &id)) return nullptr;
    int status = VOXIRA_OK;
    // Unless remove_used is set, the caller gets back the very array it passed in, not a copy.
    jobjectArray result = entries;
    {
      StringChars source_name(env, source);
      if (!source_name.ok()) return nullptr;
      ArgumentVector texts(nullptr);
      if (!trovik::CopyStringArray(env, entries, &texts)) return nullptr;
      VoxiraConfig *built = VoxiraConfigFromStringArrayPublicWrapper(config, texts.count(), texts.vector(),
                                                                     source_name.get(), check_settable ? 1 : 0,
                                                                     validate ? 1 : 0, remove_used ? 1 : 0, &status);
      if (built == nullptr) {
        // The export has freed the configuration it was given, with its whole chain.
        void *freed = nullptr;
        // With an id of 0 there was no entry to retire. Otherwise the id must go, since it stands
        // for memory that is already freed. The pointer received in `freed` is left alone for the
        // same reason: freeing it would be a second free.
        if (id != 0) Handles().TakeRoot(id, kKind, &freed);
        if (!trovik::SetIntField(env, self, kField, 0)) return nullptr;
      } else if (built != config) {
        // Reached only when the pointer changed, for example when the object held none before. If
        // the library returned the pointer it was given, the id in the field still stands for it,
        // and adopting it again would register one configuration twice.
        if (!StoreBuilt(env, self, built)) return nullptr;
      }
      // Here the library takes the entries it used out of the vector, so what remains is read back
      // before the vector is destroyed.
      if (remove_used) {
        result = Unconsumed(env, texts);
        if (result == nullptr) return nullptr;
      }
    }
    // Raised only after the field has been brought up to date, so that it holds no id of a freed
    // configuration even when the call fails.
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return nullptr;
    }
    return result;
  });
}

// setParameter is overloaded, so JNI needs the argument types in the name: they follow the double
// underscore, and _2 stands for a semicolon. Ljava_lang_String_2Z is thus (String, boolean). If
// the Java signature changes, this name has to change with it, or the method will not link.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_setParameter__Ljava_lang_String_2Z(JNIEnv *env,
                                                                                               jobject self,
                                                                                               jstring name,
                                                                                               jboolean value) {
  Guarded(env, [&] { SetInt(env, self, name, value ? 1 : 0); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_setParameter__Ljava_lang_String_2I(JNIEnv *env,
                                                                                               jobject self,
                                                                                               jstring name,
                                                                                               jint value) {
  Guarded(env, [&] { SetInt(env, self, name, value); });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_setParameter__Ljava_lang_String_2F(JNIEnv *env,
                                                                                               jobject self,
                                                                                               jstring name,
                                                                                               jfloat value) {
  Guarded(env, [&] {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return;
    StringChars chars(env, name);
    if (!chars.ok()) return;
    int status = VoxiraConfigSetFloatParameterPublicWrapper(config, chars.get(), value);
    if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
  });
}

// Both texts must be converted before the library is called, so a failed conversion of the value
// leaves the parameter unchanged.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_setParameter__Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv *env, jobject self, jstring name, jstring value) {
  Guarded(env, [&] {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return;
    int status = VOXIRA_OK;
    {
      StringChars name_chars(env, name);
      if (!name_chars.ok()) return;
      StringChars value_chars(env, value);
      if (!value_chars.ok()) return;
      status = VoxiraConfigSetStringParameterPublicWrapper(config, name_chars.get(), value_chars.get());
    }
    if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
  });
}

// Reads through the int getter, matching setParameter for a boolean, which stores 1 or 0 as an
// int.
JNIEXPORT jboolean JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getBooleanParameter(JNIEnv *env, jobject self,
                                                                                     jstring name) {
  return Guarded(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return JNI_FALSE;
    int value = 0;
    int status = VOXIRA_OK;
    {
      StringChars chars(env, name);
      if (!chars.ok()) return JNI_FALSE;
      status = VoxiraConfigGetIntParameterPublicWrapper(config, chars.get(), &value);
    }
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return JNI_FALSE;
    }
    // Any non-zero value is true: its low eight bits alone would make 256 false.
    return value != 0 ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getIntParameter(JNIEnv *env, jobject self,
                                                                             jstring name) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return 0;
    int value = 0;
    int status = VOXIRA_OK;
    {
      StringChars chars(env, name);
      if (!chars.ok()) return 0;
      status = VoxiraConfigGetIntParameterPublicWrapper(config, chars.get(), &value);
    }
    // Java ignores the return value of a native that ends with an exception pending, so the value
    // needs no reset on this path.
    if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
    return value;
  });
}

JNIEXPORT jfloat JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getFloatParameter(JNIEnv *env, jobject self,
                                                                                 jstring name) {
  return Guarded(env, static_cast<jfloat>(0), [&]() -> jfloat {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return 0;
    float value = 0;
    int status = VOXIRA_OK;
    {
      StringChars chars(env, name);
      if (!chars.ok()) return 0;
      status = VoxiraConfigGetFloatParameterPublicWrapper(config, chars.get(), &value);
    }
    if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
    return value;
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getStringParameter(JNIEnv *env, jobject self,
                                                                                   jstring name) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return GetText(env, self, name, VoxiraConfigGetStringParameterPublicWrapper); });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getParameterAsString(JNIEnv *env, jobject self,
                                                                                     jstring name) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return GetText(env, self, name, VoxiraConfigGetParameterAsStringPublicWrapper); });
}

// Gives two results: the source text replaces the contents of the caller's StringBuffer, and the
// return value tells whether the library reported the parameter as set by the user.
JNIEXPORT jboolean JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getParameterSource(JNIEnv *env, jobject self,
                                                                                    jstring name,
                                                                                    jobject source_buffer) {
  return Guarded(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return JNI_FALSE;
    // Checked here because GetObjectClass below must not be called with null.
    if (source_buffer == nullptr) {
      trovik::ThrowNullPointer(env, "the StringBuffer argument is null");
      return JNI_FALSE;
    }
    char buffer[kTextBufferSize] = {};
    int user_set = 0;
    {
      StringChars chars(env, name);
      if (!chars.ok()) return JNI_FALSE;
      // Its status is not looked at: a missing parameter leaves the text empty and the flag 0.
      VoxiraConfigGetParameterSourcePublicWrapper(config, chars.get(), buffer, kTextBufferSize, &user_set);
    }
    jstring text = trovik::NewBufferString(env, buffer);
    if (text == nullptr) return JNI_FALSE;
    jclass type = env->GetObjectClass(source_buffer);
    jmethodID set_length = env->GetMethodID(type, "setLength", "(I)V");
    // Looked up only when the first lookup worked: a failed GetMethodID leaves an exception
    // pending, and JNI forbids another lookup until it is dealt with.
    jmethodID insert =
        set_length != nullptr ? env->GetMethodID(type, "insert", "(ILjava/lang/String;)Ljava/lang/StringBuffer;")
                              : nullptr;
    // Method ids are not references and stay valid while the class is loaded, which the
    // StringBuffer itself ensures, so the class reference can go before the ids are used.
    env->DeleteLocalRef(type);
    if (insert != nullptr) {
      // Emptying first and then inserting at 0 replaces the old contents: a buffer holding "abc"
      // becomes "" and then just the source text. Without this step the new text would stand in
      // front of the old.
      env->CallVoidMethod(source_buffer, set_length, 0);
      if (!env->ExceptionCheck()) {
        // insert returns the StringBuffer it was called on, which JNI hands over as a further
        // local reference; it is released at once.
        jobject same = env->CallObjectMethod(source_buffer, insert, 0, text);
        if (same != nullptr) env->DeleteLocalRef(same);
      }
    }
    env->DeleteLocalRef(text);
    // Catches a failed method lookup as well as an exception from either StringBuffer call.
    if (env->ExceptionCheck()) return JNI_FALSE;
    return user_set != 0 ? JNI_TRUE : JNI_FALSE;
  });
}

// There is no status here: a parameter that does not exist is an ordinary false, not an exception.
JNIEXPORT jboolean JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_parameterExists(JNIEnv *env, jobject self,
                                                                                 jstring name) {
  return Guarded(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return JNI_FALSE;
    StringChars chars(env, name);
    if (!chars.ok()) return JNI_FALSE;
    return VoxiraConfigParameterExistsPublicWrapper(config, chars.get()) != 0 ? JNI_TRUE : JNI_FALSE;
  });
}

JNIEXPORT jboolean JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_parameterIsFromSource(JNIEnv *env, jobject self,
                                                                                       jstring name,
                                                                                       jstring source) {
  return Guarded(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return JNI_FALSE;
    StringChars name_chars(env, name);
    if (!name_chars.ok()) return JNI_FALSE;
    StringChars source_chars(env, source);
    if (!source_chars.ok()) return JNI_FALSE;
    return VoxiraConfigParameterIsFromSourcePublicWrapper(config, name_chars.get(), source_chars.get()) != 0
               ? JNI_TRUE
               : JNI_FALSE;
  });
}

JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getParameterList(JNIEnv *env, jobject self,
                                                                                 jstring pattern,
                                                                                 jboolean user_set_only) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return NextParameter(env, self, pattern, user_set_only); });
}

// Runs the same code as getParameterList on the same stored position, so calls to the two continue
// one listing.
JNIEXPORT jstring JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getParameterListForOwner(JNIEnv *env, jobject self,
                                                                                         jstring pattern,
                                                                                         jboolean user_set_only) {
  return Guarded(env, static_cast<jstring>(nullptr),
                 [&] { return NextParameter(env, self, pattern, user_set_only); });
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getNumPackages(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jint>(0), [&]() -> jint {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return 0;
    int status = VOXIRA_OK;
    int count = VoxiraConfigGetNumPackagesPublicWrapper(config, &status);
    if (status != VOXIRA_OK) trovik::ThrowStatus(env, status);
    return count;
  });
}

// The index is not checked here; the library judges it, and a bad status is raised before the
// element is used.
JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_getConfigForIthPackage(JNIEnv *env, jobject self,
                                                                                       jint index) {
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    VoxiraConfig *config = nullptr;
    jint id = 0;
    if (!Resolve(env, self, &config, &id)) return nullptr;
    int status = VOXIRA_OK;
    VoxiraConfig *element = VoxiraConfigGetConfigForIthPackagePublicWrapper(config, index, &status);
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return nullptr;
    }
    // Not a copy: the element goes when its chain is freed.
    jint element_id = Handles().Borrow(element, kKind, id);
    // A null element also gives 0 and is not an error. Unlike in copy, nothing is freed on
    // failure, because the element still belongs to its chain.
    if (element != nullptr && element_id == 0) {
      trovik::ThrowOutOfMemory(env);
      return nullptr;
    }
    return trovik::NewWrapper(env, kClassName, element_id);
  });
}

// The copy is adopted and not borrowed: it gets an id with no tie to this object's id, and its
// Java object has to free it.
JNIEXPORT jobject JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_copy(JNIEnv *env, jobject self) {
  return Guarded(env, static_cast<jobject>(nullptr), [&]() -> jobject {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return nullptr;
    int status = VOXIRA_OK;
    VoxiraConfig *copy = VoxiraConfigCopyPublicWrapper(config, &status);
    if (status != VOXIRA_OK) {
      trovik::ThrowStatus(env, status);
      return nullptr;
    }
    jint copy_id = Handles().Adopt(copy, kKind);
    if (copy != nullptr && copy_id == 0) {
      VoxiraConfigFreePublicWrapper(copy);
      trovik::ThrowOutOfMemory(env);
      return nullptr;
    }
    return trovik::NewWrapper(env, kClassName, copy_id);
  });
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_print(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    VoxiraConfig *config = nullptr;
    if (!Resolve(env, self, &config)) return;
    VoxiraConfigPrintPublicWrapper(config);
  });
}

// Works on the chain and not on the single element: calling it on an object from
// getConfigForIthPackage frees the configuration that object came from as well.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_free(JNIEnv *env, jobject self) {
  Guarded(env, [&] {
    VoxiraConfig *config = nullptr;
    jint id = 0;
    if (!Resolve(env, self, &config, &id)) return;
    if (id != 0) {
      // Freeing any element frees its whole chain, so the chain's owner is retired with all
      // the elements handed out of it. Taking it first lets one caller alone free it.
      void *chain = nullptr;
      // Fails when the chain has already been taken, for instance by another thread between
      // Resolve and this line. The loser gets an exception instead of freeing the chain twice.
      if (!Handles().TakeRoot(id, kKind, &chain)) {
        trovik::ThrowInvalidObject(env);
        return;
      }
      // The owner's pointer replaces the resolved one, since the two differ when this object
      // stands for a later element of the chain.
      config = static_cast<VoxiraConfig *>(chain);
    }
    VoxiraConfigFreePublicWrapper(config);
  });
}

// Raises an exception whatever the path is; neither the object nor the path is read.
JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_VoxiraConfig_dump(JNIEnv *env, jobject, jstring) {
  trovik::ThrowUndefinedUnderWindows(env);
}

}  // extern "C"
