/*
 * Returns compiled-in constants; the strings are literals that callers must not free.
 */
#include "utilities/version.h"

const char *VoxiraVersionName() { return "v6.0NT"; }

int VoxiraVersionNumber() { return 600; }

const char *VoxiraVersionDate() { return "Jul 17 1998"; }

int MIVRAVersionNumber() { return 1004; }
