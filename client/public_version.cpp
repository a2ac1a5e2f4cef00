// Exported forwarders of the bounded string copy and the version constants.
#define MIVRA_BUILDING_LIBRARY
#include "client/mivra.h"
#include "utilities/string_utils.h"
#include "utilities/version.h"

extern "C" {
// Destination comes first, as in strncpy, and the size is forwarded unchanged. The int result
// differs from strncpy, which returns a pointer.
MIVRA_EXPORT int StringNCopyPublicWrapper(char *destination, const char *source, int size) noexcept {
  return StringNCopy(destination, source, size);
}
MIVRA_EXPORT const char *VoxiraVersionNamePublicWrapper(void) noexcept { return VoxiraVersionName(); }
MIVRA_EXPORT int VoxiraVersionNumberPublicWrapper(void) noexcept { return VoxiraVersionNumber(); }
MIVRA_EXPORT const char *VoxiraVersionDatePublicWrapper(void) noexcept { return VoxiraVersionDate(); }
// A separate number from VoxiraVersionNumberPublicWrapper; both take nothing and return int, so
// one used for the other would go unnoticed.
MIVRA_EXPORT int MIVRAVersionNumberPublicWrapper(void) noexcept { return MIVRAVersionNumber(); }
}
