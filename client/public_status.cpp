// Exported forwarders of the status and event names.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "utilities/status.h"

extern "C" {
// The const return lets callers read the text but not write to it.
MIVRA_EXPORT const char *VoxiraStatusMessagePublicWrapper(VoxiraStatus status) noexcept { return VoxiraStatusMessage(status); }
MIVRA_EXPORT const char *VoxiraStatusToStringPublicWrapper(VoxiraStatus status) noexcept { return VoxiraStatusToString(status); }
// The return type is the status itself, so there is no separate sign that a name was not
// recognized. The pointer is passed on without a test for null.
MIVRA_EXPORT VoxiraStatus VoxiraStatusFromStringPublicWrapper(const char *short_name) noexcept {
  return VoxiraStatusFromString(short_name);
}
MIVRA_EXPORT int VoxiraStatusIsValidPublicWrapper(VoxiraStatus status) noexcept { return VoxiraStatusIsValid(status); }
MIVRA_EXPORT const char *VoxiraEventNamePublicWrapper(VoxiraEvent event) noexcept { return VoxiraEventName(event); }
}
