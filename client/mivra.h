/* The public interface of libmivra.so for hosts. Compiles as C and as C++. Every function here
   is exported under exactly this name; status codes and event ids are in voxira_status.h. */
#ifndef MIVRA_PUBLIC_H
#define MIVRA_PUBLIC_H

#include <stddef.h>

#include "voxira_status.h"

#if defined(MIVRA_BUILDING_LIBRARY)
#define MIVRA_EXPORT __attribute__((visibility("default")))
#else
#define MIVRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Statuses and events. Returned names are constant strings that the caller must not free. */
MIVRA_EXPORT const char *VoxiraStatusMessagePublicWrapper(VoxiraStatus status);
MIVRA_EXPORT const char *VoxiraStatusToStringPublicWrapper(VoxiraStatus status);
MIVRA_EXPORT VoxiraStatus VoxiraStatusFromStringPublicWrapper(const char *short_name);
MIVRA_EXPORT int VoxiraStatusIsValidPublicWrapper(VoxiraStatus status);
MIVRA_EXPORT const char *VoxiraEventNamePublicWrapper(VoxiraEvent event);

/* String copy and version constants. StringNCopyPublicWrapper copies at most size - 1 characters
   and a terminator and returns the number copied; a size of 0 or less writes nothing. */
MIVRA_EXPORT int StringNCopyPublicWrapper(char *destination, const char *source, int size);
MIVRA_EXPORT const char *VoxiraVersionNamePublicWrapper(void);
MIVRA_EXPORT int VoxiraVersionNumberPublicWrapper(void);
MIVRA_EXPORT const char *VoxiraVersionDatePublicWrapper(void);

#ifdef __cplusplus
}
#endif

#endif
