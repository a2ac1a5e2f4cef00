// Opening a handle for a host: a private copy of the configuration, the handle, and the session
// header when the settings switch the log on.
#include "client/handle/rec_client.h"
#include "client/session-log/session_log.h"
#include "utilities/config.h"
#include "utilities/messages.h"
#include "utilities/voxira_status.h"

RecClient *RCInitialize(VoxiraConfig *config, int *status) {
  int local = VOXIRA_OK;
  if (status == nullptr) status = &local;
  int copy_status = VOXIRA_OK;
  VoxiraConfig *copy = config == nullptr ? nullptr : VoxiraConfigCopy(config, &copy_status);
  if (copy == nullptr || copy_status != VOXIRA_OK) {
    report_nonfatal_error("RCInitialize", "Couldn't copy configuration!\n");
    if (copy != nullptr) VoxiraConfigFree(copy);
    *status = copy_status == VOXIRA_OK ? VOXIRA_ERROR : copy_status;
    return nullptr;
  }
  RecClient *client = rtRec_Initialize(copy, status);
  // A handle whose settings switched the log on starts its session with the header.
  if (client != nullptr) RtRecWriteSessionHeader(client);
  return client;
}

