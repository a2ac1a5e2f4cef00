#pragma once
// Strings and string arrays across the bridge. Java texts reach the library as their modified
// UTF-8 characters; library texts come back through DecodeLibraryText, since they need not be
// modified UTF-8 (which is all NewStringUTF may be given).

#include <jni.h>

#include <cstddef>

#include "java/native/argument_vector.h"

namespace trovik {

// The characters of a Java String, released when the object goes. A null String raises
// NullPointerException unless null is allowed; ok() is false then and when the VM ran out of
// memory (its error is pending).
class StringChars {
 public:
  StringChars(JNIEnv *env, jstring text, bool null_allowed = false);
  ~StringChars();
  StringChars(const StringChars &) = delete;
  StringChars &operator=(const StringChars &) = delete;

  bool ok() const { return ok_; }
  const char *get() const { return chars_; }

 private:
  JNIEnv *env_;
  jstring text_;
  const char *chars_ = nullptr;
  bool ok_ = false;
};

// The size of every text buffer a native passes to the library.
inline constexpr int kTextBufferSize = 1024;

// A Java String of `length` library bytes; null (with OutOfMemoryError pending) when it cannot
// be made.
jstring NewLibraryString(JNIEnv *env, const char *text, std::size_t length);
// A Java String of a NUL-terminated library text; null text gives a null String.
jstring NewLibraryString(JNIEnv *env, const char *text);
// A Java String of a text buffer, read no further than its size.
jstring NewBufferString(JNIEnv *env, const char (&buffer)[kTextBufferSize]);

// Copies every element of a String[] into the vector. False with an exception pending: a null
// array or element raises NullPointerException, a failed copy OutOfMemoryError.
bool CopyStringArray(JNIEnv *env, jobjectArray array, ArgumentVector *arguments);
// A new String[] of `count` library texts.
jobjectArray NewStringArray(JNIEnv *env, char *const *texts, int count);

}  // namespace trovik
