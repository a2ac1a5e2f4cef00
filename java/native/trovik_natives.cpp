// The natives of the two classes without a library object: Trovik and EventThread.
#include <jni.h>

#include "client/mivra.h"

extern "C" {

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_Trovik_getVersionNumber(JNIEnv *, jclass) {
  return MIVRAVersionNumberPublicWrapper();
}

JNIEXPORT void JNICALL Java_qel_vost_JavaVoxira_EventThread_run(JNIEnv *, jobject) {}

}  // extern "C"
