#pragma once
// Names of the status codes and events, the conversions between codes and names, and which
// events each API accepts.

#include "utilities/voxira_status.h"

// The full name ("VOXIRA_..."); "" outside 0 to 151.
const char *VoxiraStatusMessage(VoxiraStatus status);
// 1 when 0 <= status < 152.
int VoxiraStatusIsValid(VoxiraStatus status);
// The name without "VOXIRA_"; "OUT_OF_RANGE_STATUS_CODE" outside 0 to 151.
const char *VoxiraStatusToString(VoxiraStatus status);
// The code of a short name; 152 when no status has it (also for "", the reserved code's name).
VoxiraStatus VoxiraStatusFromString(const char *short_name);

// The event's name; "" outside 0 to 21.
const char *VoxiraEventName(VoxiraEvent event);
// 1 when 0 <= event < 22.
int VoxiraEventIsValid(VoxiraEvent event);
// 1 when the event is one the API ("MIVRA", "DESKO", "Quelta") accepts; 0 otherwise, with a
// warning for an event out of range or an unknown API name.
int VoxiraEventIsRelevant(const char *api_name, VoxiraEvent event);
