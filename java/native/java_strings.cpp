/*
 * Copies text between Java and the library. Going in, StringChars borrows a String's characters
 * for its own lifetime, and CopyStringArray uses it to copy each element into an ArgumentVector.
 * Coming out, the other functions end in the NewLibraryString that takes a length, which decodes
 * into a temporary UTF-16 buffer and builds the String from that.
 */
#include "java/native/java_strings.h"

#include <cstdlib>
#include <cstring>

#include "java/native/java_exceptions.h"
#include "java/native/library_text.h"

namespace trovik {

StringChars::StringChars(JNIEnv *env, jstring text, bool null_allowed) : env_(env), text_(text) {
  if (text == nullptr) {
    if (!null_allowed) ThrowNullPointer(env, "a String argument is null");
    // An allowed null counts as ok while get() stays null, so the user of such an object has to
    // expect a null text.
    ok_ = null_allowed;
    return;
  }
  chars_ = env->GetStringUTFChars(text, nullptr);
  ok_ = chars_ != nullptr;
}

StringChars::~StringChars() {
  if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
}

jstring NewLibraryString(JNIEnv *env, const char *text, std::size_t length) {
  // Calloc keeps a zero length from being a null pointer.
  auto *units = static_cast<char16_t *>(std::calloc(length + 1, sizeof(char16_t)));
  if (units == nullptr) {
    ThrowOutOfMemory(env);
    return nullptr;
  }
  // Decoding yields at most one unit per byte, so length + 1 units are enough; NewString takes the
  // count and needs no terminator.
  std::size_t count = DecodeLibraryText(text, length, units);
  static_assert(sizeof(jchar) == sizeof(char16_t));
  jstring result = env->NewString(reinterpret_cast<const jchar *>(units), static_cast<jsize>(count));
  std::free(units);
  return result;
}

jstring NewLibraryString(JNIEnv *env, const char *text) {
  if (text == nullptr) return nullptr;
  return NewLibraryString(env, text, std::strlen(text));
}

jstring NewBufferString(JNIEnv *env, const char (&buffer)[kTextBufferSize]) {
  // The bounded length keeps the read inside the buffer even when no NUL was written to it.
  return NewLibraryString(env, buffer, strnlen(buffer, sizeof buffer));
}

bool CopyStringArray(JNIEnv *env, jobjectArray array, ArgumentVector *arguments) {
  if (array == nullptr) {
    ThrowNullPointer(env, "a String[] argument is null");
    return false;
  }
  jsize length = env->GetArrayLength(array);
  if (!arguments->Reserve(length)) {
    ThrowOutOfMemory(env);
    return false;
  }
  for (jsize i = 0; i < length; ++i) {
    auto element = static_cast<jstring>(env->GetObjectArrayElement(array, i));
    if (element == nullptr) {
      ThrowNullPointer(env, "an element of a String[] argument is null");
      return false;
    }
    bool copied = false;
    {
      // The inner scope releases the characters before the element's local reference is deleted
      // below, as the release still needs that reference.
      StringChars chars(env, element);
      if (chars.ok()) {
        copied = arguments->Append(chars.get(), std::strlen(chars.get()));
        if (!copied) ThrowOutOfMemory(env);
      }
    }
    // Dropped in each round, so that a long array does not pile up local references.
    env->DeleteLocalRef(element);
    if (!copied) return false;
  }
  return true;
}

jobjectArray NewStringArray(JNIEnv *env, char *const *texts, int count) {
  if (count < 0) count = 0;
  jclass string_class = env->FindClass("java/lang/String");
  if (string_class == nullptr) return nullptr;
  jobjectArray array = env->NewObjectArray(count, string_class, nullptr);
  env->DeleteLocalRef(string_class);
  if (array == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    // A null entry becomes an empty String: NewLibraryString would return null for it, which the
    // next check takes for a failure.
    jstring element = NewLibraryString(env, texts[i] != nullptr ? texts[i] : "");
    if (element == nullptr) {
      env->DeleteLocalRef(array);
      return nullptr;
    }
    env->SetObjectArrayElement(array, i, element);
    env->DeleteLocalRef(element);
  }
  return array;
}

}  // namespace trovik
