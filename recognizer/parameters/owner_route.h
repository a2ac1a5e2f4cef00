#pragma once
// The step that every passing-on level of parameter routing shares: after the table checks,
// the owner code of a name, with the first non-zero status.

#include "utilities/parameter_table.h"
#include "utilities/voxira_status.h"

inline int OwnerAfterChecks(int check_status, const char *name, int *owner) {
  *owner = PARAM_OWNER_NOT_IN_TABLE;
  if (check_status != VOXIRA_OK) return check_status;
  return GetParameterOwner(name, owner);
}
