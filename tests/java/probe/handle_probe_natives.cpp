// Natives of the test class HandleProbe, built only into the probe copy of the bridge: they
// reach the handle table the bridge's natives share, which a Java test cannot see otherwise.
#include <jni.h>

#include "java/native/handle_table.h"

extern "C" {

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_HandleProbe_segmentId(JNIEnv *, jclass) {
  static char stand_in;
  return trovik::Handles().Borrow(&stand_in, trovik::HandleKind::kSegment, 0);
}

JNIEXPORT jint JNICALL Java_qel_vost_JavaVoxira_HandleProbe_liveIds(JNIEnv *, jclass) {
  return static_cast<jint>(trovik::Handles().LiveCount());
}

}  // extern "C"
