#pragma once
// The slot names of a package's NL grammar, as a list value of strings in file order.

#include "nl/nl_value.h"
#include "utilities/config.h"

// Reads "package.Location" (at most 1024 characters) and then the package's slot names.
int NLGetSlotNamesFromConfig(VoxiraConfig *config, NLValue *value);
// 33 for an invalid handle; the handle's old value is freed; the status of reading the
// directory's "nl_shared_info" (3, 110, 115) or 0 with the names in the handle.
int NLGetSlotNamesFromPackage(const char *package_dir, NLValue *value);
