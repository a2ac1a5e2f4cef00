// Exported forwarders of the client handle and its requests.
#define MIVRA_BUILDING_LIBRARY
#include "client/handle/client_shutdown.h"
#include "client/handle/rec_client.h"
#include "client/mivra.h"
#include "client/requests/callbacks.h"
#include "client/requests/requests.h"

extern "C" {
// The handle is the return value and the outcome goes through status, which is passed on without a
// null test.
MIVRA_EXPORT RecClient *RCInitializePublicWrapper(VoxiraConfig *config, int *status) noexcept {
  return RCInitialize(config, status);
}
MIVRA_EXPORT int RCTerminatePublicWrapper(RecClient *client) noexcept { return RCTerminate(client); }
// The timeout is a float by value, so a C host needs the prototype in view: an undeclared call
// would promote it to double.
MIVRA_EXPORT int RCRecognizePublicWrapper(RecClient *client, const char *grammar, float timeout_seconds) noexcept {
  return RCRecognize(client, grammar, timeout_seconds);
}
MIVRA_EXPORT int RCStartRecognizingPublicWrapper(RecClient *client, const char *grammar) noexcept {
  return RCStartRecognizing(client, grammar);
}
MIVRA_EXPORT int RCStopRecognizingPublicWrapper(RecClient *client) noexcept { return RCStopRecognizing(client); }
// The last argument is still forwarded, whatever its name says, so the exported signature matches
// the inner one.
MIVRA_EXPORT int RCRecognizeFilePublicWrapper(RecClient *client, const char *grammar, const char *file_list,
                                              int unused) noexcept {
  return RCRecognizeFile(client, grammar, file_list, unused);
}
MIVRA_EXPORT int RCAbortPublicWrapper(RecClient *client) noexcept { return RCAbort(client); }
MIVRA_EXPORT int RCRecordPublicWrapper(RecClient *client, const char *file_name) noexcept { return RCRecord(client, file_name); }
MIVRA_EXPORT int RCStartRecordingPublicWrapper(RecClient *client, const char *file_name) noexcept {
  return RCStartRecording(client, file_name);
}
MIVRA_EXPORT int RCStopRecordingPublicWrapper(RecClient *client) noexcept { return RCStopRecording(client); }
// The function and its user_data travel together as one registration; nothing is stored at this
// level.
MIVRA_EXPORT int RCRegisterCallbackPublicWrapper(RecClient *client, int event, RCEventCallback function,
                                                 void *user_data) noexcept {
  return RCRegisterCallback(client, event, function, user_data);
}
// Hands out the inner pointer itself, with no copy made here. The second argument is forwarded
// too.
MIVRA_EXPORT RecResult *RCGetRecResultPublicWrapper(RecClient *client, int unused) noexcept {
  return RCGetRecResult(client, unused);
}
}
